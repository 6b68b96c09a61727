#include "AlignmentMeasures.h"

#include <algorithm>

#include "PlainNetwork.h"

namespace
{
double ratio(uint64_t a, uint64_t b)
{
    return b == 0 ? 0.0 : double(a) / double(b);
}

bool linked(const PlainNetwork& n, uint32_t a, uint32_t b)
{
    const std::pair<uint32_t, uint32_t> e(std::min(a, b), std::max(a, b));
    return std::binary_search(n.edges.begin(), n.edges.end(), e);
}
} // namespace

AlignmentMeasures AlignmentMeasures::of(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map)
{
    AlignmentMeasures m;
    m.edgesS = s.edges.size();
    std::vector<bool> image(l.nodeCount(), false);
    for (uint32_t x : map)
        if (x != kUnaligned)
            image[x] = true;
    for (uint32_t x : map)
        m.aligned += x != kUnaligned;
    // Components of the conserved interactions, by union-find over S.
    std::vector<uint32_t> root(s.nodeCount());
    for (uint32_t v = 0; v < root.size(); ++v)
        root[v] = v;
    auto find = [&root](uint32_t v) {
        while (root[v] != v)
            v = root[v] = root[root[v]];
        return v;
    };
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    for (const auto& e : s.edges)
    {
        const uint32_t a = map[e.first], b = map[e.second];
        if (a != kUnaligned && b != kUnaligned && linked(l, a, b))
        {
            ++m.conserved;
            kept.push_back(e);
            root[find(e.first)] = find(e.second);
        }
    }
    std::vector<uint64_t> nodes(s.nodeCount(), 0), edges(s.nodeCount(), 0);
    std::vector<bool> touched(s.nodeCount(), false);
    for (const auto& e : kept)
    {
        ++edges[find(e.first)];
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
    for (const auto& e : l.edges)
        if (image[e.first] && image[e.second])
            ++m.inducedL;
    return m;
}

double AlignmentMeasures::ec() const
{
    return ratio(conserved, edgesS);
}

double AlignmentMeasures::ics() const
{
    return ratio(conserved, inducedL);
}

double AlignmentMeasures::s3() const
{
    return ratio(conserved, edgesS + inducedL - conserved);
}

double AlignmentMeasures::lccs() const
{
    return ratio(lccsEdges, edgesS);
}

double AlignmentMeasures::nc() const
{
    return ratio(correct, truePairs);
}

void AlignmentMeasures::compareWith(const std::vector<uint32_t>& map, const std::vector<uint32_t>& truth)
{
    truePairs = correct = 0;
    for (size_t v = 0; v < truth.size(); ++v)
        if (truth[v] != kUnaligned)
        {
            ++truePairs;
            correct += v < map.size() && map[v] == truth[v];
        }
}
