/*
 * Builds small pairs of networks by hand, prepares them for the search and checks the data that
 * comes out: mappings, neighbour lists, edge counts, edit costs, prematched positions and memory
 * use. A test sets its options on a TestNetworks, adds nodes and edges to groups 0 and 1, and
 * calls prepareAndPrecalc, or prepare and precalc apart where it has to look at or alter something
 * in between. Node ids start at 1 in each group, and 0 stands for no node. settings.varGroup
 * decides which group is the variable network and which the reference.
 */
#include "DataHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataHolderTestUtil.h"
#include "PairTable.h"
#include "TestUtil.h"

namespace
{
class DataHolderTest : public TempDirTest
{
};

std::vector<uint32_t> ids(std::initializer_list<uint32_t> l)
{
    return std::vector<uint32_t>(l);
}
} // namespace

TEST_F(DataHolderTest, PrecalcRefusesUnappliedSettings)
{
    // Both networks are usable, so the refusal comes from the settings alone: precalc is called
    // with no CheckAndApply before it. The exact match on the output shows that no step of the
    // work was begun.
    TestNetworks t;
    t.add(0, {{"a", "b"}});
    t.add(1, {{"x", "y"}});
    EXPECT_FALSE(t.precalc());
    EXPECT_EQ(t.out, "DataHolder: ERROR: UserSetting::CheckAndApply() not called!");
    EXPECT_FALSE(t.data.precalcDone);
}

// Group 0: a star a -> b, c, d, e (5 nodes, 4 edges, max degree 4).
// Group 1: a directed triangle x -> y -> z -> x (3 nodes, 3 edges, max degree 2).
// varGroup decides which one is the variable network.
TEST_F(DataHolderTest, PipelineFollowsTheRoles)
{
    // The networks stay the same and only the roles are swapped, so sizes, degrees and edge counts
    // must move with the role while the total stays at 4 + 3 = 7.
    for (uint32_t varGroup : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "varGroup " << varGroup);
        TestNetworks t;
        t.settings.varGroup = varGroup;
        t.add(0, {{"a", "b"}, {"a", "c"}, {"a", "d"}, {"a", "e"}});
        t.add(1, {{"x", "y"}, {"y", "z"}, {"z", "x"}});
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;

        // The highest node id equals the number of nodes, as ids run from 1 without gaps: 5 for
        // the star and 3 for the triangle.
        const uint32_t nVar = varGroup == 0 ? 5 : 3, nRef = varGroup == 0 ? 3 : 5;
        const uint32_t degVar = varGroup == 0 ? 4 : 2, degRef = varGroup == 0 ? 2 : 4;
        const uint32_t edgesVar = varGroup == 0 ? 4 : 3, edgesRef = varGroup == 0 ? 3 : 4;
        char expected[512];
        snprintf(expected, sizeof(expected),
                 "DataHolder: Max variable  node ID: %u\n"
                 "DataHolder: Max reference node ID: %u\n"
                 "DataHolder: Max variable  node degree: %u\n"
                 "DataHolder: Max reference node degree: %u\n"
                 "DataHolder: variable edge amount: %u\n"
                 "DataHolder: reference edge amount: %u\n"
                 "DataHolder: Generating default mappings...\n"
                 "DataHolder: Var group = %u, ref group = %u\n",
                 nVar, nRef, degVar, degRef, edgesVar, edgesRef, varGroup, 1 - varGroup);
        EXPECT_TRUE(contains(t.out, expected)) << t.out;
        EXPECT_TRUE(contains(t.out, "DataHolder: Total edge count: 7\n"));
        EXPECT_TRUE(contains(t.out, "DataHolder: Graphs have directed edges, using slower GED calculation.\n"));
        // Compared with the end of the output and not merely searched for, so clearing the BLAST
        // matrix has to be the last step reported before "Done!".
        const std::string tail = "DataHolder: BLAST matrix cleared, no longer needed\nDataHolder: Done!\n";
        EXPECT_EQ(t.out.substr(t.out.size() - tail.size()), tail);

        EXPECT_TRUE(t.data.precalcDone);
        EXPECT_TRUE(t.data.directed);
        EXPECT_EQ(t.data.nVar(), nVar);
        EXPECT_EQ(t.data.nRef(), nRef);
        EXPECT_EQ(t.data.totalEdges, 7u);

        // Both default mappings span all 8 positions; the empty tail has no node.
        std::vector<uint32_t> refIds(8, 0), varIds(8, 0);
        // With the star as the variable network this gives 1 2 3 0 0 0 0 0 for the reference and 1
        // 2 3 4 5 0 0 0 for the variable side. The 8 positions are the 5 + 3 nodes of both
        // networks together.
        for (uint32_t i = 0; i < nRef; ++i)
            refIds[i] = i + 1;
        for (uint32_t i = 0; i < nVar; ++i)
            varIds[i] = i + 1;
        EXPECT_EQ(t.data.refMapping.ids, refIds);
        EXPECT_EQ(t.data.varMapping.ids, varIds);
        // The sizes are asserted before the loop below indexes node up to position 7.
        ASSERT_EQ(t.data.refMapping.node.size(), 8u);
        ASSERT_EQ(t.data.varMapping.node.size(), 8u);
        for (uint32_t i = 0; i < 8; ++i)
        {
            // ids and node describe the same position twice and must agree: id i + 1 goes with the
            // node itself, id 0 with a null pointer.
            EXPECT_EQ(t.data.refMapping.node[i], i < nRef ? t.ref(i) : nullptr);
            EXPECT_EQ(t.data.varMapping.node[i], i < nVar ? t.var(i) : nullptr);
        }
        EXPECT_FALSE(t.data.refMapping.hashValid);
        EXPECT_FALSE(t.data.varMapping.hashValid);

        // Pair tables: rows are reference ids, columns variable ids.
        for (const PairTable* m : {&t.data.combinedScores, &t.data.graphletScores, &t.data.nodeDistScores})
        {
            // One more than the number of nodes, because the tables are indexed by ids that start
            // at 1; row 0 and column 0 belong to no node.
            EXPECT_EQ(m->width, nVar + 1);
            EXPECT_EQ(m->height, nRef + 1);
        }
        // No BLAST or sequence data was given, so these two tables have no size at all, unlike the
        // three above, which have their dimensions even with no scores loaded.
        EXPECT_FALSE(t.data.blastScores.stored());
        EXPECT_EQ(t.data.blastScores.width, 0u);
        EXPECT_EQ(t.data.seqSimScores.width, 0u);
        // The store's raw matrices are gone.
        EXPECT_EQ(t.store.connMatrix[0].width + t.store.connMatrix[1].width, 0u);
        EXPECT_TRUE(t.store.connMatrix[0].data.empty());
    }
}

// Group 0, ids a=1 b=2 c=3 d=4: a <-> b, b -> c, d -> c. The edges reach the
// search through the neighbour lists; the store's matrix goes at once.
TEST_F(DataHolderTest, ConnectionMatrixIsReleasedAtTheTransfer)
{
    // prepare without precalc stops while the store still has its matrices, so that the transfer
    // can be called by itself and watched.
    TestNetworks t;
    t.add(0, {{"a", "b"}, {"b", "a"}, {"b", "c"}, {"d", "c"}});
    t.add(1, {{"x", "y"}});
    ASSERT_TRUE(t.prepare()) << t.out;
    // 4 nodes plus the unused id 0. Without this check the test could pass on a matrix that was
    // never built.
    ASSERT_EQ(t.store.connMatrix[0].width, 5u);

    testing::internal::CaptureStdout();
    t.data._TransferConnectionMatrix(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataHolder: Transferring connection lookup matrix, group 0 ...\n"
                                                      "DataHolder: Generating inverted matrix...\n");
    EXPECT_EQ(t.store.connMatrix[0].width, 0u);
    EXPECT_TRUE(t.store.connMatrix[0].data.empty());
    // Just group 0 was transferred. Group 1 keeps its matrix, 2 nodes plus one wide, so the
    // release works on one group at a time.
    EXPECT_EQ(t.store.connMatrix[1].width, 3u);
}

// The flat lists the scoring reads, by node id: every neighbour, and the three
// lists by direction. Group 0: a <-> b, a -> c, d -> a (ids a=1 b=2 c=3 d=4).
TEST_F(DataHolderTest, FlatNeighbourListsByDirection)
{
    TestNetworks t;
    t.add(0, {{"a", "b"}, {"b", "a"}, {"a", "c"}, {"d", "a"}});
    t.add(1, {{"x", "y"}});
    ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
    // Copies the range of one id and sorts it, so the test does not depend on the order in which
    // neighbours are stored.
    auto list = [](const DataHolder::IdLists& l, uint32_t id) {
        std::vector<uint32_t> v(l.begin(id), l.end(id));
        std::sort(v.begin(), v.end());
        return v;
    };
    // Each neighbour is in all and in exactly one of the other three lists. The direction is seen
    // from the node itself: a -> c puts c in the outOnly of a and a in the inOnly of c.
    struct Case
    {
        uint32_t id;
        std::vector<uint32_t> all, outOnly, inOnly, mutual;
    } cases[] = {
        {1, ids({2, 3, 4}), ids({3}), ids({4}), ids({2})},
        {2, ids({1}), ids({}), ids({}), ids({1})},
        {3, ids({1}), ids({}), ids({1}), ids({})},
        {4, ids({1}), ids({1}), ids({}), ids({})},
    };
    const DataHolder& d = t.data;
    // Indexed by id, so 4 nodes need 5 entries.
    ASSERT_EQ(d.degreeById[0].size(), 5u);
    // Id 0 has an entry too, with degree 0 and no neighbours, so a lookup for an empty position of
    // a mapping finds an empty list.
    EXPECT_EQ(d.degreeById[0][0], 0u);
    EXPECT_EQ(d.neighbors[0].size(0), 0u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(list(d.neighbors[0], c.id), c.all);
        EXPECT_EQ(list(d.outOnly[0], c.id), c.outOnly);
        EXPECT_EQ(list(d.inOnly[0], c.id), c.inOnly);
        EXPECT_EQ(list(d.mutual[0], c.id), c.mutual);
        // The degree counts neighbours and not edge rows: a is part of all four rows but has
        // degree 3, since a -> b and b -> a lead to the same node.
        EXPECT_EQ(d.degreeById[0][c.id], c.all.size());
    }
}

// Group 0: a <-> b, a -> c, d -> a. From a: b mutual, c out only, d in only.
TEST_F(DataHolderTest, NeighbourListsSplitByDirection)
{
    TestNetworks t;
    t.add(0, {{"a", "b"}, {"b", "a"}, {"a", "c"}, {"d", "a"}});
    t.add(1, {{"x", "y"}});
    // Only prepare has run, so the lists on the nodes are filled by the two direct calls below and
    // by nothing else in this test.
    ASSERT_TRUE(t.prepare()) << t.out;
    testing::internal::CaptureStdout();
    t.data._FillNeighborVector(0);
    t.data._FillNeighborVector(0); // refilling must not append twice
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataHolder: Setting up node neighbors vector, group 0 ...\n"
                                                      "DataHolder: Setting up node neighbors vector, group 0 ...\n");

    struct Case
    {
        const char* name;
        std::vector<uint32_t> all, outOnly, inOnly, mutual;
    } cases[] = {
        {"a", ids({2, 3, 4}), ids({3}), ids({4}), ids({2})},
        {"b", ids({1}), ids({}), ids({}), ids({1})},
        {"c", ids({1}), ids({}), ids({1}), ids({})},
        {"d", ids({1}), ids({1}), ids({}), ids({})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These are the lists kept on the nodes themselves, with ids and node pointers side by
        // side, where the test above reads the flat ones by id.
        const ProteinNode* n = t.node(0, c.name);
        EXPECT_EQ(sortedIds(n->neighborList), c.all);
        EXPECT_EQ(sortedIds(n->outOnlyList), c.outOnly);
        EXPECT_EQ(sortedIds(n->inOnlyList), c.inOnly);
        EXPECT_EQ(sortedIds(n->mutualList), c.mutual);
        for (const NodeMapping* l : {&n->neighborList, &n->outOnlyList, &n->inOnlyList, &n->mutualList})
        {
            // Both vectors must have the same length before they are compared by index; every
            // pointer then has to lead to the node with the id next to it.
            ASSERT_EQ(l->node.size(), l->ids.size());
            for (size_t k = 0; k < l->ids.size(); ++k)
                EXPECT_EQ(l->node[k]->id, l->ids[k]);
        }
    }
}

TEST(DataHolder, GedCostTableFollowsTheEdgePattern)
{
    UserSettings s;
    // All eight costs differ, so an entry filled from the wrong setting shows up. They are halves,
    // which a double holds exactly, so comparing with EXPECT_EQ is sound.
    s.edgeRemovedGEDScore = 1.5;
    s.edgeAddedGEDScore = 2.5;
    s.edgeSubstitutedGEDScore = 3.5;
    s.edgeFlippedGEDScore = 4.5;
    s.edgeUndirectedToDirectedGEDScore = 5.5;
    s.edgeDirectedToUndirectedGEDScore = 6.5;
    s.nodeAddedGEDScore = 7.5;
    s.nodeRemovedGEDScore = 8.5;
    DataHolder d(s);
    d._FillGEDScoreArray();
    // The first 16 values fit an index of 4 * new + old, where each edge state is 0 for none, 1 or
    // 2 for one way and 3 for both. 6 = 4 * 1 + 2 is a flip, 7 = 4 * 1 + 3 goes from undirected to
    // directed, 13 = 4 * 3 + 1 the other way, and 4, 8 and 12 add an edge. Index 0 costs nothing,
    // and the last two are for a node added and a node removed.
    const double expected[GED_COUNTERS] = {0,   1.5, 1.5, 1.5, 2.5, 3.5, 4.5, 5.5, 2.5,
                                           4.5, 3.5, 5.5, 2.5, 6.5, 6.5, 3.5, 7.5, 8.5};
    for (int i = 0; i < GED_COUNTERS; ++i)
        EXPECT_EQ(d.gedCost[i], expected[i]) << "index " << i;

    // Taken once: later changes do not reach the table.
    s.edgeFlippedGEDScore = 99;
    EXPECT_EQ(d.gedCost[6], 4.5);
}

TEST_F(DataHolderTest, DirectionAndEdgeCounts)
{
    // A mutual pair counts as one edge, so a -> b with b -> a gives edges0 = 1. One one-way edge
    // in either group is enough to make the whole comparison directed.
    struct Case
    {
        const char* what;
        // With 1, the one-way edges of the last case are taken as undirected: a -> b and b -> c
        // still count as two edges and b has degree 2, but the data is no longer directed.
        uint32_t forceUndirected;
        EdgeList g0, g1;
        bool directed;
        uint32_t edges0, edges1, maxDeg0, maxDeg1;
    } cases[] = {
        {"mutual pairs only",
         0,
         {{"a", "b"}, {"b", "a"}},
         {{"x", "y"}, {"y", "x"}, {"y", "z"}, {"z", "y"}},
         false,
         1,
         2,
         1,
         2},
        {"one-way edge in group 0",
         0,
         {{"a", "b"}, {"b", "a"}, {"b", "c"}},
         {{"x", "y"}, {"y", "x"}},
         true,
         2,
         1,
         2,
         1},
        {"one-way edge in group 1",
         0,
         {{"a", "b"}, {"b", "a"}},
         {{"x", "y"}, {"y", "x"}, {"z", "x"}},
         true,
         1,
         2,
         1,
         2},
        {"one-way edges forced undirected", 1, {{"a", "b"}, {"b", "c"}}, {{"x", "y"}}, false, 2, 1, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        // Set before the networks are prepared, because the directions are settled during the
        // preparation.
        t.settings.forceUndirectedEdges = c.forceUndirected;
        t.add(0, c.g0);
        t.add(1, c.g1);
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        EXPECT_EQ(t.data.directed, c.directed);
        EXPECT_TRUE(contains(t.out, c.directed
                                        ? "DataHolder: Graphs have directed edges, using slower GED calculation.\n"
                                        : "DataHolder: Graphs have only undirected edges, can use faster GED "
                                          "calculation.\n"));
        EXPECT_EQ(t.data.edgeCount[0], c.edges0);
        EXPECT_EQ(t.data.edgeCount[1], c.edges1);
        EXPECT_EQ(t.data.maxDegree[0], c.maxDeg0);
        EXPECT_EQ(t.data.maxDegree[1], c.maxDeg1);
        EXPECT_EQ(t.data.totalEdges, c.edges0 + c.edges1);
        EXPECT_TRUE(contains(t.out, "DataHolder: Total edge count: " + std::to_string(c.edges0 + c.edges1) + "\n"));
        // nodesById has one entry per node and none for id 0, so its size is also the highest id.
        EXPECT_EQ(t.data.maxNodeId[0], t.store.nodesById[0].size());
        EXPECT_EQ(t.data.maxNodeId[1], t.store.nodesById[1].size());
    }
}

// 3 + 2 nodes, 2 + 1 edges.
TEST_F(DataHolderTest, WorstGedUsesTheLargestCosts)
{
    // The worst score is the largest node cost for each of the 5 nodes plus the largest edge cost
    // for each of the 3 edges. In the second case that is 2 * 5 + 3 * 3.5 = 20.5; with the flip
    // left out of the maximum it would be 13.
    struct Case
    {
        const char* what;
        // With all costs at -4 the starting value of -1 wins both times, which gives -5 - 3 = -8
        // and not -32.
        double node, edge; // value for every node cost and every edge cost
        double flipped;    // edgeFlippedGEDScore
        double expected;
        const char* line;
    } cases[] = {
        {"all zero", 0, 0, 0, 0, "DataHolder: Worst GED score: 0.000000\n"},
        {"largest edge cost is the flip", 2, 1, 3.5, 2 * 5 + 3 * 3.5, "DataHolder: Worst GED score: 20.500000\n"},
        // Both maxima start at -1.
        {"all negative", -4, -4, -4, -1 * 5 + 3 * -1, "DataHolder: Worst GED score: -8.000000\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        UserSettings& s = t.settings;
        s.nodeAddedGEDScore = s.nodeRemovedGEDScore = c.node;
        s.edgeAddedGEDScore = s.edgeRemovedGEDScore = s.edgeSubstitutedGEDScore = c.edge;
        s.edgeDirectedToUndirectedGEDScore = s.edgeUndirectedToDirectedGEDScore = c.edge;
        // Set apart from the other edge costs so that one case can make it the largest.
        s.edgeFlippedGEDScore = c.flipped;
        t.add(0, {{"a", "b"}, {"b", "c"}});
        t.add(1, {{"x", "y"}});
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        EXPECT_EQ(t.data.worstGED, c.expected);
        EXPECT_TRUE(contains(t.out, c.line)) << t.out;
    }
}

TEST_F(DataHolderTest, FirstNotPrematchedPosition)
{
    // Nodes are added without edges, as only their names matter here. Prematched pairs take the
    // first positions of the mappings, and expected is the first position after them.
    struct Case
    {
        const char* what;
        uint32_t matchSameNames;
        std::vector<std::string> names0, names1; // group 0 is the variable group
        uint32_t expected;
        // False where every variable node is prematched: the result is then 2, the number of
        // variable nodes, and the line with the index is not printed.
        bool indexLine;
    } cases[] = {
        {"prematching off", 0, {"a", "b"}, {"a", "b", "c"}, 0, true},
        {"every variable node prematched, fewer than reference", 1, {"a", "b"}, {"a", "b", "c"}, 2, false},
        {"two prematched pairs before the rest", 1, {"a", "b", "x"}, {"a", "b", "y", "z"}, 2, true},
        {"nothing shared", 1, {"p", "q"}, {"x"}, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        t.settings.matchSameNames = c.matchSameNames;
        for (const std::string& n : c.names0)
            t.addNode(0, n);
        for (const std::string& n : c.names1)
            t.addNode(1, n);
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        EXPECT_EQ(t.data.firstNotPrematched, c.expected);
        const std::string line = "DataHolder: First not prematched index: " + std::to_string(c.expected) + "\n";
        // Compares presence with the expectation, so a line that should be missing fails the test
        // as well.
        EXPECT_EQ(contains(t.out, line), c.indexLine) << t.out;
        EXPECT_FALSE(contains(t.out, "WARNING")) << t.out;
        // The default alignment already pairs the prematched nodes by name.
        for (uint32_t i = 0; i < c.expected; ++i)
        {
            // Every position before the index holds a real node on both sides, so the pointers can
            // be followed without a null check.
            EXPECT_TRUE(t.data.varMapping.node[i]->prematched);
            EXPECT_EQ(t.data.varMapping.node[i]->name(), t.data.refMapping.node[i]->name());
        }
    }
}

// Prepared: a and b prematched (ids 1, 2 in both groups), then x, y / p, q.
TEST_F(DataHolderTest, BrokenPrematchFlagsAreRepaired)
{
    // The two faults are treated differently. A flag that differs between the partners at one
    // position makes all prematching unreliable and switches it off for both networks; a flagged
    // node behind the first free position loses just its own flag.
    struct Case
    {
        const char* what;
        // b has id 2 and so sits at mapping index 1, the index named in the warning.
        const char* tamperGroup1; // group-1 node whose flag is cleared
        // y has id 4, index 3, while the first free position is 2. The message counts networks
        // from 1, so group 0 is printed as network 1.
        const char* tamperGroup0; // group-0 node whose flag is set
        std::vector<std::string> lines;
        bool disabled;
        uint32_t expected;
    } cases[] = {
        {"flags differ at one index",
         "b",
         nullptr,
         {"DataHolder: WARNING: Different prematch state at mapping index 1\n",
          "DataHolder: WARNING: Node prematching is messed up, disabling that altogether.\n"},
         true,
         0},
        {"prematched node after the first free position",
         nullptr,
         "y",
         {"DataHolder: WARNING: Prematched node id out-of-order, ignoring: y in network 1\n"},
         false,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        for (const char* n : {"a", "b", "x", "y"})
            t.addNode(0, n);
        for (const char* n : {"a", "b", "p", "q"})
            t.addNode(1, n);
        // The flags are set while the store is prepared and read by precalc, so they have to be
        // altered between the two calls.
        ASSERT_TRUE(t.prepare()) << t.out;
        if (c.tamperGroup1)
            t.node(1, c.tamperGroup1)->prematched = false;
        if (c.tamperGroup0)
            t.node(0, c.tamperGroup0)->prematched = true;
        ASSERT_TRUE(t.precalc()) << t.out;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(t.out, line)) << line << t.out;
        EXPECT_EQ(contains(t.out, "messed up"), c.disabled);
        EXPECT_EQ(t.data.firstNotPrematched, c.expected);
        EXPECT_FALSE(t.node(0, "y")->prematched);
        // a was not touched in either case. It keeps its flag when only y is ignored and loses it,
        // in both groups, when prematching is switched off.
        EXPECT_EQ(t.node(0, "a")->prematched, !c.disabled);
        EXPECT_EQ(t.node(1, "a")->prematched, !c.disabled);
    }
}

// The estimate made before the store is prepared covers the most the
// preparation holds at once (the store's connectivity matrices, gone before
// any pair table is stored when there is no BLAST or sequence table; then the
// stored pair tables at their peak, and the edge bits), without being wildly
// above it: with only degrees taking part, and with graphlet data, whose
// tables are stored cell by cell, kept for the final score or not.
TEST_F(DataHolderTest, TableEstimateCoversThePeakOfThePreparation)
{
    for (bool graphlets : {false, true})
        for (bool keepGraphlets : {false, true})
            for (uint32_t varGroup : {0u, 1u})
            {
                SCOPED_TRACE(testing::Message() << "varGroup " << varGroup << (graphlets ? ", graphlets" : "")
                                                << (keepGraphlets ? ", graphlet table kept" : ""));
                TestNetworks t;
                t.settings.noWorkfiles = 1;
                t.settings.varGroup = varGroup;
                t.settings.weightGraphlets = keepGraphlets ? 1 : 0;
                for (uint32_t g = 0; g < 2; ++g)
                {
                    // Different sizes, so that swapping varGroup really swaps the width and height
                    // of the pair tables.
                    const int n = g == 0 ? 600 : 250;
                    EdgeList ring;
                    // The remainder closes the ring: the last node, n - 1, links back to n0, and
                    // every node has two neighbours.
                    for (int i = 0; i < n; ++i)
                        ring.push_back({"n" + std::to_string(i), "n" + std::to_string((i + 1) % n)});
                    t.add(g, ring);
                    // Counts that vary from node to node, i % 7 and i % 3, so the graphlet scores
                    // are not one value throughout.
                    if (graphlets)
                        for (int i = 0; i < n; ++i)
                            t.setGraphlets(g, "n" + std::to_string(i), {{0, uint32_t(i % 7)}, {5, uint32_t(i % 3)}});
                }
                // The estimate reads the settings, so they are applied first. It is then made
                // before prepare, when the networks are added but no matrix or table has been
                // built.
                ASSERT_TRUE(t.settings.CheckAndApply());
                const uint64_t estimate = t.data.EstimateTableBytes();
                ASSERT_TRUE(t.prepare()) << t.out;
                uint64_t conn = 0;
                // Counts the cells of both matrices, which stand for bytes in the peak below. It
                // has to be taken now, since precalc releases them.
                for (uint32_t g = 0; g < 2; ++g)
                    conn += uint64_t(t.store.connMatrix[g].width) * t.store.connMatrix[g].height;
                // The byte counters are shared by all pair tables, so a table still alive from an
                // earlier round would be counted in this one.
                ASSERT_EQ(PairTable::liveBytes(), 0u);
                // The peak outlasts the round that caused it; without the reset a round without
                // graphlets would be measured against the tables of an earlier one.
                PairTable::resetPeakBytes();
                ASSERT_TRUE(t.precalc()) << t.out;
                const DataHolder& d = t.data;
                // Without graphlet data neither table is stored. With it the combined scores are,
                // and the graphlet table is kept only if its weight is not 0.
                EXPECT_EQ(d.combinedScores.stored(), graphlets);
                EXPECT_EQ(d.graphletScores.stored(), graphlets && keepGraphlets);
                // The larger of the two and not their sum, because the matrices are gone before
                // the first pair table is stored. The edge bits are added on top, 8 bytes for each
                // word.
                const uint64_t peak =
                    std::max(conn, PairTable::peakBytes()) + d.refEdgeBits.size() * sizeof(uint64_t);
                // Too low an estimate would promise memory that is not there, so it must reach the
                // peak; the factor of 3 keeps it from passing merely by being huge.
                EXPECT_GE(estimate, peak);
                EXPECT_LE(estimate, 3 * peak);
            }
}
