// The measures of an alignment: hand-checked figures, which network is S, the
// same figures from a network as read and from the seed aligner's graph, and
// the refusal of mappings that are not one-to-one.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "AlignmentMeasures.h"
#include "MTRand.h"
#include "PlainNetwork.h"
#include "SimpleGraph.h"

namespace
{
typedef std::vector<SimpleGraph::Pair> Pairs;
const uint32_t kNone = AlignmentMeasures::kUnaligned;

PlainNetwork network(const std::vector<std::pair<std::string, std::string>>& edges)
{
    PlainNetwork n;
    for (const auto& e : edges)
        n.addInteraction(n.addNode(e.first), n.addNode(e.second), false);
    n.finish();
    return n;
}

PlainNetwork network(uint32_t nodes, const Pairs& edges)
{
    PlainNetwork n;
    for (uint32_t v = 0; v < nodes; ++v)
        n.addNode("p" + std::to_string(v));
    for (const auto& e : edges)
        n.addInteraction(e.first, e.second, false);
    n.finish();
    return n;
}

// Names of S mapped to names of L; unmapped names are left out.
std::vector<uint32_t> mapping(const PlainNetwork& s, const PlainNetwork& l,
                              const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<uint32_t> map(s.nodeCount(), kNone);
    for (const auto& p : pairs)
        map[uint32_t(s.find(p.first))] = uint32_t(l.find(p.second));
    return map;
}

std::vector<uint32_t> inverseOf(const std::vector<uint32_t>& map, size_t size)
{
    std::vector<uint32_t> inverse(size, kNone);
    for (uint32_t u = 0; u < map.size(); ++u)
        if (map[u] != kNone)
            inverse[map[u]] = u;
    return inverse;
}

void expectSameCounts(const AlignmentMeasures& a, const AlignmentMeasures& b)
{
    EXPECT_EQ(a.nodesS, b.nodesS);
    EXPECT_EQ(a.edgesS, b.edgesS);
    EXPECT_EQ(a.inducedL, b.inducedL);
    EXPECT_EQ(a.conserved, b.conserved);
    EXPECT_EQ(a.aligned, b.aligned);
    EXPECT_EQ(a.lccsNodes, b.lccsNodes);
    EXPECT_EQ(a.lccsEdges, b.lccsEdges);
}

Pairs randomPairs(MTRand& rng, uint32_t n, uint32_t edges)
{
    Pairs p;
    for (uint32_t k = 0; k < edges; ++k)
        p.emplace_back(rng.uniformInt(n - 1), rng.uniformInt(n - 1));
    return p;
}
} // namespace

TEST(AlignmentMeasures, HandCheckedPair)
{
    // S: triangle a b c with the tail c-d. L: triangle 1 2 3, path 3-4-5, chord 5-1.
    PlainNetwork s = network({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"c", "d"}});
    PlainNetwork l = network({{"1", "2"}, {"2", "3"}, {"3", "1"}, {"3", "4"}, {"4", "5"}, {"5", "1"}});
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        uint64_t conserved, induced, lccsNodes, lccsEdges;
        double ec, ics, s3;
        bool total;
    } cases[] = {
        // c-d goes to 3-5, not an interaction; L[1 2 3 5] has 1-2 2-3 3-1 5-1.
        {"total", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "5"}}, 3, 4, 3, 3, 0.75, 0.75, 0.6, true},
        {"d unaligned", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, 3, 3, 3, 3, 0.75, 1.0, 0.75, false},
        // a-b to 3-4 and c-d to 1-5 are kept; L[1 3 4 5] has 3-1 3-4 4-5 5-1.
        {"shifted", {{"a", "3"}, {"b", "4"}, {"c", "1"}, {"d", "5"}}, 3, 4, 4, 3, 0.75, 0.75, 0.6, true},
        {"nothing aligned", {}, 0, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> map = mapping(s, l, c.pairs);
        AlignmentMeasures m = AlignmentMeasures::of(s, l, map);
        EXPECT_EQ(m.edgesS, 4u);
        EXPECT_EQ(m.conserved, c.conserved);
        EXPECT_EQ(m.inducedL, c.induced);
        EXPECT_EQ(m.lccsNodes, c.lccsNodes);
        EXPECT_EQ(m.lccsEdges, c.lccsEdges);
        EXPECT_EQ(m.total(), c.total);
        EXPECT_DOUBLE_EQ(m.ec(), c.ec);
        EXPECT_DOUBLE_EQ(m.ics(), c.ics);
        EXPECT_DOUBLE_EQ(m.s3(), c.s3);
        EXPECT_DOUBLE_EQ(m.lccs(), c.lccsEdges / 4.0);

        // The same through the graph the seed aligner holds, from either side.
        const SimpleGraph gs(uint32_t(s.nodeCount()), s.edges), gl(uint32_t(l.nodeCount()), l.edges);
        AlignmentMeasures q;
        std::string error;
        ASSERT_TRUE(q.measure(gs, gl, map, error)) << error;
        expectSameCounts(q, m);
        ASSERT_TRUE(q.measure(gl, gs, inverseOf(map, l.nodeCount()), error)) << error;
        expectSameCounts(q, m);
    }
    PlainNetwork empty;
    AlignmentMeasures none = AlignmentMeasures::of(empty, empty, {});
    EXPECT_EQ(none.ec(), 0.0);
    EXPECT_EQ(none.ics(), 0.0);
    EXPECT_EQ(none.s3(), 0.0);
    EXPECT_EQ(none.lccs(), 0.0);
}

TEST(AlignmentMeasures, FiguresOnAHandMadeGraphPair)
{
    // g1: triangle 0-1-2 with a tail 2-3 (4 edges). g2: square 0-1-2-3 with the
    // diagonal 0-2 and a tail 3-4 (6 edges).
    const SimpleGraph g1(4, Pairs{{0, 1}, {1, 2}, {0, 2}, {2, 3}});
    const SimpleGraph g2(5, Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {3, 4}});
    struct Case
    {
        const char* name;
        std::vector<uint32_t> mapping;
        uint64_t conserved, induced;
        bool total;
    };
    const Case cases[] = {
        // Triangle on 0-1-2, tail 2-3 onto 2-3: all 4 conserved; g2 has 5 edges among 0-3.
        {"all conserved", {0, 1, 2, 3}, 4, 5, true},
        // Tail end onto 4: 2-4 is no edge of g2; induced among 0,1,2,4 are 3.
        {"tail lost", {0, 1, 2, 4}, 3, 3, true},
        // Node 3 unaligned: the triangle alone, onto 1-2-3 of which 1-3 is no edge.
        {"one unaligned", {1, 2, 3, kNone}, 2, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int swapped = 0; swapped < 2; ++swapped)
        {
            SCOPED_TRACE(swapped ? "second to first" : "first to second");
            AlignmentMeasures q;
            std::string error;
            if (swapped)
                ASSERT_TRUE(q.measure(g2, g1, inverseOf(c.mapping, 5), error)) << error;
            else
                ASSERT_TRUE(q.measure(g1, g2, c.mapping, error)) << error;
            EXPECT_EQ(q.conserved, c.conserved);
            EXPECT_EQ(q.edgesS, 4u);
            EXPECT_EQ(q.inducedL, c.induced);
            EXPECT_EQ(q.total(), c.total);
            EXPECT_DOUBLE_EQ(q.ec(), c.conserved / 4.0);
            EXPECT_DOUBLE_EQ(q.ics(), double(c.conserved) / c.induced);
            EXPECT_DOUBLE_EQ(q.s3(), double(c.conserved) / (4.0 + c.induced - c.conserved));
        }
    }
}

TEST(AlignmentMeasures, EqualNodeCountsTakeTheFirstAsS)
{
    // Three proteins each: a triangle and a single interaction, aligned by
    // identity. With the triangle first, S is the triangle (EC 1/3); with the
    // single interaction first, S is that (EC 1). The network read from a file
    // and the seed aligner's graph give the same figures.
    const Pairs triangle{{0, 1}, {1, 2}, {0, 2}}, single{{0, 1}};
    const SimpleGraph dense(3, triangle), sparse(3, single);
    const PlainNetwork denseNet = network(3, triangle), sparseNet = network(3, single);
    const std::vector<uint32_t> identity{0, 1, 2};
    ASSERT_TRUE(AlignmentMeasures::firstIsSmall(3, 3));
    struct Case
    {
        const char* name;
        const SimpleGraph& g1;
        const SimpleGraph& g2;
        const PlainNetwork& n1;
        const PlainNetwork& n2;
        uint64_t edgesS, inducedL;
        double ec;
    } cases[] = {
        {"triangle first", dense, sparse, denseNet, sparseNet, 3, 1, 1.0 / 3.0},
        {"single interaction first", sparse, dense, sparseNet, denseNet, 1, 3, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AlignmentMeasures q;
        std::string error;
        ASSERT_TRUE(q.measure(c.g1, c.g2, identity, error)) << error;
        EXPECT_EQ(q.edgesS, c.edgesS);
        EXPECT_EQ(q.inducedL, c.inducedL);
        EXPECT_DOUBLE_EQ(q.ec(), c.ec);
        EXPECT_DOUBLE_EQ(q.s3(), 1.0 / 3.0);
        expectSameCounts(AlignmentMeasures::of(c.n1, c.n2, identity), q);
    }
}

TEST(AlignmentMeasures, BothGraphFormsAndBothDirectionsAgreeOnRandomPairs)
{
    MTRand rng(7);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const uint32_t ns = 5 + rng.uniformInt(25), nl = ns + 1 + rng.uniformInt(9);
        const Pairs ps = randomPairs(rng, ns, 2 * ns), pl = randomPairs(rng, nl, 3 * nl);
        const SimpleGraph gs(ns, ps), gl(nl, pl);
        const PlainNetwork s = network(ns, ps), l = network(nl, pl);
        // A random one-to-one map of S into L leaving about a fifth unaligned.
        std::vector<uint32_t> targets(nl);
        std::iota(targets.begin(), targets.end(), 0u);
        for (uint32_t k = nl - 1; k > 0; --k)
            std::swap(targets[k], targets[rng.uniformInt(k)]);
        std::vector<uint32_t> map(ns, kNone);
        for (uint32_t u = 0; u < ns; ++u)
            if (rng.uniformInt(4) != 0)
                map[u] = targets[u];

        const AlignmentMeasures fromFile = AlignmentMeasures::of(s, l, map);
        expectSameCounts(AlignmentMeasures::of(gs, gl, map), fromFile);
        AlignmentMeasures q;
        std::string error;
        ASSERT_TRUE(q.measure(gs, gl, map, error)) << error;
        expectSameCounts(q, fromFile);
        ASSERT_TRUE(q.measure(gl, gs, inverseOf(map, nl), error)) << error;
        expectSameCounts(q, fromFile);
        EXPECT_LE(fromFile.lccsEdges, fromFile.conserved);
    }
}

// The largest conserved component is the one with the most interactions, and
// among those the one with the most proteins, whichever comes first: here a
// triangle (3 proteins) and a path (4 proteins) of three interactions each,
// aligned to themselves, in both forms of the networks.
TEST(AlignmentMeasures, LargestConservedComponentTiesGoToMoreProteins)
{
    const Pairs triangleFirst = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 6}};
    const Pairs pathFirst = {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 4}};
    for (const Pairs* edges : {&triangleFirst, &pathFirst})
    {
        SCOPED_TRACE(edges == &triangleFirst ? "triangle first" : "path first");
        std::vector<uint32_t> identity(7);
        std::iota(identity.begin(), identity.end(), 0u);
        const PlainNetwork n = network(7, *edges);
        const SimpleGraph g(7, *edges);
        for (const AlignmentMeasures& m : {AlignmentMeasures::of(n, n, identity), AlignmentMeasures::of(g, g, identity)})
        {
            EXPECT_EQ(m.lccsEdges, 3u);
            EXPECT_EQ(m.lccsNodes, 4u);
            EXPECT_DOUBLE_EQ(m.lccs(), 0.5);
        }
    }
}

TEST(AlignmentMeasures, RefusesMappingsThatAreNotOneToOne)
{
    const SimpleGraph g1(3, Pairs{{0, 1}}), g2(4, Pairs{{1, 2}});
    struct Case
    {
        const char* name;
        std::vector<uint32_t> mapping;
        const char* message;
    };
    const Case cases[] = {
        {"too short", {0, 1}, "AlignmentMeasures: 2 entries for the 3 nodes of the first network"},
        {"outside", {0, 4, 1}, "AlignmentMeasures: node 1 is aligned to 4, outside the second network (4 nodes)"},
        {"twice", {2, kNone, 2}, "AlignmentMeasures: node 2 of the second network is aligned twice"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AlignmentMeasures q;
        std::string error;
        EXPECT_FALSE(q.measure(g1, g2, c.mapping, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(q.edgesS, 0u);
        EXPECT_EQ(q.conserved, 0u);
    }
}
