#pragma once
// Topological quality of a one-to-one alignment of a network S into a network
// L. S is the network with fewer proteins, the first of the two on a tie (see
// firstIsSmall); every figure the programs print uses this one choice.
//   EC  = conserved / E(S)
//   ICS = conserved / E(L[image])
//   S3  = conserved / (E(S) + E(L[image]) - conserved)
// where an interaction of S is conserved when its two proteins are aligned to
// two proteins that interact in L, and E(L[image]) counts the interactions of
// L between proteins that S is aligned to.
//   LCCS = edges of the largest connected subgraph of S made of conserved
//          interactions / E(S); the largest is the one with the most
//          interactions, ties to the most proteins.
//   NC   = true pairs the alignment makes / true pairs
// A measure whose denominator is 0 is 0. The same figures come from a
// PlainNetwork (as read from a file) and from a SimpleGraph (as the seed
// aligner holds it).
#include <cstdint>
#include <string>
#include <vector>

class PlainNetwork;
class SimpleGraph;

class AlignmentMeasures
{
  public:
    static constexpr uint32_t kUnaligned = 0xFFFFFFFFu;

    // Whether the first of two networks of these sizes is S.
    static bool firstIsSmall(uint64_t nodes1, uint64_t nodes2) { return nodes1 <= nodes2; }

    // `map[s]` is the protein of L aligned to protein s of S, or kUnaligned;
    // no protein of L may appear twice (see measure for a checked call).
    static AlignmentMeasures of(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map);
    static AlignmentMeasures of(const SimpleGraph& s, const SimpleGraph& l, const std::vector<uint32_t>& map);

    // `mapping` holds for each node of g1 its partner in g2, or kUnaligned,
    // whichever of the two is S. Fails, with one line in `error` and the
    // measures left at zero, unless it is a one-to-one mapping between the two.
    bool measure(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& mapping,
                 std::string& error);

    double ec() const;
    double ics() const;
    double s3() const;
    double lccs() const;
    double nc() const;
    // Every protein of S is aligned.
    bool total() const { return aligned == nodesS; }

    // Counts against a true alignment `truth` shaped like `map` (kUnaligned
    // where a protein of S has no true partner).
    void compareWith(const std::vector<uint32_t>& map, const std::vector<uint32_t>& truth);

    uint64_t nodesS = 0;
    uint64_t edgesS = 0;
    uint64_t inducedL = 0;
    uint64_t conserved = 0;
    uint64_t aligned = 0;
    uint64_t lccsNodes = 0;
    uint64_t lccsEdges = 0;
    uint64_t truePairs = 0;
    uint64_t correct = 0;
};
