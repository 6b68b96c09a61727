#pragma once
// One seed per island from one seed of the whole run, so that the islands of
// a run never share their workers' generators and a run seeded alike is
// seeded alike on every island.
#include <cstdint>

class IslandSeeds
{
public:
    // Distinct islands of one base give distinct, well-spread seeds.
    static uint32_t forIsland(uint64_t base, uint32_t island);
};
