// Whole-mapping edit distance and pair scores on real networks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "Agent.h"
#include "BenchNetworks.h"
#include "DataHolder.h"
#include "GED.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

namespace
{
// Measures the scoring of node mappings in three ways: the edit distance of a whole mapping, the
// pair scores of one agent, and the full scoring of 400 agents in turn. Each benchmark body
// receives a function that returns a network pair, so one body serves both pairs and a pair is
// loaded only when first asked for. The mappings are seeded shuffles of the default one, made
// before the timed loop.
struct Networks : BenchNetworks
{
    using BenchNetworks::BenchNetworks;

    // A random one-to-one mapping: the default mapping with its positions shuffled.
    NodeMapping randomMapping(uint32_t seed) const
    {
        const NodeMapping& d = data->varMapping;
        // Starts as the identity and is then shuffled, so each position is the target of exactly
        // one entry and the mapping stays one-to-one.
        std::vector<uint32_t> perm(d.size());
        for (uint32_t i = 0; i < perm.size(); ++i)
            perm[i] = i;
        std::mt19937 rng(seed);
        std::shuffle(perm.begin(), perm.end(), rng);
        NodeMapping m = d;
        // Ids and nodes move together, so each id keeps its node. With perm = {2, 0, 1}, entry 0
        // goes to position 2, entry 1 to 0 and entry 2 to 1. Reading from d while writing to m
        // keeps entries from being overwritten before they are moved.
        for (uint32_t i = 0; i < perm.size(); ++i)
        {
            m.ids[perm[i]] = d.ids[i];
            m.node[perm[i]] = d.node[i];
        }
        return m;
    }
};

// Each pair has its own static, so a run filtered to one pair does not load the other.
Networks& syeast()
{
    static Networks n("syeast/syeast0.sif", "syeast/syeast25.sif");
    return n;
}

Networks& yeastHuman()
{
    static Networks n("yeast-human/yeast.sif", "yeast-human/human.sif");
    return n;
}

void wholeGED(benchmark::State& state, Networks& (*get)())
{
    Networks& n = get();
    if (!n.ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    const NodeMapping m = n.randomMapping(1);
    // The index is filled once for m and reused by each iteration. This holds only as long as m
    // does not change, hence the const.
    std::vector<uint32_t> indexv(n.data->maxNodeId[n.settings.varGroup], 0);
    GEDPopulateIndex(m, indexv);
    for (auto _ : state)
    {
        // A fresh object per iteration, so no counts carry over from the previous one.
        GEDInfo info;
        calcWholeGEDIndexed(*n.data, m, n.data->refMapping, info, indexv);
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["edges"] = n.data->totalEdges;
}

// Every pair score of one agent, recomputed from scratch each time.
void pairScores(benchmark::State& state, Networks& (*get)())
{
    Networks& n = get();
    if (!n.ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    Agent agent(*n.data, n.randomMapping(2));
    for (auto _ : state)
    {
        // Both the pair marks and the mark on the sum are set. With the sum left clean, the call
        // could return its stored value and the loop would time a lookup. The fill itself is part
        // of the measured time.
        std::fill(agent._pairDirty.begin(), agent._pairDirty.end(), 1);
        agent._dirtyPairSum = true;
        benchmark::DoNotOptimize(agent.getPairSumScore());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["positions"] = double(agent._mapping.size());
}

// Scoring a batch of new offspring as the generation does: whole-mapping
// counters and every pair score of 400 different agents, too many to stay in
// the cache from one to the next.
void scoreBatch(benchmark::State& state, Networks& (*get)())
{
    Networks& n = get();
    if (!n.ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    std::vector<std::unique_ptr<Agent>> agents;
    // Seeds 10 to 409 give each agent its own shuffle, apart from seeds 1 and 2 used above.
    for (uint32_t i = 0; i < 400; ++i)
        agents.emplace_back(new Agent(*n.data, n.randomMapping(10 + i)));
    for (auto _ : state)
        for (auto& a : agents)
        {
            // The order matters: the agent is marked stale, its counters and pair scores are
            // refreshed, and the final score is worked out last.
            a->makeDirty();
            a->_UpdateGEDAndPairScores();
            a->_CalcFinalScore();
            benchmark::DoNotOptimize(a->_score);
        }
    // An item is one scored agent, so 5 iterations count as 2000 items.
    state.SetItemsProcessed(state.iterations() * int64_t(agents.size()));
}
} // namespace

// Only the address of the getter is captured here, so registering a benchmark loads no network.
BENCHMARK_CAPTURE(scoreBatch, syeast0_syeast25, &syeast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scoreBatch, yeast_human, &yeastHuman)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholeGED, syeast0_syeast25, &syeast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pairScores, syeast0_syeast25, &syeast)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(wholeGED, yeast_human, &yeastHuman)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pairScores, yeast_human, &yeastHuman)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
