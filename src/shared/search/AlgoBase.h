#pragma once
// Common base of solvers: binds a solver to its population, the precomputed
// data, the settings and the pool, and scores the population in one batch.
#include <cstdint>

#include "AgentMgr.h"
#include "AlgoID.h"
#include "IProblemSolver.h"
#include "RunSeed.h"
#include "ThreadPool.h"

class AgentMgr;
class DataHolder;
class MTRand;
class UserSettings;

// MurmurHash3_x64_128 with seed 0 over the mapping's ids as little-endian bytes.
void computeMappingHash(Agent& agent);
// What the scoring batch does for one agent: every stale score, every pair
// score and the mapping hash brought up to date.
void scoreAgent(Agent& agent);

class AlgoBase : public IProblemSolver
{
public:
    AlgoBase(AlgoID algoID, const DataHolder& dataHolder, ThreadPool* pool);
    void serialize(ProgramState& state) override;
    bool unserialize(const std::string& key, const std::string& value) override;
    Agent* getBestAgent() const override;
    void Init() override = 0;
    bool IsEmpty() const override;
    ~AlgoBase() override;
    virtual void Update() = 0;
    virtual void _OnUnlink() = 0;
    void _OnPrepared() override
    {
        if (agentMgr)
            agentMgr->DropIncompatible();
    }

    void setRound(uint32_t r) override { round = r; }
    // The seed this solver's jobs derive their generators from; the run's
    // (UserSettings::runSeed) unless set otherwise, e.g. one per island with
    // RunSeed::forStream. Reseeds the solver's own generator.
    void setRunSeed(const RunSeed& seed);

    void Link(AgentMgr& mgr);
    void Unlink();
    void _CalcScores();
    // One job of a batch whose jobs draw random numbers: queued on the pool
    // (the caller holds its lock) or, without a pool, run at once. In a
    // seeded run the job draws from a generator of its own, seeded from the
    // round, the kind of batch and its index in the batch; otherwise from the
    // worker's generator or the solver's.
    void _RandomJob(JobFunc fn, void* item, void* context, uint32_t batch, uint32_t index);

    AgentMgr* agentMgr = nullptr;
    ThreadPool* pool;
    MTRand* rng = nullptr;
    const DataHolder& dataHolder;
    const UserSettings& settings;
    AlgoID algoID;
    RunSeed runSeed;
    uint32_t round = 0;
};
