// Seeds of the islands of one run: different on every island, the same for
// the same base and island.
#include "IslandSeeds.h"

#include <gtest/gtest.h>

#include <set>

TEST(IslandSeeds, EveryIslandOfARunGetsItsOwnSeed)
{
    const uint64_t bases[] = {0, 1, 0x123456789ABCDEFull, ~0ull};
    std::set<uint32_t> all;
    for (uint64_t base : bases)
    {
        SCOPED_TRACE(base);
        std::set<uint32_t> seeds;
        for (uint32_t island = 0; island < 4096; ++island)
            seeds.insert(IslandSeeds::forIsland(base, island));
        EXPECT_EQ(seeds.size(), 4096u);
        all.insert(seeds.begin(), seeds.end());
        EXPECT_EQ(IslandSeeds::forIsland(base, 17), IslandSeeds::forIsland(base, 17));
    }
    // Neighbouring bases do not give shifted copies of each other's seeds.
    EXPECT_GT(all.size(), 4u * 4096 - 8);
}
