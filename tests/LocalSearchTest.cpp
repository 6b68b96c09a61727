// The local search on an alignment's measure: every step's change equals a
// recount, the counts agree with AlignmentMeasures, a run never lowers the
// objective, repairs a spoiled alignment, stops at its limits and repeats
// under the same seed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

#include "AlignmentMeasures.h"
#include "LocalSearch.h"
#include "MTRand.h"
#include "SimpleGraph.h"

namespace
{
typedef std::vector<SimpleGraph::Pair> Pairs;
typedef LocalSearch::Objective Objective;
const uint32_t kNone = LocalSearch::kNone;

// Nodes 0 .. hubs-1 link to most others, so that some degrees are far above
// the rest (the search counts differently around hubs).
SimpleGraph randomGraph(uint32_t n, double p, uint32_t seed, uint32_t hubs = 0)
{
    MTRand rng(seed);
    Pairs pairs;
    const uint32_t threshold = uint32_t(p * 4294967295.0);
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
            if (rng.nextWord() < threshold || (u < hubs && rng.uniformInt(9) < 8))
                pairs.emplace_back(u, v);
    return SimpleGraph(n, pairs);
}

// The graph on the first `keep` nodes of perm's image: node v of g becomes
// perm[v], nodes renamed to keep or more are dropped.
SimpleGraph renamedPart(const SimpleGraph& g, const std::vector<uint32_t>& perm, uint32_t keep)
{
    Pairs pairs;
    for (uint32_t u = 0; u < g.nodeCount(); ++u)
        for (uint32_t k = 0; k < g.degree(u); ++k)
        {
            const uint32_t w = g.neighbours(u)[k];
            if (w > u && perm[u] < keep && perm[w] < keep)
                pairs.emplace_back(perm[u], perm[w]);
        }
    return SimpleGraph(keep, pairs);
}

std::vector<uint32_t> permutation(uint32_t n, MTRand& rng)
{
    std::vector<uint32_t> p(n);
    std::iota(p.begin(), p.end(), 0u);
    for (uint32_t i = n; i > 1; --i)
        std::swap(p[i - 1], p[rng.uniformInt(i - 1)]);
    return p;
}

// A one-to-one alignment of g1 into g2 leaving about `holes` of g1's nodes out.
std::vector<uint32_t> randomAlignment(uint32_t n1, uint32_t n2, double holes, MTRand& rng)
{
    std::vector<uint32_t> targets = permutation(n2, rng);
    std::vector<uint32_t> m(n1, kNone);
    for (uint32_t u = 0; u < n1 && u < n2; ++u)
        if (rng.nextWord() >= uint32_t(holes * 4294967295.0))
            m[u] = targets[u];
    return m;
}

std::vector<SeedExtendAligner::SequenceSimilarity> randomSequence(uint32_t n1, uint32_t n2, MTRand& rng)
{
    std::vector<SeedExtendAligner::SequenceSimilarity> s;
    for (uint32_t k = 0; k < 3 * n1; ++k)
        s.push_back({rng.uniformInt(n1 - 1), rng.uniformInt(n2 - 1), rng.uniformInt(1000) / 1000.0});
    return s;
}

struct PairCase
{
    const char* name;
    uint32_t n1, n2;
    double p1, p2;
    double holes;        // share of g1's nodes left unaligned at the start
    double seqWeight;    // 0: no sequence term
    uint32_t hubs2 = 0;  // hubs of g2
};

// g1 smaller, larger (the search works from g2's side), equal sizes, sparse and
// dense, with holes in the alignment and with a sequence term.
const PairCase kPairs[] = {
    {"smaller first", 12, 20, 0.3, 0.25, 0.0, 0.0},
    {"larger first", 22, 14, 0.2, 0.35, 0.0, 0.0},
    {"equal sizes", 16, 16, 0.3, 0.2, 0.0, 0.0},
    {"dense", 10, 13, 0.8, 0.7, 0.0, 0.0},
    {"sparse with holes", 30, 40, 0.06, 0.05, 0.3, 0.0},
    {"larger first with holes", 25, 18, 0.2, 0.2, 0.4, 0.0},
    {"sequence term", 15, 21, 0.25, 0.25, 0.1, 0.4},
    {"sequence only", 15, 12, 0.25, 0.25, 0.0, 1.0},
    {"sparse against hubs", 40, 60, 0.04, 0.03, 0.1, 0.0, 3},
    {"hubs, larger first", 70, 40, 0.03, 0.05, 0.2, 0.0, 2},
};
const Objective kObjectives[] = {Objective::S3, Objective::EC, Objective::ICS};

TEST(LocalSearchTest, StepChangesEqualARecount)
{
    uint32_t seed = 1;
    for (const PairCase& c : kPairs)
        for (Objective objective : kObjectives)
        {
            SCOPED_TRACE(std::string(c.name) + " " + LocalSearch::objectiveName(objective));
            MTRand rng(++seed);
            const SimpleGraph g1 = randomGraph(c.n1, c.p1, seed * 7), g2 = randomGraph(c.n2, c.p2, seed * 11, c.hubs2);
            LocalSearch::Options options;
            options.objective = objective;
            LocalSearch search(g1, g2, options);
            std::string error;
            if (c.seqWeight > 0)
            {
                ASSERT_TRUE(search.setSequenceSimilarity(randomSequence(c.n1, c.n2, rng), c.seqWeight, error))
                    << error;
            }
            ASSERT_TRUE(search.begin(randomAlignment(c.n1, c.n2, c.holes, rng), error)) << error;
            for (int step = 0; step < 400; ++step)
            {
                const uint32_t x1 = rng.uniformInt(c.n1 - 1), x2 = rng.uniformInt(c.n2 - 1);
                const double before = search.value();
                const double gain = search.gain(x1, x2);
                search.apply(x1, x2);
                const std::vector<uint32_t> m = search.alignment();
                ASSERT_EQ(m[x1], x2);
                const LocalSearch::Counts full = search.recount(m);
                ASSERT_EQ(search.counts().conserved, full.conserved) << "step " << step;
                ASSERT_EQ(search.counts().induced, full.induced) << "step " << step;
                ASSERT_EQ(search.counts().pairs, full.pairs) << "step " << step;
                ASSERT_NEAR(search.counts().sequence, full.sequence, 1e-9) << "step " << step;
                ASSERT_NEAR(search.value() - before, gain, 1e-12) << "step " << step;
                double value = 0;
                ASSERT_TRUE(search.evaluate(m, value, error)) << error;
                ASSERT_NEAR(search.value(), value, 1e-12);
            }
        }
}

TEST(LocalSearchTest, MeasuresAgreeWithAlignmentMeasures)
{
    uint32_t seed = 100;
    for (const PairCase& c : kPairs)
    {
        SCOPED_TRACE(c.name);
        MTRand rng(++seed);
        const SimpleGraph g1 = randomGraph(c.n1, c.p1, seed * 3), g2 = randomGraph(c.n2, c.p2, seed * 5, c.hubs2);
        const std::vector<uint32_t> m = randomAlignment(c.n1, c.n2, c.holes, rng);
        AlignmentMeasures q;
        std::string error;
        ASSERT_TRUE(q.measure(g1, g2, m, error)) << error;
        const double expected[] = {q.s3(), q.ec(), q.ics()};
        for (int k = 0; k < 3; ++k)
        {
            LocalSearch::Options options;
            options.objective = kObjectives[k];
            LocalSearch search(g1, g2, options);
            double value = -1;
            ASSERT_TRUE(search.evaluate(m, value, error)) << error;
            EXPECT_NEAR(value, expected[k], 1e-12) << LocalSearch::objectiveName(kObjectives[k]);
        }
    }
}

TEST(LocalSearchTest, RunNeverLowersTheObjective)
{
    uint32_t seed = 200;
    for (const PairCase& c : kPairs)
        for (Objective objective : kObjectives)
        {
            SCOPED_TRACE(std::string(c.name) + " " + LocalSearch::objectiveName(objective));
            MTRand rng(++seed);
            const SimpleGraph g1 = randomGraph(c.n1, c.p1, seed * 13), g2 = randomGraph(c.n2, c.p2, seed * 17, c.hubs2);
            LocalSearch::Options options;
            options.objective = objective;
            // Hot all the way, so that the search spends its time below where it began.
            options.startTemperature = options.endTemperature = 5;
            LocalSearch search(g1, g2, options);
            std::string error;
            if (c.seqWeight > 0)
            {
                ASSERT_TRUE(search.setSequenceSimilarity(randomSequence(c.n1, c.n2, rng), c.seqWeight, error));
            }
            std::vector<uint32_t> m = randomAlignment(c.n1, c.n2, c.holes, rng);
            double start = 0;
            ASSERT_TRUE(search.evaluate(m, start, error));
            LocalSearch::Limits limits;
            limits.proposals = 3000;
            LocalSearch::Report report;
            ASSERT_TRUE(search.run(m, seed, limits, report, error)) << error;
            double end = 0;
            ASSERT_TRUE(search.evaluate(m, end, error)) << error; // also checks one-to-one
            EXPECT_NEAR(report.startValue, start, 1e-12);
            EXPECT_NEAR(report.endValue, end, 1e-12);
            EXPECT_GE(end, start);
            EXPECT_EQ(report.proposals, 3000u);
        }
}

// A renamed copy of a graph with a share of its nodes removed, aligned from the
// true mapping spoiled by swaps: the search finds its way back.
TEST(LocalSearchTest, RepairsASpoiledAlignment)
{
    struct Case
    {
        const char* name;
        uint32_t n, keep;
        Objective objective;
    } cases[] = {
        {"S3, nodes removed", 60, 50, Objective::S3},
        {"EC, renamed copy", 50, 50, Objective::EC},
        {"S3, larger first", 60, 50, Objective::S3},
    };
    uint32_t seed = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MTRand rng(++seed);
        const SimpleGraph g = randomGraph(c.n, 0.15, seed);
        const std::vector<uint32_t> perm = permutation(c.n, rng);
        const SimpleGraph part = renamedPart(g, perm, c.keep);
        const bool largerFirst = std::string(c.name).find("larger") != std::string::npos;
        // truth: node perm[v] of part is node v of g.
        std::vector<uint32_t> truth;
        if (largerFirst)
        {
            truth.assign(c.n, kNone);
            for (uint32_t v = 0; v < c.n; ++v)
                if (perm[v] < c.keep)
                    truth[v] = perm[v];
        }
        else
        {
            truth.assign(c.keep, kNone);
            for (uint32_t v = 0; v < c.n; ++v)
                if (perm[v] < c.keep)
                    truth[perm[v]] = v;
        }
        const SimpleGraph& g1 = largerFirst ? g : part;
        const SimpleGraph& g2 = largerFirst ? part : g;
        LocalSearch::Options options;
        options.objective = c.objective;
        // Warm enough to leave the spoiled pairs, cool enough not to melt the
        // rest of so small a graph.
        options.startTemperature = 0.3;
        LocalSearch search(g1, g2, options);
        std::string error;
        double best = 0;
        ASSERT_TRUE(search.evaluate(truth, best, error)) << error;
        ASSERT_TRUE(search.begin(truth, error));
        for (int k = 0; k < 6; ++k)
        {
            uint32_t x1 = rng.uniformInt(g1.nodeCount() - 1);
            while (truth[x1] == kNone)
                x1 = rng.uniformInt(g1.nodeCount() - 1);
            search.apply(x1, rng.uniformInt(g2.nodeCount() - 1));
        }
        std::vector<uint32_t> m = search.alignment();
        ASSERT_LT(search.value(), best);
        LocalSearch::Limits limits;
        limits.proposals = 200000;
        LocalSearch::Report report;
        ASSERT_TRUE(search.run(m, 9, limits, report, error)) << error;
        EXPECT_NEAR(report.endValue, best, 1e-12);
    }
}

TEST(LocalSearchTest, SameSeedSameResult)
{
    const SimpleGraph g1 = randomGraph(80, 0.08, 1), g2 = randomGraph(100, 0.07, 2);
    MTRand rng(3);
    const std::vector<uint32_t> start = randomAlignment(80, 100, 0.0, rng);
    std::vector<std::vector<uint32_t>> results;
    for (uint32_t seed : {5u, 5u, 6u})
    {
        LocalSearch search(g1, g2);
        std::vector<uint32_t> m = start;
        LocalSearch::Limits limits;
        limits.proposals = 20000;
        LocalSearch::Report report;
        std::string error;
        ASSERT_TRUE(search.run(m, seed, limits, report, error)) << error;
        results.push_back(m);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
}

TEST(LocalSearchTest, StopsAtItsLimits)
{
    const SimpleGraph g1 = randomGraph(300, 0.03, 1), g2 = randomGraph(400, 0.03, 2);
    MTRand rng(3);
    const std::vector<uint32_t> start = randomAlignment(300, 400, 0.0, rng);
    std::string error;
    LocalSearch::Report report;

    {
        SCOPED_TRACE("a stop flag already set");
        std::atomic<bool> stop(true);
        LocalSearch::Limits limits;
        limits.stop = &stop;
        std::vector<uint32_t> m = start;
        LocalSearch search(g1, g2);
        ASSERT_TRUE(search.run(m, 1, limits, report, error));
        EXPECT_TRUE(report.stopped);
        EXPECT_EQ(report.proposals, 0u);
        EXPECT_EQ(m, start);
    }
    {
        SCOPED_TRACE("a stop flag set while it runs without other limits");
        std::atomic<bool> stop(false);
        LocalSearch::Limits limits;
        limits.stop = &stop;
        std::vector<uint32_t> m = start;
        LocalSearch search(g1, g2);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        ASSERT_TRUE(search.run(m, 1, limits, report, error));
        stopper.join();
        EXPECT_TRUE(report.stopped);
        EXPECT_GT(report.proposals, 0u);
        EXPECT_GE(report.endValue, report.startValue);
    }
    {
        SCOPED_TRACE("a time budget");
        LocalSearch::Limits limits;
        limits.seconds = 0.2;
        std::vector<uint32_t> m = start;
        LocalSearch search(g1, g2);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(search.run(m, 1, limits, report, error));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_FALSE(report.stopped);
        EXPECT_GE(took, 0.2);
        EXPECT_LT(took, 5.0); // far beyond the budget only if the clock is not read
        EXPECT_GT(report.proposals, 0u);
    }
}

TEST(LocalSearchTest, ObjectiveNames)
{
    struct Case
    {
        const char* text;
        bool ok;
        Objective objective;
    } cases[] = {
        {"s3", true, Objective::S3}, {"S3", true, Objective::S3},  {"ec", true, Objective::EC},
        {"ICS", true, Objective::ICS}, {"nc", false, Objective::S3}, {"", false, Objective::S3},
        {"s3 ", false, Objective::S3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Objective o = Objective::ICS;
        ASSERT_EQ(LocalSearch::parseObjective(c.text, o), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(o, c.objective);
            Objective back = Objective::ICS;
            EXPECT_TRUE(LocalSearch::parseObjective(LocalSearch::objectiveName(o), back));
            EXPECT_EQ(back, o);
        }
    }
}

TEST(LocalSearchTest, RefusesBadInput)
{
    // 0-1-2 against 0-1-2-3.
    const SimpleGraph g1(3, {{0, 1}, {1, 2}}), g2(4, {{0, 1}, {1, 2}, {2, 3}});
    LocalSearch search(g1, g2);
    struct Case
    {
        std::vector<uint32_t> alignment;
        const char* message;
    } cases[] = {
        {{0, 1}, "LocalSearch: 2 entries for the 3 nodes of the first network"},
        {{0, 4, 1}, "LocalSearch: node 1 is aligned to 4, outside the second network (4 nodes)"},
        {{2, kNone, 2}, "LocalSearch: node 2 of the second network is aligned twice"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        double value;
        EXPECT_FALSE(search.begin(c.alignment, error));
        EXPECT_EQ(error, c.message);
        error.clear();
        EXPECT_FALSE(search.evaluate(c.alignment, value, error));
        EXPECT_EQ(error, c.message);
    }
    std::string error;
    EXPECT_FALSE(search.setSequenceSimilarity({{0, 0, 1.0}}, 1.5, error));
    EXPECT_EQ(error, "LocalSearch: the sequence weight must be in [0, 1], not 1.500000");
    EXPECT_FALSE(search.setSequenceSimilarity({{3, 0, 1.0}}, 0.5, error));
    EXPECT_EQ(error, "LocalSearch: the sequence pair (3, 0) is outside the networks");
}

// Pure sequence weight: the pairs of highest similarity win whatever the topology.
TEST(LocalSearchTest, SequenceTermCountsThePairs)
{
    const SimpleGraph g1(3, {{0, 1}, {1, 2}}), g2(4, {{0, 1}, {1, 2}, {2, 3}});
    LocalSearch search(g1, g2);
    std::string error;
    // A listed pair twice keeps the last value.
    ASSERT_TRUE(search.setSequenceSimilarity({{0, 3, 0.2}, {0, 3, 1.0}, {1, 2, 1.0}, {2, 0, 0.4}}, 1.0, error));
    double value = 0;
    ASSERT_TRUE(search.evaluate({3, 2, 0}, value, error));
    EXPECT_NEAR(value, (1.0 + 1.0 + 0.4) / 3, 1e-12);
    ASSERT_TRUE(search.setSequenceSimilarity({{0, 3, 1.0}, {1, 2, 1.0}, {2, 0, 0.4}}, 0.25, error));
    ASSERT_TRUE(search.evaluate({3, 2, 0}, value, error));
    // Conserved: 0-1 onto 3-2; 1-2 onto 2-0 is no edge. Induced among {0, 2, 3}: 2-3.
    const double s3 = 1.0 / (2 + 1 - 1);
    EXPECT_NEAR(value, 0.75 * s3 + 0.25 * (2.4 / 3), 1e-12);
}

// Between the weights an interaction is given up only for enough similarity.
// S: s0 - s1; L: l0 - l1 and l2 alone; s1 on l2 gains similarity 0.4, which
// on EC is worth 0.4 w / 2 against the interaction's 1 - w: above w = 5/6.
TEST(LocalSearchTest, WeightDecidesWhenAnInteractionIsGivenUp)
{
    const SimpleGraph g1(2, {{0, 1}}), g2(3, {{0, 1}});
    struct Case
    {
        double weight;
        bool givenUp;
    } cases[] = {{0.0, false}, {0.5, false}, {0.8, false}, {0.9, true}, {1.0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        LocalSearch::Options options;
        options.objective = Objective::EC;
        LocalSearch search(g1, g2, options);
        std::string error;
        ASSERT_TRUE(search.setSequenceSimilarity({{1, 2, 0.4}}, c.weight, error)) << error;
        std::vector<uint32_t> m = {0, 1};
        LocalSearch::Limits limits;
        limits.proposals = 2000;
        LocalSearch::Report report;
        ASSERT_TRUE(search.run(m, 5, limits, report, error)) << error;
        EXPECT_EQ(m[1] == 2, c.givenUp);
        if (!c.givenUp)
        {
            EXPECT_TRUE(std::min(m[0], m[1]) == 0 && std::max(m[0], m[1]) == 1);
        }
    }
}

// A node's similar partners are offered to it: among many nodes without
// interactions, random offers alone would seldom meet them in the budget.
TEST(LocalSearchTest, OffersSimilarPartners)
{
    const uint32_t n1 = 50, n2 = 4000;
    const SimpleGraph g1(n1, {}), g2(n2, {});
    std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
    for (uint32_t u = 0; u < n1; ++u)
        pairs.push_back({u, 3 * u + 7, 1.0});
    for (const bool sideSwapped : {false, true})
    {
        SCOPED_TRACE(sideSwapped);
        // With g1 the larger, the search works from g2's side.
        std::vector<SeedExtendAligner::SequenceSimilarity> given = pairs;
        if (sideSwapped)
            for (auto& p : given)
                std::swap(p.node1, p.node2);
        // Cold: without interactions the temperature has no scale to go by.
        LocalSearch::Options options;
        options.startTemperature = 1e-3;
        options.endTemperature = 1e-4;
        LocalSearch search(sideSwapped ? g2 : g1, sideSwapped ? g1 : g2, options);
        std::string error;
        ASSERT_TRUE(search.setSequenceSimilarity(given, 0.5, error)) << error;
        // Node u of S on node u of L, in g1's numbering either way.
        std::vector<uint32_t> m(sideSwapped ? n2 : n1, kNone);
        for (uint32_t u = 0; u < n1; ++u)
            m[u] = u;
        LocalSearch::Limits limits;
        limits.proposals = 100 * n1;
        LocalSearch::Report report;
        ASSERT_TRUE(search.run(m, 3, limits, report, error)) << error;
        uint32_t found = 0;
        for (uint32_t u = 0; u < n1; ++u)
            found += sideSwapped ? m[3 * u + 7] == u : m[u] == 3 * u + 7;
        EXPECT_EQ(found, n1);
    }
}

// A fixed node keeps its partner, and no step takes that partner away: in
// g1 0 - 1 and 2 alone, g2 the same; from {2, 1, 0} the optimum puts 0 on 0,
// which 2 holds. With 2 fixed nothing can conserve the interaction.
TEST(LocalSearchTest, FixedNodesKeepTheirPartners)
{
    const SimpleGraph a(3, {{0, 1}}), b(3, {{0, 1}});
    const SimpleGraph big(4, {{0, 1}}); // makes g1 the larger: the search works from g2's side
    struct Case
    {
        const char* name;
        bool fixTwo;
        bool larger;
    } cases[] = {{"free", false, false}, {"fixed", true, false}, {"fixed, g1 larger", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimpleGraph& g1 = c.larger ? big : a;
        LocalSearch::Options options;
        options.objective = Objective::EC;
        LocalSearch search(g1, b, options);
        std::vector<uint32_t> m = {2, 1, 0};
        if (c.larger)
            m.push_back(kNone);
        if (c.fixTwo)
            search.fix(2);
        LocalSearch::Limits limits;
        limits.proposals = 3000;
        LocalSearch::Report report;
        std::string error;
        ASSERT_TRUE(search.run(m, 11, limits, report, error)) << error;
        if (c.fixTwo)
        {
            EXPECT_EQ(m[2], 0u);
            EXPECT_DOUBLE_EQ(report.endValue, 0.0);
        }
        else
            EXPECT_DOUBLE_EQ(report.endValue, 1.0);
    }
}

// The start led by the sequence: pairs by falling similarity, a node whose
// best partner is taken takes its next, the rest where they conserve
// interactions; fixed nodes stay. The same on either side: with g1 the
// larger the search works from g2's.
TEST(LocalSearchTest, StartLedBySequence)
{
    typedef std::vector<uint32_t> Map;
    // s0 and s1 both want l5; s1's is higher, so s0 takes its next, l3 (a
    // pair listed twice keeps the last value). s2 has no similarity: it keeps
    // l2 from the given map. s3 has none and its partner l5 is taken: it goes
    // next to the partner of its neighbour s1 (l5 - l6 in L), where it
    // conserves s1 - s3.
    const SimpleGraph s(4, {{1, 3}}), l(8, {{5, 6}});
    const std::vector<SeedExtendAligner::SequenceSimilarity> sims = {
        {0, 5, 0.6}, {1, 5, 0.9}, {0, 3, 0.2}, {0, 3, 0.5}};
    const Map map = {0, 1, 2, 5};
    const Map expected = {3, 5, 2, 6};
    for (const bool sideSwapped : {false, true})
    {
        SCOPED_TRACE(sideSwapped);
        std::vector<SeedExtendAligner::SequenceSimilarity> given = sims;
        Map start = map;
        if (sideSwapped)
        {
            for (auto& p : given)
                std::swap(p.node1, p.node2);
            start.assign(l.nodeCount(), kNone);
            for (uint32_t u = 0; u < map.size(); ++u)
                start[map[u]] = u;
        }
        LocalSearch search(sideSwapped ? l : s, sideSwapped ? s : l);
        std::string error;
        ASSERT_TRUE(search.setSequenceSimilarity(given, 0.5, error)) << error;
        Map led;
        ASSERT_TRUE(search.ledBySequence(start, led, error)) << error;
        Map out(s.nodeCount(), kNone);
        for (uint32_t x = 0; x < led.size(); ++x)
            if (led[x] != kNone)
            {
                if (sideSwapped)
                    out[led[x]] = x;
                else
                    out[x] = led[x];
            }
        EXPECT_EQ(out, expected);
        EXPECT_DOUBLE_EQ(search.recount(led).sequence / 4, (0.5 + 0.9) / 4);
        EXPECT_DOUBLE_EQ(search.recount(start).sequence, 0.0);
    }

    // s1 is fixed on l1: s0 takes its next similar partner, l2.
    const SimpleGraph s2(2, {}), l2(3, {});
    const std::vector<SeedExtendAligner::SequenceSimilarity> fixedSims = {{0, 1, 1.0}, {1, 0, 1.0}, {0, 2, 0.5}};
    for (const bool sideSwapped : {false, true})
    {
        SCOPED_TRACE(sideSwapped);
        std::vector<SeedExtendAligner::SequenceSimilarity> given = fixedSims;
        Map start = {0, 1};
        if (sideSwapped)
        {
            for (auto& p : given)
                std::swap(p.node1, p.node2);
            start = {0, 1, kNone};
        }
        LocalSearch search(sideSwapped ? l2 : s2, sideSwapped ? s2 : l2);
        std::string error;
        ASSERT_TRUE(search.setSequenceSimilarity(given, 0.5, error)) << error;
        search.fix(1);
        Map led;
        ASSERT_TRUE(search.ledBySequence(start, led, error)) << error;
        EXPECT_EQ(led, sideSwapped ? (Map{kNone, 1, 0}) : (Map{2, 1}));
    }
}

} // namespace

// The annealing cools: at the end of a run on a proposal budget it holds an
// alignment near its best, where a run that heated up would have wandered off.
TEST(LocalSearchTest, TheAnnealingEndsCoolNearItsBest)
{
    MTRand rng(5);
    const SimpleGraph g1 = randomGraph(120, 0.05, 17);
    const std::vector<uint32_t> perm = permutation(120, rng);
    const SimpleGraph g2 = renamedPart(g1, perm, 120);
    LocalSearch::Options options;
    options.startTemperature = 4.0;
    options.endTemperature = 0.02;
    LocalSearch search(g1, g2, options);
    std::vector<uint32_t> m = randomAlignment(120, 120, 0, rng);
    LocalSearch::Limits limits;
    limits.proposals = 400000;
    LocalSearch::Report report;
    std::string error;
    ASSERT_TRUE(search.run(m, 3, limits, report, error)) << error;
    EXPECT_GT(report.endValue, report.startValue);
    // At the start temperature a step that loses one interaction is taken
    // with probability exp(-1/4), which keeps the held value far below the best.
    EXPECT_GE(report.heldValue, report.endValue - 0.02) << report.heldValue << " vs " << report.endValue;
}
