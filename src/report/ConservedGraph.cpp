/*
 * Keeps the interactions of S whose mapped ends also interact in L, joins their proteins by
 * union-find and stores the component with the most interactions. With nothing conserved, `nodes`
 * and `edges` stay empty. cut() may then shrink that component but leaves `degree` alone, so a
 * protein's degree can exceed its remaining edges.
 */
#include "ConservedGraph.h"

#include <algorithm>

#include "AlignmentMeasures.h"
#include "PlainNetwork.h"

ConservedGraph::ConservedGraph(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map)
{
    const uint32_t n = uint32_t(s.nodeCount());
    degree.assign(n, 0);
    std::vector<uint32_t> root(n);
    for (uint32_t v = 0; v < n; ++v)
        root[v] = v;
    auto find = [&root](uint32_t v) {
        // Path halving: each visited protein is hung on its grandparent, so chains shorten as they
        // are walked.
        while (root[v] != v)
            v = root[v] = root[root[v]];
        return v;
    };
    std::vector<std::pair<uint32_t, uint32_t>> conserved;
    for (const auto& e : s.edges)
    {
        const uint32_t a = map[e.first], b = map[e.second];
        if (a == AlignmentMeasures::kUnaligned || b == AlignmentMeasures::kUnaligned)
            continue;
        // The search needs l.edges sorted, smaller index first in each pair: ends mapped to 7 and
        // 3 are sought as (3, 7).
        if (!std::binary_search(l.edges.begin(), l.edges.end(), std::make_pair(std::min(a, b), std::max(a, b))))
            continue;
        conserved.push_back(e);
        ++degree[e.first], ++degree[e.second];
        root[find(e.first)] = find(e.second);
    }
    std::vector<uint64_t> compNodes(n, 0), compEdges(n, 0);
    for (uint32_t v = 0; v < n; ++v)
        if (degree[v])
            ++compNodes[find(v)];
    for (const auto& e : conserved)
        ++compEdges[find(e.first)];
    // n stands for "none yet". Strict comparisons leave a full tie with the lowest root index.
    uint32_t best = n;
    for (uint32_t v = 0; v < n; ++v)
        if (compEdges[v] && (best == n || compEdges[v] > compEdges[best] ||
                             (compEdges[v] == compEdges[best] && compNodes[v] > compNodes[best])))
            best = v;
    if (best == n)
        return;
    for (uint32_t v = 0; v < n; ++v)
        if (degree[v] && find(v) == best)
            nodes.push_back(v);
    for (const auto& e : conserved)
        if (find(e.first) == best)
            edges.push_back(e);
}

bool ConservedGraph::cut(size_t maxNodes)
{
    if (nodes.size() <= maxNodes)
        return false;
    // The search below always keeps its start, so zero needs its own exit.
    if (maxNodes == 0)
    {
        nodes.clear();
        edges.clear();
        return true;
    }
    const uint32_t n = uint32_t(degree.size());
    std::vector<std::vector<uint32_t>> next(n);
    for (const auto& e : edges)
    {
        next[e.first].push_back(e.second);
        next[e.second].push_back(e.first);
    }
    uint32_t start = nodes[0];
    for (uint32_t v : nodes)
        if (degree[v] > degree[start])
            start = v;
    std::vector<bool> kept(n, false);
    std::vector<uint32_t> queue = {start};
    kept[start] = true;
    // The queue is also the list of kept proteins. A star with five leaves cut to 3 keeps the
    // centre and its first two neighbours.
    for (size_t at = 0; at < queue.size() && queue.size() < maxNodes; ++at)
        for (uint32_t w : next[queue[at]])
            if (!kept[w] && queue.size() < maxNodes)
            {
                kept[w] = true;
                queue.push_back(w);
            }
    std::sort(queue.begin(), queue.end());
    nodes = std::move(queue);
    std::vector<std::pair<uint32_t, uint32_t>> inside;
    for (const auto& e : edges)
        if (kept[e.first] && kept[e.second])
            inside.push_back(e);
    edges = std::move(inside);
    return true;
}
