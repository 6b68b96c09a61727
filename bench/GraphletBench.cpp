// Wall time of the graphlet signature count on the shared real networks and on
// a seeded 20 000-node preferential-attachment network with hubs, by worker count.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "GraphletBenchNet.h"
#include "GraphletCounter.h"
#include "ThreadPool.h"

namespace
{

// Times the graphlet signature count for each network in this table with 1, 2, 4 and 8 threads. A
// benchmark argument is an index into the table; network() turns it into a graph, loaded or
// generated on first request and then kept. The benchmark builds one counter for that graph and
// runs it on a pool of the requested size.
const char* const kNetworks[] = {"syeast/syeast0", "syeast/syeast25", "yeast-human/yeast", "yeast-human/human",
                                 "synthetic20k"};

// Loaded once; null when the shared data folder is absent.
const SimpleGraph* network(int which)
{
    // A failed load is stored as null too, so a missing file is not tried again for each thread
    // count.
    static std::map<int, std::unique_ptr<SimpleGraph>> cache;
    auto it = cache.find(which);
    if (it != cache.end())
        return it->second.get();
    std::unique_ptr<SimpleGraph> g(new SimpleGraph);
    const std::string name = kNetworks[which];
    if (name == "synthetic20k")
        *g = syntheticNetwork(20000);
    else if (!readEdgeList(std::string(KESTAN_SOURCE_DIR) + "/../shared/data/" + name + ".el", *g))
        g.reset();
    // The cache keeps ownership, and callers get a plain pointer that stays valid until the
    // process ends.
    return (cache[which] = std::move(g)).get();
}

void BM_GraphletSignatures(benchmark::State& state)
{
    const int which = int(state.range(0));
    const unsigned threads = unsigned(state.range(1));
    const SimpleGraph* g = network(which);
    // Set before the null check so that a skipped run still shows which network it was for.
    state.SetLabel(kNetworks[which]);
    if (!g)
    {
        state.SkipWithError("network not found under ../shared/data");
        return;
    }
    ThreadPool pool;
    // For one thread the pool is passed on without being started.
    if (threads > 1)
        pool.start(threads);
    GraphletCounter counter(*g);
    for (auto _ : state)
    {
        counter.run(pool);
        benchmark::DoNotOptimize(counter.signatures().data());
    }
    state.counters["nodes"] = g->nodeCount();
    state.counters["edges"] = double(g->edgeCount());
    pool.quit(true);
    fflush(stdout);
}

void networksByThreads(benchmark::internal::Benchmark* b)
{
    // The length comes from the table, so a new entry is picked up without a change here. Five
    // networks and four thread counts give 20 runs.
    for (int which = 0; which < int(sizeof(kNetworks) / sizeof(kNetworks[0])); ++which)
        for (int threads : {1, 2, 4, 8})
            b->Args({which, threads});
}

}  // namespace

BENCHMARK(BM_GraphletSignatures)
    ->Apply(networksByThreads)
    ->ArgNames({"net", "threads"})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
