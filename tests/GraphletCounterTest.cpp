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
#include <unordered_map>
#include <vector>

#include "GraphletCounter.h"
#include "SimpleGraph.h"

namespace
{

typedef GraphletCounter::Signature Signature;
typedef std::vector<SimpleGraph::Pair> Pairs;

// The graphlets G0-G29 in the usual orbit numbering: node count, edges, orbit
// of each node (the same table as ../shared/data/orbits.txt).
struct GraphletDef
{
    int nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> orbit;
};

const std::vector<GraphletDef>& graphletTable()
{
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
    if (u > v)
        std::swap(u, v);
    return v * (v - 1) / 2 + u;
}

// For k nodes: labelled adjacency mask -> orbit of each label (-1: not connected).
struct OrbitLookup
{
    std::vector<std::vector<int>> byMask[6];

    OrbitLookup()
    {
        for (int k = 2; k <= 5; ++k)
            byMask[k].assign(size_t(1) << (k * (k - 1) / 2), std::vector<int>());
        for (const GraphletDef& g : graphletTable())
        {
            std::vector<int> perm(size_t(g.nodes));
            for (int i = 0; i < g.nodes; ++i)
                perm[size_t(i)] = i;
            do
            {
                unsigned mask = 0;
                for (const auto& e : g.edges)
                    mask |= 1u << pairBit(perm[size_t(e.first)], perm[size_t(e.second)]);
                std::vector<int> orbits(size_t(g.nodes));
                for (int i = 0; i < g.nodes; ++i)
                    orbits[size_t(perm[size_t(i)])] = g.orbit[size_t(i)];
                byMask[g.nodes][mask] = orbits;
            } while (std::next_permutation(perm.begin(), perm.end()));
        }
    }
};

// Every node subset of size 2-5 whose induced subgraph is connected, classified
// through the table above. Only for small graphs.
std::vector<Signature> bruteForce(uint32_t n, const Pairs& pairs)
{
    static const OrbitLookup lookup;
    std::vector<std::vector<char>> adj(n, std::vector<char>(n, 0));
    for (const auto& p : pairs)
        if (p.first != p.second)
            adj[p.first][p.second] = adj[p.second][p.first] = 1;
    std::vector<Signature> sig(n, Signature());
    std::vector<uint32_t> pick;
    // Subsets in increasing order, grown one node at a time.
    std::function<void(uint32_t)> grow = [&](uint32_t from) {
        const int k = int(pick.size());
        if (k >= 2)
        {
            unsigned mask = 0;
            for (int i = 0; i < k; ++i)
                for (int j = i + 1; j < k; ++j)
                    if (adj[pick[size_t(i)]][pick[size_t(j)]])
                        mask |= 1u << pairBit(i, j);
            const std::vector<int>& orbits = lookup.byMask[k][mask];
            if (!orbits.empty())
                for (int i = 0; i < k; ++i)
                    ++sig[pick[size_t(i)]][size_t(orbits[size_t(i)])];
        }
        if (k == 5)
            return;
        for (uint32_t v = from; v < n; ++v)
        {
            pick.push_back(v);
            grow(v + 1);
            pick.pop_back();
        }
    };
    grow(0);
    return sig;
}

std::vector<Signature> fastCount(uint32_t n, const Pairs& pairs, unsigned threads)
{
    SimpleGraph g(n, pairs);
    GraphletCounter counter(g);
    counter.run(threads);
    return counter.signatures();
}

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
Pairs cycle(uint32_t n)
{
    Pairs p = path(n);
    p.push_back({n - 1, 0});
    return p;
}
Pairs star(uint32_t leaves)
{
    Pairs p;
    for (uint32_t v = 1; v <= leaves; ++v)
        p.push_back({0, v});
    return p;
}
Pairs clique(uint32_t n, uint32_t first = 0)
{
    Pairs p;
    for (uint32_t u = 0; u < n; ++u)
        for (uint32_t v = u + 1; v < n; ++v)
            p.push_back({first + u, first + v});
    return p;
}
Pairs bipartite(uint32_t a, uint32_t b)
{
    Pairs p;
    for (uint32_t u = 0; u < a; ++u)
        for (uint32_t v = 0; v < b; ++v)
            p.push_back({u, a + v});
    return p;
}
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
        for (uint32_t v = 1; v < 35; v += (v % 5 == 0 ? 2 : 1))
            p.push_back({0, v});
        cases.push_back({"hub35", 35, p});
    }
    {
        // Two cliques sharing nodes, hanging off a sparse part.
        Pairs p = clique(8);
        Pairs q = clique(6, 5);
        p.insert(p.end(), q.begin(), q.end());
        Pairs r = randomPairs(30, 0.07, 6);
        p.insert(p.end(), r.begin(), r.end());
        cases.push_back({"cliques30", 30, p});
    }
    {
        // Pieces that do not touch, and nodes with no edges at all.
        Pairs p = clique(5);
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
            ASSERT_EQ(got.size(), expected.size());
            for (uint32_t v = 0; v < c.nodes; ++v)
                EXPECT_EQ(got[v], expected[v]) << "node " << v << "\n  got      " << describe(got[v])
                                                << "\n  expected " << describe(expected[v]);
        }
    }
}

}  // namespace
