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
};
