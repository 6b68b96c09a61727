#pragma once
// The functional measures of an alignment of S into L (see AlignmentMeasures):
// GO consistency and the mean Jaccard index of the aligned pairs' GO terms,
// counting neither the three roots nor protein binding (GO:0005515), which
// say nothing about a pair; and the share of the aligned pairs that an
// ortholog list names.
#include <cstdint>
#include <vector>

class GoAnnotations;
class OrthologList;

struct FunctionMeasures
{
    // goS, goL: the annotations of S and of L.
    static FunctionMeasures ofGo(const std::vector<uint32_t>& map, const GoAnnotations& goS, const GoAnnotations& goL);
    // The list reads net1 then net2; sIsNet1 says which of them S is.
    void addOrthologs(const std::vector<uint32_t>& map, const OrthologList& list, bool sIsNet1);

    // Pairs sharing a GO term / pairs whose two proteins are annotated at all.
    double goc() const { return annotatedPairs ? double(sharingPairs) / double(annotatedPairs) : 0.0; }
    // Mean over the pairs of annotatedPairs of |A ∩ B| / |A ∪ B| (0 where both are empty after the cut).
    double jaccard() const { return annotatedPairs ? jaccardSum / double(annotatedPairs) : 0.0; }
    // Aligned pairs the list names as orthologs / aligned pairs.
    double orthologShare() const { return aligned ? double(orthologPairs) / double(aligned) : 0.0; }

    uint64_t aligned = 0;
    uint64_t annotatedPairs = 0;
    uint64_t sharingPairs = 0;
    double jaccardSum = 0;
    uint64_t orthologPairs = 0;
    uint64_t listedProteins = 0; // aligned proteins of S that the list names at all
};
