#pragma once
// Makes a partial one-to-one alignment of S into L total on S: every protein
// of S left unaligned is paired with an unused protein of L, greedily. The pair
// that conserves the most interactions with the alignment so far goes first,
// ties to the lower pair score; pairs made here count for the ones after them.
// When no remaining pair conserves anything, the unaligned protein of highest
// degree takes the unused protein of lowest pair score.
#include <cstdint>
#include <functional>
#include <vector>

class PlainNetwork;

class AlignmentCompletion
{
  public:
    // Dissimilarity of protein s of S and protein l of L; lower is better.
    typedef std::function<double(uint32_t s, uint32_t l)> PairScore;

    // `map` as for AlignmentMeasures. L needs at least as many proteins as S.
    // Returns how many pairs were added.
    static uint32_t complete(const PlainNetwork& s, const PlainNetwork& l, std::vector<uint32_t>& map,
                             const PairScore& score);
};
