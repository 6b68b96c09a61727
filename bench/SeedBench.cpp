// What a seeded run (KESTAN_SEED) costs: whole generations of the search on
// syeast0 against syeast25 with their graphlet signatures, with and without a
// run seed, and the generator a seeded job gets.
//   BM_Round/<workers>/<seeded>: one generation per iteration, rounds 6 to 35
//   of a run (after the initial population and 5 untimed rounds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "ProteinHolder.h"
#include "RunSeed.h"
#include "ThreadPool.h"
#include "UserSettings.h"

namespace
{
struct Setup
{
    UserSettings settings;
    ProteinHolder proteins{settings};
    DataHolder data{settings};
    bool ok = false;

    Setup()
    {
        settings.matchSameNames = 0;
        settings.noWorkfiles = 1;
        const std::string dir = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/syeast/";
        ok = proteins.ReadNetworkSIF(dir + "syeast0.sif", 0) && proteins.ReadNetworkSIF(dir + "syeast25.sif", 1) &&
             proteins.ReadGraphletSigs(dir + "syeast0.gdv73", 0) &&
             proteins.ReadGraphletSigs(dir + "syeast25.gdv73", 1) && settings.CheckAndApply() && proteins.Prepare();
        data.proteins = &proteins;
        ok = ok && data.Precalc();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

const uint32_t kWarmRounds = 5;

void BM_Round(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    s.settings.runSeed = state.range(1) ? RunSeed(7) : RunSeed();
    ThreadPool pool;
    pool.start(uint64_t(state.range(0)));
    AgentMgr mgr(s.data);
    Evo evo(s.data, &pool);
    evo.Link(mgr);
    evo.setRound(0);
    evo.Init();
    uint32_t round = 0;
    while (round < kWarmRounds)
    {
        evo.setRound(++round);
        evo.Update();
    }
    for (auto _ : state)
    {
        evo.setRound(++round);
        evo.Update();
    }
    state.counters["agents"] = double(mgr.agents.size());
    evo.Select();
    mgr.Sort();
    state.counters["best_ec"] = mgr.agents[0]->getEdgeCorrectness();
    evo.Unlink();
    s.settings.runSeed = RunSeed();
}
BENCHMARK(BM_Round)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"workers", "seeded"})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The extra work of one seeded job: its seed and a freshly seeded generator.
void BM_SeededJobGenerator(benchmark::State& state)
{
    const RunSeed seed(7);
    MTRand rng;
    uint32_t index = 0;
    for (auto _ : state)
    {
        rng.seed(seed.jobSeed(12, RunSeed::BATCH_OFFSPRING, index++));
        benchmark::DoNotOptimize(rng);
    }
}
BENCHMARK(BM_SeededJobGenerator)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
