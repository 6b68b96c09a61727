#include <map>
#include <random>
#include <sstream>

#include "AgentFixture.h"
#include "GED.h"
#include "GEDInfo.h"
#include "TestUtil.h"

namespace
{
std::string dump(const GEDInfo& info)
{
    std::ostringstream os;
    for (int k = 0; k < GED_COUNTERS; ++k)
        if (info.counts[k])
            os << k << ":" << info.counts[k] << " ";
    return os.str();
}

GEDInfo expected(const std::map<int, uint32_t>& nonZero)
{
    GEDInfo e;
    for (const auto& kv : nonZero)
        e.counts[kv.first] = kv.second;
    return e;
}

// Random network of n nodes. Undirected: each pair linked with probability
// 0.4. Directed: each pair gets no edge, one of the two arcs, or both.
NetSpec randomNet(std::mt19937& rng, const std::string& prefix, bool directed)
{
    const uint32_t n = 1 + rng() % 8;
    NetSpec s = NetSpec::numbered(prefix, n);
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t b = a + 1; b < n; ++b)
        {
            const uint32_t r = rng() % 20;
            if (!directed)
            {
                if (r < 8)
                    s.link(a, b);
            }
            else if (r < 3)
                s.arc(a, b);
            else if (r < 6)
                s.arc(b, a);
            else if (r < 10)
                s.link(a, b);
        }
    return s;
}

bool hasOneWayEdge(const NetSpec& s)
{
    for (const auto& e : s.edges)
    {
        bool back = false;
        for (const auto& f : s.edges)
            back = back || (f.first == e.second && f.second == e.first);
        if (!back)
            return true;
    }
    return false;
}

class GEDTest : public TempDirTest
{
};
} // namespace

// The indexed counters (neighbour lists + index vector) must agree with the
// plain scan over every other position, per position and for the whole
// mapping, on both paths and with either group as the variable one.
TEST_F(GEDTest, IndexedCountersMatchPlainScanOnRandomNetworks)
{
    std::mt19937 rng(20240611);
    for (bool directed : {false, true})
    {
        for (int trial = 0; trial < 60; ++trial)
        {
            SCOPED_TRACE(testing::Message() << "directed " << directed << " trial " << trial);
            const NetSpec g0 = randomNet(rng, "a", directed);
            const NetSpec g1 = randomNet(rng, "b", directed);
            Aligned al;
            al.settings.varGroup = rng() % 2;
            ASSERT_TRUE(al.build(g0, g1)) << al.log;
            ASSERT_EQ(al.data.directed, hasOneWayEdge(g0) || hasOneWayEdge(g1));

            const NodeMapping m = al.randomMapping(rng);
            const std::vector<uint32_t> iv = al.indexOf(m);
            const NodeMapping& ref = al.data.refMapping;
            GEDInfo wholePlain;
            calcWholeGED(al.data, m, ref, wholePlain);
            // Undirected networks this small are counted edge by edge on the
            // reference edge bits; without the bits, position by position.
            EXPECT_EQ(al.data.refEdgeBits.empty(), directed && al.data.directed);
            const std::vector<uint64_t> bits = al.data.refEdgeBits;
            for (bool withBits : {true, false})
            {
                SCOPED_TRACE(withBits ? "edge bits" : "no edge bits");
                al.data.refEdgeBits = withBits ? bits : std::vector<uint64_t>();
                GEDInfo wholeIndexed;
                calcWholeGEDIndexed(al.data, m, ref, wholeIndexed, iv);
                for (int k = 1; k < GED_COUNTERS; ++k)
                    EXPECT_EQ(wholeIndexed.counts[k], wholePlain.counts[k]) << "counter " << k;
                EXPECT_EQ(wholeIndexed.counts[0], 0u);
                if (!al.data.directed)
                {
                    // The conserved neighbours of each variable node are the
                    // counter 15 of its position (0 where it is unaligned).
                    GEDInfo whole;
                    std::vector<uint32_t> conserved(iv.size() + 1, 7);
                    calcWholeGEDUndirected(al.data, m, ref, whole, iv, conserved.data());
                    EXPECT_EQ(dump(whole), dump(wholeIndexed));
                    for (uint32_t p = 0; p < al.size(); ++p)
                        if (m.ids[p])
                        {
                            GEDInfo one;
                            calcPairGEDIndexed(al.data, m, ref, p, one, iv);
                            EXPECT_EQ(conserved[m.ids[p]], one.counts[15]) << "position " << p;
                        }
                }
            }
            al.data.refEdgeBits = bits;

            for (uint32_t p = 0; p < al.size(); ++p)
            {
                GEDInfo a, b;
                calcPairGEDIndexed(al.data, m, ref, p, a, iv);
                calcPairGED(al.data, m, ref, p, b);
                b.counts[0] = 0;
                EXPECT_EQ(dump(a), dump(b)) << "position " << p;
            }
        }
    }
}

// The plain scan visits every position once per aligned position (itself
// included), so its edge-pattern counters of such a position add up to N.
TEST_F(GEDTest, PlainScanCoversEveryPosition)
{
    Aligned al;
    ASSERT_TRUE(al.build(NetSpec::numbered("a", 3).link(0, 1).arc(1, 2), NetSpec::numbered("b", 2).arc(1, 0)))
        << al.log;
    const NodeMapping& m = al.data.varMapping;
    for (uint32_t p = 0; p < 2; ++p)
    {
        GEDInfo info;
        calcPairGED(al.data, m, al.data.refMapping, p, info);
        uint32_t sum = 0;
        for (int k = 0; k < 16; ++k)
            sum += info.counts[k];
        EXPECT_EQ(sum, al.size()) << "position " << p;
        EXPECT_EQ(info.counts[16] + info.counts[17], 0u);
    }
}

// On networks whose edges all go both ways the fast path must give exactly
// the directed path's counters.
TEST_F(GEDTest, UndirectedPathEqualsDirectedPathOnSymmetricNetworks)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        Aligned al;
        al.settings.varGroup = trial % 2;
        ASSERT_TRUE(al.build(randomNet(rng, "a", false), randomNet(rng, "b", false))) << al.log;
        ASSERT_FALSE(al.data.directed);
        const NodeMapping m = al.randomMapping(rng);
        const std::vector<uint32_t> iv = al.indexOf(m);
        for (uint32_t p = 0; p < al.size(); ++p)
        {
            GEDInfo fast, slow;
            al.data.directed = false;
            calcPairGEDIndexed(al.data, m, al.data.refMapping, p, fast, iv);
            al.data.directed = true;
            calcPairGEDIndexed(al.data, m, al.data.refMapping, p, slow, iv);
            EXPECT_EQ(dump(fast), dump(slow)) << "position " << p;
        }
        GEDInfo fast, slow;
        al.data.directed = false;
        calcWholeGEDIndexed(al.data, m, al.data.refMapping, fast, iv);
        al.data.directed = true;
        calcWholeGEDIndexed(al.data, m, al.data.refMapping, slow, iv);
        EXPECT_EQ(dump(fast), dump(slow));
    }
}

// Hand-counted alignments. Variable network = group 0 (a00, a01, ...),
// reference network = group 1 (b00, b01, ...); perm moves the default
// variable mapping (empty = identity).
TEST_F(GEDTest, HandCountedAlignments)
{
    struct Case
    {
        const char* name;
        NetSpec var, ref;
        std::vector<uint32_t> perm;
        std::map<int, uint32_t> whole;
        uint32_t position; // one position checked on its own
        std::map<int, uint32_t> atPosition;
    };
    // Triangle a0-a1-a2 with a tail a2-a3, the same shape on both sides.
    const NetSpec tri = NetSpec::numbered("a", 4).link(0, 1).link(1, 2).link(2, 0).link(2, 3);
    const NetSpec triRef = NetSpec::numbered("b", 4).link(0, 1).link(1, 2).link(2, 0).link(2, 3);
    const Case cases[] = {
        // Identical networks by identity: every edge aligned, seen from both ends.
        {"identity", tri, triRef, {}, {{15, 8}}, 2, {{15, 3}}},
        // a0-a1 on b0-b1, aligned either way round.
        {"one edge",
         NetSpec::numbered("a", 2).link(0, 1),
         NetSpec::numbered("b", 2).link(0, 1),
         {},
         {{15, 2}},
         0,
         {{15, 1}}},
        {"one edge swapped",
         NetSpec::numbered("a", 2).link(0, 1),
         NetSpec::numbered("b", 2).link(0, 1),
         {1, 0},
         {{15, 2}},
         1,
         {{15, 1}}},
        // Star a0 with leaves a1..a3; a0 moved past the four isolated reference
        // nodes (position 4), position 0 left empty:
        //   pos: 0   1   2   3   4   5..7
        //   ref: b0  b1  b2  b3  -   -
        //   var: -   a1  a2  a3  a0  -
        {"unaligned hub",
         NetSpec::numbered("a", 4).link(0, 1).link(0, 2).link(0, 3),
         NetSpec::numbered("b", 4),
         {4, 1, 2, 3, 0, 5, 6, 7},
         {{3, 6}, {16, 1}, {17, 1}},
         4,
         {{3, 3}, {17, 1}}},
        {"empty position adds nothing",
         NetSpec::numbered("a", 4).link(0, 1).link(0, 2).link(0, 3),
         NetSpec::numbered("b", 4),
         {4, 1, 2, 3, 0, 5, 6, 7},
         {{3, 6}, {16, 1}, {17, 1}},
         6,
         {}},
        // A reference node with two edges left without a partner (b2 at position 2).
        {"unaligned reference node",
         NetSpec::numbered("a", 2).link(0, 1),
         NetSpec::numbered("b", 3).link(0, 1).link(1, 2).link(2, 0),
         {},
         {{12, 4}, {15, 2}, {16, 1}},
         2,
         {{12, 2}, {16, 1}}},
        // Directed: a0 -> a1 against b1 -> b0 is a flip, code 9 from a0's side
        // and code 6 from a1's side.
        {"flip",
         NetSpec::numbered("a", 2).arc(0, 1),
         NetSpec::numbered("b", 2).arc(1, 0),
         {},
         {{6, 1}, {9, 1}},
         0,
         {{9, 1}}},
        {"same direction",
         NetSpec::numbered("a", 2).arc(0, 1),
         NetSpec::numbered("b", 2).arc(0, 1),
         {},
         {{5, 1}, {10, 1}},
         1,
         {{10, 1}}},
        {"mutual onto one-way",
         NetSpec::numbered("a", 2).link(0, 1),
         NetSpec::numbered("b", 2).arc(0, 1),
         {},
         {{7, 1}, {11, 1}},
         0,
         {{7, 1}}},
        // b2 has no partner: its one edge counts as added both ways (12) from
        // its own position, as one-way (4) from b1's.
        {"one-way onto mutual",
         NetSpec::numbered("a", 2).arc(0, 1),
         NetSpec::numbered("b", 3).link(0, 1).arc(1, 2),
         {},
         {{13, 1}, {14, 1}, {4, 1}, {12, 1}, {16, 1}},
         1,
         {{14, 1}, {4, 1}}},
        // a0 -> a1 lands on b0 and the isolated b2; b0 -> b1 has no partner at b1.
        {"one-way removed and added",
         NetSpec::numbered("a", 2).arc(0, 1),
         NetSpec::numbered("b", 3).arc(0, 1),
         {0, 2, 1, 3, 4},
         {{1, 1}, {2, 1}, {4, 1}, {12, 1}, {16, 1}},
         0,
         {{1, 1}, {4, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Aligned al;
        ASSERT_TRUE(al.build(c.var, c.ref)) << al.log;
        const NodeMapping m = c.perm.empty() ? al.data.varMapping : al.permuted(c.perm);
        const std::vector<uint32_t> iv = al.indexOf(m);
        GEDInfo whole, one;
        calcWholeGEDIndexed(al.data, m, al.data.refMapping, whole, iv);
        calcPairGEDIndexed(al.data, m, al.data.refMapping, c.position, one, iv);
        EXPECT_EQ(dump(whole), dump(expected(c.whole)));
        EXPECT_EQ(dump(one), dump(expected(c.atPosition)));
    }
}

// The counts accumulate: neither function clears the record it is given.
TEST_F(GEDTest, CountsAddToTheGivenRecord)
{
    Aligned al;
    ASSERT_TRUE(al.build(NetSpec::numbered("a", 2).link(0, 1), NetSpec::numbered("b", 2).link(0, 1))) << al.log;
    const std::vector<uint32_t> iv = al.indexOf(al.data.varMapping);
    GEDInfo info = expected({{15, 5}, {0, 7}});
    calcWholeGEDIndexed(al.data, al.data.varMapping, al.data.refMapping, info, iv);
    calcPairGEDIndexed(al.data, al.data.varMapping, al.data.refMapping, 0, info, iv);
    EXPECT_EQ(dump(info), dump(expected({{15, 8}, {0, 7}})));
}

TEST(GEDPopulateIndexTest, WritesOccupiedPositionsOnly)
{
    NodeMapping m;
    for (uint32_t id : {0u, 3u, 1u, 0u, 0xFFFFFFFFu, 9u})
        m.push_back(id, nullptr);
    // Entry of id 2 is absent and keeps its old value; ids beyond the index
    // (a temporary mark, a foreign id) are ignored.
    std::vector<uint32_t> iv = {7, 7, 7};
    GEDPopulateIndex(m, iv);
    EXPECT_EQ(iv, (std::vector<uint32_t>{2, 7, 1}));
}
