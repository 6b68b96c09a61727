/*
 * Builds small networks by hand in a ProteinHolder and checks how it keeps nodes, prototypes,
 * edges, ids and logarithms. A name leads to one node per group, the node points to a prototype of
 * the same name, and an edge fills neighbour sets on both of its ends. Nodes have to exist before
 * _SetupNodeIDs numbers them, and counts and edges have to be in place before the log passes read
 * them. The holder reports on stdout, so calls that print run inside a capture, whose text is
 * often part of the expectation.
 */
#include "ProteinHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UserSettings.h"

namespace {

// The sets hold non-const pointers, so the cast is needed for the lookup; it compares addresses
// and changes nothing.
bool has(const std::set<Node*>& s, const Node* n) { return s.count(const_cast<Node*>(n)) == 1; }

// Names of group g in id order.
std::vector<std::string> idOrder(const ProteinHolder& ph, int g)
{
    std::vector<std::string> names;
    for (size_t k = 0; k < ph.nodesById[g].size(); ++k)
    {
        // Ids start at 1, so the node at position k must carry id k + 1. That leaves 0 for a node
        // that has not been numbered yet.
        EXPECT_EQ(ph.nodesById[g][k]->id, k + 1);
        names.push_back(ph.nodesById[g][k]->name());
    }
    return names;
}

}  // namespace

TEST(ProteinHolder, GetCreatesOneNodePerNameAndGroup)
{
    UserSettings s;
    ProteinHolder ph(s);
    // A lookup without the create flag must leave no trace, neither a node nor a prototype.
    EXPECT_EQ(ph.Get(0, "P1", false), nullptr);
    EXPECT_TRUE(ph.nodesByName[0].empty());
    EXPECT_TRUE(ph.protos[0].empty());

    ProteinNode* a = ph.Get(0, "P1", true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 0u);
    EXPECT_EQ(a->group, 0u);
    EXPECT_EQ(a->blastIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(a->prematched);
    EXPECT_EQ(a->name(), "P1");
    EXPECT_EQ(a->proto, ph._GetProto("P1", 0));
    EXPECT_FALSE(a->proto->hasGraphlets);
    EXPECT_EQ(ph.Get(0, "P1", false), a);
    EXPECT_EQ(ph.Get(0, "P1", true), a);

    // The same name in the other group is a distinct node with its own prototype.
    ProteinNode* b = ph.Get(1, "P1", true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(b->proto, a->proto);
    EXPECT_EQ(b->group, 1u);
    EXPECT_EQ(ph.nodesByName[0].size(), 1u);
    EXPECT_EQ(ph.nodesByName[1].size(), 1u);
}

TEST(ProteinHolder, PrototypeWithoutNodeStaysNodeless)
{
    UserSettings s;
    ProteinHolder ph(s);
    // Asking for a prototype creates it on first use but makes no node. Graphlet signatures for
    // names outside the network depend on this.
    NodePrototype* p = ph._GetProto("X", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, "X");
    EXPECT_EQ(ph._GetProto("X", 1), p);
    EXPECT_EQ(ph.Get(1, "X", false), nullptr);
    // A node created later reuses the prototype.
    EXPECT_EQ(ph.Get(1, "X", true)->proto, p);
    EXPECT_EQ(ph.protos[1].size(), 1u);
}

TEST(ProteinHolder, AddPairFillsTheNeighbourSets)
{
    struct Case
    {
        const char* what;
        uint32_t undirected;
        std::vector<std::pair<const char*, const char*>> edges;
        bool aToB, bToA;  // expected directions between A and B
    } cases[] = {
        {"single edge", 0, {{"A", "B"}}, true, false},
        {"both directions", 0, {{"A", "B"}, {"B", "A"}}, true, true},
        {"forced undirected", 1, {{"A", "B"}}, true, true},
        {"repeated edge", 0, {{"A", "B"}, {"A", "B"}}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UserSettings s;
        // Set before the edges are added, because the setting decides whether one pair also fills
        // the reverse direction.
        s.forceUndirectedEdges = c.undirected;
        ProteinHolder ph(s);
        for (auto& e : c.edges)
            EXPECT_TRUE(ph._AddPairByName(0, e.first, e.second));
        ProteinNode* a = ph.Get(0, "A", false);
        ProteinNode* b = ph.Get(0, "B", false);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(has(a->outNeighbors, b), c.aToB);
        EXPECT_EQ(has(b->inNeighbors, a), c.aToB);
        EXPECT_EQ(has(b->outNeighbors, a), c.bToA);
        EXPECT_EQ(has(a->inNeighbors, b), c.bToA);
        EXPECT_TRUE(has(a->neighbors, b));
        EXPECT_TRUE(has(b->neighbors, a));
        for (ProteinNode* n : {a, b})
        {
            // The plain neighbour set joins both directions, so A->B together with B->A, or a
            // repeated edge, still leaves one entry.
            EXPECT_EQ(n->neighbors.size(), 1u);
            EXPECT_FALSE(has(n->neighbors, n));
        }
        EXPECT_EQ(ph.nodesByName[1].size(), 0u);
    }
}

TEST(ProteinHolder, SelfLoopIsRefusedAndCreatesNothing)
{
    UserSettings s;
    ProteinHolder ph(s);
    testing::internal::CaptureStdout();
    // The refusal has to come before any node or prototype is created, otherwise a self-loop would
    // leave an isolated protein behind.
    EXPECT_FALSE(ph._AddPairByName(0, "P1", "P1"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadNetwork: Skipping P1 self-loop\n");
    EXPECT_TRUE(ph.nodesByName[0].empty());
    EXPECT_TRUE(ph.protos[0].empty());
}

TEST(ProteinHolder, NodeIdsWithAndWithoutPrematching)
{
    // group 0: b, a, c (plus C, which only differs in case); group 1: c, d
    struct Case
    {
        uint32_t match;
        std::vector<std::string> ids0, ids1;
        const char* out;
    } cases[] = {
        {0, {"C", "a", "b", "c"}, {"c", "d"}, "Total nodes prematched: 0\n"},
        {1, {"c", "C", "a", "b"}, {"c", "d"}, "Prematched nodes with name: c\nTotal nodes prematched: 1\n"},
    };
    // Without matching, group 0 is simply sorted: C, a, b, c. With matching, c exists in both
    // groups and moves to the front of each, so it has id 1 on both sides; the rest follow in name
    // order: C, a, b in group 0 and d in group 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.match);
        UserSettings s;
        s.matchSameNames = c.match;
        ProteinHolder ph(s);
        // Names are added out of order, so the expected order cannot come from the order of
        // insertion.
        for (const char* n : {"b", "a", "c", "C"})
            ph.Get(0, n, true);
        for (const char* n : {"d", "c"})
            ph.Get(1, n, true);
        testing::internal::CaptureStdout();
        ph._SetupNodeIDs();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(idOrder(ph, 0), c.ids0);
        EXPECT_EQ(idOrder(ph, 1), c.ids1);
        EXPECT_EQ(ph.Get(0, "c", false)->prematched, c.match != 0);
        EXPECT_EQ(ph.Get(1, "c", false)->prematched, c.match != 0);
        EXPECT_FALSE(ph.Get(0, "C", false)->prematched);
        EXPECT_FALSE(ph.Get(1, "d", false)->prematched);
    }
}

TEST(ProteinHolder, NameOrderIsBytewiseUnsigned)
{
    UserSettings s;
    // Matching is switched off so that nothing but the name comparison decides the order.
    s.matchSameNames = 0;
    ProteinHolder ph(s);
    // 0xE9 sorts after every ASCII byte; a proper prefix sorts first.
    for (const char* n : {"\xE9t\xE9", "b", "ab", "a", "Z"})
        ph.Get(0, n, true);
    ph.Get(1, "x", true);
    testing::internal::CaptureStdout();
    ph._SetupNodeIDs();
    testing::internal::GetCapturedStdout();
    // Z (0x5A) comes before a (0x61), and a before its extension ab. If bytes were compared as
    // signed, 0xE9 would be negative and its name would come first.
    EXPECT_EQ(idOrder(ph, 0), (std::vector<std::string>{"Z", "a", "ab", "b", "\xE9t\xE9"}));
}

TEST(ProteinHolder, LogarithmsCoverEveryPrototypeAndNode)
{
    UserSettings s;
    ProteinHolder ph(s);
    // group 0: A -> B, A -> C; the prototype "lonely" has counts but no node
    ph._AddPairByName(0, "A", "B");
    ph._AddPairByName(0, "A", "C");
    NodePrototype* lonely = ph._GetProto("lonely", 1);
    lonely->graphletCounts[0] = 6;
    lonely->graphletCounts[72] = 0;
    // The count needs more than 32 bits: 2^40 + 3, plus the 1 added before the logarithm, is
    // 1099511627780. Cut to 32 bits it would be 3 and give log(4).
    lonely->graphletCounts[3] = (uint64_t(1) << 40) + 3;
    ph.Get(0, "A", false)->proto->graphletCounts[5] = 1;

    testing::internal::CaptureStdout();
    ph._PrecalcGraphletLogs();
    ph._PrecalcDegreeLogs();
    // Both passes print the same text, so the line is expected twice.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Precalculating graphlet logs...\nPrecalculating graphlet logs...\n");

    // Each log is taken of the count plus 1, so 6 gives log(7) and a count of 0 gives 0 instead of
    // minus infinity.
    EXPECT_DOUBLE_EQ(lonely->graphletLogs[0], std::log(7.0));
    EXPECT_DOUBLE_EQ(lonely->graphletLogs[72], 0.0);
    EXPECT_EQ(lonely->graphletLogs[3], std::log(1099511627780.0));
    NodePrototype* a = ph.Get(0, "A", false)->proto;
    NodePrototype* b = ph.Get(0, "B", false)->proto;
    EXPECT_DOUBLE_EQ(a->graphletLogs[5], std::log(2.0));
    // Degrees follow the same rule: A has two outgoing edges and none incoming, giving log(3) and
    // 0, while B has one incoming edge, giving log(2).
    EXPECT_DOUBLE_EQ(a->outDegreeLog, std::log(3.0));
    EXPECT_DOUBLE_EQ(a->inDegreeLog, 0.0);
    EXPECT_DOUBLE_EQ(b->outDegreeLog, 0.0);
    EXPECT_DOUBLE_EQ(b->inDegreeLog, std::log(2.0));
}

TEST(ProteinHolder, CleanupReleasesMatricesAndBlastLists)
{
    UserSettings s;
    ProteinHolder ph(s);
    ProteinNode* n = ph.Get(0, "A", true);
    ph.blastNodes[0].push_back(n);
    ph.blastNodes[1].push_back(ph.Get(1, "B", true));
    ph.blastMatrix.resize(1, 1);
    ph.connMatrix[0].resize(2, 2);
    ph.connMatrix[1].resize(3, 3);
    ph.SetGroupNames("x", "y");
    ph.Cleanup();
    EXPECT_EQ(ph.blastMatrix.width, 0u);
    EXPECT_EQ(ph.blastMatrix.height, 0u);
    // Capacity is checked as well as size because clearing a vector keeps its allocation; Cleanup
    // must really give the memory back.
    EXPECT_EQ(ph.blastMatrix.data.capacity(), 0u);
    for (int g = 0; g < 2; ++g)
    {
        EXPECT_EQ(ph.connMatrix[g].width, 0u);
        EXPECT_EQ(ph.connMatrix[g].height, 0u);
        EXPECT_EQ(ph.connMatrix[g].data.capacity(), 0u);
        EXPECT_TRUE(ph.blastNodes[g].empty());
    }
    // Nodes and names are kept: the results report still needs them.
    EXPECT_EQ(ph.Get(0, "A", false), n);
    EXPECT_EQ(ph.groupNames[0], "x");
    EXPECT_EQ(ph.groupNames[1], "y");
}

TEST(ProteinHolder, NodeIdsCanBeAssignedAgain)
{
    UserSettings s;
    ProteinHolder ph(s);
    for (const char* n : {"b", "a"})
        ph.Get(0, n, true);
    ph.Get(1, "b", true);
    testing::internal::CaptureStdout();
    ph._SetupNodeIDs();
    // The holder sees this change although it was built earlier, so the setting is read when the
    // ids are assigned.
    s.matchSameNames = 0;
    ph._SetupNodeIDs();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Prematched nodes with name: b\nTotal nodes prematched: 1\nTotal nodes prematched: 0\n");
    // The second run must replace the first numbering and not append to it: b had id 1 as a
    // matched name and now comes after a. The prematched flags of the first run must be cleared
    // too.
    EXPECT_EQ(idOrder(ph, 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(idOrder(ph, 1), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(ph.Get(0, "b", false)->prematched);
    EXPECT_FALSE(ph.Get(1, "b", false)->prematched);
}
