/*
 * Builds a one-to-one placement of a's nodes on b's in three greedy passes, each of which fills
 * only what the earlier ones left open. The passes share `out` and `taken`, which are updated
 * together so that no node of b is given out twice. Both come in by value, so the caller's vectors
 * stay as they were.
 */
#include "SequenceLedStart.h"

#include <algorithm>

std::vector<uint32_t> SequenceLedStart::build(const SimpleGraph& a, const SimpleGraph& b, const SequenceTable& table,
                                              const std::vector<uint32_t>& from, std::vector<uint32_t> out,
                                              const std::vector<char>& fixed, std::vector<char> taken)
{
    const uint32_t nA = a.nodeCount(), nB = b.nodeCount();
    std::vector<uint64_t> order;
    // Sorting scatters the entries of a row, so each entry's row is noted here to find its node of
    // a again.
    std::vector<uint32_t> rowOf(table.size());
    for (uint32_t u = 0; u < nA && u < table.rows() && !table.empty(); ++u)
        for (uint64_t k = table.begin(u); k < table.end(u); ++k)
        {
            rowOf[k] = u;
            if (table.value(k) > 0)
                order.push_back(k);
        }
    // Stable, so equal values keep table order, the lower node of a first, and the result is
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t x, uint64_t y) { return table.value(x) > table.value(y); });
    for (uint64_t k : order)
    {
        const uint32_t u = rowOf[k], p = table.partner(k);
        if (!fixed[u] && out[u] == kNone && !taken[p])
        {
            out[u] = p;
            taken[p] = 1;
        }
    }
    for (uint32_t u = 0; u < nA; ++u)
        if (!fixed[u] && out[u] == kNone && from[u] != kNone && !taken[from[u]])
        {
            out[u] = from[u];
            taken[from[u]] = 1;
        }
    // The rest by the interactions they would conserve with what is placed.
    std::vector<uint32_t> freeB;
    for (uint32_t x = 0; x < nB; ++x)
        if (!taken[x])
            freeB.push_back(x);
    // Shared by all u and never moved back: a taken node is never freed, so freeB is walked once
    // in total.
    size_t next = 0;
    for (uint32_t u = 0; u < nA; ++u)
    {
        if (fixed[u] || out[u] != kNone)
            continue;
        uint32_t best = kNone;
        int64_t bestGain = -1;
        const uint32_t* n = a.neighbours(u);
        const uint32_t du = a.degree(u);
        for (uint32_t i = 0; i < du; ++i)
        {
            const uint32_t m = out[n[i]];
            if (m == kNone)
                continue;
            const uint32_t* nb = b.neighbours(m);
            for (uint32_t j = 0, dm = b.degree(m); j < dm; ++j)
                if (!taken[nb[j]])
                {
                    int64_t gain = 0;
                    // Counts the neighbours of u whose partner is adjacent to the candidate: with
                    // partners p, q and r, a candidate joined to p and r gains 2. On equal gain
                    // the first one found stays.
                    for (uint32_t t = 0; t < du; ++t)
                        gain += out[n[t]] != kNone && b.hasEdge(nb[j], out[n[t]]);
                    if (gain > bestGain)
                    {
                        bestGain = gain;
                        best = nb[j];
                    }
                }
        }
        while (best == kNone && next < freeB.size())
            if (!taken[freeB[next++]])
                best = freeB[next - 1];
        // The list is used up, so b has no free node left and the remaining nodes of a stay at
        // kNone.
        if (best == kNone)
            break;
        out[u] = best;
        taken[best] = 1;
    }
    return out;
}
