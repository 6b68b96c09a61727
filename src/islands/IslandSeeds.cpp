#include "IslandSeeds.h"

uint32_t IslandSeeds::forIsland(uint64_t base, uint32_t island)
{
    // splitmix64: one step per island from the base, then its output mixing.
    uint64_t z = base + (uint64_t(island) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return uint32_t(z >> 32);
}
