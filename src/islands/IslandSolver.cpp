/*
 * Stands between the program state and this island's Evo, passing each call on and changing the
 * answer only where islands differ. While a state is read, unserialize numbers the AGENT lines and
 * forwards those dealt here; Init then records how many agents loaded, and IsEmpty weighs Evo's
 * answer against these counters.
 */
#include "IslandSolver.h"

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "IslandAgents.h"

IslandSolver::IslandSolver(Evo& evo, const IslandDeal& deal, uint32_t island, uint32_t islands)
    : _evo(evo), _deal(deal), _island(island), _islands(islands)
{
}

IslandSolver::~IslandSolver() = default;

void IslandSolver::serialize(ProgramState& state)
{
    if (saveLines)
        saveLines(state);
    else
        _evo.serialize(state);
}

bool IslandSolver::unserialize(const std::string& key, const std::string& value)
{
    if (key == "AGENT")
    {
        // The number goes up for skipped lines too, starting at 0, so it depends only on the
        // line's place in the state.
        _forwarding = _deal.ownerOf(agentLinesSeen++, _islands) == _island;
        if (!_forwarding)
            return true;
        ++agentLinesDealt;
        return _evo.unserialize(key, value);
    }
    // The life and health lines of another island's agent are that island's.
    if (key.compare(0, 6, "AGENT_") == 0 && agentLinesSeen > 0 && !_forwarding)
        return true;
    return _evo.unserialize(key, value);
}

Agent* IslandSolver::getBestAgent() const
{
    // The solver keeps ownership: a copy's pointer dies at the next _OnPrepared or successful
    // setBest from ids.
    return _best ? _best.get() : _evo.getBestAgent();
}

void IslandSolver::Init()
{
    agentsLoaded = _evo.agentMgr ? _evo.agentMgr->agents.size() : 0;
    _evo.Init();
}

bool IslandSolver::IsEmpty() const
{
    // With 3 AGENT lines seen and 0 dealt here, an empty Evo still gives false.
    return _evo.IsEmpty() && (agentLinesDealt > 0 || agentLinesSeen == 0);
}

void IslandSolver::_OnPrepared()
{
    // A copy made for earlier data would not fit the new tables.
    _best.reset();
    _evo._OnPrepared();
}

bool IslandSolver::setBest(const uint32_t* ids, size_t count)
{
    NodeMapping mapping;
    if (!IslandAgents::mappingFromIds(_evo.dataHolder, ids, count, mapping))
        return false;
    std::unique_ptr<Agent> agent(new Agent(_evo.dataHolder, mapping));
    if (!agent->sanityCheck())
        return false;
    _best = std::move(agent);
    return true;
}

void IslandSolver::setBest(const Agent& agent)
{
    if (!_best)
        _best.reset(new Agent(_evo.dataHolder, agent._mapping));
    _best->copyFrom(agent);
}
