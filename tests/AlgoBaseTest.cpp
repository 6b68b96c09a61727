/*
 * Checks the base behaviour shared by solvers: hashing a mapping, bringing scores up to date,
 * linking to a population and reading state lines. The fixture builds a small network and an
 * AgentMgr on it, and a solver with empty Init and Update is linked to that manager. Agents are
 * pushed straight into the manager's list with edited mappings and marked dirty, so _CalcScores
 * has known work to do. Scoring must come before sorting or comparing, because scores and hashes
 * are stale until then.
 */
#include <murmurhash.h>

#include <cstring>
#include <memory>

#include "AgentMgr.h"
#include "AlgoBase.h"
#include "EvoTestNet.h"
#include "ThreadPool.h"

namespace
{

// Published MurmurHash3_x64_128 outputs with seed 0: the library must be that variant.
TEST(MappingHash, LibraryMatchesPublishedVectors)
{
    struct Case
    {
        const char* text;
        uint64_t h1, h2;
    } cases[] = {
        {"", 0, 0},
        {"hello", 0xcbd8a7b341bd9b02ull, 0x5b1e906a48ae1d19ull},
        {"The quick brown fox jumps over the lazy dog", 0xe34bbc7bbc071b6cull, 0x7a433ca9c49a9347ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting from nonzero words matters for the empty text, whose expected hash is 0, 0:
        // zeros here would pass even if nothing were written.
        uint64_t out[2] = {1, 1};
        lmmh_x64_128(c.text, unsigned(strlen(c.text)), 0, out);
        EXPECT_EQ(out[0], c.h1);
        EXPECT_EQ(out[1], c.h2);
    }
}

// A minimal solver: only the base class behaviour is under test.
class TestSolver : public AlgoBase
{
public:
    using AlgoBase::AlgoBase;
    void Init() override {}
    void Update() override {}
    void _OnUnlink() override
    {
        ++unlinkCalls;
        // Records whether the manager is still reachable inside the hook, since Unlink clears
        // agentMgr by the time it returns.
        sawMgrOnUnlink = agentMgr != nullptr;
    }
    int unlinkCalls = 0;
    bool sawMgrOnUnlink = false;
};

class AlgoBaseTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(net.Build({10, 6, 7, 0}));
        mgr.reset(new AgentMgr(net.data));
    }
    void TearDown() override
    {
        mgr.reset();
        TempDirTest::TearDown();
    }
    // Adds an agent whose mapping is the default one with positions i and j exchanged.
    Agent* addSwapped(uint32_t i, uint32_t j)
    {
        Agent* a = mgr->newAgent();
        // ids and node describe the same mapping, so both are exchanged together. Equal i and j
        // leave the default mapping unchanged.
        std::swap(a->_mapping.ids[i], a->_mapping.ids[j]);
        std::swap(a->_mapping.node[i], a->_mapping.node[j]);
        // Writing to the mapping directly leaves old scores and hash in place; without this mark
        // _CalcScores would skip the agent.
        a->makeDirty();
        mgr->agents.push_back(a);
        return a;
    }
    EvoTestNet net;
    std::unique_ptr<AgentMgr> mgr;
};

TEST_F(AlgoBaseTest, HashCoversEveryIdAsLittleEndianBytes)
{
    Agent agent(net.data, net.data.varMapping);
    Agent* a = &agent;
    // Ids above 255 show byte order and width; the last position shows the length.
    a->_mapping.ids = {0x01020304u, 7, 0, 0xFFFFFFFFu};
    // Four ids of four bytes each, lowest byte first: 0x01020304 becomes 4, 3, 2, 1.
    unsigned char bytes[16] = {4, 3, 2, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    uint64_t expect[2];
    lmmh_x64_128(bytes, sizeof(bytes), 0, expect);

    a->_mapping.hashValid = false;
    computeMappingHash(*a);
    EXPECT_TRUE(a->_mapping.hashValid);
    EXPECT_EQ(a->_mapping.hash[0], expect[0]);
    EXPECT_EQ(a->_mapping.hash[1], expect[1]);

    // hashValid is still true here, so the changed result also shows that computeMappingHash
    // recomputes whatever the flag says.
    a->_mapping.ids[3] = 0xFFFFFFFEu;
    computeMappingHash(*a);
    EXPECT_NE(a->_mapping.hash[0], expect[0]);
}

// Runs _CalcScores inline and on a pool of two workers.
class AlgoBaseScoring : public AlgoBaseTest, public testing::WithParamInterface<bool>
{
};

TEST_P(AlgoBaseScoring, BringsStaleAgentsUpToDateAndSkipsCleanOnes)
{
    // Declared before the solver, so it is destroyed after the solver that holds a pointer to it.
    std::unique_ptr<ThreadPool> pool;
    if (GetParam())
    {
        pool.reset(new ThreadPool());
        // Keeps anything the pool prints while starting out of the test output.
        testing::internal::CaptureStdout();
        pool->start(2);
        testing::internal::GetCapturedStdout();
    }
    TestSolver solver(ALGO_EVO, net.data, pool.get());
    // The solver has its own rng only when it runs without a pool.
    EXPECT_EQ(solver.rng != nullptr, pool == nullptr);
    solver.Link(*mgr);

    Agent* a = addSwapped(0, 1);
    Agent* b = addSwapped(0, 1);
    Agent* c = addSwapped(2, 5);
    solver._CalcScores();
    for (Agent* x : mgr->agents)
    {
        EXPECT_FALSE(x->anyDirty());
        EXPECT_TRUE(x->_mapping.hashValid);
        // Pair scores are current too, so offspring jobs only read them.
        for (unsigned char d : x->_pairDirty)
            EXPECT_EQ(d, 0);
    }
    EXPECT_EQ(0, memcmp(a->_mapping.hash, b->_mapping.hash, 16));
    EXPECT_NE(0, memcmp(a->_mapping.hash, c->_mapping.hash, 16));

    // A clean agent is not queued: a planted score survives. A changed one is rescored.
    const uint64_t cHash = c->_mapping.hash[0];
    // Set without makeDirty, so the agent still counts as clean.
    a->_score = -42.0;
    // Undoes the exchange of 2 and 5, then applies 0 and 1. The score is later compared with b,
    // because a holds the planted value.
    std::swap(c->_mapping.ids[2], c->_mapping.ids[5]);
    std::swap(c->_mapping.node[2], c->_mapping.node[5]);
    std::swap(c->_mapping.ids[0], c->_mapping.ids[1]);
    std::swap(c->_mapping.node[0], c->_mapping.node[1]);
    c->makeDirty();
    c->_score = -1.0;
    solver._CalcScores();
    EXPECT_EQ(a->_score, -42.0);
    EXPECT_EQ(c->_score, b->_score);  // c is back to the mapping that a and b share
    EXPECT_NE(c->_mapping.hash[0], cHash);
    EXPECT_EQ(0, memcmp(c->_mapping.hash, b->_mapping.hash, 16));
    solver.Unlink();
}

INSTANTIATE_TEST_SUITE_P(InlineAndPool, AlgoBaseScoring, testing::Values(false, true));

TEST_F(AlgoBaseTest, LinkBestAgentAndUnlink)
{
    TestSolver solver(ALGO_EVO, net.data, nullptr);
    EXPECT_TRUE(solver.IsEmpty());
    EXPECT_EQ(solver.getBestAgent(), nullptr);
    solver.Link(*mgr);
    EXPECT_TRUE(solver.IsEmpty());
    EXPECT_EQ(solver.getBestAgent(), nullptr);

    addSwapped(0, 1);
    addSwapped(0, 0);  // the default mapping
    addSwapped(3, 4);
    solver._CalcScores();
    // Lower scores are better, so after sorting the best agent is at index 0.
    mgr->Sort();
    EXPECT_FALSE(solver.IsEmpty());
    EXPECT_EQ(solver.getBestAgent(), mgr->agents[0]);
    for (Agent* x : mgr->agents)
        EXPECT_LE(solver.getBestAgent()->_score, x->_score);

    solver.Unlink();
    EXPECT_EQ(solver.unlinkCalls, 1);
    EXPECT_TRUE(solver.sawMgrOnUnlink);
    EXPECT_EQ(solver.agentMgr, nullptr);
}

TEST_F(AlgoBaseTest, StateLinesGoToThePopulation)
{
    TestSolver solver(ALGO_EVO, net.data, nullptr);
    solver.Link(*mgr);
    EXPECT_FALSE(solver.unserialize("AGENT_LIFE", "3"));  // no agent accepted yet
    std::string ids;
    // Positions past nVar are written as 0: with size 5 and nVar 3 the text would be "1 2 3 0 0 ".
    for (uint32_t k = 1; k <= net.size(); ++k)
        ids += std::to_string(k <= net.data.nVar() ? k : 0) + " ";
    EXPECT_TRUE(solver.unserialize("AGENT", ids));
    ASSERT_EQ(mgr->agents.size(), 1u);
    EXPECT_TRUE(solver.unserialize("AGENT_LIFE", "3"));
    EXPECT_EQ(mgr->agents[0]->_life, 3u);
    // An unknown key is reported by returning false, even with an agent present.
    EXPECT_FALSE(solver.unserialize("NOSUCHKEY", "1"));
    solver.Unlink();
}

}  // namespace
