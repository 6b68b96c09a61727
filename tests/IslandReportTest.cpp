// An island's report after a round: the leading agents as the console shows
// them, its flags, the round lines in kestan's own form, and the best island.
#include "IslandReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "IslandPair.h"
#include "TestUtil.h"

namespace
{
// Builds reports in two ways and checks what is made of them. With an IslandPair, real agents go
// through IslandReport::of, and the report is compared with the agents' own getters. The printing
// and best-island tests need no population: withBest makes a bare report holding just a score and
// a flag, which is then printed or passed to bestOf.
class IslandReportTest : public TempDirTest
{
};

IslandReport withBest(double score, bool hasBest = true)
{
    IslandReport r;
    // Clears the whole report, so population, lines and the line entries are zero unless a test
    // sets them.
    memset(&r, 0, sizeof(r));
    r.bestScore = score;
    r.flags = hasBest ? uint32_t(IslandReport::kHasBest) : 0u;
    return r;
}
}  // namespace

TEST_F(IslandReportTest, LeadingAgentsAreReportedWithTheirScoresAndDistances)
{
    IslandPair pair;
    pair.prepare();
    // Only the identity (second) is perfect; the path reversed would be too.
    const std::vector<std::vector<uint32_t>> order = {{2, 1, 3, 4}, {1, 2, 3, 4}, {1, 4, 3, 2}, {2, 1, 4, 3},
                                                      {3, 1, 2, 4}, {1, 3, 2, 4}};
    for (const auto& o : order)
        pair.add(IslandPair::ids(o), false);  // scores brought up to date by the report
    pair.mgr.agents[2]->_life = 7;

    // The agents were added unscored and without a hash, so the checks on the first agent below
    // also show that making the report brings both up to date.
    const IslandReport r = IslandReport::of(pair.mgr);
    EXPECT_EQ(r.population, 6u);
    EXPECT_EQ(r.lines, 5u);
    Agent* first = pair.mgr.agents[0];
    EXPECT_EQ(r.bestScore, first->_score);
    EXPECT_TRUE(first->_mapping.hashValid);
    EXPECT_EQ(r.bestHash[0], first->_mapping.hash[0]);
    EXPECT_EQ(r.bestHash[1], first->_mapping.hash[1]);
    // The perfect flag is set although the first agent is not perfect: the identity at index 1 is
    // enough.
    EXPECT_EQ(r.flags, uint32_t(IslandReport::kHasBest | IslandReport::kPerfect));
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        Agent* a = pair.mgr.agents[i];
        EXPECT_EQ(r.line[i].ec, a->getEdgeCorrectness());
        EXPECT_EQ(r.line[i].ged, a->getGEDScore());
        EXPECT_EQ(r.line[i].ps, a->getPairSumScore());
        EXPECT_EQ(r.line[i].raw, a->_gedInfo.rawEdits());
        EXPECT_EQ(r.line[i].rawPartial, a->_gedInfo.rawPartialEdits());
        EXPECT_EQ(r.line[i].life, a->_life);
        EXPECT_EQ(r.line[i].dt, a->getDistanceTo(first));
    }
    EXPECT_EQ(r.line[1].ec, 1.0);
    EXPECT_EQ(r.line[2].life, 7u);
    EXPECT_EQ(r.line[0].dt, 0u);
    // {2, 1, 3, 4} and the identity differ at the first two positions, hence a distance of 2.
    EXPECT_EQ(r.line[1].dt, 2u);

    // Without the perfect one among the first five, no perfect flag.
    std::swap(pair.mgr.agents[1], pair.mgr.agents[5]);
    // The swap put the identity at index 5, just past the five reported lines.
    EXPECT_FALSE(IslandReport::of(pair.mgr).flags & IslandReport::kPerfect);
    // Fewer agents than lines.
    for (size_t i = 2; i < pair.mgr.agents.size(); ++i)
        pair.mgr.deleteAgent(pair.mgr.agents[i]);
    // The loop retired the agents at 2 to 5; their pointers must leave the population before the
    // next report reads it.
    pair.mgr.agents.resize(2);
    EXPECT_EQ(IslandReport::of(pair.mgr).lines, 2u);
}

TEST_F(IslandReportTest, EmptyPopulationReportsNoBestAndNoLines)
{
    IslandPair pair;
    pair.prepare();
    const IslandReport r = IslandReport::of(pair.mgr);
    EXPECT_EQ(r.population, 0u);
    EXPECT_EQ(r.lines, 0u);
    // No flags means kHasBest is unset too, which is what makes bestOf pass over an empty island.
    EXPECT_EQ(r.flags, 0u);
}

TEST(IslandReport, RoundLinesAreKestansOwn)
{
    IslandReport r = withBest(0.5);
    r.population = 12;
    r.lines = 2;
    r.line[0] = {0.5, 0.25, 0.125, 3, 1, 2, 0};
    // Values above the signed 32-bit range show that these fields are printed as unsigned, and 1.0
    // / 3 shows rounding to six decimals.
    r.line[1] = {0.75, 0.0, 1.0 / 3, 4000000000u, 0, 4294967295u, 17};
    testing::internal::CaptureStdout();
    r.print(7);
    // The line entries stay filled, so printing the heading alone proves that lines, not the
    // contents, decides how many are shown.
    r.lines = 0;
    r.print(4294967295u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Done round #7, 12 agents alive\n"
              " 0  GED: 0.500000, EC: 0.250000, PS: 0.125000, raw GED: [3, 1] (life: 2, DT: 0)\n"
              " 1  GED: 0.750000, EC: 0.000000, PS: 0.333333, raw GED: [4000000000, 0] (life: 4294967295, DT: 17)\n"
              "Done round #4294967295, 12 agents alive\n");
}

TEST(IslandReport, BestIslandHasTheLowestScoreTheFirstOnTies)
{
    // Comparisons with NaN are false, so a plain "less than" search starting from a NaN in island
    // 0 would never move on to 0.7.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<IslandReport> reports;
        uint32_t best;
    };
    // Island 0 is also the answer when no report has a best, so the index alone does not tell that
    // a best agent exists. In "empty island skipped" the 0.1 would win if the flag were ignored.
    const Case cases[] = {
        {"lowest", {withBest(0.5), withBest(0.3), withBest(0.4)}, 1},
        {"tie", {withBest(0.5), withBest(0.3), withBest(0.3)}, 1},
        {"not a number loses", {withBest(nan), withBest(0.7)}, 1},
        {"not a number loses, later", {withBest(0.7), withBest(nan)}, 0},
        {"all not a number", {withBest(nan), withBest(nan)}, 0},
        {"empty island skipped", {withBest(0.1, false), withBest(0.5)}, 1},
        {"all empty", {withBest(0.1, false), withBest(0.5, false)}, 0},
        {"one island", {withBest(0.9)}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IslandReport::bestOf(c.reports), c.best);
    }
}
