#pragma once
// The evolutionary solver: initial population, mutation and crossover
// operators, and the generation cycle. Operators run as pool jobs, each on its
// own agent with its worker's generator.
#include <cstdint>
#include <vector>

#include "NodeMapping.h"

#include "AlgoBase.h"
#include "PairInfo.h"

class Agent;
class MTRand;

class Evo : public AlgoBase
{
public:
    Evo(const DataHolder& dataHolder, ThreadPool* pool);
    void Init() override;
    ~Evo() override;
    void Update() override;
    void _OnUnlink() override;
    // Before the results are written: a population that no round has ranked
    // (the run was stopped before its first round finished its sort) is
    // scored and sorted, so that the best agent leads it as after any round.
    void RankIfUnranked();

    // Initial population (Evo.cpp).
    void CreateInitialPopulation(uint32_t count);
    void _InitMappingRandom(Agent* agent, MTRand& rng);
    void _InitMappingGreedy(Agent* agent, MTRand& rng);
    static void _Init_Random_MT(MTRand& rng, void* agent, void* solver, void* extra);
    static void _Init_Greedy_MT(MTRand& rng, void* agent, void* solver, void* extra);
    // The position the greedy initialisation gives each node, by scanning
    // every free reference position: what _InitMappingGreedy computes from the
    // lists when they are there.
    void _GreedyScan(NodeMapping& m, const std::vector<uint32_t>& order, double limit);
    // Builds, for the current table and limit, the lists _InitMappingGreedy
    // walks: for each variable node (or each class of a table by classes) the
    // free reference positions that score below the limit, by score and then
    // by position. With a negative cell, where the scan's stop at a perfect
    // score can pass over a lower one, the scan is used instead. Main thread
    // only, before greedy jobs are queued; on the pool when there is one.
    void _PrepareGreedy();
    bool _GreedyListsCurrent() const;
    // Position exchange; withFlags false leaves the agent-level flags and the hash alone.
    static void _ExchangePositions(Agent* agent, uint32_t i, uint32_t j, bool withFlags = true);

    // Mutation (Evo_Mutation.cpp).
    void _DoPMXMutation(Agent* agent, MTRand& rng, double factor, uint32_t every);
    bool _DoDirectedMutation(Agent* agent, MTRand& rng, uint32_t nWorst, uint32_t nTry);
    bool _DirectImprovePair(Agent* agent, const PairInfo& info);

    // Crossover (Evo_Crossover.cpp).
    void _DoOctopusCrossover(Agent* agent, MTRand& rng, Agent* const* parents, uint32_t n);
    void _DoPMXCrossover2(Agent* agent, MTRand& rng, Agent* a, Agent* b);

    // Generation cycle (Evo_Generation.cpp).
    void Select();
    void CreateOffspring(uint32_t count);
    void _InitOffspringAgent(Agent* agent, MTRand& rng);
    static void _Mutate_MT(MTRand& rng, void* agent, void* solver, void* extra);
    float CalcDamageForPos(uint32_t pos) const;
    void DealDamage();
    void MergeOffspring();

    std::vector<Agent*> offspring;
    uint32_t dedupCounter = 0;
    // A round has sorted the population since Init.
    bool _ranked = false;

    struct GreedyLists
    {
        bool built = false;
        uint64_t tableVersion = 0;
        double limit = 0;
        bool byClass = false;   // lists by variable class of combinedScores, else by variable node
        bool useScan = false;   // a negative cell: the scan decides
        std::vector<std::vector<uint32_t>> lists;
    } greedy;
};
