// The memory and time plan of kestan-tools align: the population chosen by
// the size of the pair, the refusal of a pair that cannot fit (before any
// long work), and the time budget kept on a small pair.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AlignOptions.h"
#include "AlignPlan.h"
#include "DataHolder.h"
#include "MemoryCheck.h"
#include "ProgramState.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace
{
class AlignPlanTest : public TempDirTest
{
};

AlignPlan::Pair pairOf(uint64_t n0, uint64_t n1)
{
    AlignPlan::Pair p;
    p.proteins[0] = n0;
    p.proteins[1] = n1;
    return p;
}

// A ring of n proteins with a chord at every seventh, under a prefix.
void writeRing(const std::string& path, const std::string& prefix, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
    {
        text += prefix + std::to_string(i) + "\t" + prefix + std::to_string((i + 1) % n) + "\n";
        if (i % 7 == 0)
            text += prefix + std::to_string(i) + "\t" + prefix + std::to_string((i + n / 2) % n) + "\n";
    }
    writeFile(path, text);
}
} // namespace

TEST(AlignPlan, PopulationShrinksOnlyAbove20000Positions)
{
    const struct
    {
        uint64_t n0, n1;
        unsigned pop;
    } cases[] = {
        {1000, 1000, 400}, {2390, 9141, 400}, {10000, 10000, 400}, {14000, 20000, 138},
        {20000, 20000, 100}, {50000, 50000, 50}, {400000, 1, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlignPlan::populationFor(pairOf(c.n0, c.n1), 400), c.pop) << c.n0 << " + " << c.n1;
    // A smaller default is never raised.
    EXPECT_EQ(AlignPlan::populationFor(pairOf(20000, 20000), 40), 40u);
}

TEST(AlignPlan, LargePairsDrawOneSeedPerWorker)
{
    EXPECT_EQ(AlignPlan::seedsFor(pairOf(10000, 10000), 16, 4), 16u);
    EXPECT_EQ(AlignPlan::seedsFor(pairOf(10000, 10001), 16, 4), 4u);
    EXPECT_EQ(AlignPlan::seedsFor(pairOf(50000, 50000), 16, 32), 16u);
    EXPECT_GE(AlignPlan::seedsFor(pairOf(50000, 50000), 16, 0), 1u);
}

// kestan refuses a run by the same estimate (tables and population), so the
// pipeline's refusal comes exactly where kestan's would.
TEST(AlignPlan, KestansNeedIsKestansOwnEstimate)
{
    for (bool graphlets : {false, true})
    {
        AlignPlan::Pair p = pairOf(3000, 5000);
        p.graphlets = graphlets;
        UserSettings s;
        s.maxAgents = 120;
        s.noWorkfiles = 1;
        ASSERT_TRUE(s.CheckAndApply());
        const uint64_t expected = DataHolder::EstimateTableBytes(3000, 5000, false, graphlets, false, s) +
                                  ProgramState::EstimatePopulationBytes(3000, 5000, s);
        EXPECT_EQ(AlignPlan::kestanBytes(p, 120), expected);
        // With graphlets the stored tables dominate.
        if (graphlets)
        {
            EXPECT_GT(expected, uint64_t(3001) * 5001 * sizeof(double));
        }
    }
}

TEST(AlignPlan, RefusalNamesTheMemoryNeededAndAvailable)
{
    const AlignPlan::Pair p = pairOf(50000, 50000);
    const uint64_t need = AlignPlan::kestanBytes(p, 50);
    // One table of 50,001 x 50,001 doubles alone is 18.6 GB.
    EXPECT_GT(need, uint64_t(50001) * 50001 * 8);
    EXPECT_EQ(AlignPlan::refusal(p, 50, need), "");
    const std::string text = AlignPlan::refusal(p, 50, uint64_t(6) << 30);
    EXPECT_NE(text.find("not enough memory: 50000 and 50000 proteins with 50 agents need about " +
                        MemoryCheck::formatBytes(need)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("this machine has 6.0 GB available"), std::string::npos) << text;
    // Without kestan's search only what the start holds counts.
    const uint64_t start = AlignPlan::seedStartBytes(p);
    ASSERT_LT(start, need);
    EXPECT_EQ(AlignPlan::refusal(p, 50, start, false), "");
    EXPECT_NE(AlignPlan::refusal(p, 50, start, true), "");
}

// Under an address-space limit too small for kestan's tables the command says
// so before it counts anything: no work folder, no signatures.
TEST_F(AlignPlanTest, PairThatCannotFitIsRefusedBeforeAnyWork)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need far more address space than the limit";
#endif
    writeRing("a.el", "a", 9000);
    writeRing("b.el", "b", 9000);
    const std::string cmd = "ulimit -v 1500000 && exec '" + std::string(KESTAN_TOOLS_BINARY) + "'" +
                            " align a.el b.el --threads 1 --maxsecs 60 --kestan-search -o big";
    const RunResult r = runProgram("/bin/sh", {"-c", cmd});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("kestan-tools align: not enough memory: 9000 and 9000 proteins with 400 agents need about"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("available"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists("big.work"));
    EXPECT_FALSE(fileExists("big.aln"));
}

// The budget covers the whole command, counting, seeds and kestan's
// preparation included: a tiny one still ends with an alignment, in time.
TEST_F(AlignPlanTest, TinyBudgetEndsInTimeWithAnAlignment)
{
    writeRing("a.el", "a", 300);
    writeRing("b.el", "b", 300);
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = runTools({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "3", "-o", "tiny"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists("tiny.aln")) << r.err;
    EXPECT_LE(secs, 3 + 3.0) << r.err;
}

// Seeds not ready by their share of the budget (here at once: a second leaves
// no share) are given up: their process is ended, no state of theirs is left,
// and the search starts at random.
TEST_F(AlignPlanTest, SeedsLateForTheBudgetAreGivenUp)
{
    writeRing("a.el", "a", 300);
    writeRing("b.el", "b", 300);
    const RunResult r = runTools({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "1", "--kestan-search", "-o", "late"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no seeded start, the search starts at random: the seeds were not ready within the time "
                         "budget's share for them"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fileExists("late.aln")) << r.err;
}

namespace
{
AlignOptions optionsOf(unsigned maxSecs, bool kestan)
{
    AlignOptions o;
    o.maxSecs = maxSecs;
    o.kestanSearch = kestan;
    return o;
}
} // namespace

// How a budget is split for a pair of a given size: the reserves for the
// writing and (when kestan runs) its save, the seeds' deadline, and kestan's
// share against the local search's.
TEST(AlignPlan, TheBudgetIsSplitBetweenThePhases)
{
    AlignPlan::Pair pair = pairOf(2000, 3000);
    pair.edges = 1000000;
    const double t0 = 1000;
    const double write = 0.25 + 1000000 / 2e6, save = 0.75 + 400 * 5000 / 2e6;
    for (bool kestan : {false, true})
    {
        SCOPED_TRACE(kestan ? "with kestan's search" : "local search only");
        const AlignPlan plan(pair, optionsOf(60, kestan), 2, 400, t0);
        EXPECT_DOUBLE_EQ(plan.end(), t0 + 60);
        EXPECT_DOUBLE_EQ(plan.refineUntil(), t0 + 60 - write);
        // The seeds may take all but a fifth of what is left after the counting.
        const double base = kestan ? t0 + 60 - write - save : t0 + 60 - write;
        EXPECT_DOUBLE_EQ(plan.seedsUntil(t0 + 5), base - 0.2 * (base - (t0 + 5)));
        const AlignPlan::Search s = plan.afterStart(t0 + 10, true);
        EXPECT_EQ(s.kestan, kestan);
        EXPECT_TRUE(s.why.empty());
        if (kestan)
        {
            // A tenth of what is left to kestan, the rest to the local search.
            const double left = base - (t0 + 10);
            EXPECT_NEAR(s.deadline, t0 + 10 + 0.1 * left, 1e-9);
            EXPECT_EQ(s.kestanSecs, unsigned(0.1 * left));
        }
    }
    // Without starts kestan's search is the only start there is; without a
    // budget nothing is timed.
    const AlignPlan plan(pair, optionsOf(60, false), 2, 400, t0);
    EXPECT_TRUE(plan.afterStart(t0 + 10, false).kestan);
    const AlignPlan untimed(pair, optionsOf(0, true), 2, 400, t0);
    EXPECT_EQ(untimed.end(), 0);
    EXPECT_EQ(untimed.seedsUntil(t0), 0);
    EXPECT_EQ(untimed.afterStart(t0, true).deadline, 0);
}

// kestan's preparation is spread over the workers; where it would take over
// 20 s and over half of what is left, the seed alignments get the time.
TEST(AlignPlan, KestanIsSkippedOnlyWhereItsPreparationWouldNotFit)
{
    AlignPlan::Pair big = pairOf(20000, 20000);
    EXPECT_NEAR(AlignPlan::kestanPrepareSeconds(big, 4) - 2.0,
                (AlignPlan::kestanPrepareSeconds(big, 1) - 2.0) -
                    0.75 * double(20001) * 20001 * 600e-9,
                1e-6);
    const struct
    {
        const char* name;
        uint64_t n;
        unsigned secs;
        bool starts, runs;
    } cases[] = {
        {"small pair, short budget", 2000, 60, true, true},
        {"large pair, short budget", 20000, 120, true, false},
        {"large pair, long budget", 20000, 100000, true, true},
        {"large pair without starts", 20000, 120, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AlignPlan plan(pairOf(c.n, c.n), optionsOf(c.secs, true), 4, 100, 0);
        const double prepare = AlignPlan::kestanPrepareSeconds(pairOf(c.n, c.n), 4);
        const AlignPlan::Search s = plan.afterStart(1, c.starts);
        EXPECT_EQ(s.kestan, c.runs) << prepare;
        EXPECT_EQ(s.why.empty(), c.runs) << s.why;
    }
}
