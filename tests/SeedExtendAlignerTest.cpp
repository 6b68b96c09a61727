// The seed-and-extend aligner: total one-to-one alignments on all kinds of
// network pairs, exact recovery of renamed copies, random tie-breaking, the
// similarity it ranks by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "AlignmentMeasures.h"
#include "GraphletCounter.h"
#include "MTRand.h"
#include "SeedExtendAligner.h"
#include "SimpleGraph.h"
#include "ThreadPool.h"

namespace
{

typedef std::vector<SimpleGraph::Pair> Pairs;
typedef std::vector<SeedExtendAligner::Signature> Signatures;
const uint32_t kNone = SeedExtendAligner::kNone;

// n nodes, each pair linked with probability about p; the first `isolated`
// nodes get no edge. Node 0..hubs-1 (after the isolated ones) link to a third
// of the others, so that degrees are uneven.
SimpleGraph randomGraph(uint32_t n, double p, uint32_t isolated, uint32_t hubs, uint32_t seed)
{
    MTRand rng(seed);
    Pairs pairs;
    const uint32_t threshold = uint32_t(p * 4294967295.0);
    for (uint32_t u = isolated; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
        {
            const bool hub = u < isolated + hubs && rng.uniformInt(2) == 0;
            if (hub || rng.nextWord() < threshold)
                pairs.emplace_back(u, v);
        }
    return SimpleGraph(n, pairs);
}

// The same graph with node v renamed to perm[v].
SimpleGraph renamed(const SimpleGraph& g, const std::vector<uint32_t>& perm)
{
    Pairs pairs;
    for (uint32_t u = 0; u < g.nodeCount(); ++u)
        for (uint32_t k = 0; k < g.degree(u); ++k)
            if (g.neighbours(u)[k] > u)
                pairs.emplace_back(perm[u], perm[g.neighbours(u)[k]]);
    return SimpleGraph(g.nodeCount(), pairs);
}

std::vector<uint32_t> randomPermutation(uint32_t n, uint32_t seed)
{
    MTRand rng(seed);
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    for (uint32_t i = n; i > 1; --i)
        std::swap(perm[i - 1], perm[rng.uniformInt(i - 1)]);
    return perm;
}

Signatures signaturesOf(const SimpleGraph& g)
{
    GraphletCounter counter(g);
    counter.run(1);
    return counter.signatures();
}

SimpleGraph disjointUnion(const SimpleGraph& a, const SimpleGraph& b)
{
    Pairs pairs;
    for (int part = 0; part < 2; ++part)
    {
        const SimpleGraph& g = part == 0 ? a : b;
        const uint32_t offset = part == 0 ? 0 : a.nodeCount();
        for (uint32_t u = 0; u < g.nodeCount(); ++u)
            for (uint32_t k = 0; k < g.degree(u); ++k)
                pairs.emplace_back(offset + u, offset + g.neighbours(u)[k]);
    }
    return SimpleGraph(a.nodeCount() + b.nodeCount(), pairs);
}

// Every node of the smaller graph paired, no node of either graph twice, and the
// quality figures defined.
void expectTotalOneToOne(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& m)
{
    ASSERT_EQ(m.size(), g1.nodeCount());
    std::vector<int> used(g2.nodeCount(), 0);
    uint32_t paired = 0;
    for (uint32_t u = 0; u < m.size(); ++u)
    {
        if (m[u] == kNone)
            continue;
        ASSERT_LT(m[u], g2.nodeCount()) << "node " << u;
        EXPECT_EQ(used[m[u]]++, 0) << "partner " << m[u] << " used twice";
        ++paired;
    }
    EXPECT_EQ(paired, std::min(g1.nodeCount(), g2.nodeCount()));
    AlignmentMeasures q;
    std::string error;
    ASSERT_TRUE(q.measure(g1, g2, m, error)) << error;
    EXPECT_TRUE(q.total());
}

struct PairCase
{
    const char* name;
    uint32_t n1;
    double p1;
    uint32_t isolated1;
    uint32_t n2;
    double p2;
    uint32_t isolated2;
    bool signatures;
};

TEST(SeedExtendAligner, GivesATotalOneToOneAlignmentOnRandomPairs)
{
    const PairCase cases[] = {
        {"equal sizes, sparse", 60, 0.05, 0, 60, 0.05, 0, true},
        {"equal sizes, dense", 40, 0.4, 0, 40, 0.3, 0, true},
        {"first smaller", 30, 0.1, 0, 80, 0.05, 0, true},
        {"first larger", 90, 0.04, 0, 35, 0.1, 0, true},
        {"many components", 80, 0.012, 0, 70, 0.015, 0, true},
        {"isolated nodes on both sides", 50, 0.08, 12, 55, 0.08, 20, true},
        {"only isolated nodes in the first", 20, 0.0, 20, 30, 0.1, 0, true},
        {"no edges at all", 15, 0.0, 15, 10, 0.0, 10, false},
        {"degrees only, first larger", 70, 0.06, 5, 50, 0.06, 3, false},
        {"one node against many", 1, 0.0, 1, 25, 0.2, 0, false},
        {"empty first network", 0, 0.0, 0, 12, 0.3, 0, true},
    };
    uint32_t seed = 1;
    for (const PairCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimpleGraph g1 = randomGraph(c.n1, c.p1, c.isolated1, 1, seed++);
        const SimpleGraph g2 = randomGraph(c.n2, c.p2, c.isolated2, 2, seed++);
        SeedExtendAligner aligner(g1, g2);
        std::string error;
        if (c.signatures)
        {
            ASSERT_TRUE(aligner.setSignatures(signaturesOf(g1), signaturesOf(g2), error)) << error;
        }
        for (int prepared = 0; prepared < 2; ++prepared)
        {
            SCOPED_TRACE(prepared ? "prepared" : "not prepared");
            if (prepared)
                aligner.prepare(1);
            for (uint32_t s = 0; s < 3; ++s)
                expectTotalOneToOne(g1, g2, aligner.align(s));
        }
    }
}

TEST(SeedExtendAligner, RecoversARenamedCopyExactly)
{
    struct Case
    {
        const char* name;
        uint32_t n;
        double p;
        uint32_t hubs;
        uint32_t seed;
    };
    const Case cases[] = {
        {"sparse with a hub", 40, 0.08, 1, 11},
        {"denser", 60, 0.12, 2, 12},
        {"larger", 150, 0.04, 3, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimpleGraph g = randomGraph(c.n, c.p, 0, c.hubs, c.seed);
        const Signatures sig = signaturesOf(g);
        // Distinct signatures rule out automorphisms: the renaming is then the
        // only alignment that conserves every edge.
        ASSERT_EQ(std::set<SeedExtendAligner::Signature>(sig.begin(), sig.end()).size(), g.nodeCount());
        const std::vector<uint32_t> perm = randomPermutation(c.n, c.seed);
        const SimpleGraph copy = renamed(g, perm);
        SeedExtendAligner aligner(g, copy);
        std::string error;
        ASSERT_TRUE(aligner.setSignatures(sig, signaturesOf(copy), error)) << error;
        aligner.prepare(1);
        for (uint32_t s = 0; s < 4; ++s)
            EXPECT_EQ(aligner.align(s), perm) << "seed " << s;
    }
}

TEST(SeedExtendAligner, RecoversARenamedCopyInsideALargerNetwork)
{
    // The copy is one component of the first network, so the first is the larger
    // one and the alignment is total on the second.
    const SimpleGraph g = randomGraph(50, 0.1, 0, 1, 21);
    const std::vector<uint32_t> perm = randomPermutation(50, 22);
    const SimpleGraph copy = renamed(g, perm);
    const SimpleGraph big = disjointUnion(g, randomGraph(20, 0.2, 0, 0, 23));
    SeedExtendAligner aligner(big, copy);
    std::string error;
    ASSERT_TRUE(aligner.setSignatures(signaturesOf(big), signaturesOf(copy), error)) << error;
    aligner.prepare(1);
    const std::vector<uint32_t> m = aligner.align(5);
    expectTotalOneToOne(big, copy, m);
    AlignmentMeasures q;
    ASSERT_TRUE(q.measure(big, copy, m, error)) << error;
    EXPECT_EQ(q.ec(), 1.0);
    EXPECT_EQ(std::vector<uint32_t>(m.begin(), m.begin() + 50), perm);
    for (uint32_t u = 50; u < big.nodeCount(); ++u)
        EXPECT_EQ(m[u], kNone);
}

// Without signatures a ladder's nodes differ only by degree, so only growing
// through the neighbours already aligned finds the alignment: from one end (a
// corner and its two neighbours, which leave no symmetry), each next pair is
// the one with the most aligned neighbour pairs, and the renaming comes out
// whole. Similarity alone ties every inner node with every other.
TEST(SeedExtendAligner, GrowthAlonePairsARenamedLadderFromOneEnd)
{
    struct Case
    {
        const char* name;
        uint32_t width, height;
        unsigned polishPasses;
    };
    const Case cases[] = {
        {"ladder", 2, 12, 0},
        {"ladder, polished", 2, 12, 10},
        {"long ladder", 2, 40, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pairs edges;
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t col = 0; col < c.width; ++col)
            {
                const uint32_t v = r * c.width + col;
                if (col + 1 < c.width)
                    edges.emplace_back(v, v + 1);
                if (r + 1 < c.height)
                    edges.emplace_back(v, v + c.width);
            }
        const uint32_t n = c.width * c.height;
        const SimpleGraph g(n, edges);
        const std::vector<uint32_t> perm = randomPermutation(n, n + c.width);
        const SimpleGraph copy = renamed(g, perm);
        SeedExtendAligner::Options options;
        options.polishPasses = c.polishPasses;
        SeedExtendAligner aligner(g, copy, options);
        std::string error;
        ASSERT_TRUE(aligner.setAnchors({{0, perm[0]}, {1, perm[1]}, {c.width, perm[c.width]}}, error)) << error;
        aligner.prepare(1);
        for (uint32_t s = 0; s < 8; ++s)
        {
            const std::vector<uint32_t> m = aligner.align(s);
            expectTotalOneToOne(g, copy, m);
            AlignmentMeasures q;
            ASSERT_TRUE(q.measure(g, copy, m, error)) << error;
            EXPECT_EQ(q.ec(), 1.0) << "seed " << s;
            EXPECT_EQ(m, perm) << "seed " << s;
        }
    }
}

TEST(SeedExtendAligner, SeedsBreakTiesDifferentlyAndReproducibly)
{
    // A cycle against itself by degrees: every pair is equally alike, so only
    // the random tie-breaking decides.
    Pairs ring;
    for (uint32_t v = 0; v < 30; ++v)
        ring.emplace_back(v, (v + 1) % 30);
    const SimpleGraph g(30, ring);
    SeedExtendAligner aligner(g, g);
    aligner.prepare(1);
    std::set<std::vector<uint32_t>> distinct;
    for (uint32_t s = 0; s < 10; ++s)
    {
        const std::vector<uint32_t> m = aligner.align(s);
        expectTotalOneToOne(g, g, m);
        EXPECT_EQ(aligner.align(s), m) << "seed " << s << " drawn twice";
        distinct.insert(m);
    }
    EXPECT_GE(distinct.size(), 8u);
}

TEST(SeedExtendAligner, SameAlignmentsWhateverTheThreads)
{
    const SimpleGraph g1 = randomGraph(70, 0.06, 4, 2, 31);
    const SimpleGraph g2 = randomGraph(90, 0.05, 2, 2, 32);
    const Signatures s1 = signaturesOf(g1), s2 = signaturesOf(g2);
    SeedExtendAligner alone(g1, g2), shared(g1, g2);
    std::string error;
    ASSERT_TRUE(alone.setSignatures(s1, s2, error)) << error;
    ASSERT_TRUE(shared.setSignatures(s1, s2, error)) << error;
    alone.prepare(1);
    ThreadPool pool;
    pool.start(4);
    shared.prepare(pool);
    const std::vector<uint32_t> seeds = {3, 1, 4, 1, 5, 9, 2, 6};
    const std::vector<std::vector<uint32_t>> many = shared.alignMany(pool, seeds);
    ASSERT_EQ(many.size(), seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i)
        EXPECT_EQ(many[i], alone.align(seeds[i])) << "seed " << seeds[i];
}

TEST(SeedExtendAligner, AnchorsStayPairedAndGrowthStartsFromThem)
{
    const SimpleGraph g = randomGraph(60, 0.08, 0, 1, 41);
    const std::vector<uint32_t> perm = randomPermutation(60, 42);
    const SimpleGraph copy = renamed(g, perm);
    // By degrees alone, and without hubs paired first, the copy is not found;
    // three true pairs as anchors make the neighbourhood counts lead the way.
    SeedExtendAligner::Options noHubs;
    noHubs.hubSeeds = 0;
    SeedExtendAligner plain(g, copy, noHubs), anchored(g, copy, noHubs);
    std::vector<std::pair<uint32_t, uint32_t>> anchors;
    for (uint32_t u : {0u, 7u, 33u})
        anchors.emplace_back(u, perm[u]);
    std::string error;
    ASSERT_TRUE(anchored.setAnchors(anchors, error)) << error;
    AlignmentMeasures q;
    double plainEc = 0, anchoredEc = 0;
    for (uint32_t s = 0; s < 5; ++s)
    {
        const std::vector<uint32_t> m = anchored.align(s);
        expectTotalOneToOne(g, copy, m);
        for (const auto& a : anchors)
            EXPECT_EQ(m[a.first], a.second);
        ASSERT_TRUE(q.measure(g, copy, m, error));
        anchoredEc += q.ec();
        ASSERT_TRUE(q.measure(g, copy, plain.align(s), error));
        plainEc += q.ec();
    }
    EXPECT_GT(anchoredEc, plainEc);
}

TEST(SeedExtendAligner, GrowsByAlignedNeighboursFirstThenSimilarity)
{
    // Networks equal to themselves, grown from anchors; the identity is the only
    // right answer, and each fixture has a tempting wrong pair.
    struct Case
    {
        const char* name;
        Pairs edges;
        std::vector<std::pair<uint32_t, uint32_t>> anchors;
        std::vector<SeedExtendAligner::SequenceSimilarity> sequence;
    };
    const Case cases[] = {
        // After (0,0) and (2,2), the pair (1,1) has two aligned neighbour pairs;
        // (1,3) has one but a perfect sequence match.
        {"more aligned neighbours beat similarity",
         {{0, 1}, {1, 2}, {0, 3}, {3, 4}},
         {{0, 0}, {2, 2}},
         {{1, 3, 1.0}, {3, 1, 1.0}}},
        // After (0,0) every pair among 1 and 2 has one aligned neighbour pair;
        // the degrees tell 1 (one neighbour) from 2 (two).
        {"equal counts go by similarity", {{0, 1}, {0, 2}, {2, 3}}, {{0, 0}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        for (const auto& e : c.edges)
            n = std::max(n, std::max(e.first, e.second) + 1);
        const SimpleGraph g(n, c.edges);
        SeedExtendAligner aligner(g, g);
        std::string error;
        ASSERT_TRUE(aligner.setAnchors(c.anchors, error)) << error;
        ASSERT_TRUE(aligner.setSequenceSimilarity(c.sequence, error)) << error;
        std::vector<uint32_t> identity(n);
        std::iota(identity.begin(), identity.end(), 0u);
        for (uint32_t s = 0; s < 10; ++s)
            EXPECT_EQ(aligner.align(s), identity) << "seed " << s;
    }
}

TEST(SeedExtendAligner, PolishNeverLowersS3AndKeepsAnchors)
{
    // The same seed grows the same alignment; the hill climbing after it may only
    // raise S3, on either orientation and around anchors.
    struct Case
    {
        const char* name;
        uint32_t n1, n2;
        double p1, p2;
        bool anchors;
    };
    const Case cases[] = {
        {"equal sizes", 80, 80, 0.05, 0.06, false},
        {"second larger, anchored", 50, 120, 0.08, 0.04, true},
        {"first larger, anchored", 110, 60, 0.04, 0.07, true},
    };
    uint32_t seed = 61;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimpleGraph g1 = randomGraph(c.n1, c.p1, 3, 1, seed++);
        const SimpleGraph g2 = randomGraph(c.n2, c.p2, 2, 2, seed++);
        const Signatures s1 = signaturesOf(g1), s2 = signaturesOf(g2);
        SeedExtendAligner::Options rough, polished;
        rough.polishPasses = 0;
        polished.polishPasses = 20;
        SeedExtendAligner a(g1, g2, rough), b(g1, g2, polished);
        const std::vector<std::pair<uint32_t, uint32_t>> anchors = {{1, 2}, {10, 11}, {20, 3}};
        std::string error;
        for (SeedExtendAligner* x : {&a, &b})
        {
            ASSERT_TRUE(x->setSignatures(s1, s2, error)) << error;
            if (c.anchors)
            {
                ASSERT_TRUE(x->setAnchors(anchors, error)) << error;
            }
            x->prepare(1);
        }
        int raised = 0;
        for (uint32_t s = 0; s < 6; ++s)
        {
            const std::vector<uint32_t> before = a.align(s), after = b.align(s);
            expectTotalOneToOne(g1, g2, after);
            AlignmentMeasures qa, qb;
            ASSERT_TRUE(qa.measure(g1, g2, before, error)) << error;
            ASSERT_TRUE(qb.measure(g1, g2, after, error)) << error;
            EXPECT_GE(qb.s3(), qa.s3()) << "seed " << s;
            raised += qb.s3() > qa.s3();
            if (c.anchors)
            {
                for (const auto& p : anchors)
                    EXPECT_EQ(after[p.first], p.second);
            }
        }
        EXPECT_GT(raised, 0);
    }
}

TEST(SeedExtendAligner, ImproveEndsWhereNoSwapOrMoveHelps)
{
    // Small pairs, random starting alignments; afterwards every swap of partners
    // and every move to a free partner is tried by brute force.
    auto quality = [](const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& m) {
        AlignmentMeasures q;
        std::string error;
        EXPECT_TRUE(q.measure(g1, g2, m, error)) << error;
        return q;
    };
    uint32_t seed = 71;
    for (int round = 0; round < 120; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const uint32_t n1 = 5 + round % 5, n2 = 5 + (round * 3) % 8;
        const SimpleGraph g1 = randomGraph(n1, 0.4, 0, 1, seed++), g2 = randomGraph(n2, 0.35, 0, 1, seed++);
        SeedExtendAligner::Options o;
        o.polishPasses = 1000;
        SeedExtendAligner aligner(g1, g2, o);
        std::string error;
        const bool anchored = round % 3 == 0;
        std::vector<uint32_t> m(n1, kNone);
        const std::vector<uint32_t> perm = randomPermutation(std::max(n1, n2), seed++);
        for (uint32_t u = 0; u < n1; ++u)
            if (perm[u] < n2)
                m[u] = perm[u];
        uint32_t anchor = kNone;
        for (uint32_t u = 0; u < n1 && anchored && anchor == kNone; ++u)
            if (m[u] != kNone)
                anchor = u;
        if (anchor != kNone)
        {
            ASSERT_TRUE(aligner.setAnchors({{anchor, m[anchor]}}, error)) << error;
        }
        const std::vector<uint32_t> start = m;
        ASSERT_TRUE(aligner.improve(m, seed, error)) << error;
        const AlignmentMeasures q = quality(g1, g2, m);
        EXPECT_GE(q.s3(), quality(g1, g2, start).s3());
        if (anchor != kNone)
        {
            EXPECT_EQ(m[anchor], start[anchor]);
        }
        // The nodes of the smaller network keep being paired or not; they swap
        // partners or move to free nodes of the larger one. Seen from the smaller.
        const bool firstSmall = n1 <= n2;
        const uint32_t ns = firstSmall ? n1 : n2, nl = firstSmall ? n2 : n1;
        auto fromSmall = [&](const std::vector<uint32_t>& a) {
            if (firstSmall)
                return a;
            std::vector<uint32_t> inv(n2, kNone);
            for (uint32_t u = 0; u < n1; ++u)
                if (a[u] != kNone)
                    inv[a[u]] = u;
            return inv;
        };
        auto toFirst = [&](const std::vector<uint32_t>& a) {
            if (firstSmall)
                return a;
            std::vector<uint32_t> inv(n1, kNone);
            for (uint32_t u = 0; u < n2; ++u)
                if (a[u] != kNone)
                    inv[a[u]] = u;
            return inv;
        };
        const std::vector<uint32_t> small = fromSmall(m), smallStart = fromSmall(start);
        const uint32_t fixed = anchor == kNone ? kNone : firstSmall ? anchor : start[anchor];
        std::vector<char> used(nl, 0);
        for (uint32_t x = 0; x < ns; ++x)
        {
            EXPECT_EQ(small[x] == kNone, smallStart[x] == kNone) << "node " << x;
            if (small[x] != kNone)
                used[small[x]] = 1;
        }
        for (uint32_t x = 0; x < ns; ++x)
        {
            if (x == fixed || small[x] == kNone)
                continue;
            for (uint32_t x2 = x + 1; x2 < ns; ++x2)
            {
                if (x2 == fixed || small[x2] == kNone)
                    continue;
                std::vector<uint32_t> t = small;
                std::swap(t[x], t[x2]);
                EXPECT_LE(quality(g1, g2, toFirst(t)).conserved, q.conserved) << "swap " << x << ", " << x2;
            }
            // Moves to free nodes where x would conserve at least one interaction.
            const SimpleGraph& gs = firstSmall ? g1 : g2;
            const SimpleGraph& gl = firstSmall ? g2 : g1;
            for (uint32_t v = 0; v < nl; ++v)
            {
                if (used[v])
                    continue;
                bool reaches = false;
                for (uint32_t k = 0; k < gs.degree(x); ++k)
                {
                    const uint32_t f = small[gs.neighbours(x)[k]];
                    reaches = reaches || (f != kNone && gl.hasEdge(f, v));
                }
                if (!reaches)
                    continue;
                std::vector<uint32_t> t = small;
                t[x] = v;
                EXPECT_LE(quality(g1, g2, toFirst(t)).s3(), q.s3()) << "move " << x << " to " << v;
            }
        }
    }
}

// A climb takes only moves that raise S3. At a local optimum with moves of
// equal S3 around it (a leaf may move to the free leaf of the larger star and
// still conserve everything), the alignment stays as it was.
TEST(SeedExtendAligner, ImproveLeavesALocalOptimumAlone)
{
    const SimpleGraph star2(3, Pairs{{0, 1}, {0, 2}}), star3(4, Pairs{{0, 1}, {0, 2}, {0, 3}});
    struct Case
    {
        const char* name;
        const SimpleGraph &g1, &g2;
        std::vector<uint32_t> alignment;
    };
    const Case cases[] = {
        {"first network smaller", star2, star3, {0, 1, 2}},
        {"first network larger", star3, star2, {0, 1, 2, kNone}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SeedExtendAligner aligner(c.g1, c.g2);
        for (uint32_t s = 0; s < 10; ++s)
        {
            std::vector<uint32_t> m = c.alignment;
            std::string error;
            ASSERT_TRUE(aligner.improve(m, s, error)) << error;
            EXPECT_EQ(m, c.alignment) << "seed " << s;
        }
    }
}

TEST(SeedExtendAligner, ImproveRefusesAlignmentsThatAreNotOneToOne)
{
    const SimpleGraph g1(3, Pairs{{0, 1}}), g2(4, Pairs{{1, 2}});
    SeedExtendAligner aligner(g1, g2);
    std::string error;
    ASSERT_TRUE(aligner.setAnchors({{2, 3}}, error)) << error;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> alignment;
        const char* message;
    };
    const Case cases[] = {
        {"too long", {0, 1, 3, 2}, "SeedExtendAligner: an alignment of 4 entries for the 3 nodes of the first network"},
        {"outside", {4, 1, 3}, "SeedExtendAligner: node 0 of the first network is aligned to 4, outside the second network"},
        {"twice", {1, 1, 3}, "SeedExtendAligner: node 1 of the first network is aligned to node 1, which is aligned twice"},
        {"anchor missing", {0, 1, 2}, "SeedExtendAligner: the anchor (2, 3) is not in the alignment"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> m = c.alignment;
        EXPECT_FALSE(aligner.improve(m, 1, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(m, c.alignment);
    }
}

TEST(SeedExtendAligner, AnchorsInTheSwappedOrientation)
{
    // The second network is the smaller, so the work runs the other way round;
    // anchors and the result are still in the caller's terms.
    const SimpleGraph g1 = randomGraph(40, 0.1, 0, 1, 51);
    const SimpleGraph g2 = randomGraph(25, 0.15, 0, 1, 52);
    SeedExtendAligner aligner(g1, g2);
    std::string error;
    ASSERT_TRUE(aligner.setAnchors({{39, 0}, {2, 24}}, error)) << error;
    const std::vector<uint32_t> m = aligner.align(1);
    expectTotalOneToOne(g1, g2, m);
    EXPECT_EQ(m[39], 0u);
    EXPECT_EQ(m[2], 24u);
}

TEST(SeedExtendAligner, SequenceSimilarityLeadsWhereTopologySaysNothing)
{
    // No edges: every pair is alike by topology; the sequence pairs decide. The
    // pair (0, 5) is listed twice and keeps its last value.
    const SimpleGraph g1(6, Pairs()), g2(6, Pairs());
    const std::vector<uint32_t> truth = {3, 0, 4, 1, 5, 2};
    std::vector<SeedExtendAligner::SequenceSimilarity> seq;
    seq.push_back({0, 5, 1.0});
    for (uint32_t u = 0; u < 6; ++u)
        seq.push_back({u, truth[u], 0.9});
    seq.push_back({0, 5, 0.2});
    SeedExtendAligner aligner(g1, g2);
    std::string error;
    ASSERT_TRUE(aligner.setSequenceSimilarity(seq, error)) << error;
    aligner.prepare(1);
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_EQ(aligner.align(s), truth);
    EXPECT_NEAR(aligner.similarity(0, 3), 0.5 + 0.5 * 0.9, 1e-7);
    EXPECT_NEAR(aligner.similarity(0, 5), 0.5 + 0.5 * 0.2, 1e-7);
    EXPECT_DOUBLE_EQ(aligner.similarity(1, 3), 0.5);

    // The same pairs given from the other network's side.
    for (auto& p : seq)
        std::swap(p.node1, p.node2);
    std::vector<uint32_t> inverse(6);
    for (uint32_t u = 0; u < 6; ++u)
        inverse[truth[u]] = u;
    SeedExtendAligner back(g2, g1);
    ASSERT_TRUE(back.setSequenceSimilarity(seq, error)) << error;
    EXPECT_EQ(back.align(0), inverse);
    EXPECT_NEAR(back.similarity(5, 0), 0.5 + 0.5 * 0.2, 1e-7);
}

TEST(SeedExtendAligner, SimilarityFromSignaturesAndDegrees)
{
    // Path 0-1-2 against a star 0-{1,2,3}.
    const SimpleGraph path(3, Pairs{{0, 1}, {1, 2}}), star(4, Pairs{{0, 1}, {0, 2}, {0, 3}});
    SeedExtendAligner byDegree(path, star);
    // Degrees 1 and 1: alike; 2 and 3: |ln 3 - ln 4| / ln 5 apart.
    EXPECT_DOUBLE_EQ(byDegree.similarity(0, 1), 1.0);
    EXPECT_NEAR(byDegree.similarity(1, 0), 1.0 - std::log(4.0 / 3.0) / std::log(5.0), 1e-12);

    // Signatures that differ only in orbit 0 (0 against 1): one orbit of weight
    // 1 out of the sum of all weights, scaled by ln 2 / ln 3.
    Signatures s1(3), s2(4);
    s2[2][0] = 1;
    SeedExtendAligner bySignature(path, star);
    std::string error;
    ASSERT_TRUE(bySignature.setSignatures(s1, s2, error)) << error;
    double sum = 0;
    const unsigned dependencies[] = {1,  2,  2,  4,  3,  4,  3,  3,  6,  5,  8,  7,  11, 12, 15, 4,  6,  5,  4,
                                     5,  6,  6,  4,  4,  9,  11, 14, 6,  10, 12, 10, 8,  12, 10, 9,  7,  9,  12,
                                     10, 13, 23, 21, 21, 21, 13, 12, 19, 20, 24, 14, 13, 21, 17, 24, 27, 28, 16,
                                     37, 28, 37, 43, 32, 25, 36, 31, 42, 55, 56, 55, 37, 62, 69, 72};
    for (unsigned o : dependencies)
        sum += 1.0 - std::log(double(o)) / std::log(73.0);
    EXPECT_NEAR(sum, 30.24731991, 1e-7);
    EXPECT_DOUBLE_EQ(bySignature.similarity(0, 0), 1.0);
    EXPECT_NEAR(bySignature.similarity(0, 2), 1.0 - std::log(2.0) / std::log(3.0) / sum, 1e-6);
    // Degrees no longer count once there are signatures.
    EXPECT_DOUBLE_EQ(bySignature.similarity(1, 0), 1.0);
}

TEST(SeedExtendAligner, RefusesInputThatDoesNotFitTheNetworks)
{
    const SimpleGraph g1(3, Pairs{{0, 1}}), g2(5, Pairs{{1, 2}});
    SeedExtendAligner aligner(g1, g2);
    typedef std::vector<std::pair<uint32_t, uint32_t>> Anchors;
    struct Case
    {
        const char* name;
        std::function<bool(std::string&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"signatures of the first",
         [&](std::string& e) { return aligner.setSignatures(Signatures(2), Signatures(5), e); },
         "SeedExtendAligner: 2 signatures for the 3 nodes of the first network"},
        {"signatures of the second",
         [&](std::string& e) { return aligner.setSignatures(Signatures(3), Signatures(6), e); },
         "SeedExtendAligner: 6 signatures for the 5 nodes of the second network"},
        {"sequence node of the first",
         [&](std::string& e) { return aligner.setSequenceSimilarity({{0, 0, 1.0}, {3, 1, 0.5}}, e); },
         "SeedExtendAligner: sequence similarity of the pair (3, 1) outside networks of 3 and 5 nodes"},
        {"sequence node of the second",
         [&](std::string& e) { return aligner.setSequenceSimilarity({{2, 5, 0.5}}, e); },
         "SeedExtendAligner: sequence similarity of the pair (2, 5) outside networks of 3 and 5 nodes"},
        {"anchor outside", [&](std::string& e) { return aligner.setAnchors(Anchors{{0, 0}, {1, 9}}, e); },
         "SeedExtendAligner: anchor (1, 9) outside networks of 3 and 5 nodes"},
        {"anchor node of the first twice",
         [&](std::string& e) { return aligner.setAnchors(Anchors{{0, 0}, {0, 1}}, e); },
         "SeedExtendAligner: anchor (0, 1) shares a node with an earlier anchor"},
        {"anchor node of the second twice",
         [&](std::string& e) { return aligner.setAnchors(Anchors{{0, 4}, {2, 4}}, e); },
         "SeedExtendAligner: anchor (2, 4) shares a node with an earlier anchor"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.call(error));
        EXPECT_EQ(error, c.message);
    }
    // Refused input leaves the aligner as it was: no anchors, degrees only.
    const std::vector<uint32_t> m = aligner.align(0);
    expectTotalOneToOne(g1, g2, m);
    EXPECT_DOUBLE_EQ(aligner.similarity(0, 1), 1.0);
}

} // namespace

namespace
{
// A noisy pair with a known truth: `base` grown by preferential attachment (each
// new node links to `links` earlier ones, picked in proportion to their degree);
// `smaller` is base with a share of its nodes dropped and then a share of its
// edges moved to random non-edges, its nodes renumbered. truth[u] is the node of
// base that node u of smaller came from.
struct NoisyPair
{
    SimpleGraph base, smaller;
    std::vector<uint32_t> truth;
};

NoisyPair noisyPair(uint32_t n, uint32_t links, double drop, double rewire, uint32_t seed)
{
    MTRand rng(seed);
    std::set<SimpleGraph::Pair> edges;
    std::vector<uint32_t> ends; // each node once per edge end
    for (uint32_t v = 1; v < n; ++v)
    {
        std::set<uint32_t> chosen;
        while (chosen.size() < std::min(v, links))
            chosen.insert(ends.empty() ? 0 : ends[rng.uniformInt(uint32_t(ends.size() - 1))]);
        for (uint32_t u : chosen)
        {
            edges.emplace(u, v);
            ends.push_back(u);
            ends.push_back(v);
        }
    }
    NoisyPair p;
    p.base = SimpleGraph(n, Pairs(edges.begin(), edges.end()));
    std::vector<uint32_t> order = randomPermutation(n, seed + 1), newId(n, kNone);
    const uint32_t kept = n - uint32_t(drop * n);
    for (uint32_t i = 0; i < kept; ++i)
        newId[order[i]] = i;
    std::vector<SimpleGraph::Pair> left;
    for (const auto& e : edges)
        if (newId[e.first] != kNone && newId[e.second] != kNone)
            left.emplace_back(newId[e.first], newId[e.second]);
    std::set<SimpleGraph::Pair> moved(left.begin(), left.end());
    for (uint32_t r = 0, k = uint32_t(rewire * left.size()); r < k; ++r)
    {
        const auto e = left[rng.uniformInt(uint32_t(left.size() - 1))];
        const uint32_t x = rng.uniformInt(kept - 1), y = rng.uniformInt(kept - 1);
        const SimpleGraph::Pair fresh(std::min(x, y), std::max(x, y));
        if (x == y || moved.count(fresh) || !moved.count(e))
            continue;
        moved.erase(e);
        moved.insert(fresh);
    }
    p.smaller = SimpleGraph(kept, Pairs(moved.begin(), moved.end()));
    p.truth.assign(kept, kNone);
    for (uint32_t v = 0; v < n; ++v)
        if (newId[v] != kNone)
            p.truth[newId[v]] = v;
    return p;
}

double nodeCorrectness(const std::vector<uint32_t>& m, const std::vector<uint32_t>& truth)
{
    uint32_t right = 0;
    for (uint32_t u = 0; u < m.size(); ++u)
        right += m[u] == truth[u];
    return double(right) / double(m.size());
}
} // namespace

TEST(SeedExtendAligner, HubsPairedFirstHoldTheGrowthOnANoisyPair)
{
    // A quarter of the interactions moved: grown from its single best seed the
    // alignment goes astray at its first steps and never finds its way back; with
    // the hubs paired first by their shared neighbours it finds nearly every
    // true partner.
    const NoisyPair q = noisyPair(3000, 4, 0.0, 0.25, 7);
    SeedExtendAligner::Options old;
    old.hubSeeds = 0;
    SeedExtendAligner plain(q.smaller, q.base, old), hubs(q.smaller, q.base);
    std::string error;
    const Signatures s1 = signaturesOf(q.smaller), s2 = signaturesOf(q.base);
    ASSERT_TRUE(plain.setSignatures(s1, s2, error)) << error;
    ASSERT_TRUE(hubs.setSignatures(s1, s2, error)) << error;
    plain.prepare(2);
    hubs.prepare(2);
    double before = 0, after = 0;
    for (uint32_t seed : {1u, 5u, 9u})
    {
        const std::vector<uint32_t> m = hubs.align(seed);
        expectTotalOneToOne(q.smaller, q.base, m);
        before = std::max(before, nodeCorrectness(plain.align(seed), q.truth));
        after = std::max(after, nodeCorrectness(m, q.truth));
    }
    EXPECT_LT(before, 0.2);
    EXPECT_GT(after, 0.9);
}

// The candidate window, made to open at once (windowAbove 1): the alignments
// stay total and one-to-one, and a renamed copy, whose true partners have the
// same degree and so always fall in the window, is still found whole.
TEST(SeedExtendAligner, TheCandidateWindowKeepsAlignmentsRight)
{
    const SimpleGraph g = randomGraph(150, 0.04, 0, 3, 13);
    const std::vector<uint32_t> perm = randomPermutation(150, 14);
    const SimpleGraph copy = renamed(g, perm);
    const SimpleGraph other = randomGraph(110, 0.06, 3, 2, 15);
    const Signatures sg = signaturesOf(g), sc = signaturesOf(copy), so = signaturesOf(other);
    for (uint32_t window : {1u, 2u, 7u, 32u})
    {
        SCOPED_TRACE("window " + std::to_string(window));
        SeedExtendAligner::Options options;
        options.candidateWindow = window;
        options.windowAbove = 1;
        options.polishPasses = 0; // what growth made, not what the polish repairs
        SeedExtendAligner onCopy(g, copy, options), onOther(g, other, options);
        std::string error;
        ASSERT_TRUE(onCopy.setSignatures(sg, sc, error)) << error;
        ASSERT_TRUE(onOther.setSignatures(sg, so, error)) << error;
        for (uint32_t s = 0; s < 4; ++s)
        {
            EXPECT_EQ(onCopy.align(s), perm) << "seed " << s;
            expectTotalOneToOne(g, other, onOther.align(s));
        }
    }
}

// Which candidates the window lets through: a node 0 with neighbours 1..5 of
// degrees 1..5, aligned to itself; once (0, 0) is paired, neighbour x of 0
// may only take the `window` neighbours nearest to it in degree. A sequence
// lure on x, rising (or falling) with the partner's number and so its degree,
// makes x take the highest (or lowest) one it was offered.
TEST(SeedExtendAligner, TheCandidateWindowOffersTheNeighboursNearestInDegree)
{
    Pairs edges;
    uint32_t n = 6;
    for (uint32_t k = 1; k <= 5; ++k)
    {
        edges.emplace_back(0, k);
        for (uint32_t leaf = 1; leaf < k; ++leaf)
            edges.emplace_back(k, n++);
    }
    const SimpleGraph g(n, edges);
    struct Case
    {
        uint32_t window;
        uint64_t above; // neighbour pairs of (0, 0): 5 x 5
        uint32_t x;
        uint32_t lowest, highest; // the partners x can be given
    };
    const Case cases[] = {
        {0, 1, 3, 1, 5},  // a window of 0 is no window
        {3, 25, 3, 1, 5}, // 25 pairs are not more than 25
        {5, 1, 3, 1, 5},  // a window as wide as the neighbours changes nothing
        {3, 24, 3, 2, 4},
        {1, 1, 3, 3, 3},
        {1, 1, 4, 4, 4},
        {3, 1, 1, 1, 3}, // at an end the window shifts to keep its width
        {3, 1, 5, 3, 5},
        {2, 1, 1, 1, 2},
        {4, 1, 5, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("window " + std::to_string(c.window) + " above " + std::to_string(c.above) + ", node " +
                     std::to_string(c.x));
        for (bool rising : {true, false})
        {
            SeedExtendAligner::Options options;
            options.candidateWindow = c.window;
            options.windowAbove = c.above;
            options.sequenceWeight = 1.0;
            options.polishPasses = 0;
            SeedExtendAligner aligner(g, g, options);
            std::vector<SeedExtendAligner::SequenceSimilarity> lure;
            for (uint32_t y = 1; y <= 5; ++y)
                lure.push_back({c.x, y, 0.1 * (rising ? y : 6 - y)});
            std::string error;
            ASSERT_TRUE(aligner.setAnchors({{0, 0}}, error)) << error;
            ASSERT_TRUE(aligner.setSequenceSimilarity(lure, error)) << error;
            for (uint32_t s = 0; s < 4; ++s)
            {
                const std::vector<uint32_t> m = aligner.align(s);
                expectTotalOneToOne(g, g, m);
                EXPECT_EQ(m[c.x], rising ? c.highest : c.lowest) << (rising ? "rising" : "falling") << ", seed " << s;
            }
        }
    }
}

// How many hubs the hub matching pairs, seen in the result: the second network
// is the first (14 stars of 10 leaves) plus 24 larger stars of its own. Their
// centres are its largest hubs, so the matching, which goes by shared
// neighbours (none here) and not by similarity, puts the first's centres on
// them; seeds and growth, which go by signatures, put every centre on its
// copy. So the centres that end on a larger star are those the matching
// paired.
TEST(SeedExtendAligner, HubsPairedFollowTheDrawAndNoneBesideSequenceOrAnchors)
{
    const uint32_t kStars = 14, kLeaves = 10, kBig = 24, kBigLeaves = 12;
    Pairs edges;
    for (uint32_t i = 0; i < kStars; ++i)
        for (uint32_t leaf = 1; leaf <= kLeaves; ++leaf)
            edges.emplace_back(i * (kLeaves + 1), i * (kLeaves + 1) + leaf);
    const uint32_t n1 = kStars * (kLeaves + 1);
    const SimpleGraph g1(n1, edges);
    for (uint32_t j = 0; j < kBig; ++j)
        for (uint32_t leaf = 1; leaf <= kBigLeaves; ++leaf)
            edges.emplace_back(n1 + j * (kBigLeaves + 1), n1 + j * (kBigLeaves + 1) + leaf);
    const SimpleGraph g2(n1 + kBig * (kBigLeaves + 1), edges);
    const Signatures s1 = signaturesOf(g1), s2 = signaturesOf(g2);
    auto onLargerStars = [&](const std::vector<uint32_t>& m) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < kStars; ++i)
            count += m[i * (kLeaves + 1)] >= n1;
        return count;
    };
    std::vector<SeedExtendAligner::SequenceSimilarity> sequence;
    for (uint32_t i = 0; i < kStars; ++i)
        sequence.push_back({i * (kLeaves + 1), i * (kLeaves + 1), 0.9});

    struct Case
    {
        const char* name;
        uint32_t hubSeeds;
        bool vary;
        bool withSequence, withAnchor;
        uint32_t paired[4]; // by seed % 4
    };
    const Case cases[] = {
        {"no hub matching", 0, true, false, false, {0, 0, 0, 0}},
        {"draws of half, once, twice and none", 6, true, false, false, {3, 6, 12, 0}},
        {"every draw alike", 6, false, false, false, {6, 6, 6, 6}},
        {"with sequence similarity", 6, true, true, false, {0, 0, 0, 0}},
        {"with an anchor", 6, true, false, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SeedExtendAligner::Options options;
        options.hubSeeds = c.hubSeeds;
        options.varyHubSeeds = c.vary;
        SeedExtendAligner aligner(g1, g2, options);
        std::string error;
        ASSERT_TRUE(aligner.setSignatures(s1, s2, error)) << error;
        if (c.withSequence)
        {
            ASSERT_TRUE(aligner.setSequenceSimilarity(sequence, error)) << error;
        }
        if (c.withAnchor)
        {
            ASSERT_TRUE(aligner.setAnchors({{1, 1}}, error)) << error;
        }
        aligner.prepare(1);
        for (uint32_t s = 0; s < 8; ++s)
        {
            const std::vector<uint32_t> m = aligner.align(s);
            expectTotalOneToOne(g1, g2, m);
            EXPECT_EQ(onLargerStars(m), c.paired[s % 4]) << "seed " << s;
        }
    }
}
