/*
 * Connects a solver to a population it does not own and brings that population's scores up to
 * date. With a pool, work is queued as jobs and the solver has no generator of its own; without
 * one, the same job functions run at once on the calling thread. Link must come before
 * _CalcScores, while the queries and the loading and saving calls accept an unlinked solver.
 */
#include "AlgoBase.h"

#include <murmurhash.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "MTRand.h"
#include "ThreadPool.h"
#include "UserSettings.h"

// Depends on the ids alone, so two agents with the same ids in the same order get the same hash
// whatever their scores.
void computeMappingHash(Agent& agent)
{
    NodeMapping& m = agent._mapping;
    const unsigned len = unsigned(m.ids.size() * sizeof(uint32_t));
    uint64_t out[2];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    lmmh_x64_128(m.ids.data(), len, 0, out);
#else
    // The hash is defined over little-endian ids.
    std::vector<unsigned char> bytes(len);
    // Writes each id lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (size_t i = 0; i < m.ids.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = (unsigned char)(m.ids[i] >> (8 * b));
    lmmh_x64_128(bytes.data(), len, 0, out);
#endif
    m.hash[0] = out[0];
    m.hash[1] = out[1];
    m.hashValid = true;
}

// The pair scores are brought up to date too: offspring jobs read the parents'
// pair caches concurrently, which is only safe when nothing is left to fill.
void scoreAgent(Agent& a)
{
    a._UpdateGEDAndPairScores();
    if (a._dirtyScore)
        a._CalcFinalScore();
    // DropDuplicates reads the hash without looking at hashValid, so agents have to pass through
    // here before duplicates are removed.
    if (!a._mapping.hashValid)
        computeMappingHash(a);
    a.getPairSumScore();
}

static void _CalcAgentScore_MT(MTRand&, void* item, void*, void*)
{
    scoreAgent(*static_cast<Agent*>(item));
}

AlgoBase::AlgoBase(AlgoID id, const DataHolder& dh, ThreadPool* p)
    : pool(p), dataHolder(dh), settings(dh.settings), algoID(id), runSeed(dh.settings.runSeed)
{
    // rng stays null when there is a pool, so code that uses it must be on the path without one.
    if (!pool)
        rng = new MTRand(runSeed.on() ? runSeed.mainSeed(RunSeed::MAIN_SOLVER)
                                      : MTRand::hash(uint64_t(time(nullptr)), uint64_t(clock())));
}

void AlgoBase::setRunSeed(const RunSeed& seed)
{
    runSeed = seed;
    if (rng && runSeed.on())
        rng->seed(runSeed.mainSeed(RunSeed::MAIN_SOLVER));
}

AlgoBase::~AlgoBase()
{
    delete rng;
}

void AlgoBase::serialize(ProgramState& state)
{
    if (agentMgr)
        agentMgr->serialize(state);
}

bool AlgoBase::unserialize(const std::string& key, const std::string& value)
{
    return agentMgr ? agentMgr->unserialize(key, value) : false;
}

Agent* AlgoBase::getBestAgent() const
{
    if (!agentMgr || agentMgr->agents.empty())
        return nullptr;
    // The first agent is the best one only while the population is sorted.
    return agentMgr->agents[0];
}

bool AlgoBase::IsEmpty() const
{
    return !agentMgr || agentMgr->agents.empty();
}

void AlgoBase::Link(AgentMgr& mgr)
{
    agentMgr = &mgr;
}

void AlgoBase::Unlink()
{
    // The hook runs while agentMgr is still set, so a derived solver can still reach the
    // population in it.
    _OnUnlink();
    agentMgr = nullptr;
}

void AlgoBase::_RandomJob(JobFunc fn, void* item, void* context, uint32_t batch, uint32_t index)
{
    const RunSeed& seed = runSeed;
    if (pool)
    {
        if (seed.on())
            pool->addSeededJobUnsafe(fn, item, context, nullptr, seed.jobSeed(round, batch, index));
        else
            pool->addJobUnsafe(fn, item, context, nullptr);
    }
    else if (seed.on())
    {
        // Takes the same seed as the pool branch, from round, batch and index, so the draws do not
        // depend on the order in which jobs run.
        MTRand own(seed.jobSeed(round, batch, index));
        fn(own, item, context, nullptr);
    }
    else
        fn(*rng, item, context, nullptr);
}

void AlgoBase::_CalcScores()
{
    agentMgr->AssertCompacted();
    std::vector<Agent*>& agents = agentMgr->agents;
    if (pool)
    {
        pool->assertIdle();
        // The lock is held over the whole queueing loop, as addJobUnsafe requires, and released
        // before waiting. Each job gets one agent, so jobs do not write to each other's agents.
        pool->_sync.lock();
        for (Agent* a : agents)
            if (a->anyDirty())
                pool->addJobUnsafe(_CalcAgentScore_MT, a, nullptr, nullptr);
        pool->_sync.unlock();
        pool->waitUntilEmpty();
    }
    else
    {
        for (Agent* a : agents)
            if (a->anyDirty())
                _CalcAgentScore_MT(*rng, a, nullptr, nullptr);
    }
}
