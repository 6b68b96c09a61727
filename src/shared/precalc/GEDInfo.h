#pragma once
// Edit-distance counters. 0..15: edge patterns by a 4-bit code (bit 0: variable
// edge from the scored position's node to the other, bit 1: the other way,
// bits 2 and 3: the same on the reference side); 16: unaligned reference nodes;
// 17: unaligned variable nodes.
#include <cstdint>
#include <cstring>

enum { GED_COUNTERS = 18 };

struct GEDInfo
{
    uint32_t counts[GED_COUNTERS] = {};

    void clear() { std::memset(counts, 0, sizeof(counts)); }

    // Raw edit counts as the round lines and the log show them: half of the
    // added/removed-edge counters, and half of the direction-mismatch counters
    // (each edge is seen from both of its ends).
    uint32_t rawEdits() const { return (counts[1] + counts[2] + counts[3] + counts[4] + counts[8] + counts[12]) >> 1; }
    uint32_t rawPartialEdits() const
    {
        return (counts[6] + counts[7] + counts[9] + counts[11] + counts[13] + counts[14]) >> 1;
    }
};
