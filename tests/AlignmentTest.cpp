// The completion of partial alignments: its greedy order, and that the result
// is total and one-to-one and keeps the pairs it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "AlignmentCompletion.h"
#include "AlignmentMeasures.h"
#include "MTRand.h"
#include "PlainNetwork.h"

namespace
{
const uint32_t kNone = AlignmentMeasures::kUnaligned;

PlainNetwork network(const std::vector<std::string>& nodes,
                     const std::vector<std::pair<std::string, std::string>>& edges)
{
    PlainNetwork n;
    for (const std::string& name : nodes)
        n.addNode(name);
    for (const auto& e : edges)
        n.addInteraction(n.addNode(e.first), n.addNode(e.second), false);
    n.finish();
    return n;
}

uint32_t at(const PlainNetwork& n, const std::string& name)
{
    int64_t i = n.find(name);
    EXPECT_GE(i, 0) << name;
    return uint32_t(i);
}

// Names of S mapped to names of L; unmapped names are left out.
std::vector<uint32_t> mapping(const PlainNetwork& s, const PlainNetwork& l,
                              const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<uint32_t> map(s.nodeCount(), kNone);
    for (const auto& p : pairs)
        map[at(s, p.first)] = at(l, p.second);
    return map;
}

// Degree difference, scaled: proteins of equal degree score 0.
AlignmentCompletion::PairScore byDegree(const PlainNetwork& s, const PlainNetwork& l)
{
    std::vector<int> ds(s.nodeCount()), dl(l.nodeCount());
    for (const auto& e : s.edges)
        ++ds[e.first], ++ds[e.second];
    for (const auto& e : l.edges)
        ++dl[e.first], ++dl[e.second];
    return [ds, dl](uint32_t a, uint32_t b) { return std::abs(ds[a] - dl[b]) / 10.0; };
}
} // namespace

TEST(AlignmentCompletion, GreedyOrder)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* what;
        Pairs sEdges, lEdges, given;
        bool preferLowDegree; // else equal degrees score best
        Pairs expected;       // the pairs added
    } cases[] = {
        // c may go to 3 or 6 (one conserved each); 3 has c's degree. d then
        // conserves c-d only with 4.
        {"ties to the pair score, and new pairs count",
         {{"a", "b"}, {"b", "c"}, {"c", "d"}},
         {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}, {"2", "6"}},
         {{"a", "1"}, {"b", "2"}},
         false,
         {{"c", "3"}, {"d", "4"}}},
        // Low degrees preferred: c goes to 6; then nothing next to 6 is free,
        // so d takes the unused protein of lowest score, 5.
        {"nothing conserved: the best score",
         {{"a", "b"}, {"b", "c"}, {"c", "d"}},
         {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}, {"2", "6"}},
         {{"a", "1"}, {"b", "2"}},
         true,
         {{"c", "6"}, {"d", "5"}}},
        // z conserves two interactions with 3 and one with 4: more conserved
        // wins over a better score.
        {"more conserved first",
         {{"x", "y"}, {"y", "z"}, {"z", "x"}},
         {{"1", "2"}, {"2", "3"}, {"3", "1"}, {"2", "4"}},
         {{"x", "1"}, {"y", "2"}},
         true,
         {{"z", "3"}}},
        // Nothing given: the highest degree (h, 3) is placed first, on the
        // protein of its degree; its neighbours follow it, the better scores
        // (degree 1) first.
        {"empty start",
         {{"h", "p"}, {"h", "q"}, {"h", "r"}},
         {{"1", "2"}, {"2", "3"}, {"3", "4"}, {"3", "5"}},
         {},
         false,
         {{"h", "3"}, {"p", "4"}, {"q", "5"}, {"r", "2"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlainNetwork s = network({}, c.sEdges), l = network({}, c.lEdges);
        std::vector<uint32_t> map = mapping(s, l, c.given);
        AlignmentCompletion::PairScore score = byDegree(s, l);
        if (c.preferLowDegree)
        {
            std::vector<int> dl(l.nodeCount());
            for (const auto& e : l.edges)
                ++dl[e.first], ++dl[e.second];
            score = [dl](uint32_t, uint32_t b) { return double(dl[b]); };
        }
        EXPECT_EQ(AlignmentCompletion::complete(s, l, map, score), c.expected.size());
        std::vector<uint32_t> want = mapping(s, l, c.given);
        for (const auto& p : c.expected)
            want[at(s, p.first)] = at(l, p.second);
        EXPECT_EQ(map, want);
    }
}

TEST(AlignmentCompletion, RandomPartialAlignmentsBecomeTotalAndOneToOne)
{
    MTRand rng(7);
    // uniformInt(n) draws from 0..n.
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        const uint32_t ns = 1 + rng.uniformInt(29), nl = ns + rng.uniformInt(20);
        PlainNetwork s, l;
        for (uint32_t i = 0; i < ns; ++i)
            s.addNode("s" + std::to_string(i));
        for (uint32_t i = 0; i < nl; ++i)
            l.addNode("l" + std::to_string(i));
        for (uint32_t k = 0; k < 3 * ns; ++k)
            s.addInteraction(rng.uniformInt(ns - 1), rng.uniformInt(ns - 1), false);
        for (uint32_t k = 0; k < 3 * nl; ++k)
            l.addInteraction(rng.uniformInt(nl - 1), rng.uniformInt(nl - 1), false);
        s.finish();
        l.finish();

        // A random partial one-to-one start.
        std::vector<uint32_t> perm(nl);
        for (uint32_t i = 0; i < nl; ++i)
            perm[i] = i;
        for (uint32_t i = nl - 1; i > 0; --i)
            std::swap(perm[i], perm[rng.uniformInt(i)]);
        std::vector<uint32_t> map(ns, kNone);
        for (uint32_t i = 0; i < ns; ++i)
            if (rng.uniformInt(2) == 0)
                map[i] = perm[i];
        const std::vector<uint32_t> given = map;
        uint32_t open = 0;
        for (uint32_t x : map)
            open += x == kNone;

        EXPECT_EQ(AlignmentCompletion::complete(s, l, map, byDegree(s, l)), open);
        std::set<uint32_t> targets;
        for (uint32_t i = 0; i < ns; ++i)
        {
            ASSERT_NE(map[i], kNone);
            ASSERT_LT(map[i], nl);
            EXPECT_TRUE(targets.insert(map[i]).second) << "twice: " << map[i];
            if (given[i] != kNone)
            {
                EXPECT_EQ(map[i], given[i]);
            }
        }
        // Completing never loses a conserved interaction.
        EXPECT_GE(AlignmentMeasures::of(s, l, map).conserved, AlignmentMeasures::of(s, l, given).conserved);
    }
}
