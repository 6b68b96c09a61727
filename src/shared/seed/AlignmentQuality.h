#pragma once
// How well an alignment conserves interactions. With S the network with fewer
// nodes (fewer edges on a tie, the first one on a full tie) and L the other:
// edge correctness EC = conserved / edges of S; induced conserved structure
// ICS = conserved / edges of L between aligned proteins; symmetric substructure
// S3 = conserved / (edges of S + those edges of L - conserved).
#include <cstdint>
#include <string>
#include <vector>

#include "SimpleGraph.h"

class AlignmentQuality
{
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    // `mapping` holds for each node of g1 its partner in g2, or kNone. Fails, with
    // one line in `error`, unless it is a one-to-one mapping between the two.
    bool measure(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& mapping,
                 std::string& error);

    uint64_t pairs = 0;        // aligned pairs
    uint64_t conserved = 0;    // edges of g1 whose ends are aligned to the ends of an edge of g2
    uint64_t smallEdges = 0;   // edges of S
    uint64_t inducedEdges = 0; // edges of L between aligned proteins
    bool total = false;        // every node of S is aligned
    double ec = 0, ics = 0, s3 = 0;
};
