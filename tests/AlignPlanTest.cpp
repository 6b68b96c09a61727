// The memory and time plan of kestan-tools align: the population chosen by
// the size of the pair, the refusal of a pair that cannot fit (before any
// long work), and the time budget kept on a small pair.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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
                            " align a.el b.el --threads 1 --maxsecs 60 -o big";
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
    const RunResult r = runTools({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "1", "-o", "late"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no seeded start, the search starts at random: the seeds were not ready within the time "
                         "budget's share for them"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fileExists("late.aln")) << r.err;
}
