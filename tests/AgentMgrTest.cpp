/*
 * Exercises AgentMgr: its two comparators, sorting, duplicate removal, compaction, reuse of
 * retired agents, random selection, and the text form of a population. The fixture builds one
 * small network and a manager on its data. Tests plant scores and hashes directly in agents, then
 * look at the population vector `agents` and the free list `freeAgents`, between which agents
 * move. A lower score is better throughout, and the order of the free list matters because retired
 * agents are handed out again from its end.
 */
#include <algorithm>
#include <limits>
#include <memory>

#include "AgentMgr.h"
#include "EvoTestNet.h"
#include "ProgramState.h"

namespace
{

class AgentMgrTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, with the manager living in between.
        TempDirTest::SetUp();
        ASSERT_TRUE(net.Build({6, 3, 11, 0}));
        mgr.reset(new AgentMgr(net.data));
    }
    void TearDown() override
    {
        mgr.reset();
        TempDirTest::TearDown();
    }
    // An agent with a planted, current final score and mapping hash.
    Agent* planted(double score, uint64_t h0, uint64_t h1 = 0)
    {
        // The cleared dirty flag makes the comparators take the planted score as it stands; with
        // the flag set they would recompute it from the mapping.
        Agent* a = mgr->newAgent();
        a->_score = score;
        a->_dirtyScore = false;
        a->_mapping.hash[0] = h0;
        a->_mapping.hash[1] = h1;
        a->_mapping.hashValid = true;
        return a;
    }
    // The "AGENT" argument text of the default mapping with positions i and j exchanged.
    std::string idLine(uint32_t i, uint32_t j) const
    {
        std::vector<uint32_t> ids = net.data.varMapping.ids;
        std::swap(ids[i], ids[j]);
        std::string s;
        // Each number is followed by a blank, the last one too, so a test can append to the text
        // directly: good + "0" holds one number more.
        for (uint32_t id : ids)
            s += std::to_string(id) + " ";
        return s;
    }
    // Declared before mgr, so it is destroyed after the manager that was built on its data.
    EvoTestNet net;
    std::unique_ptr<AgentMgr> mgr;
};

TEST_F(AgentMgrTest, HashComparatorOrdersByScoreThenStoredHashBytes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the case where the first half decides, the second halves 0xFF and 0 would give the
    // opposite order, so a comparison that starts with the wrong half is caught.
    struct Case
    {
        const char* what;
        double sa;
        uint64_t a0, a1;
        double sb;
        uint64_t b0, b1;
        bool aFirst;
    } cases[] = {
        {"lower score wins whatever the hash", 1.0, 9, 9, 2.0, 0, 0, true},
        {"higher score loses", 3.0, 0, 0, 2.0, 9, 9, false},
        // Byte 0 of a is 0x00 and of b 0x01: a is first although a's word is larger.
        {"least significant byte first", 1.0, 0x0100, 0, 1.0, 0x0001, 0, true},
        {"first half decides before the second", 1.0, 1, 0xFF, 1.0, 2, 0, true},
        {"second half decides on equal first halves", 1.0, 5, 0x0200, 1.0, 5, 0x0300, true},
        {"equal hashes are not ordered", 1.0, 5, 5, 1.0, 5, 5, false},
        {"NaN on the left", nan, 0, 0, 1.0, 1, 1, false},
        {"NaN on the right", 1.0, 0, 0, nan, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Agent* a = planted(c.sa, c.a0, c.a1);
        Agent* b = planted(c.sb, c.b0, c.b1);
        EXPECT_EQ(AgentPtrHashCmp(a, b), c.aFirst);
        // The plain comparator looks at the score alone, so the four cases with equal scores
        // expect false here whatever their hashes. With NaN on either side the < is false as well.
        EXPECT_EQ(AgentPtrCmp(a, b), c.sa < c.sb);
        mgr->deleteAgent(a);
        mgr->deleteAgent(b);
    }
}

TEST_F(AgentMgrTest, ComparatorsRecomputeStaleScores)
{
    Agent* a = mgr->newAgent();
    a->_CalcFinalScore();
    const double real = a->_score;
    // This score lies between the real score of a and the stale one planted next. Agent a comes
    // first just when its score is recomputed: real < real + 0.5, but real + 1.0 is not.
    Agent* b = planted(real + 0.5, 0);
    a->_score = real + 1.0;  // planted and stale: the comparator must not trust it
    a->_dirtyScore = true;
    EXPECT_TRUE(AgentPtrCmp(a, b));
    EXPECT_EQ(a->_score, real);
    a->_dirtyScore = true;
    EXPECT_TRUE(AgentPtrHashCmp(a, b));
    mgr->deleteAgent(a);
    mgr->deleteAgent(b);
}

TEST_F(AgentMgrTest, SortsBestFirst)
{
    for (double s : {0.5, 0.2, 0.9, 0.1, 0.7})
        mgr->agents.push_back(planted(s, uint64_t(s * 10)));
    // The fourth agent has 0.1, the lowest of the five scores. Its pointer is taken now because
    // Sort() reorders the vector.
    Agent* best = mgr->agents[3];
    mgr->Sort();
    EXPECT_EQ(mgr->agents[0], best);
    EXPECT_TRUE(std::is_sorted(mgr->agents.begin(), mgr->agents.end(), AgentPtrCmp));
    mgr->SortForDuplicateRemoval();
    EXPECT_EQ(mgr->agents[0], best);
}

TEST_F(AgentMgrTest, DropDuplicatesRemovesOnlyCopiesOfEachRunsFirstAgent)
{
    struct Member
    {
        double score;
        uint64_t hash;
    };
    // In "several runs" the agents 1 and 4 equal the first of their run and are retired in that
    // order. Compaction then destroys the last one retired, 4, which leaves {1} on the free list.
    // Agent 3 has another hash than the first of its run and stays.
    struct Case
    {
        const char* what;
        std::vector<Member> pop;       // already in duplicate-removal order
        std::vector<size_t> survivors;  // indices into pop
        std::vector<size_t> freed;      // left on the free list, oldest first
    } cases[] = {
        {"empty", {}, {}, {}},
        {"single agent", {{1.0, 7}}, {0}, {}},
        {"two equal agents", {{1.0, 3}, {1.0, 3}}, {0}, {}},
        {"two agents of equal score", {{1.0, 3}, {1.0, 4}}, {0, 1}, {}},
        {"later members equal each other, not the first", {{1.0, 1}, {1.0, 2}, {1.0, 2}}, {0, 1, 2}, {}},
        // Both copies are retired; Compact then destroys the later one.
        {"three equal agents", {{1.0, 3}, {1.0, 3}, {1.0, 3}}, {0}, {1}},
        {"equal hash across different scores is kept", {{1.0, 4}, {2.0, 4}}, {0, 1}, {}},
        {"several runs", {{1.0, 5}, {1.0, 5}, {2.0, 6}, {2.0, 8}, {2.0, 6}, {3.0, 9}}, {0, 2, 3, 5}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A manager of its own for each case, so that the free list starts empty and shows just
        // what this call retired.
        AgentMgr m(net.data);
        // Keeps the original order, since DropDuplicates changes the population; the indices in
        // the table refer to this list.
        std::vector<Agent*> made;
        for (const Member& x : c.pop)
        {
            Agent* a = m.newAgent();
            a->_score = x.score;
            a->_dirtyScore = false;
            a->_mapping.hash[0] = x.hash;
            // The second half follows from the first, so two agents agree in the whole hash
            // exactly when their table values agree.
            a->_mapping.hash[1] = ~x.hash;
            made.push_back(a);
        }
        m.agents = made;
        m.DropDuplicates();
        std::vector<Agent*> expectPop, expectFree;
        for (size_t i : c.survivors)
            expectPop.push_back(made[i]);
        for (size_t i : c.freed)
            expectFree.push_back(made[i]);
        EXPECT_EQ(m.agents, expectPop);
        EXPECT_EQ(m.freeAgents, expectFree);
    }
}

TEST_F(AgentMgrTest, CompactKeepsOrderAndReleasesOneSpare)
{
    Agent* a[5];
    for (Agent*& x : a)
        mgr->agents.push_back(x = mgr->newAgent());
    // Both spares are created before either is retired; otherwise the second newAgent() would hand
    // back the first.
    Agent* spare1 = mgr->newAgent();
    Agent* spare2 = mgr->newAgent();
    mgr->deleteAgent(spare1);
    mgr->deleteAgent(spare2);

    mgr->Compact();  // nothing to remove: the free list is left alone
    EXPECT_EQ(mgr->agents, std::vector<Agent*>(a, a + 5));
    EXPECT_EQ(mgr->freeAgents, (std::vector<Agent*>{spare1, spare2}));

    // Retiring an agent and clearing its slot are separate steps: deleteAgent puts the agent on
    // the free list, and Compact removes the slots that are null.
    mgr->deleteAgent(a[1]);
    mgr->deleteAgent(a[3]);
    mgr->agents[1] = nullptr;
    mgr->agents[3] = nullptr;
    mgr->Compact();  // removes two slots, destroys the most recently retired agent (a[3])
    EXPECT_EQ(mgr->agents, (std::vector<Agent*>{a[0], a[2], a[4]}));
    // The list was spare1, spare2, a[1], a[3] before the call. Two slots went, but a single agent
    // was destroyed, from the end.
    EXPECT_EQ(mgr->freeAgents, (std::vector<Agent*>{spare1, spare2, a[1]}));

    mgr->agents[0] = nullptr;
    mgr->deleteAgent(a[0]);
    mgr->Compact();  // the agent retired just now is the one destroyed
    EXPECT_EQ(mgr->agents, (std::vector<Agent*>{a[2], a[4]}));
    EXPECT_EQ(mgr->freeAgents, (std::vector<Agent*>{spare1, spare2, a[1]}));
}

TEST_F(AgentMgrTest, NewAgentReusesTheLastRetiredAgent)
{
    Agent* fresh = mgr->newAgent();
    EXPECT_EQ(fresh->_mapping.ids, net.data.varMapping.ids);
    EXPECT_EQ(fresh->_health, net.settings.basicHealth);
    EXPECT_TRUE(fresh->anyDirty());

    // Taken before anything is retired, so this is a second object and not fresh again.
    Agent* old = mgr->newAgent();
    // A mark on the mapping, which shows later that reuse does not restore the default one.
    std::swap(old->_mapping.ids[0], old->_mapping.ids[1]);
    old->_life = 17;
    old->_health = -3.0f;
    mgr->deleteAgent(fresh);
    mgr->deleteAgent(old);
    // The free list works as a stack: old was retired last and comes back first.
    EXPECT_EQ(mgr->newAgent(), old);
    EXPECT_EQ(old->_life, 0u);
    EXPECT_EQ(old->_health, -3.0f);  // everything but the life is left for the caller
    EXPECT_NE(old->_mapping.ids, net.data.varMapping.ids);
    EXPECT_EQ(mgr->newAgent(), fresh);
    EXPECT_TRUE(mgr->freeAgents.empty());
    // At this point neither agent is in the population or on the free list; this gives both back
    // to the manager.
    mgr->agents = {fresh, old};
}

TEST_F(AgentMgrTest, RandomAgentDrawsAmongTheBoundedPrefix)
{
    MTRand rng(99);
    // An empty population yields null, with or without a bound.
    EXPECT_EQ(mgr->GetRandomAgent(rng), nullptr);
    EXPECT_EQ(mgr->GetRandomAgent(rng, 3), nullptr);
    for (int i = 0; i < 5; ++i)
        mgr->agents.push_back(mgr->newAgent());

    // The bound k is the last index that may be drawn, cut to the end of the population: k = 2
    // reaches agents 0 to 2, and 15 reaches all five. The largest value checks that forming k + 1,
    // which would wrap to 0, does no harm.
    struct Case
    {
        uint32_t k;
        uint32_t reach;  // agents that can be drawn
    } cases[] = {{0, 1}, {2, 3}, {4, 5}, {15, 5}, {0xFFFFFFFFu, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.k);
        MTRand draw(1234), twin(1234);
        std::vector<int> hits(5, 0);
        for (int n = 0; n < 500; ++n)
        {
            Agent* a = mgr->GetRandomAgent(draw, c.k);
            size_t idx = std::find(mgr->agents.begin(), mgr->agents.end(), a) - mgr->agents.begin();
            // An agent that is not found would give index 5, past the end of hits, so this must
            // stop the test before the count below.
            ASSERT_LT(idx, c.reach);
            // One bounded draw of the generator per call.
            EXPECT_EQ(idx, twin.uniformInt(c.reach - 1));
            ++hits[idx];
        }
        for (uint32_t i = 0; i < c.reach; ++i)
            EXPECT_GT(hits[i], 0) << "agent " << i << " never drawn";
    }
    // Without a bound the draw covers the whole population; uniformInt(4) includes 4.
    MTRand draw(5), twin(5);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(mgr->GetRandomAgent(draw), mgr->agents[twin.uniformInt(4)]);
}

TEST_F(AgentMgrTest, LoadsAgentLines)
{
    const uint32_t N = net.size();
    std::string good = idLine(0, 3);

    // Accepted: joins the population and takes the following AGENT_ lines.
    testing::internal::CaptureStdout();
    // There is no current agent yet that could take the value, so the line is refused.
    EXPECT_FALSE(mgr->unserialize("AGENT_LIFE", "5"));
    EXPECT_TRUE(mgr->unserialize("AGENT", good));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(mgr->agents.size(), 1u);
    Agent* first = mgr->agents[0];
    EXPECT_EQ(mgr->currentAgent, first);
    EXPECT_EQ(first->_mapping.ids[0], net.data.varMapping.ids[3]);
    EXPECT_EQ(first->_mapping.node[0], net.data.varMapping.node[3]);
    // The index is addressed by id minus 1 and holds the position of that node.
    EXPECT_EQ(first->_indexv[net.data.varMapping.ids[3] - 1], 0u);
    EXPECT_TRUE(mgr->unserialize("AGENT_LIFE", "12"));
    EXPECT_TRUE(mgr->unserialize("AGENT_HEALTH", "33.5"));
    EXPECT_EQ(first->_life, 12u);
    EXPECT_EQ(first->_health, 33.5f);
    EXPECT_FALSE(mgr->unserialize("AGENT_COLOUR", "3"));
    EXPECT_FALSE(mgr->unserialize("AGENTS", "3"));

    const std::string warn =
        "WARNING: Failed to load Agent, mapping is incorrect or incompatible with current settings!\n";
    std::string tooBig = good;
    tooBig.replace(0, tooBig.find(' '), std::to_string(N + 1));
    // The first number becomes the id that also stands at position 1, which idLine(0, 3) left in
    // place. The count stays right, so the duplicate is what gets noticed.
    std::string twice = std::to_string(net.data.varMapping.ids[1]) + good.substr(good.find(' '));
    std::string count = "AgentMgr::unserialize: ERROR: " + std::to_string(N - 1) + " nodes in mapping, but should be " +
                        std::to_string(N) + "!\n";
    std::string countMore = "AgentMgr::unserialize: ERROR: " + std::to_string(N + 1) +
                            " nodes in mapping, but should be " + std::to_string(N) + "!\n";
    struct Case
    {
        const char* what;
        std::string text;
        // A full-length mapping with wrong contents still counts as a handled line and returns
        // true with a warning; a wrong count returns false. In the last case the 0 behind the x
        // would make the count right if reading went on.
        bool result;
        std::string message;
    } cases[] = {
        {"number above N", tooBig, true, warn},
        {"node used twice", twice, true, warn},
        {"one number short", good.substr(good.find(' ') + 1), false, count},
        {"one number too many", good + "0", false, countMore},
        {"reading stops at a non-number", good.substr(good.find(' ') + 1) + "x 0", false, count},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t freeBefore = mgr->freeAgents.size();
        testing::internal::CaptureStdout();
        EXPECT_EQ(mgr->unserialize("AGENT", c.text), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(mgr->agents.size(), 1u);
        // A wrong mapping leaves one more agent on the free list, a wrong count none.
        EXPECT_EQ(mgr->freeAgents.size(), freeBefore + (c.result ? 1 : 0));
        EXPECT_EQ(mgr->currentAgent, first);
    }
    // The AGENT_ lines after a rejected agent still go to the one accepted before.
    EXPECT_TRUE(mgr->unserialize("AGENT_LIFE", "40"));
    EXPECT_EQ(first->_life, 40u);

    // Blanks around the numbers do not matter.
    EXPECT_TRUE(mgr->unserialize("AGENT", "  \t" + idLine(1, 2) + "  "));
    ASSERT_EQ(mgr->agents.size(), 2u);
    EXPECT_EQ(mgr->currentAgent, mgr->agents[1]);
}

TEST_F(AgentMgrTest, WrittenAgentsLoadBack)
{
    for (auto sw : {std::make_pair(0u, 4u), std::make_pair(2u, 7u)})
    {
        Agent* a = mgr->newAgent();
        std::swap(a->_mapping.ids[sw.first], a->_mapping.ids[sw.second]);
        // Ids and nodes are parallel arrays and must be exchanged together; makeDirty() then
        // brings the index into line.
        std::swap(a->_mapping.node[sw.first], a->_mapping.node[sw.second]);
        a->makeDirty();
        a->_life = 8 + sw.first;
        // Exact in binary and short in decimal, so the health survives the text form unchanged.
        a->_health = 12.25f;
        mgr->agents.push_back(a);
    }
    ProgramState state(nullptr);
    mgr->serialize(state);

    AgentMgr back(net.data);
    for (const std::string& line : state.postCommands)
    {
        // The key ends at the first blank. The rest, with the blanks between the ids, is the
        // value.
        const size_t sp = line.find(' ');
        ASSERT_NE(sp, std::string::npos) << line;
        EXPECT_TRUE(back.unserialize(line.substr(0, sp), line.substr(sp + 1))) << line;
    }
    ASSERT_EQ(back.agents.size(), mgr->agents.size());
    for (size_t i = 0; i < back.agents.size(); ++i)
    {
        EXPECT_EQ(back.agents[i]->_mapping.ids, mgr->agents[i]->_mapping.ids);
        // Node pointers can be compared because both managers work on the same net.data.
        EXPECT_EQ(back.agents[i]->_mapping.node, mgr->agents[i]->_mapping.node);
        EXPECT_EQ(back.agents[i]->_life, mgr->agents[i]->_life);
        EXPECT_EQ(back.agents[i]->_health, mgr->agents[i]->_health);
    }
}

}  // namespace
