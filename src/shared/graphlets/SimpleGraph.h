#pragma once
// Undirected simple graph in compressed sparse rows: node v's neighbours are
// adjacency()[offsets()[v] .. offsets()[v+1]), ascending. Built once, read-only
// afterwards, so any number of threads may read it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SimpleGraph
{
public:
    typedef std::pair<uint32_t, uint32_t> Pair;

    SimpleGraph();
    // Pairs name nodes 0 .. nodeCount-1 (std::out_of_range otherwise). Self-loops and
    // pairs seen before, in either direction, are dropped and counted. `names`, when
    // given, holds one name per node (std::invalid_argument otherwise).
    SimpleGraph(uint32_t nodeCount, const std::vector<Pair>& pairs,
                std::vector<std::string> names = std::vector<std::string>());

    uint32_t nodeCount() const { return _nodes; }
    uint64_t edgeCount() const { return _adj.size() / 2; }
    uint32_t degree(uint32_t v) const { return uint32_t(_off[v + 1] - _off[v]); }
    uint32_t maxDegree() const { return _maxDegree; }
    // degree(v) entries, ascending.
    const uint32_t* neighbours(uint32_t v) const { return _adj.data() + _off[v]; }
    // Index of v's first neighbour in adjacency(): slot firstSlot(v)+k holds the
    // k-th neighbour, so per-edge data can live in arrays parallel to adjacency().
    uint64_t firstSlot(uint32_t v) const { return _off[v]; }
    bool hasEdge(uint32_t u, uint32_t v) const;

    const std::vector<uint64_t>& offsets() const { return _off; }
    const std::vector<uint32_t>& adjacency() const { return _adj; }

    uint64_t droppedSelfLoops() const { return _selfLoops; }
    uint64_t droppedDuplicates() const { return _duplicates; }

    bool hasNames() const { return !_names.empty(); }
    const std::vector<std::string>& names() const { return _names; }
    const std::string& name(uint32_t v) const { return _names[v]; }

private:
    uint32_t _nodes;
    uint32_t _maxDegree;
    std::vector<uint64_t> _off;  // nodeCount + 1 entries
    std::vector<uint32_t> _adj;  // 2 * edgeCount entries
    uint64_t _selfLoops;
    uint64_t _duplicates;
    std::vector<std::string> _names;
};
