#pragma once
// Graphlet degree signatures: for every node, how often it stands in each of the
// 73 orbits (0-72) of the connected graphlets on 2 to 5 nodes, in the usual
// numbering. Exact 64-bit counts.
//
// Per node, the orbit counts satisfy a triangular system of linear equations
// whose right-hand sides count small patterns around the node: a connected
// induced piece of three or four nodes plus one more node whose other pairs are
// left open. The pieces are walked around the node (the star-shaped ones, most
// numerous at hubs, are summed in closed form) and the extra node is counted
// from degrees, common-neighbour counts and per-edge triangle and 4-cycle
// counts; no 5-node subgraph is enumerated except the 5-cliques. Memory stays
// linear in nodes plus edges, plus the same again per worker.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "SimpleGraph.h"

class ThreadPool;

class GraphletCounter
{
public:
    static const unsigned kOrbits = 73;
    typedef std::array<uint64_t, kOrbits> Signature;
    // Share of the work done, in [0, 1]; called on the calling thread only.
    typedef std::function<void(double)> Progress;

    // The graph must outlive the counter.
    explicit GraphletCounter(const SimpleGraph& graph);

    // Counts with `threads` workers of a pool made for the call (0: one per
    // processor; 1: all on the calling thread).
    void run(unsigned threads = 1, const Progress& progress = Progress());
    // Counts on a started pool that is idle; its workers are shared, not stopped.
    void run(ThreadPool& pool, const Progress& progress = Progress());

    // One row per node, after run().
    const std::vector<Signature>& signatures() const { return _sigs; }
    const Signature& signature(uint32_t node) const { return _sigs[node]; }

private:
    const SimpleGraph& _g;
    std::vector<Signature> _sigs;
};
