/*
 * Counts in one pass over each network's interactions how many an alignment conserves and how many
 * L has among the aligned proteins, then derives the quality ratios from those counts.
 */
#include "AlignmentMeasures.h"

#include <algorithm>

#include "PlainNetwork.h"

namespace
{
double ratio(uint64_t a, uint64_t b)
{
    return b == 0 ? 0.0 : double(a) / double(b);
}

bool linked(const PlainNetwork& n, uint32_t a, uint32_t b)
{
    // The search relies on the edges being sorted, each with its smaller index first, so the pair
    // is put in that order.
    const std::pair<uint32_t, uint32_t> e(std::min(a, b), std::max(a, b));
    return std::binary_search(n.edges.begin(), n.edges.end(), e);
}
} // namespace

AlignmentMeasures AlignmentMeasures::of(const PlainNetwork& s, const PlainNetwork& l, const std::vector<uint32_t>& map)
{
    AlignmentMeasures m;
    m.edgesS = s.edges.size();
    std::vector<bool> image(l.nodeCount(), false);
    for (uint32_t x : map)
        if (x != kUnaligned)
            image[x] = true;
    for (const auto& e : s.edges)
    {
        const uint32_t a = map[e.first], b = map[e.second];
        if (a != kUnaligned && b != kUnaligned && linked(l, a, b))
            ++m.conserved;
    }
    for (const auto& e : l.edges)
        if (image[e.first] && image[e.second])
            ++m.inducedL;
    return m;
}

double AlignmentMeasures::ec() const
{
    return ratio(conserved, edgesS);
}

double AlignmentMeasures::ics() const
{
    return ratio(conserved, inducedL);
}

double AlignmentMeasures::s3() const
{
    // With 10 interactions in S, 8 induced in L and 6 conserved, this is 6 / 12 = 0.5.
    return ratio(conserved, edgesS + inducedL - conserved);
}
