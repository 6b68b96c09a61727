/*
 * Checks that a mapping is one-to-one and then counts the edges it conserves. The first pass marks
 * the taken nodes of g2; the two edge passes use these marks and the mapping to count conserved
 * and induced edges on both sides. Which network plays the smaller part is settled last. A failed
 * call leaves the counts gathered so far, so the results hold only after true.
 */
#include "AlignmentQuality.h"

namespace
{
double share(uint64_t part, uint64_t whole)
{
    // Networks without edges give 0 instead of a division by zero.
    return whole == 0 ? 0.0 : double(part) / double(whole);
}
} // namespace

bool AlignmentQuality::measure(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& mapping,
                               std::string& error)
{
    *this = AlignmentQuality();
    if (mapping.size() != g1.nodeCount())
    {
        error = "AlignmentQuality: " + std::to_string(mapping.size()) + " entries for the " +
                std::to_string(g1.nodeCount()) + " nodes of the first network";
        return false;
    }
    std::vector<char> taken(g2.nodeCount(), 0);
    for (uint32_t u = 0; u < mapping.size(); ++u)
    {
        const uint32_t v = mapping[u];
        if (v == kNone)
            continue;
        if (v >= g2.nodeCount())
        {
            error = "AlignmentQuality: node " + std::to_string(u) + " is aligned to " + std::to_string(v) +
                    ", outside the second network (" + std::to_string(g2.nodeCount()) + " nodes)";
            return false;
        }
        if (taken[v])
        {
            error = "AlignmentQuality: node " + std::to_string(v) + " of the second network is aligned twice";
            return false;
        }
        taken[v] = 1;
        ++pairs;
    }
    uint64_t induced1 = 0, induced2 = 0;
    for (uint32_t u = 0; u < g1.nodeCount(); ++u)
    {
        const uint32_t* n = g1.neighbours(u);
        for (uint32_t k = 0, d = g1.degree(u); k < d; ++k)
        {
            const uint32_t w = n[k];
            // An edge is listed at both its ends; skipping w < u counts it once.
            if (w < u || mapping[u] == kNone || mapping[w] == kNone)
                continue;
            ++induced1;
            if (g2.hasEdge(mapping[u], mapping[w]))
                ++conserved;
        }
    }
    for (uint32_t x = 0; x < g2.nodeCount(); ++x)
    {
        const uint32_t* n = g2.neighbours(x);
        for (uint32_t k = 0, d = g2.degree(x); k < d; ++k)
            if (n[k] > x && taken[x] && taken[n[k]])
                ++induced2;
    }
    const bool firstSmall = g1.nodeCount() != g2.nodeCount() ? g1.nodeCount() < g2.nodeCount()
                                                              : g1.edgeCount() <= g2.edgeCount();
    smallEdges = firstSmall ? g1.edgeCount() : g2.edgeCount();
    // The induced edges come from the larger network, hence the opposite choice to smallEdges.
    inducedEdges = firstSmall ? induced2 : induced1;
    total = pairs == (firstSmall ? g1.nodeCount() : g2.nodeCount());
    ec = share(conserved, smallEdges);
    ics = share(conserved, inducedEdges);
    // With 3 conserved, 5 small and 4 induced edges, S3 is 3 / (5 + 4 - 3) = 0.5, EC 0.6 and ICS
    // 0.75.
    s3 = share(conserved, smallEdges + inducedEdges - conserved);
    return true;
}
