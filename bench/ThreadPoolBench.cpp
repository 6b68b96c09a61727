// Cost of random draws and of the pool's per-job overhead.
#include <atomic>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "MTRand.h"
#include "ThreadPool.h"

// Times single generator draws from a fixed seed, then whole batches on a ThreadPool whose jobs do
// almost nothing, so a batch's time is mostly queueing and joining.
static void BM_NextWord(benchmark::State& state)
{
    MTRand r(1u);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.nextWord());
}
BENCHMARK(BM_NextWord);

static void BM_UniformInt(benchmark::State& state)
{
    MTRand r(1u);
    const uint32_t n = uint32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(r.uniformInt(n));
}
BENCHMARK(BM_UniformInt)->Arg(1)->Arg(1000)->Arg(1u << 16);

static void tinyJob(MTRand& rng, void* item, void*, void*)
{
    // All jobs share one counter, so the add must be atomic; relaxed order is enough because
    // nothing else is published through it.
    static_cast<std::atomic<uint32_t>*>(item)->fetch_add(rng.nextWord() & 1u, std::memory_order_relaxed);
}

// One batch of range(0) trivial jobs on range(1) workers: the fork-and-join overhead.
static void BM_Batch(benchmark::State& state)
{
    const int jobs = int(state.range(0));
    ThreadPool pool;
    pool.start(uint64_t(state.range(1)));
    std::atomic<uint32_t> sink(0);
    for (auto _ : state)
    {
        pool.assertIdle();
        pool._sync.lock();
        for (int i = 0; i < jobs; ++i)
            pool.addJobUnsafe(tinyJob, &sink, nullptr, nullptr);
        pool._sync.unlock();
        pool.waitUntilEmpty();
    }
    // Counts jobs, not batches: 10 iterations of 400 jobs report 4000 items.
    state.SetItemsProcessed(state.iterations() * jobs);
    pool.quit(true);
    fflush(stdout);
}
// Wall time, because the jobs run on pool threads whose CPU time the benchmark thread's clock
// misses.
BENCHMARK(BM_Batch)->Args({400, 1})->Args({400, 4})->Args({400, 8})->UseRealTime();

BENCHMARK_MAIN();
