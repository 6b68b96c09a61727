// The search with a run seed: the same generations without a pool and on any
// number of workers, whatever agents the free list hands out, with duplicates
// removed by the round number.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AgentMgr.h"
#include "Evo.h"
#include "EvoTestNet.h"
#include "RunSeed.h"
#include "ThreadPool.h"

namespace
{
class SeededSearchTest : public TempDirTest
{
};

// Every agent of the population in order: mapping hash, final score, health
// and life, to the bit.
std::string digest(const AgentMgr& mgr)
{
    std::string out;
    char buf[96];
    for (const Agent* a : mgr.agents)
    {
        uint64_t score;
        uint32_t health;
        memcpy(&score, &a->_score, sizeof(score));
        memcpy(&health, &a->_health, sizeof(health));
        snprintf(buf, sizeof(buf), "%016llx%016llx %016llx %08x %u\n", (unsigned long long)a->_mapping.hash[0],
                 (unsigned long long)a->_mapping.hash[1], (unsigned long long)score, health, a->_life);
        out += buf;
    }
    return out;
}

const uint64_t NO_STREAM = ~uint64_t(0);

// The population after each of `rounds` generations of a run seeded with
// `seed`, on `workers` workers (0: no pool); with a stream, the solver's seed
// is that stream's, as an island's would be.
std::vector<std::string> search(EvoTestNet& net, uint64_t seed, unsigned workers, uint32_t rounds,
                                uint64_t stream = NO_STREAM)
{
    net.settings.runSeed = RunSeed(seed);
    ThreadPool pool;
    if (workers)
    {
        testing::internal::CaptureStdout();
        pool.setWorkerSeed(uint32_t(workers));  // the workers' own generators must not matter
        pool.start(workers);
        testing::internal::GetCapturedStdout();
    }
    AgentMgr mgr(net.data);
    Evo evo(net.data, workers ? &pool : nullptr);
    evo.Link(mgr);
    if (stream != NO_STREAM)
        evo.setRunSeed(RunSeed(seed).forStream(stream));
    evo.setRound(0);
    evo.Init();
    std::vector<std::string> out;
    for (uint32_t r = 1; r <= rounds; ++r)
    {
        evo.setRound(r);
        evo.Update();
        out.push_back(digest(mgr));
    }
    evo.Unlink();
    return out;
}
}  // namespace

TEST_F(SeededSearchTest, SameGenerationsWithoutAPoolAndOnOneOrFourWorkers)
{
    struct Case
    {
        const char* name;
        uint32_t greedyOnInit;
        double greedyPerRound;
    } cases[] = {{"random start, greedy offspring", 0, 0.1}, {"greedy start", 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EvoTestNet net;
        ASSERT_TRUE(net.Build({40, 30, 5, 3}));
        net.settings.maxAgents = 30;
        net.settings.evo_greedyInitOnInit = c.greedyOnInit;
        net.settings.evo_greedyInitPerRound = c.greedyPerRound;
        // 25 rounds: duplicates are removed in rounds 10 and 20.
        const std::vector<std::string> inline_ = search(net, 7, 0, 25);
        const std::vector<std::string> one = search(net, 7, 1, 25);
        const std::vector<std::string> four = search(net, 7, 4, 25);
        ASSERT_EQ(inline_.size(), 25u);
        for (size_t r = 0; r < inline_.size(); ++r)
        {
            SCOPED_TRACE(r + 1);
            EXPECT_EQ(one[r], inline_[r]);
            EXPECT_EQ(four[r], inline_[r]);
        }
        EXPECT_NE(search(net, 8, 4, 25).back(), inline_.back());
    }
}

TEST_F(SeededSearchTest, IslandsSearchOnSeedsOfTheirOwn)
{
    EvoTestNet net;
    ASSERT_TRUE(net.Build({40, 30, 5, 3}));
    net.settings.maxAgents = 30;
    const std::vector<std::string> island1 = search(net, 7, 0, 10, 1);
    EXPECT_EQ(search(net, 7, 2, 10, 1), island1);
    EXPECT_NE(search(net, 7, 0, 10, 2).back(), island1.back());
    EXPECT_NE(search(net, 7, 0, 10).back(), island1.back());
}

// A retired agent handed out again still holds its old mapping; in a seeded
// run a random mapping does not depend on it, since a resumed run hands out
// new agents instead.
TEST_F(SeededSearchTest, RandomMappingOfARecycledAgentIsThatOfANewOne)
{
    EvoTestNet net;
    ASSERT_TRUE(net.Build({30, 20, 9, 4}));
    net.settings.runSeed = RunSeed(7);
    AgentMgr mgr(net.data);
    Evo evo(net.data, nullptr);
    evo.Link(mgr);

    Agent* old = mgr.newAgent();
    MTRand scramble(3);
    evo._InitMappingRandom(old, scramble);
    scoreAgent(*old);
    mgr.deleteAgent(old);
    Agent* recycled = mgr.newAgent();
    ASSERT_EQ(recycled, old);
    Agent* fresh = mgr.newAgent();
    ASSERT_NE(fresh, old);

    MTRand r1(5), r2(5);
    evo._InitMappingRandom(recycled, r1);
    evo._InitMappingRandom(fresh, r2);
    EXPECT_EQ(recycled->_mapping.ids, fresh->_mapping.ids);
    EXPECT_TRUE(recycled->sanityCheck());
    EXPECT_TRUE(prematchedUntouched(*recycled, net.data));
    scoreAgent(*recycled);
    scoreAgent(*fresh);
    EXPECT_EQ(recycled->_pairScores, fresh->_pairScores);
    EXPECT_EQ(recycled->_score, fresh->_score);
    EXPECT_EQ(recycled->_indexv, fresh->_indexv);
    mgr.agents.push_back(recycled);
    mgr.agents.push_back(fresh);
    evo.Unlink();
}

// A run resumed after round 15 removes duplicates in round 20, as the run that
// never stopped does, not ten generations after the resume.
TEST_F(SeededSearchTest, DuplicatesAreRemovedInRoundsThatAreMultiplesOfTen)
{
    EvoTestNet net;
    ASSERT_TRUE(net.Build({8, 4, 18, 0}));
    net.settings.runSeed = RunSeed(7);
    // No offspring and no retirement: only the duplicate removal changes the size.
    net.settings.maxAgents = 0;
    net.settings.maxHealthDrop = 0;
    AgentMgr mgr(net.data);
    Evo evo(net.data, nullptr);
    evo.Link(mgr);
    MTRand r(2024);
    Agent* p = mgr.newAgent();
    evo._InitMappingRandom(p, r);
    mgr.agents.push_back(p);
    for (int i = 0; i < 4; ++i)
    {
        Agent* a = mgr.newAgent();
        a->copyFrom(*p);
        a->makeDirty();
        mgr.agents.push_back(a);
    }
    Agent* other = mgr.newAgent();
    evo._InitMappingRandom(other, r);
    mgr.agents.push_back(other);
    for (uint32_t round = 16; round <= 21; ++round)
    {
        SCOPED_TRACE(round);
        evo.setRound(round);
        evo.Update();
        EXPECT_EQ(mgr.agents.size(), round < 20 ? 6u : 2u);
    }
    evo.Unlink();
}
