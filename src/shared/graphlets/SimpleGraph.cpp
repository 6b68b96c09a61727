/*
 * Builds compressed neighbour lists from a list of node pairs and answers edge queries on them.
 * The constructor reduces the pairs to sorted unique keys, counts degrees from these, sums the
 * degrees into offsets and then deals each key into the lists of both its ends. hasEdge relies on
 * the ascending order this leaves, since it searches by bisection.
 */
#include "SimpleGraph.h"

#include <algorithm>
#include <stdexcept>

SimpleGraph::SimpleGraph() : _nodes(0), _maxDegree(0), _off(1, 0), _selfLoops(0), _duplicates(0)
{
}

SimpleGraph::SimpleGraph(uint32_t nodeCount, const std::vector<Pair>& pairs, std::vector<std::string> names)
    : _nodes(nodeCount), _maxDegree(0), _selfLoops(0), _duplicates(0), _names(std::move(names))
{
    if (!_names.empty() && _names.size() != nodeCount)
        throw std::invalid_argument("SimpleGraph: " + std::to_string(_names.size()) + " names for " +
                                    std::to_string(nodeCount) + " nodes");
    // One key per unordered pair, smaller end in the high half: sorting groups the
    // repeats and yields every neighbour list already in ascending order below.
    std::vector<uint64_t> keys;
    keys.reserve(pairs.size());
    for (const Pair& p : pairs)
    {
        if (p.first >= nodeCount || p.second >= nodeCount)
            throw std::out_of_range("SimpleGraph: pair (" + std::to_string(p.first) + ", " +
                                    std::to_string(p.second) + ") outside " + std::to_string(nodeCount) +
                                    " nodes");
        if (p.first == p.second)
        {
            ++_selfLoops;
            continue;
        }
        // The ends are widened to 64 bits before the shift, so (5, 2) and (2, 5) both become 2 <<
        // 32 | 5.
        const uint64_t lo = std::min(p.first, p.second), hi = std::max(p.first, p.second);
        keys.push_back(lo << 32 | hi);
    }
    std::sort(keys.begin(), keys.end());
    const size_t before = keys.size();
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    _duplicates = before - keys.size();

    _off.assign(size_t(nodeCount) + 1, 0);
    for (uint64_t k : keys)
    {
        // Counted one slot up: degrees 2, 1, 1 stand as 0, 2, 1, 1 and sum to the offsets 0, 2, 3,
        // 4.
        ++_off[(k >> 32) + 1];
        ++_off[(k & 0xffffffffu) + 1];
    }
    for (uint32_t v = 0; v < nodeCount; ++v)
    {
        // Slot v + 1 holds the bare degree only until the offset of v is added, so the maximum is
        // taken first.
        _maxDegree = std::max(_maxDegree, uint32_t(_off[v + 1]));
        _off[v + 1] += _off[v];
    }
    _adj.resize(keys.size() * 2);
    std::vector<uint64_t> fill(_off.begin(), _off.end() - 1);
    // For node w, keys (u, w) with u < w all precede keys (w, v): ascending lists.
    for (uint64_t k : keys)
    {
        const uint32_t lo = uint32_t(k >> 32), hi = uint32_t(k & 0xffffffffu);
        _adj[fill[lo]++] = hi;
        _adj[fill[hi]++] = lo;
    }
}

bool SimpleGraph::hasEdge(uint32_t u, uint32_t v) const
{
    if (u >= _nodes || v >= _nodes)
        return false;
    // An edge stands in both lists, so the shorter one is searched.
    if (degree(u) > degree(v))
        std::swap(u, v);
    const uint32_t* b = neighbours(u);
    const uint32_t* e = b + degree(u);
    return std::binary_search(b, e, v);
}
