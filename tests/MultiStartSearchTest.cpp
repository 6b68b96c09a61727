// The multi-start driver of the local search: it refines the best start,
// keeps the best run, begins every other run from the best start of the other
// kind, never returns less than the best start, and a stop at any moment
// returns the best seen so far, with the gain of the first half in hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "LocalSearch.h"
#include "MTRand.h"
#include "MultiStartSearch.h"
#include "SimpleGraph.h"

namespace
{

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Pair
{
    SimpleGraph g1, g2;
};

// A random graph of n nodes and a renamed copy with a share of its edges moved.
Pair makePair(uint32_t n, double p, double moved, uint32_t seed)
{
    MTRand rng(seed);
    std::vector<SimpleGraph::Pair> e1, e2;
    const uint32_t threshold = uint32_t(p * 4294967295.0);
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    for (uint32_t i = n; i > 1; --i)
        std::swap(perm[i - 1], perm[rng.uniformInt(i - 1)]);
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
            if (rng.nextWord() < threshold)
            {
                e1.emplace_back(u, v);
                if (rng.nextWord() < uint32_t(moved * 4294967295.0))
                    e2.emplace_back(perm[rng.uniformInt(n - 1)], perm[rng.uniformInt(n - 1)]);
                else
                    e2.emplace_back(perm[u], perm[v]);
            }
    std::vector<SimpleGraph::Pair> clean;
    for (const auto& e : e2)
        if (e.first != e.second)
            clean.push_back(e);
    return {SimpleGraph(n, e1), SimpleGraph(n, clean)};
}

MultiStartSearch::Start startOf(const Pair& pair, std::vector<uint32_t> map, bool bySequence = false)
{
    LocalSearch judge(pair.g1, pair.g2);
    double v = 0;
    std::string error;
    EXPECT_TRUE(judge.evaluate(map, v, error)) << error;
    return {std::move(map), v, bySequence};
}

std::vector<uint32_t> randomMap(uint32_t n, uint32_t seed)
{
    MTRand rng(seed);
    std::vector<uint32_t> m(n);
    std::iota(m.begin(), m.end(), 0u);
    for (uint32_t i = n; i > 1; --i)
        std::swap(m[i - 1], m[rng.uniformInt(i - 1)]);
    return m;
}
} // namespace

// Starts given worst first: a run stopped before its first step returns the
// best of them, and every run began from it (all are of one kind).
TEST(MultiStartSearch, TheBestStartIsTheOneRefined)
{
    const Pair pair = makePair(150, 0.05, 0.1, 3);
    std::vector<MultiStartSearch::Start> starts;
    for (uint32_t s = 1; s <= 4; ++s)
        starts.push_back(startOf(pair, randomMap(150, s)));
    std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    ASSERT_LT(starts.front().value, starts.back().value);
    std::atomic<bool> stop(true);
    MultiStartSearch::Settings settings;
    settings.threads = 2;
    settings.proposals = 1000000;
    settings.stop = &stop;
    const MultiStartSearch::Outcome out = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    EXPECT_EQ(out.value, starts.back().value);
    EXPECT_EQ(out.map, starts.back().map);
    EXPECT_FALSE(out.gained);
    for (size_t from : out.runStart)
        EXPECT_EQ(from, starts.size() - 1);
}

// On a proposal budget: the result is the best run's, better than the best
// start, and every other run began from the start of the other kind.
TEST(MultiStartSearch, TheBestRunIsKeptAndRunsAlternateTheKinds)
{
    const Pair pair = makePair(150, 0.05, 0.1, 4);
    std::vector<MultiStartSearch::Start> starts = {startOf(pair, randomMap(150, 9)),
                                                   startOf(pair, randomMap(150, 10), true)};
    MultiStartSearch::Settings settings;
    settings.threads = 2;
    settings.proposals = 300000;
    const MultiStartSearch::Outcome out = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    ASSERT_EQ(out.runValue.size(), MultiStartSearch::kFixedRuns);
    const size_t best = starts[0].value >= starts[1].value ? 0 : 1;
    EXPECT_EQ(out.runStart[0], best);
    EXPECT_EQ(out.runStart[1], 1 - best);
    EXPECT_TRUE(out.gained);
    EXPECT_EQ(out.value, *std::max_element(out.runValue.begin(), out.runValue.end()));
    LocalSearch judge(pair.g1, pair.g2);
    double v = 0;
    std::string error;
    ASSERT_TRUE(judge.evaluate(out.map, v, error)) << error;
    EXPECT_DOUBLE_EQ(v, out.value);
    EXPECT_EQ(out.bySequence,
              out.runStart[size_t(std::max_element(out.runValue.begin(), out.runValue.end()) - out.runValue.begin())] ==
                  1);
}

// Against the clock a stop at half the time keeps at least half of what the
// whole time gains, where the first annealings of a run end by then.
TEST(MultiStartSearch, AStopAtHalfTimeKeepsHalfTheGain)
{
    const Pair pair = makePair(250, 0.03, 0.15, 5);
    const std::vector<MultiStartSearch::Start> starts = {startOf(pair, randomMap(250, 11))};
    const double secs = 4;
    MultiStartSearch::Settings settings;
    settings.threads = 1;
    settings.seedBase = 7;
    settings.doublings = 1;
    settings.until = now() + secs;
    const MultiStartSearch::Outcome whole = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    ASSERT_TRUE(whole.gained);

    std::atomic<bool> stop(false);
    settings.stop = &stop;
    settings.until = now() + secs;
    std::thread stopper(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::duration<double>(secs * 0.5 + 0.2));
            stop.store(true);
        });
    const double began = now();
    const MultiStartSearch::Outcome half = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    const double took = now() - began;
    stopper.join();
    EXPECT_TRUE(half.stopped);
    EXPECT_LT(took, secs * 0.5 + 1.5);
    EXPECT_GE(half.value - starts[0].value, 0.5 * (whole.value - starts[0].value))
        << "start " << starts[0].value << ", half " << half.value << ", whole " << whole.value;
}

// Fixed nodes keep their partners through every run, and a run that cannot be
// set up leaves its error and the best start.
TEST(MultiStartSearch, FixedNodesAndRefusedRuns)
{
    const Pair pair = makePair(80, 0.08, 0.1, 6);
    const std::vector<MultiStartSearch::Start> starts = {startOf(pair, randomMap(80, 12))};
    MultiStartSearch::Settings settings;
    settings.threads = 2;
    settings.proposals = 100000;
    settings.fixed = {0, 1, 2};
    MultiStartSearch::Outcome out = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    for (uint32_t x : settings.fixed)
        EXPECT_EQ(out.map[x], starts[0].map[x]);
    settings.configure = [](LocalSearch&, std::string& error)
    {
        error = "refused";
        return false;
    };
    out = MultiStartSearch::run(pair.g1, pair.g2, starts, settings, now);
    EXPECT_EQ(out.map, starts[0].map);
    ASSERT_EQ(out.errors.size(), MultiStartSearch::kFixedRuns);
    EXPECT_EQ(out.errors[0], "refused");
}
