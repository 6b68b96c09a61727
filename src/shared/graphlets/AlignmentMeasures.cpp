/*
 * Counts the figures behind the alignment quality measures from two networks and a node map, and
 * turns them into ratios on request. One template does the counting for both graph types, through
 * small overloads for node count, edge walk and adjacency. The checked entry first makes sure the
 * mapping is one-to-one, building its inverse on the way, then hands over the smaller network as S
 * with the map in the matching direction. The counts for NC are separate and stay zero until
 * compareWith runs.
 */
#include "AlignmentMeasures.h"
#include "AlignmentObjective.h"

#include <algorithm>

#include "PlainNetwork.h"
#include "SimpleGraph.h"

namespace
{
double ratio(uint64_t a, uint64_t b)
{
    return b == 0 ? 0.0 : double(a) / double(b);
}

// The two graph types seen the same way: node count, each edge once, adjacency.
uint32_t nodesOf(const PlainNetwork& n)
{
    return uint32_t(n.nodeCount());
}

uint32_t nodesOf(const SimpleGraph& g)
{
    return g.nodeCount();
}

uint64_t edgesOf(const PlainNetwork& n)
{
    return n.edges.size();
}

uint64_t edgesOf(const SimpleGraph& g)
{
    return g.edgeCount();
}

template <class F> void forEachEdge(const PlainNetwork& n, F f)
{
    for (const auto& e : n.edges)
        f(e.first, e.second);
}

// Adjacency holds each edge at both ends; taking only neighbours above u visits it once, so edge
// 2-5 is reported at u = 2 and skipped at u = 5.
template <class F> void forEachEdge(const SimpleGraph& g, F f)
{
    for (uint32_t u = 0; u < g.nodeCount(); ++u)
    {
        const uint32_t* n = g.neighbours(u);
        for (uint32_t k = 0, d = g.degree(u); k < d; ++k)
            if (n[k] > u)
                f(u, n[k]);
    }
}

// The binary search needs the edge list sorted ascending, with the smaller node first in each
// pair; the query is put in that order here.
bool linked(const PlainNetwork& n, uint32_t a, uint32_t b)
{
    const std::pair<uint32_t, uint32_t> e(std::min(a, b), std::max(a, b));
    return std::binary_search(n.edges.begin(), n.edges.end(), e);
}

bool linked(const SimpleGraph& g, uint32_t a, uint32_t b)
{
    return g.hasEdge(a, b);
}

// Does no checking: map needs an entry for every node of S, and each aligned value must be a node
// of L, because both are used directly as indices.
template <class G> AlignmentMeasures measureOf(const G& s, const G& l, const std::vector<uint32_t>& map)
{
    AlignmentMeasures m;
    m.nodesS = nodesOf(s);
    m.edgesS = edgesOf(s);
    std::vector<bool> image(nodesOf(l), false);
    for (uint32_t x : map)
        if (x != AlignmentMeasures::kUnaligned)
        {
            image[x] = true;
            ++m.aligned;
        }
    // Components of the conserved interactions, by union-find over S.
    std::vector<uint32_t> root(nodesOf(s));
    for (uint32_t v = 0; v < root.size(); ++v)
        root[v] = v;
    // Finds the representative of v's component, halving the path on the way so that later lookups
    // are shorter.
    auto find = [&root](uint32_t v)
    {
        while (root[v] != v)
            v = root[v] = root[root[v]];
        return v;
    };
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    forEachEdge(s,
                [&](uint32_t a, uint32_t b)
                {
                    const uint32_t x = map[a], y = map[b];
                    // kUnaligned is no node index, so both ends are tested before the adjacency
                    // lookup.
                    if (x != AlignmentMeasures::kUnaligned && y != AlignmentMeasures::kUnaligned && linked(l, x, y))
                    {
                        ++m.conserved;
                        kept.emplace_back(a, b);
                        root[find(a)] = find(b);
                    }
                });
    // Counting waits until all unions are done, since a representative found earlier could still
    // be merged under another one. Conserved edges 0-1, 1-2 and 3-4 give one component with 2
    // edges and 3 nodes and one with 1 edge and 2 nodes; the first is kept.
    std::vector<uint64_t> nodes(root.size(), 0), edges(root.size(), 0);
    std::vector<bool> touched(root.size(), false);
    for (const auto& e : kept)
    {
        ++edges[find(e.first)];
        // A node shared by several conserved edges is counted once; nodes without a conserved edge
        // never count.
        for (uint32_t v : {e.first, e.second})
            if (!touched[v])
            {
                touched[v] = true;
                ++nodes[find(v)];
            }
    }
    for (uint32_t v = 0; v < root.size(); ++v)
        if (edges[v] > m.lccsEdges || (edges[v] == m.lccsEdges && nodes[v] > m.lccsNodes))
        {
            m.lccsEdges = edges[v];
            m.lccsNodes = nodes[v];
        }
    forEachEdge(l, [&](uint32_t a, uint32_t b) { m.inducedL += image[a] && image[b]; });
    return m;
}
} // namespace

AlignmentMeasures AlignmentMeasures::of(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map)
{
    return measureOf(s, l, map);
}

AlignmentMeasures AlignmentMeasures::of(const SimpleGraph& s, const SimpleGraph& l, const std::vector<uint32_t>& map)
{
    return measureOf(s, l, map);
}

bool AlignmentMeasures::measure(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& mapping,
                                std::string& error)
{
    *this = AlignmentMeasures();
    if (mapping.size() != g1.nodeCount())
    {
        error = "AlignmentMeasures: " + std::to_string(mapping.size()) + " entries for the " +
                std::to_string(g1.nodeCount()) + " nodes of the first network";
        return false;
    }
    // Serves two ends: an entry already taken reveals a partner used twice, and the finished array
    // is the map to use when the second network is S.
    std::vector<uint32_t> inverse(g2.nodeCount(), kUnaligned);
    for (uint32_t u = 0; u < mapping.size(); ++u)
    {
        const uint32_t v = mapping[u];
        if (v == kUnaligned)
            continue;
        if (v >= g2.nodeCount())
        {
            error = "AlignmentMeasures: node " + std::to_string(u) + " is aligned to " + std::to_string(v) +
                    ", outside the second network (" + std::to_string(g2.nodeCount()) + " nodes)";
            return false;
        }
        if (inverse[v] != kUnaligned)
        {
            error = "AlignmentMeasures: node " + std::to_string(v) + " of the second network is aligned twice";
            return false;
        }
        inverse[v] = u;
    }
    *this = firstIsSmall(g1.nodeCount(), g2.nodeCount()) ? of(g1, g2, mapping) : of(g2, g1, inverse);
    return true;
}

double AlignmentMeasures::ec() const
{
    return AlignmentObjective::measure(AlignmentObjective::Measure::EC, double(conserved), double(inducedL),
                                       double(edgesS));
}

double AlignmentMeasures::ics() const
{
    return AlignmentObjective::measure(AlignmentObjective::Measure::ICS, double(conserved), double(inducedL),
                                       double(edgesS));
}

double AlignmentMeasures::s3() const
{
    return AlignmentObjective::measure(AlignmentObjective::Measure::S3, double(conserved), double(inducedL),
                                       double(edgesS));
}

double AlignmentMeasures::lccs() const
{
    return ratio(lccsEdges, edgesS);
}

double AlignmentMeasures::nc() const
{
    return ratio(correct, truePairs);
}

// Run this after measure, which replaces the whole object and so clears these two counts.
void AlignmentMeasures::compareWith(const std::vector<uint32_t>& map, const std::vector<uint32_t>& truth)
{
    truePairs = correct = 0;
    for (size_t v = 0; v < truth.size(); ++v)
        if (truth[v] != kUnaligned)
        {
            ++truePairs;
            // A map shorter than truth counts as wrong for the missing proteins, which still add
            // to truePairs.
            correct += v < map.size() && map[v] == truth[v];
        }
}
