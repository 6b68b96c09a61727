#pragma once
// The arithmetic of a pair score (Agent::getPairScore): the table cell, plus
// the weighted edit cost of the position's own counters divided by the two
// nodes' neighbour count and times pairWeightGED, all divided by
// pairWeightSum. Shared by the agents and by the tables of DataHolder that
// hold finished pair scores, which must be the same values to the bit.
#include <cstdint>

#include "GEDInfo.h"

// Weighted edit distance of a counter record; counter 0 never costs.
inline double weightedGED(const GEDInfo& info, const double* cost)
{
    double g = 0;
    for (int k = 1; k < GED_COUNTERS; ++k)
        g += double(info.counts[k]) * cost[k];
    return g;
}

// The same sum for a record from the undirected path, where only counters 3,
// 12, 15, 16 and 17 can be non-zero. Leaving out the zero terms (finite costs)
// gives the same value in the same order with a third of the dependent adds.
inline double weightedGEDUndirected(uint32_t c3, uint32_t c12, uint32_t c15, uint32_t c16, uint32_t c17,
                                    const double* cost)
{
    double g = 0;
    g += double(c3) * cost[3];
    g += double(c12) * cost[12];
    g += double(c15) * cost[15];
    g += double(c16) * cost[16];
    g += double(c17) * cost[17];
    return g;
}

inline double weightedGEDUndirected(const GEDInfo& info, const double* cost)
{
    const uint32_t* c = info.counts;
    return weightedGEDUndirected(c[3], c[12], c[15], c[16], c[17], cost);
}

// The edit cost of a position's own counters as the agents take it: from the
// shorter sum when the networks are undirected.
inline double positionCost(const GEDInfo& info, bool directed, const double* cost)
{
    return directed ? weightedGED(info, cost) : weightedGEDUndirected(info, cost);
}

// The undirected edit distance of one position from its neighbour counts:
// s of the var node's degV neighbours sit on neighbours of the ref node
// (degR neighbours); a missing side is given as degree 0 and flag false.
inline double undirectedPairCost(bool hasV, bool hasR, uint32_t degV, uint32_t degR, uint32_t s, const double* cost)
{
    if (hasV && hasR)
        return weightedGEDUndirected(degV - s, degR - s, s, 0, 0, cost);
    if (hasV)
        return weightedGEDUndirected(degV, 0, 0, 0, 1, cost);
    return weightedGEDUndirected(0, degR, 0, 1, 0, cost);
}

// The pair score from the table cell c and, when pairGED is set and d > 0, the
// edit cost g of the position.
inline double pairScoreOf(double c, bool pairGED, double g, uint32_t d, double pairWeightGED, double pairWeightSum)
{
    if (pairGED && d > 0)
        c += g / double(d) * pairWeightGED;
    return pairWeightSum != 0 ? c / pairWeightSum : 0.0;
}
