/*
 * Gathers the counts behind the functional measures by walking the map from S to L once per
 * source, GO annotations or ortholog list. Both walks skip unaligned proteins.
 */
#include "FunctionMeasures.h"

#include "AlignmentMeasures.h"
#include "GoAnnotations.h"
#include "OrthologList.h"

namespace
{
size_t informative(const std::vector<uint32_t>& t)
{
    size_t n = 0;
    for (uint32_t x : t)
        n += !GoAnnotations::uninformative(x);
    return n;
}
} // namespace

FunctionMeasures FunctionMeasures::ofGo(const std::vector<uint32_t>& map, const GoAnnotations& goS,
                                        const GoAnnotations& goL)
{
    FunctionMeasures m;
    for (uint32_t u = 0; u < map.size(); ++u)
    {
        if (map[u] == AlignmentMeasures::kUnaligned)
            continue;
        ++m.aligned;
        const std::vector<uint32_t>& a = goS.terms[u];
        const std::vector<uint32_t>& b = goL.terms[map[u]];
        if (a.empty() || b.empty())
            continue;
        ++m.annotatedPairs;
        const size_t both = GoAnnotations::shared(a, b).size();
        m.sharingPairs += both > 0;
        // Size of the union, which is right only if shared leaves out the uninformative terms as
        // well. With 3 and 2 informative terms and 1 in common it is 4, adding 0.25 to the sum.
        const size_t either = informative(a) + informative(b) - both;
        if (either)
            m.jaccardSum += double(both) / double(either);
    }
    return m;
}

void FunctionMeasures::addOrthologs(const std::vector<uint32_t>& map, const OrthologList& list, bool sIsNet1)
{
    // aligned is counted afresh, so a call after ofGo does not double it; the GO counts stay
    // untouched.
    aligned = orthologPairs = listedProteins = 0;
    for (uint32_t u = 0; u < map.size(); ++u)
    {
        if (map[u] == AlignmentMeasures::kUnaligned)
            continue;
        ++aligned;
        listedProteins += list.listed(sIsNet1 ? 0 : 1, u);
        orthologPairs += sIsNet1 ? list.orthologs(u, map[u]) : list.orthologs(map[u], u);
    }
}
