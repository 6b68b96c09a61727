#pragma once
// Topological quality of a one-to-one alignment of a network S into a network
// L (S the side whose proteins are all aligned, normally the smaller):
//   EC  = conserved / E(S)
//   ICS = conserved / E(L[image])
//   S3  = conserved / (E(S) + E(L[image]) - conserved)
// where an interaction of S is conserved when its two proteins are aligned to
// two proteins that interact in L, and E(L[image]) counts the interactions of
// L between proteins that S is aligned to. A measure whose denominator is 0 is 0.
#include <cstdint>
#include <vector>

class PlainNetwork;

class AlignmentMeasures
{
  public:
    static constexpr uint32_t kUnaligned = 0xFFFFFFFFu;

    // `map[s]` is the protein of L aligned to protein s of S, or kUnaligned;
    // no protein of L may appear twice.
    static AlignmentMeasures of(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map);

    double ec() const;
    double ics() const;
    double s3() const;

    uint64_t edgesS = 0;
    uint64_t inducedL = 0;
    uint64_t conserved = 0;
};
