/*
 * Checks Agent, which holds one alignment as a mapping of variable nodes to positions, together
 * with its index, cached scores and dirty flags. The tests build small networks through Aligned,
 * plant table cells or cache values, and compare the results with costs worked out by hand. Much
 * depends on the flags: a getter returns its cached value until the matching flag is set, so a
 * test that changes a mapping must also mark it, as swapPositions does. The later parts cover the
 * text form, the merge of several parents, the search for the worst pairs and each failure of
 * sanityCheck.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>

#include "Agent.h"
#include "AgentFixture.h"
#include "PairInfo.h"
#include "ProgramState.h"
#include "ProteinNode.h"
#include "TestUtil.h"

namespace
{
class AgentTest : public TempDirTest
{
};

// Exchanges two positions the way the search does.
void swapPositions(Agent& a, uint32_t i, uint32_t j)
{
    // Both pointers are read before the first write, which overwrites position i.
    ProteinNode* ni = a._mapping.node[i];
    ProteinNode* nj = a._mapping.node[j];
    a._setMappingPos(i, nj);
    a._setMappingPos(j, ni);
    // _setMappingPos keeps ids, nodes and index in step but sets no flag, so the two pairs, the
    // totals and the hash are marked stale by hand.
    a._pairDirty[i] = a._pairDirty[j] = 1;
    a._dirtyScore = a._dirtyGED = a._dirtyPairSum = a._dirtyGEDInfo = true;
    a._mapping.hashValid = false;
}

bool allFlagsSet(const Agent& a)
{
    // The validity of the hash is not part of this; tests that depend on it look at it separately.
    return a._dirtyScore && a._dirtyGED && a._dirtyPairSum && a._dirtyGEDInfo &&
           std::all_of(a._pairDirty.begin(), a._pairDirty.end(), [](unsigned char f) { return f != 0; });
}

// Five variable nodes (group 0) and three reference nodes, no edges.
bool buildFiveOnThree(Aligned& al)
{
    // Gives eight positions, one for each node of either network, so each node can also stand
    // unaligned.
    return al.build(NetSpec::numbered("a", 5), NetSpec::numbered("b", 3));
}
} // namespace

TEST_F(AgentTest, FreshAgentFromDefaultMapping)
{
    Aligned al;
    al.settings.basicHealth = 42.5f;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    Agent a(al.data, al.data.varMapping);
    EXPECT_EQ(a._mapping.ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(a._mapping.node, al.data.varMapping.node);
    // One entry for each variable node, not for each position: entry 0 belongs to id 1.
    EXPECT_EQ(a._indexv, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(a._pairScores, std::vector<double>(8, 0.0));
    EXPECT_TRUE(allFlagsSet(a));
    EXPECT_EQ(a._health, 42.5f);
    EXPECT_EQ(a._life, 0u);
    // The addresses are compared: agents refer to the shared reference mapping and hold no copy of
    // it.
    EXPECT_EQ(&a._refMapping, &al.data.refMapping);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(a.sanityCheck());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AgentTest, DistanceCopyAndPlacement)
{
    Aligned al;
    al.settings.basicHealth = 50;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    Agent a(al.data, al.data.varMapping), b(al.data, al.data.varMapping);
    // Position 6 is empty, so this moves id 1 there and leaves position 0 empty.
    swapPositions(a, 0, 6);
    a._life = 9;
    a._health = 3;
    a._gedScore = 0.25;
    a._pairSumScore = 0.5;
    a._score = 0.75;
    a._pairScores[1] = 2.0;
    // Some flags are cleared and others left set, so that the copy is seen to take over each flag
    // as it is.
    a._pairDirty[1] = 0;
    a._dirtyGED = a._dirtyGEDInfo = false;
    a._gedInfo.counts[15] = 4;
    a._dirtyPairSum = false;

    b._life = 4;
    b._health = 7;
    b.copyFrom(a);
    // Life and health are not inherited. The copy starts at 0 and basicHealth, neither its own 4
    // and 7 nor the 9 and 3 of its source.
    EXPECT_EQ(b._life, 0u);
    EXPECT_EQ(b._health, 50.0f);
    EXPECT_EQ(b._mapping.ids, a._mapping.ids);
    EXPECT_EQ(b._mapping.node, a._mapping.node);
    EXPECT_EQ(b._indexv, a._indexv);
    EXPECT_EQ(b._pairScores, a._pairScores);
    EXPECT_EQ(b._pairDirty, a._pairDirty);
    EXPECT_EQ(b._gedInfo.counts[15], 4u);
    EXPECT_EQ(std::make_tuple(b._gedScore, b._pairSumScore, b._score), std::make_tuple(0.25, 0.5, 0.75));
    EXPECT_EQ(std::make_tuple(b._dirtyScore, b._dirtyGED, b._dirtyPairSum, b._dirtyGEDInfo),
              std::make_tuple(true, false, false, false));

    EXPECT_EQ(a.getDistanceTo(&a), 0u);
    EXPECT_EQ(b.getDistanceTo(&a), 0u);
    swapPositions(b, 1, 2);
    // The distance is the number of positions whose contents differ, so one exchange counts as 2.
    EXPECT_EQ(b.getDistanceTo(&a), 2u);
    EXPECT_EQ(a.getDistanceTo(&b), 2u);
    // An occupied position exchanged with an empty one also differs in two places.
    Agent c(al.data, al.data.varMapping);
    EXPECT_EQ(c.getDistanceTo(&a), 2u);

    // Removing a node leaves its index entry pointing at the old position.
    c._setMappingPos(3, nullptr);
    EXPECT_EQ(c._mapping.ids[3], 0u);
    EXPECT_EQ(c._mapping.node[3], nullptr);
    EXPECT_EQ(c._indexv[3], 3u);
    c._setMappingPos(7, al.data.varMapping.node[3]);
    EXPECT_EQ(c._mapping.ids[7], 4u);
    // Placing id 4 again updates its entry. Between the two calls the entry was stale, so whoever
    // removes a node must place it again or rebuild the index.
    EXPECT_EQ(c._indexv[3], 7u);
    EXPECT_TRUE(allFlagsSet(c)); // placement alone touches no flag
}

TEST_F(AgentTest, MakeDirtyMarksEverythingAndRebuildsIndex)
{
    Aligned al;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    Agent a(al.data, al.data.varMapping);
    // The getters and _CalcFinalScore clear the flags they serve. Without them the agent would
    // still be dirty from its construction, and makeDirty() would have nothing to show.
    a.getPairSumScore();
    a.getGEDScore();
    a._CalcFinalScore();
    a._mapping.hashValid = true;
    ASSERT_FALSE(a.anyDirty());
    // Move id 2 and id 5 by hand, without touching the index.
    std::swap(a._mapping.ids[1], a._mapping.ids[7]);
    std::swap(a._mapping.node[1], a._mapping.node[7]);
    std::swap(a._mapping.ids[4], a._mapping.ids[5]);
    std::swap(a._mapping.node[4], a._mapping.node[5]);
    a.makeDirty();
    EXPECT_TRUE(allFlagsSet(a));
    EXPECT_FALSE(a._mapping.hashValid);
    // Id 2 now stands at position 7 and id 5 at position 5, which are entries 1 and 4.
    EXPECT_EQ(a._indexv, (std::vector<uint32_t>{0, 7, 2, 3, 5}));
}

// Variable network (group 0) and reference network (group 1):
//
//   a - b          A - B - C
//    \ /                   |
//     c - d            D - E
//
// Default alignment a=A, b=B, c=C, d=D, E unaligned (position 4), positions
// 5..8 empty. Counters per position (undirected):
//   0 (a,A): 15:1 (a-b)  3:1 (a-c)                 degrees 2+1
//   1 (b,B): 15:2                                   degrees 2+2
//   2 (c,C): 15:1 (c-b)  3:2 (c-a, c-d)  12:1 (C-E) degrees 3+2
//   3 (d,D):  3:1 (d-c)  12:1 (D-E)                 degrees 1+1
//   4 (-,E): 16:1        12:2                       degrees 0+2
// Whole mapping: 3:4 12:4 15:4 16:1.
TEST_F(AgentTest, HandComputedScoresOfTheDefaultAlignment)
{
    Aligned al;
    UserSettings& s = al.settings;
    // The costs differ from each other, so that a counter charged with the wrong cost changes the
    // result.
    s.edgeAddedGEDScore = 0.5;
    s.edgeSubstitutedGEDScore = 0.1;
    s.nodeAddedGEDScore = 0.25;
    s.nodeRemovedGEDScore = 0.75;
    s.pairWeightGED = 2;
    s.pairWeightGraphlets = 1;
    s.pairWeightNodeDist = 0.5; // pair weight sum 2 + 1 + 0.5 + 1 (sequence) = 4.5
    s.weightPairsum = 1;
    s.weightGED = 2;
    s.weightGraphlets = 0.5;
    s.weightNodeDist = 0.25;
    const NetSpec var = NetSpec::numbered("a", 4).link(0, 1).link(1, 2).link(0, 2).link(2, 3);
    const NetSpec ref = NetSpec::numbered("b", 5).link(0, 1).link(1, 2).link(2, 4).link(3, 4);
    ASSERT_TRUE(al.build(var, ref)) << al.log;
    ASSERT_DOUBLE_EQ(s.pairWeightSum, 4.5);
    // Nine nodes at 0.75, the larger of the two node costs, plus the four edges of each network at
    // 1.0: 6.75 + 8 = 14.75.
    ASSERT_DOUBLE_EQ(al.data.worstGED, 0.75 * 9 + 8 * 1.0);

    // Table cells of the nine pairs (reference id, variable id).
    const std::pair<uint32_t, uint32_t> pairs[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0, 0}};
    const double combined[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.05};
    const double graphlet[] = {0.2, 0.4, 0.6, 0.8, 1.0, 0.0};
    const double nodeDist[] = {0.1, 0.1, 0.1, 0.1, 0.5, 0.0};
    for (int i = 0; i < 6; ++i)
    {
        al.data.combinedScores.set(pairs[i].first, pairs[i].second, combined[i]);
        al.data.graphletScores.set(pairs[i].first, pairs[i].second, graphlet[i]);
        al.data.nodeDistScores.set(pairs[i].first, pairs[i].second, nodeDist[i]);
    }
    al.data._PrepareSearchTables();  // the scores derived from the planted cells

    Agent a(al.data, al.data.varMapping);
    ASSERT_EQ(a._mapping.size(), 9u);
    // Each entry is the table cell plus the weighted edit cost, divided by 4.5. The edit cost is
    // first divided by the degrees of both nodes. At position 2 the edges cost 0.1 + 2 * 1.0 + 0.5
    // = 2.6, over 5 is 0.52, times the weight 2 is 1.04; with the cell 0.3 that gives 1.34 / 4.5.
    // An added node joins the sum before the division, as the 0.25 at position 4 shows.
    const double pair[9] = {
        (0.1 + (1 * 0.1 + 1 * 1.0) / 3 * 2) / 4.5,
        (0.2 + (2 * 0.1) / 4 * 2) / 4.5,
        (0.3 + (1 * 0.1 + 2 * 1.0 + 1 * 0.5) / 5 * 2) / 4.5,
        (0.4 + (1 * 1.0 + 1 * 0.5) / 2 * 2) / 4.5,
        (0.5 + (1 * 0.25 + 2 * 0.5) / 2 * 2) / 4.5,
        0.05 / 4.5,
        0.05 / 4.5,
        0.05 / 4.5,
        0.05 / 4.5,
    };
    double sum = 0;
    for (uint32_t p = 0; p < 9; ++p)
        sum += pair[p];
    // The mean runs over all nine positions, the empty ones included.
    const double mean = sum / 9;
    EXPECT_NEAR(a.getPairSumScore(), mean, 1e-12);
    for (uint32_t p = 0; p < 9; ++p)
        EXPECT_NEAR(a.getPairScore(p), pair[p], 1e-12) << "position " << p;

    // An edge is counted from both of its ends, which the factor 0.5 evens out; it also halves the
    // cost of the one added node. The sum is 4 + 2 + 0.4 + 0.25 = 6.65, half of it 3.325, over
    // 14.75 about 0.225.
    const double ged = (4 * 1.0 + 4 * 0.5 + 4 * 0.1 + 1 * 0.25) * 0.5 / 14.75;
    EXPECT_NEAR(a.getGEDScore(), ged, 1e-12);
    GEDInfo whole;
    whole.counts[3] = whole.counts[12] = whole.counts[15] = 4;
    whole.counts[16] = 1;
    EXPECT_TRUE(std::equal(std::begin(a._gedInfo.counts), std::end(a._gedInfo.counts), std::begin(whole.counts)));

    // The planted cells add up to 3.0 for the graphlets and 0.9 for the node distance. The empty
    // positions add 0 but still count in the nine.
    EXPECT_NEAR(a.getGraphletSumScore(), 3.0 / 9, 1e-12);
    EXPECT_NEAR(a.getNodeDistSumScore(), 0.9 / 9, 1e-12);
    // No sequence data: the mean of the absent table is 0.
    EXPECT_EQ(a.getSeqSimSumScore(), 0.0);
    // Five columns for the variable ids 0 to 4 and six rows for the reference ids 0 to 5. Row and
    // column 0 are for empty sides.
    al.data.seqSimScores.allocate(5, 6);
    for (uint64_t r = 0; r < 6; ++r)
        std::fill_n(al.data.seqSimScores.rowForWriting(r), 5, 0.0);
    al.data.seqSimScores.set(1, 1, 0.9);
    al.data.seqSimScores.set(5, 0, 0.45);
    // Reference id 0 with variable id 4 would need d to be unaligned. If this 7.0 turned up in the
    // sum, the wrong cells would be read.
    al.data.seqSimScores.set(0, 4, 7.0); // not a pair of this alignment
    EXPECT_NEAR(a.getSeqSimSumScore(), 1.35 / 9, 1e-12);
    EXPECT_DOUBLE_EQ(a.getPairGraphletScore(2), 0.6);
    EXPECT_DOUBLE_EQ(a.getPairGraphletScore(4), 1.0);

    a._CalcFinalScore();
    EXPECT_FALSE(a._dirtyScore);
    // The four weights add up to 3.75. The pair mean enters as one term, next to the edit,
    // graphlet and node distance scores of the whole mapping.
    EXPECT_NEAR(a._score, (1 * mean + 2 * ged + 0.5 * (3.0 / 9) + 0.25 * (0.9 / 9)) / 3.75, 1e-12);
    // a-b and b-c are kept, out of four edges on either side.
    EXPECT_DOUBLE_EQ(a.getEdgeCorrectness(), 0.5);

    // d moved to the empty position 5: d is removed with its edge d-c,
    // D is left alone with its edge D-E.
    al.data.combinedScores.set(0, 4, 0.45);
    al.data.combinedScores.set(4, 0, 0.35);
    // The new cells have to reach the derived tables before the moved pairs are scored.
    al.data._PrepareSearchTables();
    swapPositions(a, 3, 5);
    // Both moved nodes have a single neighbour, so the edit cost is divided by 1: d gives (0.45 +
    // 1.75 * 2) / 4.5, and D gives (0.35 + 0.75 * 2) / 4.5.
    EXPECT_NEAR(a.getPairScore(5), (0.45 + (0.75 + 1 * 1.0) / 1 * 2) / 4.5, 1e-12);
    EXPECT_NEAR(a.getPairScore(3), (0.35 + (0.25 + 1 * 0.5) / 1 * 2) / 4.5, 1e-12);
}

// Directed pair a0 -> a1 on b1 -> b0: each position sees one flipped edge
// (cost 0.8 by default) over two neighbours.
TEST_F(AgentTest, DirectedPairScoresWeighEveryPattern)
{
    Aligned al;
    ASSERT_TRUE(al.build(NetSpec::numbered("a", 2).arc(0, 1), NetSpec::numbered("b", 2).arc(1, 0))) << al.log;
    ASSERT_TRUE(al.data.directed);
    Agent a(al.data, al.data.varMapping);
    for (uint32_t p = 0; p < 2; ++p)
        EXPECT_NEAR(a.getPairScore(p), (al.data.combinedScores(p + 1, p + 1) + 0.8 / 2) / 3, 1e-12) << p;
    // The one flipped edge is seen from both ends and halved again, so it costs 0.8 in total.
    EXPECT_NEAR(a.getGEDScore(), 2 * 0.8 * 0.5 / al.data.worstGED, 1e-12);
}

TEST_F(AgentTest, GettersServeCachesUntilMarkedStale)
{
    Aligned al;
    al.settings.weightPairsum = 1;
    ASSERT_TRUE(al.build(NetSpec::numbered("a", 3).link(0, 1).link(1, 2), NetSpec::numbered("b", 3).link(0, 1)))
        << al.log;
    Agent a(al.data, al.data.varMapping);
    const double pair0 = a.getPairScore(0);
    const double mean = a.getPairSumScore();
    const double ged = a.getGEDScore();
    a._CalcFinalScore();
    const double score = a._score;

    // Changed tables are not seen while the caches are current.
    al.data.combinedScores.set(1, 1, al.data.combinedScores(1, 1) + 3.0);
    // Counter 3 belongs to a variable edge without a counterpart. Here that is a1-a2, since b has
    // just the edge b0-b1, so the edit score must rise once it is computed anew.
    al.data.gedCost[3] += 5.0;
    EXPECT_EQ(a.getPairScore(0), pair0);
    EXPECT_EQ(a.getPairSumScore(), mean);
    EXPECT_EQ(a.getGEDScore(), ged);
    a._CalcFinalScore();
    EXPECT_EQ(a._score, score);

    // Only the marked positions are recomputed; the mean re-adds the others.
    const double old2 = a._pairScores[2];
    // A value that no computation gives, left unmarked: the mean must take it from the cache, and
    // it must last until makeDirty().
    a._pairScores[2] = 100.0;
    a._pairDirty[0] = 1;
    a._dirtyPairSum = true;
    const double newPair0 = a.getPairScore(0);
    // The raised cell counts with its share of the pair weights. The raised edge cost does not
    // enter, because the edge a0-a1 at position 0 is kept.
    EXPECT_NEAR(newPair0, pair0 + 3.0 / al.settings.pairWeightSum, 1e-12);
    // Turns the old mean back into a sum over six positions and exchanges the two changed terms.
    EXPECT_NEAR(a.getPairSumScore(), (mean * 6 - pair0 + newPair0 - old2 + 100.0) / 6, 1e-12);

    a.makeDirty();
    EXPECT_GT(a.getGEDScore(), ged);
    EXPECT_NE(a.getPairScore(2), 100.0);
}

// Settings variants on a small undirected pair:
//   variable  a0 - a1   a2           reference  b3 - b0 - b1   b2
// Default alignment a0=b0, a1=b1, a2=b2 (both isolated), b3 unaligned.
// Whole counters: 15:2, 12:2 (b0-b3 from both ends), 16:1.
TEST_F(AgentTest, ScoreSettingsAndUndefinedQuotients)
{
    // The function `set` changes the settings before build() applies them, and `check` looks at an
    // agent with the default mapping.
    struct Case
    {
        const char* name;
        std::function<void(UserSettings&)> set;
        std::function<void(Agent&, Aligned&)> check;
    };
    const Case cases[] = {
        {"defaults: final score is the GED score", [](UserSettings&) {},
         [](Agent& a, Aligned& al)
         {
             a._CalcFinalScore();
             // The three edges of both networks at 1.0 each; by default the nodes add nothing. The
             // one lost edge, b0-b3, then makes a score of 1/3.
             EXPECT_DOUBLE_EQ(al.data.worstGED, 3.0);
             EXPECT_DOUBLE_EQ(a.getGEDScore(), 2 * 1.0 * 0.5 / 3.0);
             EXPECT_EQ(a._score, a.getGEDScore());
         }},
        {"defaults: pair weight sum 3 includes the unused sequence weight", [](UserSettings&) {},
         [](Agent& a, Aligned& al)
         {
             EXPECT_DOUBLE_EQ(al.settings.pairWeightSum, 3.0);
             // b0's edge to the unaligned b3 is the only cost seen from position 0.
             EXPECT_NEAR(a.getPairScore(0), (al.data.combinedScores(1, 1) + 1.0 / 3) / 3, 1e-12);
             // a2 and b2 have no neighbours: no edit-distance term at all.
             EXPECT_DOUBLE_EQ(a.getPairScore(2), al.data.combinedScores(3, 3) / 3);
             EXPECT_DOUBLE_EQ(a.getPairScore(5), al.data.combinedScores(0, 0) / 3);
         }},
        {"only the pair mean weighs",
         [](UserSettings& s)
         {
             s.weightPairsum = 1;
             s.weightGED = 0;
         },
         [](Agent& a, Aligned&)
         {
             a._CalcFinalScore();
             EXPECT_EQ(a._score, a.getPairSumScore());
         }},
        {"no pair edit distance", [](UserSettings& s) { s.pairWeightGED = 0; },
         [](Agent& a, Aligned& al)
         {
             // Without the edit distance weight of 1 the weight sum falls from 3 to 2, and just
             // the table cell is left.
             for (uint32_t p = 0; p < a._mapping.size(); ++p)
                 EXPECT_DOUBLE_EQ(a.getPairScore(p),
                                  al.data.combinedScores(a._refMapping.ids[p], a._mapping.ids[p]) / 2.0)
                     << p;
         }},
        {"all GED costs zero",
         [](UserSettings& s)
         {
             s.edgeAddedGEDScore = s.edgeRemovedGEDScore = s.edgeFlippedGEDScore = 0;
             s.edgeDirectedToUndirectedGEDScore = s.edgeUndirectedToDirectedGEDScore = 0;
             s.edgeSubstitutedGEDScore = s.nodeAddedGEDScore = s.nodeRemovedGEDScore = 0;
         },
         [](Agent& a, Aligned& al)
         {
             // The score would be 0 / 0 here; it has to come out as 0, and so does the final score
             // built on it.
             EXPECT_EQ(al.data.worstGED, 0.0);
             a._CalcFinalScore();
             EXPECT_EQ(a.getGEDScore(), 0.0);
             EXPECT_EQ(a._score, 0.0);
         }},
        {"no final-score weight", [](UserSettings& s) { s.weightGED = 0; },
         [](Agent& a, Aligned&)
         {
             // A value other than 0 beforehand shows that the score is really written when the
             // weights sum to zero.
             a._score = 7;
             a._CalcFinalScore();
             EXPECT_EQ(a._score, 0.0);
             EXPECT_FALSE(a._dirtyScore);
         }},
        {"pair weights summing to zero",
         [](UserSettings& s)
         {
             // The -1 cancels the default edit distance weight of 1 and the sequence weight is
             // off, so the divisor of each pair score is 0. The score is then defined as 0.
             s.pairWeightGraphlets = -1;
             s.pairWeightSeqSim = 0;
         },
         [](Agent& a, Aligned& al)
         {
             ASSERT_EQ(al.settings.pairWeightSum, 0.0);
             for (uint32_t p = 0; p < a._mapping.size(); ++p)
                 EXPECT_EQ(a.getPairScore(p), 0.0) << p;
             EXPECT_EQ(a.getPairSumScore(), 0.0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Aligned al;
        // This must come before build(), which applies the settings and computes the tables from
        // them.
        c.set(al.settings);
        ASSERT_TRUE(al.build(NetSpec::numbered("a", 3).link(0, 1), NetSpec::numbered("b", 4).link(0, 1).link(0, 3)))
            << al.log;
        Agent a(al.data, al.data.varMapping);
        c.check(a, al);
        // Holds for each variant, above all for those whose divisor is zero.
        EXPECT_FALSE(std::isnan(a.getPairSumScore()));
    }
}

TEST_F(AgentTest, EdgeCorrectness)
{
    struct Case
    {
        const char* name;
        NetSpec var, ref;
        // The new position of each entry, as Aligned::permuted expects it; empty means the default
        // mapping. {4, 5, 6, 7, 0, 1, 2, 3} moves the four variable nodes opposite empty
        // positions.
        std::vector<uint32_t> perm;
        double expected;
    };
    const NetSpec tri = NetSpec::numbered("a", 4).link(0, 1).link(1, 2).link(2, 0).link(2, 3);
    const NetSpec triRef = NetSpec::numbered("b", 4).link(0, 1).link(1, 2).link(2, 0).link(2, 3);
    // The result is the number of kept edges over the smaller edge count. With two nodes
    // exchanged, a1-a2 and a2-a0 fall on b1-b3 and b3-b0, which do not exist, so 2 of 4 edges
    // remain. A network without edges gives 0 and not a division by zero.
    const Case cases[] = {
        {"identical networks by identity", tri, triRef, {}, 1.0},
        {"every variable node unaligned", tri, triRef, {4, 5, 6, 7, 0, 1, 2, 3}, 0.0},
        // a2 and a3 exchanged: a0-a1 and a2-a3 still land on edges.
        {"two nodes exchanged", tri, triRef, {0, 1, 3, 2}, 0.5},
        // Flipped and partly aligned directed edges do not count.
        {"flip", NetSpec::numbered("a", 2).arc(0, 1), NetSpec::numbered("b", 2).arc(1, 0), {}, 0.0},
        {"mutual onto one-way", NetSpec::numbered("a", 2).link(0, 1), NetSpec::numbered("b", 2).arc(0, 1), {}, 0.0},
        {"same direction", NetSpec::numbered("a", 2).arc(0, 1), NetSpec::numbered("b", 2).arc(0, 1), {}, 1.0},
        // One edge against a triangle: the smaller network sets the scale.
        {"unequal edge counts",
         NetSpec::numbered("a", 2).link(0, 1),
         NetSpec::numbered("b", 3).link(0, 1).link(1, 2).link(2, 0),
         {},
         1.0},
        {"network without edges", NetSpec::numbered("a", 2), NetSpec::numbered("b", 2).link(0, 1), {}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Aligned al;
        ASSERT_TRUE(al.build(c.var, c.ref)) << al.log;
        Agent a(al.data, c.perm.empty() ? al.data.varMapping : al.permuted(c.perm));
        EXPECT_DOUBLE_EQ(a.getEdgeCorrectness(), c.expected);
        // The kept edges come from the counters of the whole mapping, so asking for them also
        // brings those counters up to date.
        EXPECT_FALSE(a._dirtyGEDInfo);
    }
}

TEST_F(AgentTest, StateLines)
{
    Aligned al;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    Agent a(al.data, al.data.varMapping);
    swapPositions(a, 0, 6);
    a._life = 7;
    // Without a run seed the health is written with six significant digits, which rounds this to
    // 81.
    a._health = 80.99999f;
    ProgramState state(nullptr);
    a.serialize(state);
    EXPECT_EQ(state.postCommands,
              (std::vector<std::string>{"AGENT 0 2 3 4 5 0 1 0 ", "AGENT_LIFE 7", "AGENT_HEALTH 81"}));
    EXPECT_TRUE(state.preCommands.empty());

    struct Line
    {
        const char* key;
        const char* value;
        bool ok;
        uint32_t life;
        float health;
    };
    // The text is read leniently: "-1" wraps to the largest 32-bit value and "x" gives 0, both
    // reported as handled. An AGENT line is refused here because the manager, not the agent, reads
    // mappings.
    const Line lines[] = {
        {"AGENT_LIFE", "42", true, 42, 1},      {"AGENT_LIFE", "-1", true, 4294967295u, 1},
        {"AGENT_LIFE", "x", true, 0, 1},        {"AGENT_HEALTH", "12.5", true, 5, 12.5f},
        {"AGENT_HEALTH", "0.1", true, 5, 0.1f}, {"AGENT", "1 2 3", false, 5, 1},
        {"AGENT_SCORE", "1", false, 5, 1},
    };
    for (const Line& l : lines)
    {
        SCOPED_TRACE(std::string(l.key) + " " + l.value);
        // Both fields start from known values, so a line that changes the wrong one is noticed.
        a._life = 5;
        a._health = 1;
        EXPECT_EQ(a.unserialize(l.key, l.value), l.ok);
        EXPECT_EQ(a._life, l.life);
        EXPECT_EQ(a._health, l.health);
    }
}

// A seeded run writes the health exactly, so that a resumed run retires its
// agents in the same rounds as a run that never stopped.
TEST_F(AgentTest, SeededRunWritesTheHealthExactly)
{
    Aligned al;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    // The seed alone switches the health from the rounded form to the exact one.
    al.settings.runSeed = RunSeed(7);
    Agent a(al.data, al.data.varMapping);
    // Nine significant digits are enough to get each float back bit for bit, which is why
    // 80.99999f appears as 80.9999924. Trailing zeros are dropped, so 100 stays short.
    struct Case
    {
        float health;
        const char* line;
    } cases[] = {
        {80.99999f, "AGENT_HEALTH 80.9999924"}, {19.0000019f, "AGENT_HEALTH 19.0000019"},
        {0.1f, "AGENT_HEALTH 0.100000001"},     {1e-7f, "AGENT_HEALTH 1.00000001e-07"},
        {100.0f, "AGENT_HEALTH 100"},           {-4.25f, "AGENT_HEALTH -4.25"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        a._health = c.health;
        ProgramState state(nullptr);
        a.serialize(state);
        ASSERT_EQ(state.postCommands.size(), 3u);
        EXPECT_EQ(state.postCommands[2], c.line);
        Agent b(al.data, al.data.varMapping);
        // 13 is the length of "AGENT_HEALTH " with its blank, so what remains is the value.
        EXPECT_TRUE(b.unserialize("AGENT_HEALTH", state.postCommands[2].substr(13)));
        EXPECT_EQ(b._health, c.health);
    }
}

TEST_F(AgentTest, OctopusMergeTakesChosenParentPositions)
{
    Aligned al;
    al.settings.basicHealth = 60;
    ASSERT_TRUE(buildFiveOnThree(al)) << al.log;
    Agent pa(al.data, al.data.varMapping), pb(al.data, al.data.varMapping), child(al.data, al.data.varMapping);
    swapPositions(pb, 0, 3);
    swapPositions(pb, 1, 5); // pb: 4 0 3 1 5 2 0 0
    for (uint32_t p = 0; p < 8; ++p)
    {
        // The tens tell the parent and the units the position, so the merged scores show where
        // each one came from.
        pa._pairScores[p] = 10 + p;
        pb._pairScores[p] = 20 + p;
        pa._pairDirty[p] = pb._pairDirty[p] = 0;
    }
    pb._pairDirty[2] = 1;
    child._health = 1;
    // 9 lies outside the eight positions and marks the entries that the merge does not write.
    child._indexv.assign(5, 9);
    child._dirtyScore = child._dirtyGED = child._dirtyPairSum = child._dirtyGEDInfo = false;

    Agent* parents[] = {&pa, &pb};
    // The choice names the parent for each position, and 255 means none. Such a position gets the
    // id 0xFFFFFFFF, a null node, the score -1 and a set flag, which sets it apart from one that
    // is empty on purpose with id 0.
    const unsigned char choice[] = {0, 1, 1, 255, 0, 255, 1, 0};
    child.octopusMerge(parents, choice, 8);
    EXPECT_EQ(child._mapping.ids, (std::vector<uint32_t>{1, 0, 3, 0xFFFFFFFFu, 5, 0xFFFFFFFFu, 0, 0}));
    EXPECT_EQ(child._mapping.node[2], pb._mapping.node[2]);
    EXPECT_EQ(child._mapping.node[3], nullptr);
    EXPECT_EQ(child._mapping.node[5], nullptr);
    EXPECT_EQ(child._pairScores, (std::vector<double>{10, 21, 22, -1, 14, -1, 26, 17}));
    // The flags come along with the scores: position 2 is stale because it was stale in pb, and 3
    // and 5 because nothing was chosen for them.
    EXPECT_EQ(child._pairDirty, (std::vector<unsigned char>{0, 0, 1, 1, 0, 1, 0, 0}));
    // Ids 1, 3, 5 point at their new positions; ids 2 and 4 are still unplaced.
    EXPECT_EQ(child._indexv, (std::vector<uint32_t>{0, 9, 2, 9, 4}));
    // The totals of the parents do not fit the mixed mapping, so they are overwritten with an
    // impossible value and marked stale.
    EXPECT_EQ(child._gedScore, -999.0);
    EXPECT_EQ(child._pairSumScore, -999.0);
    EXPECT_TRUE(child._dirtyScore && child._dirtyGED && child._dirtyPairSum && child._dirtyGEDInfo);
    EXPECT_EQ(child._health, 60.0f);

    // The crossover then places the leftovers and marks the agent.
    child._setMappingPos(3, al.data.varMapping.node[1]);
    child._setMappingPos(5, al.data.varMapping.node[3]);
    // Needed after the placement, since _setMappingPos marks nothing; it also rebuilds the index
    // from the finished mapping.
    child.makeDirty();
    EXPECT_EQ(child._indexv, (std::vector<uint32_t>{0, 3, 2, 5, 4}));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(child.sanityCheck());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AgentTest, WorstPairsKeepsTheHighestScores)
{
    Aligned al;
    // Two reference and three variable nodes: five free positions.
    ASSERT_TRUE(al.build(NetSpec::numbered("a", 3), NetSpec::numbered("b", 2))) << al.log;
    ASSERT_EQ(al.data.firstNotPrematched, 0u);
    Agent a(al.data, al.data.varMapping);
    a._pairScores = {5, 1, 7, 7, 2};
    // With the flags cleared, getPairScore returns the planted values and does not compute them
    // again.
    a._pairDirty.assign(5, 0);

    struct Case
    {
        uint32_t count;
        std::vector<std::pair<double, uint32_t>> kept; // sorted
    };
    // For a count of 3 the slots first hold 5, 1 and 7. The second 7 pushes out the 1, and the
    // final 2 is below the smallest kept score, 5. With more slots than positions the spare ones
    // end with score -1 and position 0xFFFFFFFF.
    const Case cases[] = {
        {3, {{5, 0}, {7, 2}, {7, 3}}},
        {1, {{7, 3}}}, // an equal score replaces the kept one
        {2, {{7, 2}, {7, 3}}},
        {5, {{1, 1}, {2, 4}, {5, 0}, {7, 2}, {7, 3}}},
        {7, {{-1, 0xFFFFFFFFu}, {-1, 0xFFFFFFFFu}, {1, 1}, {2, 4}, {5, 0}, {7, 2}, {7, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        // The filler differs from the mark for an unused slot, so a slot that was not written
        // stands out.
        std::vector<PairInfo> out(c.count, PairInfo{-5.0, 99});
        a.getWorstPairs(out.data(), c.count, &Agent::getPairScore);
        std::vector<std::pair<double, uint32_t>> got;
        for (const PairInfo& e : out)
            got.push_back({e.score, e.pos});
        // The order of the output is left open, so both sides are compared sorted.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.kept);
    }
    PairInfo untouched{-5.0, 99};
    // A count of 0 must leave the buffer alone.
    a.getWorstPairs(&untouched, 0, &Agent::getPairScore);
    EXPECT_EQ(untouched.pos, 99u);
}

// Prematched fixture: variable P1 P2 a b c, reference P1 P2 x y; the shared
// names are prematched with ids 1 and 2. Nine positions:
//   pos: 0  1  2  3  4  5  6  7  8
//   ref: P1 P2 x  y  -  -  -  -  -
//   var: P1 P2 a  b  c  -  -  -  -
class SanityCheckTest : public TempDirTest
{
  protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Aligned turns this off by default. It must be on before build() for the shared names to
        // be prematched.
        al.settings.matchSameNames = 1;
        NetSpec var, ref;
        var.names = {"P1", "P2", "a", "b", "c"};
        ref.names = {"P1", "P2", "x", "y"};
        ASSERT_TRUE(al.build(var, ref)) << al.log;
        ASSERT_EQ(al.data.firstNotPrematched, 2u);
    }
    Aligned al;
};

TEST_F(SanityCheckTest, WorstPairsLeavesPrematchedEntriesAlone)
{
    Agent a(al.data, al.data.varMapping);
    std::vector<PairInfo> out(9, PairInfo{-5.0, 99});
    a.getWorstPairs(out.data(), 9, &Agent::getPairScore);
    // Here there are as many slots as positions. Each free position lands in the slot with its own
    // number, and the first two slots keep the filler.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(out[i].pos, i < 2 ? 99u : i) << i;
}

TEST_F(SanityCheckTest, FailuresReportTheirCheck)
{
    // Static, so the lambdas can use it without a capture; its type is the one _setMappingPos
    // takes.
    static ProteinNode* const none = nullptr;
    NodePrototype proto("foreign");
    ProteinNode foreign(0, &proto);
    // The id matches the number written into the mapping, so the comparison of the two passes and
    // the range check is reached: 7 is above the five variable nodes.
    foreign.id = 7;
    struct Case
    {
        const char* name;
        std::function<void(Agent&)> damage;
        const char* text;
        // The number is part of the compared message, so moving a check in the Agent source means
        // changing its entry here.
        unsigned line;
    };
    // Each damage has to pass the checks that run before the expected one. For id 3 twice, the
    // node is changed along with the id; with the id alone, the check for the id of another node
    // would report first.
    const Case cases[] = {
        {"one position short",
         [](Agent& a)
         {
             a._mapping.ids.pop_back();
             a._mapping.node.pop_back();
         },
         "sz == _refMapping.size()", 317},
        {"node without id", [](Agent& a) { a._mapping.ids[2] = 0; }, "nodeId > 0", 331},
        {"id of another node", [](Agent& a) { a._mapping.ids[2] = 4; }, "node->id == nodeId", 332},
        {"node from outside the network",
         [&](Agent& a)
         {
             a._mapping.ids[6] = 7;
             a._mapping.node[6] = &foreign;
         },
         "nodeId <= nVar", 333},
        {"id 3 twice",
         [](Agent& a)
         {
             a._mapping.ids[3] = 3;
             a._mapping.node[3] = a._mapping.node[2];
         },
         "Node 3 exists twice (k = 2)!\n", 337},
        {"prematched node behind a free one",
         [](Agent& a)
         {
             a._setMappingPos(7, a._mapping.node[1]);
             a._setMappingPos(1, none);
         },
         "!(node->prematched && !wasPrematched)", 342},
        {"free node on a prematched reference node", [](Agent& a) { swapPositions(a, 1, 2); },
         "!_refMapping.node[i] || (_refMapping.node[i]->prematched == node->prematched)", 348},
        {"empty position with an id", [](Agent& a) { a._mapping.node[4] = nullptr; }, "nodeId == 0", 351},
        {"id 5 missing", [](Agent& a) { a._setMappingPos(4, none); }, "Node 5 does not exist!\n", 358},
        {"index entry equal to N", [](Agent& a) { a._indexv[0] = 9; },
         "Index vector out of range: Is 9 but should be < 9\n", 370},
        {"index entry on an empty position", [](Agent& a) { a._indexv[0] = 6; },
         "Index vector points to NULL-node (6 at 0)\n", 374},
        {"index entry on another id", [](Agent& a) { a._indexv[0] = 3; },
         "Index vector has wrong entry (3 at 0, should be 3)\n", 378},
        {"index vector too short", [](Agent& a) { a._indexv.pop_back(); },
         "Index vector missing entry (4 at index 4)\n", 391},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new agent for each case, so that one damage does not carry over into the next.
        Agent a(al.data, al.data.varMapping);
        c.damage(a);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = a.sanityCheck();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, std::string("SANITY CHECK FAILED: \"") + c.text +
                           "\", File: src/shared/Agent:" + std::to_string(c.line) + "\n");
        // The report goes to stderr alone.
        EXPECT_EQ(out, "");
    }
}

TEST_F(SanityCheckTest, ValidRearrangementsPass)
{
    std::mt19937 rng(5);
    Agent a(al.data, al.data.varMapping);
    // The exchanges pile up on the same agent, so later rounds test mappings far from the default.
    // If both draws give the same position, the mapping stays as it is.
    for (int round = 0; round < 20; ++round)
    {
        // Free positions only: 2..8.
        swapPositions(a, 2 + rng() % 7, 2 + rng() % 7);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(a.sanityCheck());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}
