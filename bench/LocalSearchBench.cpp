// Proposals per second of the local search on the yeast-human pair
// (../shared/data/yeast-human, or the folder in KESTAN_DATA), from a seed
// alignment on degrees, as align runs it after the start.
//   BM_LocalSearch/<objective>: one annealing of 1 M proposals per iteration
//   (its set-up included), each going on from where the previous one ended.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "LocalSearch.h"
#include "PlainNetwork.h"
#include "SeedExtendAligner.h"
#include "SimpleGraph.h"

namespace
{
struct Setup
{
    SimpleGraph yeast, human;
    std::vector<uint32_t> start;
    bool ok = false;

    Setup()
    {
        const char* env = getenv("KESTAN_DATA");
        const std::string dir =
            (env && *env ? std::string(env) : std::string(KESTAN_SOURCE_DIR) + "/../shared/data") + "/yeast-human/";
        PlainNetwork n1, n2;
        std::string error;
        if (!n1.read(dir + "yeast.el", NetworkFormat::EDGE_LIST, "", error) ||
            !n2.read(dir + "human.el", NetworkFormat::EDGE_LIST, "", error))
            return;
        yeast = SimpleGraph(uint32_t(n1.nodeCount()), n1.edges);
        human = SimpleGraph(uint32_t(n2.nodeCount()), n2.edges);
        SeedExtendAligner aligner(yeast, human);
        aligner.prepare(1);
        start = aligner.align(1);
        ok = true;
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_LocalSearch(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok)
    {
        state.SkipWithError("no yeast-human networks (set KESTAN_DATA to the shared data folder)");
        return;
    }
    LocalSearch::Options options;
    options.objective = LocalSearch::Objective(state.range(0));
    std::vector<uint32_t> m = s.start;
    LocalSearch::Limits limits;
    limits.proposals = 1000000;
    LocalSearch::Report report;
    std::string error;
    uint64_t proposals = 0;
    uint32_t seed = 1;
    double first = -1;
    for (auto _ : state)
    {
        LocalSearch search(s.yeast, s.human, options);
        if (!search.run(m, seed++, limits, report, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        if (first < 0)
            first = report.startValue;
        proposals += report.proposals;
    }
    state.counters["proposals/s"] = benchmark::Counter(double(proposals), benchmark::Counter::kIsRate);
    state.counters["start"] = first;
    state.counters["end"] = report.endValue;
    state.SetLabel(LocalSearch::objectiveName(options.objective));
}
BENCHMARK(BM_LocalSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

BENCHMARK_MAIN();
