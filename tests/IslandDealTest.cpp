// Which island takes which agent of a resumed state: the layout line the
// islands save, and the deal for as many, fewer and more islands than saved.
#include "IslandDeal.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "TestUtil.h"

namespace
{
// Owners of the agents 0 .. n - 1.
std::vector<uint32_t> owners(const IslandDeal& deal, uint64_t n, uint32_t islands)
{
    std::vector<uint32_t> out;
    for (uint64_t j = 0; j < n; ++j)
        out.push_back(deal.ownerOf(j, islands));
    return out;
}

class IslandDealFile : public TempDirTest
{
};
}  // namespace

TEST(IslandDeal, LayoutLineRoundTripsAndOtherLinesAreNotLayouts)
{
    const std::vector<uint64_t> counts = {181, 0, 18446744073709551615ull};
    const std::string line = IslandDeal::layoutLine(counts);
    EXPECT_EQ(line, "# islands: 181 0 18446744073709551615");
    std::vector<uint64_t> back;
    ASSERT_TRUE(IslandDeal::parseLayout(line, back));
    EXPECT_EQ(back, counts);

    const char* const notLayouts[] = {
        "# islands:",                      // no count
        "# islands: 3 x",                  // not a number
        "# islands: -3",                   //
        "# islands: 18446744073709551616", // too large
        "# island: 3",                     //
        "#islands: 3",                     //
        "AGENT 1 2 3 ",                    //
    };
    for (const char* text : notLayouts)
    {
        SCOPED_TRACE(text);
        std::vector<uint64_t> kept = {7};
        EXPECT_FALSE(IslandDeal::parseLayout(text, kept));
        EXPECT_EQ(kept, std::vector<uint64_t>{7});
    }
    ASSERT_TRUE(IslandDeal::parseLayout("# islands:\t4  5 ", back));
    EXPECT_EQ(back, (std::vector<uint64_t>{4, 5}));
}

TEST(IslandDeal, SavedIslandsGoBackToTheirIslandsOrAreMergedOrSplit)
{
    IslandDeal deal;
    deal.layout = {3, 2, 4};  // agents 0-2, 3-4 and 5-8
    struct Case
    {
        uint32_t islands;
        std::vector<uint32_t> owners;
    };
    const Case cases[] = {
        {3, {0, 0, 0, 1, 1, 2, 2, 2, 2}},
        // Fewer: saved island k goes to k mod 2.
        {2, {0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // More: saved island k is dealt in turn to k, k + 3, k + 6, ...
        {5, {0, 3, 0, 1, 4, 2, 2, 2, 2}},
        {7, {0, 3, 6, 1, 4, 2, 5, 2, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.islands);
        EXPECT_EQ(owners(deal, 9, c.islands), c.owners);
    }
    // Agents beyond the saved counts are dealt in turn, as one population.
    EXPECT_EQ(deal.ownerOf(9, 3), 0u);
    EXPECT_EQ(deal.ownerOf(10, 3), 1u);
    EXPECT_EQ(deal.ownerOf(11, 3), 2u);
}

TEST(IslandDeal, OnePopulationIsDealtAgentByAgent)
{
    IslandDeal deal;
    EXPECT_EQ(owners(deal, 7, 3), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(owners(deal, 3, 1), (std::vector<uint32_t>{0, 0, 0}));
    // Every island gets its share when there are enough agents.
    deal.layout = {1000};
    std::map<uint32_t, int> taken;
    for (uint64_t j = 0; j < 1000; ++j)
        ++taken[deal.ownerOf(j, 4)];
    EXPECT_EQ(taken, (std::map<uint32_t, int>{{0, 250}, {1, 250}, {2, 250}, {3, 250}}));
}

TEST_F(IslandDealFile, ScanReadsTheLayoutAheadOfTheAgentsOnly)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool readable;
        std::vector<uint64_t> layout;
    };
    const std::string head = "ITERATIONS 3\nRUNTIMESECS 1\nV weightGED 1\nGRPN A B\nPREPARE\n";
    const Case cases[] = {
        {"islands", head + "# islands: 2 1\r\nAGENT 1 2 \nAGENT 2 1 \nAGENT 1 2 \n", true, {2, 1}},
        {"plain kestan", head + "AGENT 1 2 \nAGENT_LIFE 3\n", true, {}},
        {"a layout after the first agent is no layout", head + "AGENT 1 2 \n# islands: 5\n", true, {}},
        {"an agent line without ids still ends the head", head + "AGENT\n# islands: 5\n", true, {}},
        {"no agents", head, true, {}},
        {"missing", "", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.readable)
            writeFile("s.state", c.text);
        else
            std::remove("s.state");
        IslandDeal deal;
        deal.layout = {9};
        EXPECT_EQ(deal.scan("s.state"), c.readable);
        EXPECT_EQ(deal.layout, c.layout);
    }
}
