#include <cmath>
#include <cstdint>
#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "RunFlags.h"
#include "RunSeed.h"
#include "ThreadPool.h"
#include "UserSettings.h"

void Evo::Update()
{
    if (RunFlags::_mustQuit)
        return;
    Select();
    // A seeded run goes by the round number, so that a resumed run removes
    // duplicates in the same rounds as one that never stopped.
    const bool dedup = runSeed.on() ? round % 10 == 0 : ++dedupCounter > 9;
    if (dedup)
    {
        dedupCounter = 0;
        agentMgr->SortForDuplicateRemoval();
        agentMgr->DropDuplicates();
    }
    else
        agentMgr->Sort();
    _ranked = true;
    if (RunFlags::_mustQuit)
        return;
    CreateOffspring(settings.maxAgents);
    DealDamage();
    MergeOffspring();
}

void Evo::RankIfUnranked()
{
    if (_ranked || !agentMgr)
        return;
    _CalcScores();
    agentMgr->Sort();
    _ranked = true;
}

void Evo::_OnUnlink()
{
    MergeOffspring();
}

void Evo::Select()
{
    if (RunFlags::_mustQuit)
        return;
    _CalcScores();
    if (RunFlags::_mustQuit)
        return;
    for (Agent* a : agentMgr->agents)
        ++a->_life;
}

// Number of greedy offspring; a negative or NaN share gives none.
static uint32_t _GreedyCount(uint32_t count, double share)
{
    const double g = double(count) * share;
    if (!(g >= 1.0))
        return 0;
    if (g >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(g);
}

void Evo::CreateOffspring(uint32_t count)
{
    agentMgr->AssertCompacted();
    offspring.reserve(offspring.size() + count);
    const uint32_t g = _GreedyCount(count, settings.evo_greedyInitPerRound);
    if (g)
        _PrepareGreedy();
    // The whole batch is queued under one hold of the pool lock; the workers
    // are woken once, by waitUntilEmpty.
    if (pool)
    {
        pool->assertIdle();
        pool->_sync.lock();
    }
    for (uint32_t i = 0; i != g; ++i)
    {
        Agent* a = agentMgr->newAgent();
        offspring.push_back(a);
        _RandomJob(_Init_Greedy_MT, a, this, RunSeed::BATCH_OFFSPRING, i);
    }
    for (uint32_t i = g; i < count; ++i)
    {
        Agent* a = agentMgr->newAgent();
        offspring.push_back(a);
        _RandomJob(_Mutate_MT, a, this, RunSeed::BATCH_OFFSPRING, i);
    }
    if (pool)
    {
        pool->_sync.unlock();
        pool->waitUntilEmpty();
    }
}

// Mutation factors are single-precision constants widened to double.
static const double PMX_FACTOR_ANY = double(1.2f);
static const double PMX_FACTOR_BEST = double(1.6f);
static const double PMX_FACTOR_SAME = double(0.33f);

void Evo::_InitOffspringAgent(Agent* agent, MTRand& r)
{
    const AgentMgr& mgr = *agentMgr;
    // The parent an offspring is a mutated copy of, if it is one.
    const Agent* from = nullptr;
    for (;;)
    {
        from = nullptr;
        const uint32_t pick = r.nextWord() & 127;
        if (pick < 10)
        {
            _InitMappingRandom(agent, r);
        }
        else if (pick < 30)
        {
            from = mgr.GetRandomAgent(r);
            agent->copyFrom(*from);
            _DoPMXMutation(agent, r, PMX_FACTOR_ANY, 128);
        }
        else if (pick < 50)
        {
            from = mgr.GetRandomAgent(r, 15);
            agent->copyFrom(*from);
            _DoPMXMutation(agent, r, PMX_FACTOR_BEST, 0);
        }
        else if (pick < 90)
        {
            Agent* a = pick < 70 ? mgr.GetRandomAgent(r) : mgr.GetRandomAgent(r, 10);
            Agent* b = mgr.GetRandomAgent(r);
            if (a == b)
            {
                from = a;
                agent->copyFrom(*a);
                _DoPMXMutation(agent, r, PMX_FACTOR_SAME, 128);
            }
            else
                _DoPMXCrossover2(agent, r, a, b);
        }
        else if (pick < 110)
        {
            Agent* parent = mgr.GetRandomAgent(r, uint32_t(mgr.agents.size()));
            from = parent;
            agent->copyFrom(*parent);
            if (!_DoDirectedMutation(agent, r, uint32_t(parent->_mapping.size()), 20))
                continue;
        }
        else
        {
            uint32_t d;
            do
                d = r.nextWord() & 7;
            while (d > 5);
            const uint32_t n = d + 3;
            Agent* parents[8];
            for (uint32_t i = 1; i < n; ++i)
                parents[i] = mgr.GetRandomAgent(r);
            parents[0] = mgr.GetRandomAgent(r, 15);
            _DoOctopusCrossover(agent, r, parents, n);
        }
        break;
    }
    // A copy with a few exchanges is brought up to date from its parent's
    // scores; anything else is scored from scratch.
    if (!(from && agent->_RescoreFrom(*from)))
        agent->makeDirty();
}

// An offspring is scored by the job that makes it, right after: the scores
// are those the next generation's scoring batch would compute, and one batch
// per generation spreads better over the workers than two.
void Evo::_Mutate_MT(MTRand& r, void* agent, void* solver, void*)
{
    Agent* a = static_cast<Agent*>(agent);
    static_cast<Evo*>(solver)->_InitOffspringAgent(a, r);
    scoreAgent(*a);
}

float Evo::CalcDamageForPos(uint32_t pos) const
{
    const size_t n = agentMgr->agents.size();
    if (n <= 1)
        return 0.0f;
    const float x = float(pos) / float(n - 1);
    if (x <= 0.1f)
        return 0.0f;
    return (x - 0.1f) * 0.9f * settings.maxHealthDrop;
}

void Evo::DealDamage()
{
    std::vector<Agent*>& agents = agentMgr->agents;
    for (size_t i = 0; i < agents.size(); ++i)
    {
        Agent* a = agents[i];
        a->_health -= CalcDamageForPos(uint32_t(i));
        if (!(a->_health > 0))
        {
            agentMgr->deleteAgent(a);
            agents[i] = nullptr;
        }
    }
    agentMgr->Compact();
}

void Evo::MergeOffspring()
{
    if (!agentMgr)
        return;
    std::vector<Agent*>& agents = agentMgr->agents;
    agents.reserve(agents.size() + offspring.size());
    agents.insert(agents.end(), offspring.begin(), offspring.end());
    offspring.clear();
}
