// Agents between islands: the best scored agents packed as ids, and agents
// received as ids taken in like offspring, refused when they do not fit.
#include "IslandAgents.h"

#include <gtest/gtest.h>

#include "IslandPair.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace
{
class IslandAgentsTest : public TempDirTest
{
};
}  // namespace

TEST_F(IslandAgentsTest, IdsComeBackAsTheMappingTheyStandFor)
{
    IslandPair pair;
    pair.prepare();
    ASSERT_EQ(pair.state.dataHolder.varMapping.ids, IslandPair::ids({1, 2, 3, 4}));
    NodeMapping m;
    const std::vector<uint32_t> ids = IslandPair::ids({3, 0, 1, 4, 2});
    ASSERT_TRUE(IslandAgents::mappingFromIds(pair.state.dataHolder, ids.data(), ids.size(), m));
    EXPECT_EQ(m.ids, ids);
    for (size_t p = 0; p < ids.size(); ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(m.node[p], ids[p] ? pair.state.dataHolder.varMapping.node[ids[p] - 1] : nullptr);
    }
    // Too few ids, and an id beyond the positions.
    EXPECT_FALSE(IslandAgents::mappingFromIds(pair.state.dataHolder, ids.data(), ids.size() - 1, m));
    const std::vector<uint32_t> beyond = IslandPair::ids({1, 2, 3, 9});
    EXPECT_FALSE(IslandAgents::mappingFromIds(pair.state.dataHolder, beyond.data(), beyond.size(), m));
}

TEST_F(IslandAgentsTest, PackedAreTheFirstScoredAgentsNotTheOffspringBehindThem)
{
    IslandPair pair;
    pair.prepare();
    const std::vector<std::vector<uint32_t>> scored = {
        IslandPair::ids({1, 2, 3, 4}), IslandPair::ids({2, 1, 3, 4}), IslandPair::ids({4, 3, 2, 1})};
    for (const auto& ids : scored)
        pair.add(ids);
    pair.add(IslandPair::ids({1, 3, 2, 4}), false);  // an offspring, not scored yet

    struct Case
    {
        uint32_t count;
        uint32_t packed;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{10, 3}})
    {
        SCOPED_TRACE(c.count);
        std::vector<uint32_t> out = {77};  // appended to
        EXPECT_EQ(IslandAgents::packBest(pair.mgr, c.count, out), c.packed);
        std::vector<uint32_t> expected = {77};
        for (uint32_t i = 0; i < c.packed; ++i)
            expected.insert(expected.end(), scored[i].begin(), scored[i].end());
        EXPECT_EQ(out, expected);
    }
}

TEST_F(IslandAgentsTest, ReceivedAgentsJoinAtTheEndLikeOffspringAndMisfitsAreRefused)
{
    IslandPair pair;
    pair.prepare();
    Agent* resident = pair.add(IslandPair::ids({1, 2, 3, 4}));
    resident->_life = 9;
    // A retired agent is used again for the first arrival.
    Agent* retired = new Agent(pair.state.dataHolder, pair.state.dataHolder.varMapping);
    retired->_life = 5;
    retired->_health = 3;
    pair.mgr.deleteAgent(retired);

    std::vector<uint32_t> in;
    const std::vector<std::vector<uint32_t>> arrivals = {
        IslandPair::ids({4, 3, 2, 1}),
        IslandPair::ids({1, 2, 3, 12}),  // beyond the positions
        IslandPair::ids({2, 1, 4, 3}),
        IslandPair::ids({1, 1, 3, 4}),  // node 1 twice, node 2 missing
    };
    for (const auto& ids : arrivals)
        in.insert(in.end(), ids.begin(), ids.end());
    EXPECT_EQ(IslandAgents::takeIn(pair.mgr, in.data(), pair.positions(), 4), 2u);

    ASSERT_EQ(pair.mgr.agents.size(), 3u);
    EXPECT_EQ(pair.mgr.agents[0], resident);
    EXPECT_EQ(pair.mgr.agents[1], retired);
    const std::vector<uint32_t> joined[] = {arrivals[0], arrivals[2]};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        Agent* a = pair.mgr.agents[1 + i];
        EXPECT_EQ(a->_mapping.ids, joined[i]);
        EXPECT_TRUE(a->_dirtyScore && a->_dirtyGED && a->_dirtyPairSum && a->_dirtyGEDInfo);
        EXPECT_FALSE(a->_mapping.hashValid);
        EXPECT_EQ(a->_life, 0u);
        EXPECT_EQ(a->_health, pair.state.settings.basicHealth);
        EXPECT_TRUE(a->sanityCheck());
        // Its index by variable node matches the new mapping.
        for (uint32_t p = 0; p < a->_mapping.size(); ++p)
        {
            if (a->_mapping.ids[p])
            {
                EXPECT_EQ(a->_indexv[a->_mapping.ids[p] - 1], p);
            }
        }
    }
    // The misfit that got as far as an agent went back to the free list.
    EXPECT_EQ(pair.mgr.freeAgents.size(), 1u);
    EXPECT_EQ(resident->_life, 9u);
}
