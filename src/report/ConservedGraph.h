#pragma once
// The conserved interactions of a one-to-one alignment of S into L (see
// AlignmentMeasures) as a graph over the proteins of S: each protein's count
// of conserved interactions, and the largest connected component of them,
// chosen as AlignmentMeasures chooses it (most interactions, ties to the most
// proteins), for drawing.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class PlainNetwork;

class ConservedGraph
{
  public:
    ConservedGraph(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map);

    // Conserved interactions of each protein of S.
    std::vector<uint32_t> degree;
    // The largest component: its proteins of S, ascending, and its
    // interactions (pairs of S indices, as in PlainNetwork::edges).
    std::vector<uint32_t> nodes;
    std::vector<std::pair<uint32_t, uint32_t>> edges;

    // Cuts the component to at most `maxNodes` proteins: those nearest, by
    // breadth-first search, to its protein of most conserved interactions (the
    // first of them on a tie), with the interactions among them. Returns
    // whether anything was cut.
    bool cut(size_t maxNodes);
};
