// The solver as an island's program state sees it: a resumed state's agents
// dealt among the islands, the best agent over all islands in its place, and
// the population lines written from elsewhere.
#include "IslandSolver.h"

#include <gtest/gtest.h>

#include "IslandPair.h"
#include "TestUtil.h"

namespace
{
// Feeds an IslandSolver through the program state of an IslandPair and checks which agents reach
// the pair's manager. The state text comes from stateWith; load writes it to disk, sets the solver
// on the state and copies the resulting agents into a Loaded for comparison. An IslandDeal that
// has scanned the file knows its layout line, while an unscanned one deals the agents in turn. The
// solver has to be set on the state before Load, as the state hands it the agent lines. The later
// tests call the solver directly for its best agent and its saved lines.
class IslandSolverTest : public TempDirTest
{
};

// A state of the pair holding these agent blocks: AGENT, then its life and
// health (life = 10 * agent number, health = agent number + 0.5).
std::string stateWith(const std::string& layout, const std::vector<std::vector<uint32_t>>& agents)
{
    // The layout is either empty or a whole line with its newline, because the first AGENT line
    // follows it directly. The networks come before PREPARE and the agents after it.
    std::string text = "ITERATIONS 5\nGRPN A B\nNTW " + std::string(IslandPair::kNetworks) + "\nPREPARE\n" + layout;
    for (size_t i = 0; i < agents.size(); ++i)
    {
        text += "AGENT ";
        for (uint32_t id : agents[i])
            text += std::to_string(id) + " ";
        // The third block, i = 2, gets life 20 and health 2.5. Halves are exact in a float, so the
        // tests can compare health for equality.
        text += "\nAGENT_LIFE " + std::to_string(10 * i) + "\nAGENT_HEALTH " + std::to_string(i) + ".5\n";
    }
    return text;
}

// The same four ids in three different orders, so comparing ids shows which agents arrived and in
// what order.
const std::vector<std::vector<uint32_t>> kThree = {
    IslandPair::ids({1, 2, 3, 4}), IslandPair::ids({2, 1, 3, 4}), IslandPair::ids({4, 3, 2, 1})};

// Index i in the three vectors is the same agent, in the manager's order.
struct Loaded
{
    std::vector<std::vector<uint32_t>> ids;
    std::vector<uint32_t> life;
    std::vector<float> health;
};

// Leaves the solver set on the pair's state, and the agents stay in the pair's manager after the
// return.
Loaded load(IslandPair& pair, IslandSolver& solver, const std::string& text)
{
    writeFile("s.state", text);
    pair.state.solver = &solver;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(pair.state.Load("s.state"));
    const std::string out = testing::internal::GetCapturedStdout();
    // Checked besides the return value, so that a command reported as failed fails the test even
    // if Load returns true.
    EXPECT_EQ(out.find("Failed to exec"), std::string::npos) << out;
    Loaded l;
    for (const Agent* a : pair.mgr.agents)
    {
        l.ids.push_back(a->_mapping.ids);
        l.life.push_back(a->_life);
        l.health.push_back(a->_health);
    }
    return l;
}
}  // namespace

TEST_F(IslandSolverTest, ResumedAgentsAreDealtWithTheirOwnLifeAndHealth)
{
    struct Case
    {
        const char* name;
        std::string layout;
        uint32_t island, islands;
        std::vector<size_t> agents;  // of kThree
    };
    // With the layout "2 1" the first two agents go to island 0 and the third to island 1. Without
    // a layout agent i goes to island i modulo the number of islands: of two islands, 0 takes
    // agents 0 and 2, and 1 takes agent 1. Three agents never reach island 3 of 4.
    const Case cases[] = {
        {"own island back", "# islands: 2 1\n", 0, 2, {0, 1}},
        {"own island back, second", "# islands: 2 1\n", 1, 2, {2}},
        {"one population, in turn", "", 0, 2, {0, 2}},
        {"one population, in turn, second", "", 1, 2, {1}},
        {"more islands than agents", "", 3, 4, {}},
        {"a single island takes all", "# islands: 1 1 1\n", 0, 1, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IslandPair pair;
        IslandDeal deal;
        // Written before load does it again with the same text, because the scan needs the file
        // first.
        writeFile("s.state", stateWith(c.layout, kThree));
        ASSERT_TRUE(deal.scan("s.state"));
        IslandSolver solver(pair.evo, deal, c.island, c.islands);
        const Loaded l = load(pair, solver, stateWith(c.layout, kThree));
        Loaded expected;
        for (size_t i : c.agents)
        {
            expected.ids.push_back(kThree[i]);
            expected.life.push_back(uint32_t(10 * i));
            expected.health.push_back(float(i) + 0.5f);
        }
        EXPECT_EQ(l.ids, expected.ids);
        EXPECT_EQ(l.life, expected.life);
        EXPECT_EQ(l.health, expected.health);
        // Lines dealt to other islands are counted here too, so the number is 3 whichever island
        // this is.
        EXPECT_EQ(solver.agentLinesSeen, 3u);
        EXPECT_EQ(solver.agentLinesDealt, c.agents.size());
        // Holds even for the island that was dealt nothing, since agents were seen in the file.
        EXPECT_FALSE(solver.IsEmpty());
        solver.Init();
        EXPECT_EQ(solver.agentsLoaded, c.agents.size());
    }
}

TEST_F(IslandSolverTest, EmptyOnlyWhenTheAgentsDealtHereAllFailedOrThereWereNone)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint32_t>> agents;
        uint32_t island;
        bool empty;
    };
    // Id 1 appears twice, so this is no one-to-one mapping.
    const std::vector<uint32_t> misfit = IslandPair::ids({1, 1, 2, 3});
    // The deal is unscanned, so the first agent goes to island 0 and the second to island 1. In
    // the last case island 1 gets none, yet does not count as empty.
    const Case cases[] = {
        {"no agents at all", {}, 0, true},
        {"this island's agent does not fit", {misfit, kThree[0]}, 0, true},
        {"the other island's agent does not fit", {misfit, kThree[0]}, 1, false},
        {"nothing dealt here", {kThree[0]}, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IslandPair pair;
        IslandDeal deal;
        IslandSolver solver(pair.evo, deal, c.island, 2);
        writeFile("s.state", stateWith("", c.agents));
        pair.state.solver = &solver;
        testing::internal::CaptureStdout();
        pair.state.Load("s.state");
        // Ends the capture, which must happen before the next case starts another one.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(solver.IsEmpty(), c.empty);
    }
}

TEST_F(IslandSolverTest, LifeAndHealthBeforeAnyAgentStillFail)
{
    IslandPair pair;
    IslandDeal deal;
    IslandSolver solver(pair.evo, deal, 1, 2);
    pair.prepare();
    EXPECT_FALSE(solver.unserialize("AGENT_LIFE", "3"));
    EXPECT_FALSE(solver.unserialize("NOTACOMMAND", "3"));
    EXPECT_TRUE(solver.unserialize("AGENT", "1 2 3 4 0 0 0 0 "));  // island 0's
    // Accepted and dropped: it belongs to the agent just dealt to island 0, so it must neither
    // fail nor create an agent here.
    EXPECT_TRUE(solver.unserialize("AGENT_LIFE", "3"));
    EXPECT_TRUE(pair.mgr.agents.empty());
}

TEST_F(IslandSolverTest, BestAgentOverAllIslandsStandsInForTheOwnBest)
{
    IslandPair pair;
    pair.prepare();
    IslandDeal deal;
    IslandSolver solver(pair.evo, deal, 0, 3);
    Agent* own = pair.add(IslandPair::ids({2, 1, 3, 4}));
    EXPECT_EQ(solver.getBestAgent(), own);
    EXPECT_FALSE(solver.hasBest());

    const std::vector<uint32_t> elsewhere = IslandPair::ids({1, 2, 3, 4});
    ASSERT_TRUE(solver.setBest(elsewhere.data(), elsewhere.size()));
    Agent* best = solver.getBestAgent();
    // The best is held in an agent of its own, and later setBest calls refill that same object,
    // which is why the pointer is compared below.
    ASSERT_NE(best, own);
    EXPECT_EQ(best->_mapping.ids, elsewhere);
    EXPECT_EQ(best->getEdgeCorrectness(), 1.0);

    // Ids that are no mapping of this data leave the copy as it was.
    const std::vector<uint32_t> misfit = IslandPair::ids({1, 1, 3, 4});
    EXPECT_FALSE(solver.setBest(misfit.data(), misfit.size()));
    // One id short of a full mapping.
    EXPECT_FALSE(solver.setBest(elsewhere.data(), elsewhere.size() - 1));
    EXPECT_EQ(solver.getBestAgent(), best);
    EXPECT_EQ(best->_mapping.ids, elsewhere);

    // A copy of one of this island's own agents; the agent itself is not kept.
    solver.setBest(*own);
    EXPECT_EQ(solver.getBestAgent(), best);
    EXPECT_EQ(best->_mapping.ids, own->_mapping.ids);
    EXPECT_EQ(best->getGEDScore(), own->getGEDScore());

    // Data prepared anew: the copy is gone.
    pair.state.solver = &solver;
    pair.prepare();
    EXPECT_FALSE(solver.hasBest());
}

TEST_F(IslandSolverTest, PopulationLinesComeFromElsewhereWhileSet)
{
    IslandPair pair;
    pair.prepare();
    IslandDeal deal;
    IslandSolver solver(pair.evo, deal, 0, 2);
    pair.state.solver = &solver;
    pair.add(IslandPair::ids({2, 1, 3, 4}))->_life = 3;

    solver.serialize(pair.state);
    EXPECT_EQ(pair.state.postCommands,
              (std::vector<std::string>{"AGENT 2 1 3 4 0 0 0 0 ", "AGENT_LIFE 3", "AGENT_HEALTH 100"}));
    // Both ways of serializing append to postCommands, so the first lines have to go before the
    // second check.
    pair.state.postCommands.clear();
    solver.saveLines = [](ProgramState& s) { s.postCommands.push_back("# islands: 0"); };
    solver.serialize(pair.state);
    EXPECT_EQ(pair.state.postCommands, std::vector<std::string>{"# islands: 0"});
}
