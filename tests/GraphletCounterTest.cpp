// The fast orbit counter against a brute-force count of every connected induced
// subgraph on 2-5 nodes, against reference signatures of real networks, and on
// hubs whose counts need 64 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "GraphletCounter.h"
#include "SimpleGraph.h"
#include "ThreadPool.h"

namespace
{

// Indexed by orbit number: entry i says in how many connected induced subgraphs the node sits at
// orbit i. The table below goes up to orbit 72, so that must be a valid index.
typedef GraphletCounter::Signature Signature;
typedef std::vector<SimpleGraph::Pair> Pairs;

// The graphlets G0-G29 in the usual orbit numbering: node count, edges, orbit
// of each node (the same table as ../shared/data/orbits.txt).
struct GraphletDef
{
    int nodes;
    // Each edge has the smaller label first. The order matters too, because the check against the
    // shared orbit file compares the two vectors element by element.
    std::vector<std::pair<int, int>> edges;
    // Entry i belongs to label i, and labels that a symmetry can exchange carry the same number.
    // In {2, 1, 1} label 0 is the middle of a three-node path and labels 1 and 2 are its ends.
    std::vector<int> orbit;
};

const std::vector<GraphletDef>& graphletTable()
{
    // Built once and returned by reference. The row number is the graphlet number, which the
    // generated case names and the file comparison both rely on, so rows must not be reordered.
    static const std::vector<GraphletDef> table = {
        {2, {{0, 1}}, {0, 0}},
        {3, {{0, 1}, {0, 2}}, {2, 1, 1}},
        {3, {{0, 1}, {0, 2}, {1, 2}}, {3, 3, 3}},
        {4, {{0, 1}, {0, 2}, {1, 3}}, {5, 5, 4, 4}},
        {4, {{0, 1}, {0, 2}, {0, 3}}, {7, 6, 6, 6}},
        {4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {8, 8, 8, 8}},
        {4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}}, {11, 10, 10, 9}},
        {4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}, {13, 13, 12, 12}},
        {4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, {14, 14, 14, 14}},
        {5, {{0, 1}, {0, 2}, {1, 3}, {2, 4}}, {17, 16, 16, 15, 15}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 4}}, {21, 20, 19, 19, 18}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {23, 22, 22, 22, 22}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 4}}, {26, 26, 25, 24, 24}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {3, 4}}, {30, 29, 29, 28, 27}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}}, {33, 32, 32, 31, 31}},
        {5, {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 4}}, {34, 34, 34, 34, 34}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}}, {38, 37, 37, 35, 36}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}}, {42, 41, 40, 40, 39}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {3, 4}}, {44, 43, 43, 43, 43}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 4}}, {48, 48, 47, 46, 45}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}}, {50, 49, 49, 49, 50}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 4}, {3, 4}}, {53, 53, 52, 51, 51}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}}, {55, 55, 54, 54, 54}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 3}}, {58, 57, 57, 57, 56}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 4}}, {61, 60, 60, 59, 59}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 4}, {3, 4}}, {64, 64, 63, 63, 62}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}}, {67, 67, 66, 66, 65}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 4}, {3, 4}}, {69, 68, 68, 68, 68}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}, {71, 71, 71, 70, 70}},
        {5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, {72, 72, 72, 72, 72}},
    };
    return table;
}

// Bit of the pair (u, v), u != v, in a labelled graph on k <= 5 nodes.
int pairBit(int u, int v)
{
    // Ordering the two labels makes the bit independent of the direction in which an edge is
    // written.
    if (u > v)
        std::swap(u, v);
    // Pairs whose larger label is v take the v bits from v*(v-1)/2 on: (0,1) is bit 0, (0,2) bit
    // 1, (1,2) bit 2 and (3,4) bit 9. Graphs on k nodes therefore use exactly the lowest k*(k-1)/2
    // bits.
    return v * (v - 1) / 2 + u;
}

// For k nodes: labelled adjacency mask -> orbit of each label (-1: not connected).
struct OrbitLookup
{
    // The first index is the node count, so entries 0 and 1 stay empty.
    std::vector<std::vector<int>> byMask[6];

    // Stores every relabelling of every graphlet up front, so that classifying a subgraph later is
    // one lookup instead of an isomorphism search. Masks that no graphlet reaches keep their empty
    // vector, which is how a disconnected subgraph is recognised.
    OrbitLookup()
    {
        for (int k = 2; k <= 5; ++k)
            byMask[k].assign(size_t(1) << (k * (k - 1) / 2), std::vector<int>());
        for (const GraphletDef& g : graphletTable())
        {
            // Has to start in ascending order, because next_permutation stops after the last
            // ordering and would skip all those before the starting one.
            std::vector<int> perm(size_t(g.nodes));
            for (int i = 0; i < g.nodes; ++i)
                perm[size_t(i)] = i;
            // The body runs before the first permutation step, so the identity labelling is stored
            // as well.
            do
            {
                unsigned mask = 0;
                for (const auto& e : g.edges)
                    mask |= 1u << pairBit(perm[size_t(e.first)], perm[size_t(e.second)]);
                std::vector<int> orbits(size_t(g.nodes));
                // The orbit moves with its node. For the three-node path and perm {1, 0, 2}, the
                // edges become 1-0 and 1-2, the mask is 5 and the orbits are {1, 2, 1}: the middle
                // is now label 1.
                for (int i = 0; i < g.nodes; ++i)
                    orbits[size_t(perm[size_t(i)])] = g.orbit[size_t(i)];
                // A symmetric graphlet arrives at the same mask through several permutations. They
                // write equal vectors, since exchangeable nodes share an orbit; both labellings of
                // a single edge give mask 1 and {0, 0}.
                byMask[g.nodes][mask] = orbits;
            } while (std::next_permutation(perm.begin(), perm.end()));
        }
    }
};

// Every node subset of size 2-5 whose induced subgraph is connected, classified
// through the table above. Only for small graphs.
std::vector<Signature> bruteForce(uint32_t n, const Pairs& pairs)
{
    // Filled on the first call and reused by later ones, as the relabellings do not depend on the
    // graph.
    static const OrbitLookup lookup;
    std::vector<std::vector<char>> adj(n, std::vector<char>(n, 0));
    // Self-loops are skipped and a repeated pair sets the same cells again, so the reference sees
    // the same simple graph that SimpleGraph builds from raw pairs.
    for (const auto& p : pairs)
        if (p.first != p.second)
            adj[p.first][p.second] = adj[p.second][p.first] = 1;
    std::vector<Signature> sig(n, Signature());
    std::vector<uint32_t> pick;
    // Subsets in increasing order, grown one node at a time.
    std::function<void(uint32_t)> grow = [&](uint32_t from) {
        const int k = int(pick.size());
        // Subsets of fewer than two nodes have no orbit to count but are still grown below.
        if (k >= 2)
        {
            // The mask is built from positions within pick, not from node numbers, so it uses the
            // labels 0 to k-1 that the lookup expects.
            unsigned mask = 0;
            for (int i = 0; i < k; ++i)
                for (int j = i + 1; j < k; ++j)
                    if (adj[pick[size_t(i)]][pick[size_t(j)]])
                        mask |= 1u << pairBit(i, j);
            const std::vector<int>& orbits = lookup.byMask[k][mask];
            // A disconnected subset counts nothing, yet it must still be grown: with edges 0-2 and
            // 1-2, the subset {0, 1} is disconnected but {0, 1, 2} is a path.
            if (!orbits.empty())
                for (int i = 0; i < k; ++i)
                    ++sig[pick[size_t(i)]][size_t(orbits[size_t(i)])];
        }
        if (k == 5)
            return;
        // Only nodes above the last one picked are tried, so each subset comes up once and not
        // once per ordering.
        for (uint32_t v = from; v < n; ++v)
        {
            pick.push_back(v);
            grow(v + 1);
            // Restores pick for the next candidate, since all recursion levels share the one
            // vector.
            pick.pop_back();
        }
    };
    grow(0);
    return sig;
}

// Returns the signatures by value, because the graph and the counter end with this call.
std::vector<Signature> fastCount(uint32_t n, const Pairs& pairs, unsigned threads)
{
    SimpleGraph g(n, pairs);
    GraphletCounter counter(g);
    counter.run(threads);
    return counter.signatures();
}

// Lists only non-zero orbits, as orbit:count, to keep failure messages readable. A leaf of a
// three-leaf star gives "0:1 1:2 6:1 ".
std::string describe(const Signature& s)
{
    std::ostringstream out;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i])
            out << i << ":" << s[i] << " ";
    return out.str();
}

// Small graphs and their names.
struct Case
{
    std::string name;
    // May be larger than the highest node in pairs requires; the surplus nodes are isolated and
    // should get all-zero signatures.
    uint32_t nodes;
    Pairs pairs;
};

Pairs path(uint32_t n)
{
    Pairs p;
    for (uint32_t v = 1; v < n; ++v)
        p.push_back({v - 1, v});
    return p;
}
// Needs n of at least 3: with n = 2 the closing pair would only repeat the edge 0-1, and with n =
// 0 the unsigned n - 1 would wrap.
Pairs cycle(uint32_t n)
{
    Pairs p = path(n);
    p.push_back({n - 1, 0});
    return p;
}
// The argument counts leaves, so the graph has leaves + 1 nodes, with the hub at node 0.
Pairs star(uint32_t leaves)
{
    Pairs p;
    for (uint32_t v = 1; v <= leaves; ++v)
        p.push_back({0, v});
    return p;
}
// first shifts the node numbers, which lets a clique be laid over part of another graph.
Pairs clique(uint32_t n, uint32_t first = 0)
{
    Pairs p;
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
            p.push_back({first + u, first + v});
    return p;
}
// The a side takes nodes 0 to a-1 and the b side a to a+b-1. The two-hub test depends on this when
// it reads the hubs at 0 and 1.
Pairs bipartite(uint32_t a, uint32_t b)
{
    Pairs p;
    for (uint32_t u = 0; u < a; ++u)
        for (uint32_t v = 0; v < b; ++v)
            p.push_back({u, a + v});
    return p;
}
// Each pair u < v is drawn once, so the result has no loops or repeats. The standard leaves the
// algorithm of bernoulli_distribution to the library, so a seed may give other graphs elsewhere;
// expected values must be computed from the pairs, not written down.
Pairs randomPairs(uint32_t n, double prob, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution coin(prob);
    Pairs p;
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
            if (coin(rng))
                p.push_back({u, v});
    return p;
}

std::vector<Case> smallCases()
{
    std::vector<Case> cases;
    for (uint32_t n : {2u, 3u, 5u, 8u})
        cases.push_back({"path" + std::to_string(n), n, path(n)});
    for (uint32_t n : {3u, 4u, 5u, 6u, 9u})
        cases.push_back({"cycle" + std::to_string(n), n, cycle(n)});
    for (uint32_t n : {3u, 4u, 7u})
        cases.push_back({"star" + std::to_string(n), n + 1, star(n)});
    for (uint32_t n : {4u, 5u, 6u, 7u})
        cases.push_back({"K" + std::to_string(n), n, clique(n)});
    cases.push_back({"K2,5", 7, bipartite(2, 5)});
    cases.push_back({"K3,4", 7, bipartite(3, 4)});
    // Each graphlet also serves as a graph of its own, so every orbit of the table occurs in at
    // least one case.
    const auto& table = graphletTable();
    for (size_t g = 0; g < table.size(); ++g)
    {
        Pairs p;
        for (const auto& e : table[g].edges)
            p.push_back({uint32_t(e.first), uint32_t(e.second)});
        cases.push_back({"G" + std::to_string(g), uint32_t(table[g].nodes), p});
    }
    cases.push_back({"random20", 20, randomPairs(20, 0.25, 1)});
    cases.push_back({"random30", 30, randomPairs(30, 0.15, 2)});
    cases.push_back({"random40", 40, randomPairs(40, 0.08, 3)});
    cases.push_back({"dense15", 15, randomPairs(15, 0.7, 4)});
    {
        // A hub beside most nodes over a sparse random rest.
        Pairs p = randomPairs(35, 0.06, 5);
        // The step is 2 after a multiple of 5, so the hub misses nodes 6, 11, 16 and so on up to
        // 31. Some of these pairs may repeat random ones, which both counters must collapse.
        for (uint32_t v = 1; v < 35; v += (v % 5 == 0 ? 2 : 1))
            p.push_back({0, v});
        cases.push_back({"hub35", 35, p});
    }
    {
        // Two cliques sharing nodes, hanging off a sparse part.
        Pairs p = clique(8);
        // Covers nodes 5 to 10 while the first clique covers 0 to 7, so they share 5, 6 and 7 and
        // the three edges among those are listed twice.
        Pairs q = clique(6, 5);
        p.insert(p.end(), q.begin(), q.end());
        Pairs r = randomPairs(30, 0.07, 6);
        p.insert(p.end(), r.begin(), r.end());
        cases.push_back({"cliques30", 30, p});
    }
    {
        // Pieces that do not touch, and nodes with no edges at all.
        Pairs p = clique(5);
        // The clique fills nodes 0 to 4, the cycle 6 to 10 and the star 12 to 16, which leaves 5,
        // 11 and 17 to 19 without edges.
        for (const auto& e : cycle(5))
            p.push_back({e.first + 6, e.second + 6});
        for (const auto& e : star(4))
            p.push_back({e.first + 12, e.second + 12});
        cases.push_back({"disconnected", 20, p});
    }
    cases.push_back({"isolated", 4, {}});
    return cases;
}

TEST(GraphletCounterTest, MatchesBruteForceOnSmallGraphs)
{
    for (const Case& c : smallCases())
    {
        SCOPED_TRACE(c.name);
        const std::vector<Signature> expected = bruteForce(c.nodes, c.pairs);
        for (unsigned threads : {1u, 3u})
        {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const std::vector<Signature> got = fastCount(c.nodes, c.pairs, threads);
            // Fatal, because the loop below indexes got by node.
            ASSERT_EQ(got.size(), expected.size());
            for (uint32_t v = 0; v < c.nodes; ++v)
                EXPECT_EQ(got[v], expected[v]) << "node " << v << "\n  got      " << describe(got[v])
                                                << "\n  expected " << describe(expected[v]);
        }
    }
}

TEST(GraphletCounterTest, EmbeddedTableMatchesSharedOrbitFile)
{
    std::ifstream in(std::string(KESTAN_SOURCE_DIR) + "/../shared/data/orbits.txt");
    if (!in)
        GTEST_SKIP() << "no ../shared/data/orbits.txt beside the source tree";
    std::string line;
    size_t g = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // Fatal, so that a file with too many rows stops here before the table is indexed past its
        // end.
        ASSERT_LT(g, graphletTable().size());
        std::istringstream ls(line);
        std::string name, field;
        int nodes = 0;
        ls >> name >> nodes;
        const GraphletDef& def = graphletTable()[g];
        EXPECT_EQ(name, "G" + std::to_string(g));
        EXPECT_EQ(nodes, def.nodes) << name;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> orbits;
        while (ls >> field)
        {
            // A field with a dash is an edge, any other an orbit. stoi stops at the first
            // character that is not part of the number, so "0-1" gives 0 directly and 1 from the
            // part after the dash.
            if (field.find('-') != std::string::npos)
                edges.push_back({std::stoi(field), std::stoi(field.substr(field.find('-') + 1))});
            else
                orbits.push_back(std::stoi(field));
        }
        EXPECT_EQ(edges, def.edges) << name;
        EXPECT_EQ(orbits, def.orbit) << name;
        ++g;
    }
    // Catches a file with fewer rows than the table, which the loop alone would accept.
    EXPECT_EQ(g, graphletTable().size());
}

// ---------------------------------------------------------------------------
// Reference signatures of real networks, made by a standard counter.

const std::string kDataDir = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/";

// Numbers the nodes by first appearance: the lines "x y" and "y z" make x 0, y 1 and z 2. Returns
// false and leaves g untouched if the file cannot be opened.
bool readEdgeList(const std::string& path, SimpleGraph& g)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> names;
    Pairs pairs;
    std::string a, b;
    auto id = [&](const std::string& s) {
        // emplace inserts only a new name, and the number offered is the count of names so far, so
        // ids and names stay in step.
        auto it = ids.emplace(s, uint32_t(names.size()));
        if (it.second)
            names.push_back(s);
        return it.first->second;
    };
    while (in >> a >> b)
    {
        const uint32_t u = id(a);
        pairs.push_back({u, id(b)});
    }
    // Taken before names is moved from, since the order in which call arguments are evaluated is
    // not fixed.
    const uint32_t n = uint32_t(names.size());
    g = SimpleGraph(n, pairs, std::move(names));
    return true;
}

class ReferenceSignatures : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ReferenceSignatures, MatchCountForCount)
{
    const std::string base = kDataDir + GetParam();
    std::ifstream ref(base + ".gdv73");
    SimpleGraph g;
    if (!ref || !readEdgeList(base + ".el", g))
        GTEST_SKIP() << "reference data not found at " << base << ".{el,gdv73}";
    GraphletCounter counter(g);
    counter.run(4);

    std::unordered_map<std::string, uint32_t> byName;
    // Rows of the reference file are matched by name, because node numbers here depend on the
    // order of the edge list.
    for (uint32_t v = 0; v < g.nodeCount(); ++v)
        byName[g.name(v)] = v;
    std::string line, name;
    size_t rows = 0, wrong = 0;
    std::string firstWrong;
    while (std::getline(ref, line))
    {
        std::istringstream ls(line);
        if (!(ls >> name))
            continue;
        ++rows;
        Signature want{};
        for (uint64_t& c : want)
            ASSERT_TRUE(bool(ls >> c)) << "short line for " << name;
        auto it = byName.find(name);
        ASSERT_NE(it, byName.end()) << name << " is not in the edge list";
        // The increment runs only on a mismatch, so wrong counts all bad rows while firstWrong
        // keeps just the first. One summary replaces a failure message for every node.
        if (counter.signature(it->second) != want && wrong++ == 0)
            firstWrong = name + "\n  got      " + describe(counter.signature(it->second)) + "\n  expected " +
                         describe(want);
    }
    // Without this, a reference file that is cut short or empty would pass.
    EXPECT_EQ(rows, size_t(g.nodeCount()));
    EXPECT_EQ(wrong, 0u) << "first: " << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(GraphletReference, ReferenceSignatures,
                         ::testing::Values("syeast/syeast0", "syeast/syeast05", "syeast/syeast10", "syeast/syeast15",
                                           "syeast/syeast20", "syeast/syeast25", "yeast-human/yeast"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Keeps the part after the slash, as googletest allows no slash in a
                             // parameter name: "syeast/syeast05" becomes "syeast05". These parts
                             // must stay unique.
                             return info.param.substr(info.param.find('/') + 1);
                         });

// ---------------------------------------------------------------------------
// Hubs whose counts pass 2^32: closed forms stand in for the brute force.

uint64_t choose(uint64_t n, uint64_t k)
{
    // Without this the unsigned n - i would, for k > n, reach zero or wrap instead of being
    // rejected up front.
    if (k > n)
        return 0;
    unsigned __int128 r = 1;
    // Multiplying before dividing keeps every step exact, as r is C(n, i+1) after step i. For C(5,
    // 2) it goes 1, 5, 10. The wide type leaves room for the product before the division.
    for (uint64_t i = 0; i < k; ++i)
        r = r * (n - i) / (i + 1);
    return uint64_t(r);
}

TEST(GraphletCounterTest, StarHubNeedsSixtyFourBits)
{
    // Large enough for the leaves as well as the hub: a leaf's orbit 22 count is C(2999, 3) =
    // 4491005499, just above 2^32.
    const uint64_t d = 3000;
    const std::vector<Signature> sig = fastCount(uint32_t(d + 1), star(uint32_t(d)), 2);
    Signature hub{}, leaf{};
    // Every connected subgraph with more than one node contains the hub and is itself a star, so
    // only star orbits occur. The hub chooses 1 to 4 of the d leaves; a leaf chooses its
    // companions from the other d - 1.
    hub[0] = d, hub[2] = choose(d, 2), hub[7] = choose(d, 3), hub[23] = choose(d, 4);
    leaf[0] = 1, leaf[1] = d - 1, leaf[6] = choose(d - 1, 2), leaf[22] = choose(d - 1, 3);
    ASSERT_GT(hub[23], uint64_t(UINT32_MAX));
    ASSERT_GT(leaf[22], uint64_t(UINT32_MAX));
    EXPECT_EQ(sig[0], hub) << describe(sig[0]);
    for (uint32_t v : {1u, 1500u, 3000u})
        EXPECT_EQ(sig[v], leaf) << "leaf " << v << ": " << describe(sig[v]);
}

TEST(GraphletCounterTest, TwoHubsSharingAllLeavesNeedSixtyFourBits)
{
    // K_{2,n}: two hubs, each beside all n leaves.
    const uint64_t n = 3000;
    const std::vector<Signature> sig = fastCount(uint32_t(n + 2), bipartite(2, uint32_t(n)), 4);
    Signature hub{}, leaf{};
    // Orbit 1 is the path from this hub over a leaf to the other hub, one for each leaf. Orbits 8
    // and 50 take both hubs with two or three leaves, orbits 2, 7 and 23 this hub alone with two
    // to four.
    hub[0] = n, hub[1] = n, hub[2] = choose(n, 2), hub[7] = choose(n, 3), hub[8] = choose(n, 2);
    hub[23] = choose(n, 4), hub[50] = choose(n, 3);
    // The factor 2 stands for the choice of hub in the star shapes. Orbit 2 is 1 because a leaf is
    // the middle of just one path, the one between the hubs. Orbits 8 and 49 use both hubs, so
    // they have no factor.
    leaf[0] = 2, leaf[1] = 2 * (n - 1), leaf[2] = 1, leaf[6] = 2 * choose(n - 1, 2), leaf[8] = n - 1;
    leaf[22] = 2 * choose(n - 1, 3), leaf[49] = choose(n - 1, 2);
    ASSERT_GT(hub[23], uint64_t(UINT32_MAX));
    ASSERT_GT(hub[50], uint64_t(UINT32_MAX));
    for (uint32_t h : {0u, 1u})
        EXPECT_EQ(sig[h], hub) << "hub " << h << ": " << describe(sig[h]);
    for (uint32_t v : {2u, 1000u, uint32_t(n + 1)})
        EXPECT_EQ(sig[v], leaf) << "leaf " << v << ": " << describe(sig[v]);
}

// ---------------------------------------------------------------------------
// Running: a caller's pool, repeated runs, progress on the calling thread.

TEST(GraphletCounterTest, SharedPoolRepeatedRunsAndProgress)
{
    const Case c{"random35", 35, randomPairs(35, 0.2, 9)};
    const std::vector<Signature> expected = bruteForce(c.nodes, c.pairs);
    SimpleGraph g(c.nodes, c.pairs);
    GraphletCounter counter(g);
    ThreadPool pool;
    pool.start(3);
    const std::thread::id caller = std::this_thread::get_id();
    // The second round on the same counter shows that a run starts from fresh counts; counts
    // carried over would come out doubled.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<double> seen;
        bool otherThread = false;
        counter.run(pool, [&](double f) {
            seen.push_back(f);
            // Only recorded here and checked after the run. The vector has no lock, so this
            // callback relies on being called from one thread at a time.
            otherThread = otherThread || std::this_thread::get_id() != caller;
        });
        EXPECT_EQ(counter.signatures(), expected);
        EXPECT_FALSE(otherThread);
        // Fatal, because front() and back() below need at least one progress value.
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.front(), 0.0);
        EXPECT_EQ(seen.back(), 1.0);
    }
    pool.quit(true);
}

// ---------------------------------------------------------------------------
// SimpleGraph

TEST(GraphletSimpleGraphTest, DropsAndCountsSelfLoopsAndRepeatedPairs)
{
    // 0-1 three times (both directions), 2-2 and 3-3 loops, 1-2 once, 3 alone after its loop.
    const SimpleGraph g(5, {{0, 1}, {1, 0}, {2, 2}, {0, 1}, {1, 2}, {3, 3}, {4, 1}});
    EXPECT_EQ(g.nodeCount(), 5u);
    // Of the seven pairs two are loops and two repeat 0-1, which leaves 0-1, 1-2 and 1-4.
    EXPECT_EQ(g.edgeCount(), 3u);
    EXPECT_EQ(g.droppedSelfLoops(), 2u);
    EXPECT_EQ(g.droppedDuplicates(), 2u);
    EXPECT_EQ(g.degree(1), 3u);
    EXPECT_EQ(g.degree(3), 0u);
    EXPECT_EQ(g.maxDegree(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(g.neighbours(1), g.neighbours(1) + 3), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_TRUE(g.hasEdge(2, 1));
    EXPECT_FALSE(g.hasEdge(2, 2));
    EXPECT_FALSE(g.hasEdge(0, 4));
    EXPECT_FALSE(g.hasNames());
}

TEST(GraphletSimpleGraphTest, NeighbourListsAscendAndSlotsLineUp)
{
    const Pairs pairs = randomPairs(25, 0.3, 11);
    const SimpleGraph g(25, pairs);
    // Holds because randomPairs yields neither loops nor repeats, so nothing is dropped.
    EXPECT_EQ(g.edgeCount(), pairs.size());
    uint64_t slots = 0;
    for (uint32_t v = 0; v < 25; ++v)
    {
        SCOPED_TRACE(v);
        // A node's first slot is the sum of the degrees before it, so the lists lie end to end in
        // the adjacency array without gaps.
        EXPECT_EQ(g.firstSlot(v), slots);
        EXPECT_TRUE(std::is_sorted(g.neighbours(v), g.neighbours(v) + g.degree(v)));
        for (uint32_t k = 0; k < g.degree(v); ++k)
        {
            EXPECT_EQ(g.adjacency()[g.firstSlot(v) + k], g.neighbours(v)[k]);
            EXPECT_TRUE(g.hasEdge(g.neighbours(v)[k], v));
        }
        slots += g.degree(v);
    }
    // Each edge fills two slots, one in the list of either end.
    EXPECT_EQ(slots, 2 * g.edgeCount());
}

TEST(GraphletSimpleGraphTest, NamesAndBadInput)
{
    const SimpleGraph named(3, {{0, 2}}, {"a", "b", "c"});
    ASSERT_TRUE(named.hasNames());
    EXPECT_EQ(named.name(2), "c");
    // Valid node numbers for three nodes are 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(SimpleGraph(3, {{0, 3}}), std::out_of_range);
    EXPECT_THROW(SimpleGraph(3, {{0, 1}}, {"a", "b"}), std::invalid_argument);
    const SimpleGraph empty;
    EXPECT_EQ(empty.nodeCount(), 0u);
    GraphletCounter counter(empty);
    // With no nodes to share out, a run on two threads must still finish and leave an empty
    // result.
    counter.run(2);
    EXPECT_TRUE(counter.signatures().empty());
}

}  // namespace
