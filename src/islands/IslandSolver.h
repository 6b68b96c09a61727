#pragma once
// The solver as the program state of one island sees it: the island's own
// Evo, with three differences. A state file being resumed gives it only the
// agents dealt to this island; the best agent it reports can be a copy of the
// best agent over all islands (the one the round lines, the statistics log
// and the results describe); and the population it saves can come from
// elsewhere (all islands' agents, gathered by the first island).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "IProblemSolver.h"
#include "IslandDeal.h"

class Agent;
class Evo;
class ProgramState;

class IslandSolver : public IProblemSolver
{
public:
    // Agents of a resumed state are dealt by `deal` among `islands` islands.
    IslandSolver(Evo& evo, const IslandDeal& deal, uint32_t island, uint32_t islands);
    ~IslandSolver() override;

    void serialize(ProgramState& state) override;
    bool unserialize(const std::string& key, const std::string& value) override;
    Agent* getBestAgent() const override;
    void Init() override;
    // Empty only when this island was dealt agents and none of them loaded,
    // or when the state held no agent for anyone.
    bool IsEmpty() const override;
    void _OnPrepared() override;

    // The best agent over all islands, from its mapping ids; false (and the
    // copy unchanged) when they do not form a mapping of this data.
    bool setBest(const uint32_t* ids, size_t count);
    void setBest(const Agent& agent);
    bool hasBest() const { return _best != nullptr; }

    // Writes the population lines in place of the island's own, while set.
    std::function<void(ProgramState&)> saveLines;

    // Agent lines of the resumed state: all of them, those dealt here, and
    // the agents that were in the population when Init began (those that loaded).
    uint64_t agentLinesSeen = 0;
    uint64_t agentLinesDealt = 0;
    uint64_t agentsLoaded = 0;

private:
    Evo& _evo;
    const IslandDeal& _deal;
    const uint32_t _island;
    const uint32_t _islands;
    bool _forwarding = false;  // the lines after an AGENT line are this island's
    std::unique_ptr<Agent> _best;
};
