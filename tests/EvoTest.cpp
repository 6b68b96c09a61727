#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "AgentMgr.h"
#include "Evo.h"
#include "EvoTestNet.h"
#include "ProgramState.h"
#include "ThreadPool.h"

namespace
{

// One network pair, a population manager and a solver without a pool whose
// generator is seeded, so every run is reproducible.
class EvoTest : public TempDirTest
{
protected:
    void TearDown() override
    {
        if (evo && evo->agentMgr)
            evo->Unlink();
        evo.reset();
        mgr.reset();
        TempDirTest::TearDown();
    }
    bool Start(const EvoPairShape& shape, ThreadPool* pool = nullptr)
    {
        if (!net.Build(shape))
            return false;
        mgr.reset(new AgentMgr(net.data));
        evo.reset(new Evo(net.data, pool));
        evo->Link(*mgr);
        if (evo->rng)
            evo->rng->seed(shape.seed);
        return true;
    }
    // A scored agent with a random mapping, not in the population.
    Agent* randomAgent()
    {
        Agent* a = mgr->newAgent();
        evo->_InitMappingRandom(a, rng);
        score(a);
        return a;
    }
    // What the scoring batch does for one agent.
    static void score(Agent* a)
    {
        a->_CalcFinalScore();
        a->getPairSumScore();
        computeMappingHash(*a);
    }
    // Plants current pair scores: `base` everywhere, with the given exceptions.
    static void plantPairScores(Agent* a, double base, const std::vector<std::pair<uint32_t, double>>& at)
    {
        std::fill(a->_pairScores.begin(), a->_pairScores.end(), base);
        for (auto& x : at)
            a->_pairScores[x.first] = x.second;
        std::fill(a->_pairDirty.begin(), a->_pairDirty.end(), 0);
        double sum = 0;
        for (double s : a->_pairScores)
            sum += s;
        a->_pairSumScore = sum / double(a->_pairScores.size());
        a->_dirtyPairSum = false;
        a->_dropPairOrder();  // built from the scores before
    }
    // Every agent is a valid one-to-one mapping with its prematched pairs in place.
    void expectAllSane(const char* where)
    {
        SCOPED_TRACE(where);
        for (Agent* a : mgr->agents)
        {
            ASSERT_TRUE(a->sanityCheck());
            ASSERT_TRUE(prematchedUntouched(*a, net.data));
            ASSERT_GT(a->_health, 0.0f);
        }
    }
    EvoTestNet net;
    std::unique_ptr<AgentMgr> mgr;
    std::unique_ptr<Evo> evo;
    MTRand rng{2024};
};

TEST_F(EvoTest, ExchangePositionsKeepsIndexAndMarksCaches)
{
    ASSERT_TRUE(Start({6, 3, 1, 0}));
    const uint32_t empty = net.data.nVar();  // first position without a variable node
    for (bool withFlags : {true, false})
    {
        SCOPED_TRACE(withFlags);
        Agent agent(net.data, net.data.varMapping);
        Agent* a = &agent;
        score(a);
        const std::vector<uint32_t> ids = a->_mapping.ids;
        const std::vector<ProteinNode*> nodes = a->_mapping.node;

        Evo::_ExchangePositions(a, 1, 4, withFlags);
        Evo::_ExchangePositions(a, 2, empty, withFlags);
        EXPECT_EQ(a->_mapping.ids[1], ids[4]);
        EXPECT_EQ(a->_mapping.ids[4], ids[1]);
        EXPECT_EQ(a->_mapping.node[1], nodes[4]);
        EXPECT_EQ(a->_mapping.ids[2], 0u);
        EXPECT_EQ(a->_mapping.node[2], nullptr);
        EXPECT_EQ(a->_mapping.ids[empty], ids[2]);
        EXPECT_EQ(a->_indexv[ids[4] - 1], 1u);
        EXPECT_EQ(a->_indexv[ids[1] - 1], 4u);
        EXPECT_EQ(a->_indexv[ids[2] - 1], empty);
        for (uint32_t p = 0; p < a->_pairDirty.size(); ++p)
            EXPECT_EQ(a->_pairDirty[p] != 0, p == 1 || p == 4 || p == 2 || p == empty) << p;
        EXPECT_EQ(a->anyDirty(), withFlags);
        EXPECT_EQ(a->_dirtyScore && a->_dirtyGED && a->_dirtyPairSum && a->_dirtyGEDInfo, withFlags);
        EXPECT_EQ(a->_mapping.hashValid, !withFlags);
        EXPECT_TRUE(a->sanityCheck());
    }
}

TEST_F(EvoTest, InitTopsThePopulationUp)
{
    ASSERT_TRUE(Start({8, 4, 2, 0}));
    struct Case
    {
        uint32_t existing, maxAgents, expectSize;
    } cases[] = {{0, 10, 10}, {7, 10, 10}, {12, 10, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.existing);
        AgentMgr m(net.data);
        evo->Unlink();
        evo->Link(m);
        for (uint32_t i = 0; i < c.existing; ++i)
            m.agents.push_back(m.newAgent());
        const std::vector<Agent*> before = m.agents;
        net.settings.maxAgents = c.maxAgents;
        evo->Init();
        ASSERT_EQ(m.agents.size(), c.expectSize);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), m.agents.begin()));
        for (Agent* a : m.agents)
            EXPECT_TRUE(a->sanityCheck());
        evo->Unlink();
        evo->Link(*mgr);
    }
}

// Variable node v pairs perfectly only with reference position (v + 1) mod n, so
// every greedy mapping is that rotation, whatever order the nodes are served in.
void plantRotation(DataHolder& d)
{
    const uint32_t n = d.nVar();
    for (uint32_t p = 0; p < d.nRef(); ++p)
        for (uint32_t v = 0; v < n; ++v)
            d.combinedScores.set(p + 1, v + 1, p == (v + 1) % n ? 0.0 : 1.0);
}
bool isRotation(const Agent* a, const DataHolder& d)
{
    const uint32_t n = d.nVar();
    for (uint32_t v = 0; v < n; ++v)
        if (a->_mapping.ids[(v + 1) % n] != d.varMapping.ids[v])
            return false;
    return true;
}

TEST_F(EvoTest, InitialMappingsAreRandomOrGreedyAsSet)
{
    ASSERT_TRUE(Start({8, 4, 3, 0}));
    plantRotation(net.data);
    net.settings.maxAgents = 12;
    for (uint32_t greedy : {0u, 1u})
    {
        SCOPED_TRACE(greedy);
        AgentMgr m(net.data);
        evo->Unlink();
        evo->Link(m);
        net.settings.evo_greedyInitOnInit = greedy;
        evo->Init();
        ASSERT_EQ(m.agents.size(), 12u);
        size_t rotations = 0, defaults = 0;
        for (Agent* a : m.agents)
        {
            EXPECT_TRUE(a->sanityCheck());
            rotations += isRotation(a, net.data);
            defaults += a->_mapping.ids == net.data.varMapping.ids;
        }
        EXPECT_EQ(rotations, greedy ? 12u : 0u);
        EXPECT_EQ(defaults, 0u);
        evo->Unlink();
        evo->Link(*mgr);
    }
}

TEST_F(EvoTest, RandomMappingLeavesPrematchedPairsAlone)
{
    ASSERT_TRUE(Start({12, 6, 4, 4}));
    ASSERT_EQ(net.P(), 4u);
    std::set<std::vector<uint32_t>> seen;
    for (int i = 0; i < 20; ++i)
    {
        Agent* a = mgr->newAgent();
        a->_health = -5.0f;
        evo->_InitMappingRandom(a, rng);
        EXPECT_TRUE(a->sanityCheck());
        EXPECT_TRUE(prematchedUntouched(*a, net.data));
        EXPECT_EQ(a->_health, net.settings.basicHealth);
        EXPECT_FALSE(a->_mapping.hashValid);
        seen.insert(a->_mapping.ids);
        mgr->agents.push_back(a);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST_F(EvoTest, GreedyMappingTakesTheBestPositionBelowTheLimit)
{
    // Six nodes, no prematching: 12 positions, reference nodes at 0 … 5.
    ASSERT_TRUE(Start({6, 2, 5, 0}));
    ASSERT_EQ(net.P(), 0u);
    DataHolder& d = net.data;
    for (uint32_t p = 0; p < 6; ++p)
        for (uint32_t v = 0; v < 6; ++v)
            d.combinedScores.set(p + 1, v + 1, 1.0);
    auto set = [&](uint32_t v, uint32_t p, double s) { d.combinedScores.set(p + 1, v + 1, s); };
    set(0, 1, 0.3);
    set(0, 3, 0.2);   // node 0: the lower of two
    set(1, 0, 0.0);
    set(1, 2, -0.5);  // node 1: a perfect score ends the scan before a later, lower one
    set(2, 5, 0.4);   // node 2: exactly the default limit
    set(4, 4, 0.39);  // node 4: just below it; nodes 3 and 5 score 1 everywhere

    struct Case
    {
        double limit;
        std::vector<std::pair<uint32_t, uint32_t>> placed;  // node -> position
        std::vector<uint32_t> unpaired;
    } cases[] = {
        {0.4, {{0, 3}, {1, 0}, {4, 4}}, {2, 3, 5}},
        {-1.0, {{0, 3}, {1, 0}, {4, 4}, {2, 5}}, {3, 5}},  // negative: threshold 1.0, not accepted at 1.0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        net.settings.evo_greedyInitScoreLimit = c.limit;
        for (int rep = 0; rep < 5; ++rep)
        {
            Agent* a = mgr->newAgent();
            evo->_InitMappingRandom(a, rng);  // a recycled agent holds some old mapping
            a->_health = 1.0f;
            evo->_InitMappingGreedy(a, rng);
            ASSERT_TRUE(a->sanityCheck());
            EXPECT_EQ(a->_health, net.settings.basicHealth);
            EXPECT_TRUE(a->anyDirty());
            for (auto& x : c.placed)
                EXPECT_EQ(a->_mapping.ids[x.second], d.varMapping.ids[x.first]) << "node " << x.first;
            // Unpaired nodes fill the spare positions from the end downwards.
            std::set<uint32_t> spare, expect;
            for (uint32_t k = 0; k < c.unpaired.size(); ++k)
            {
                spare.insert(a->_mapping.ids[11 - k]);
                expect.insert(d.varMapping.ids[c.unpaired[k]]);
            }
            EXPECT_EQ(spare, expect);
            for (uint32_t p = 6; p < 12 - c.unpaired.size(); ++p)
                EXPECT_EQ(a->_mapping.ids[p], 0u) << p;
            mgr->deleteAgent(a);
        }
    }
}

// The greedy mappings from the prepared lists are those of the scan over every
// free position, draw for draw: with the table by degree classes, with stored
// cells full of ties, with several limits and with prematched pairs; a
// negative cell leaves the choice to the scan.
TEST_F(EvoTest, GreedyListsGiveTheMappingsOfTheScan)
{
    ASSERT_TRUE(Start({40, 30, 9, 4}));
    DataHolder& d = net.data;
    ASSERT_TRUE(d.combinedScores.byClasses());
    struct Case
    {
        const char* what;
        bool plant;          // stored cells drawn from a few values
        bool negative;       // one cell below 0
        double limit;
    } cases[] = {
        {"classes, default limit", false, false, 0.4},
        {"classes, negative limit", false, false, -1.0},
        {"stored ties, default limit", true, false, 0.4},
        {"stored ties, low limit", true, false, 0.15},
        {"stored ties, negative limit", true, false, -1.0},
        {"a negative cell", true, true, 0.4},
    };
    MTRand fill(21);
    const double values[] = {0.0, 0.1, 0.2, 0.2, 0.3, 0.5, 0.9};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.plant)
        {
            for (uint32_t r = 1; r <= d.nRef(); ++r)
                for (uint32_t v = 1; v <= d.nVar(); ++v)
                    d.combinedScores.set(r, v, values[fill.uniformInt(6)]);
            if (c.negative)
                d.combinedScores.set(d.nRef(), 3, -0.25);
            d.combinedScores.finish(true);
        }
        net.settings.evo_greedyInitScoreLimit = c.limit;
        for (uint32_t seed = 1; seed <= 6; ++seed)
        {
            Agent* scan = mgr->newAgent();
            Agent* lists = mgr->newAgent();
            evo->greedy.built = false;
            MTRand r1(seed), r2(seed);
            evo->_InitMappingGreedy(scan, r1);
            evo->_PrepareGreedy();
            ASSERT_TRUE(evo->_GreedyListsCurrent());
            EXPECT_EQ(evo->greedy.useScan, c.negative);
            evo->_InitMappingGreedy(lists, r2);
            ASSERT_EQ(lists->_mapping.ids, scan->_mapping.ids) << "seed " << seed;
            ASSERT_TRUE(lists->sanityCheck());
            EXPECT_EQ(r1.nextWord(), r2.nextWord());
            mgr->deleteAgent(scan);
            mgr->deleteAgent(lists);
        }
    }
}

TEST_F(EvoTest, PMXMutationReshufflesTheCollectedPositions)
{
    // Eight nodes, no prematching: positions 0 … 7 hold nodes, 8 … 15 are empty.
    ASSERT_TRUE(Start({8, 4, 6, 0}));
    struct Case
    {
        const char* what;
        std::vector<uint32_t> bad;  // pair score 10, all others 0
        double factor;
        uint32_t every;
        size_t changed;             // positions whose node changes
        bool onlyBadMove;
    } cases[] = {
        {"nothing above the threshold", {}, 1.0, 0, 0, true},
        {"threshold above every score", {1, 4, 6}, 100.0, 0, 0, true},
        {"three bad positions: one pair exchanged", {1, 4, 6}, 1.0, 0, 2, true},
        {"four bad positions: two pairs exchanged", {0, 2, 5, 7}, 1.0, 0, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int rep = 0; rep < 4; ++rep)
        {
            Agent* a = mgr->newAgent();
            std::vector<std::pair<uint32_t, double>> at;
            for (uint32_t p : c.bad)
                at.push_back({p, 10.0});
            plantPairScores(a, 0.0, at);
            const std::vector<uint32_t> before = a->_mapping.ids;
            a->_mapping.hashValid = true;
            evo->_DoPMXMutation(a, rng, c.factor, c.every);
            std::vector<uint32_t> moved;
            for (uint32_t p = 0; p < before.size(); ++p)
                if (a->_mapping.ids[p] != before[p])
                    moved.push_back(p);
            EXPECT_EQ(moved.size(), c.changed);
            for (uint32_t p : moved)
                EXPECT_TRUE(std::count(c.bad.begin(), c.bad.end(), p)) << p;
            EXPECT_TRUE(a->sanityCheck());
            EXPECT_EQ(a->_mapping.hashValid, moved.empty());
            mgr->deleteAgent(a);
        }
    }

    // With every = 128 on 16 positions each countdown is 0: every acceptable
    // position is drawn in and the bad ones are passed over.
    Agent* a = mgr->newAgent();
    evo->_InitMappingRandom(a, rng);
    plantPairScores(a, 0.0, {{1, 10.0}, {4, 10.0}, {6, 10.0}});
    const std::vector<uint32_t> before = a->_mapping.ids;
    evo->_DoPMXMutation(a, rng, 1.0, 128);
    for (uint32_t p : {1u, 4u, 6u})
        EXPECT_EQ(a->_mapping.ids[p], before[p]);
    EXPECT_NE(a->_mapping.ids, before);
    EXPECT_TRUE(a->sanityCheck());
    mgr->deleteAgent(a);
}

TEST_F(EvoTest, DirectImprovePairTakesTheBestExchange)
{
    ASSERT_TRUE(Start({10, 8, 8, 0}));
    Agent* a = mgr->newAgent();
    net.makePerfect(*a);
    score(a);
    ASSERT_EQ(a->getEdgeCorrectness(), 1.0);

    // No exchange can sum below twice a score of 0: nothing changes, and the
    // trial exchanges leave the agent-level caches alone.
    const std::vector<uint32_t> perfect = a->_mapping.ids;
    PairInfo zero;
    zero.score = 0.0;
    zero.pos = 3;
    EXPECT_FALSE(evo->_DirectImprovePair(a, zero));
    EXPECT_EQ(a->_mapping.ids, perfect);
    EXPECT_FALSE(a->anyDirty());
    PairInfo outside;
    outside.score = 5.0;
    outside.pos = net.size();
    EXPECT_FALSE(evo->_DirectImprovePair(a, outside));

    // Undo a swap of two nodes.
    Evo::_ExchangePositions(a, 2, 7);
    score(a);
    PairInfo info;
    info.pos = 2;
    info.score = a->getPairScore(2);
    ASSERT_GT(info.score, 0.0);
    const std::vector<uint32_t> swapped = a->_mapping.ids;
    EXPECT_TRUE(evo->_DirectImprovePair(a, info));
    EXPECT_TRUE(a->sanityCheck());
    EXPECT_TRUE(a->anyDirty());
    std::vector<uint32_t> changed;
    for (uint32_t p = 0; p < net.size(); ++p)
        if (a->_mapping.ids[p] != swapped[p])
            changed.push_back(p);
    ASSERT_EQ(changed.size(), 2u);
    ASSERT_TRUE(changed[0] == 2 || changed[1] == 2);
    EXPECT_LT(a->getPairScore(changed[0]) + a->getPairScore(changed[1]), 2 * info.score);
    mgr->agents.push_back(a);
}

TEST_F(EvoTest, DirectedMutationEndsOnFewFreePositions)
{
    // 7 nodes, 2 prematched: 12 free positions, fewer than the 20 tries.
    ASSERT_TRUE(Start({7, 4, 9, 2}));
    ASSERT_LT(net.size() - net.P(), 20u);
    struct Case
    {
        const char* what;
        bool swapped;
        uint32_t nWorst;
    } cases[] = {
        {"perfect, every position", false, 0},
        {"perfect, three worst", false, 3},
        {"one swap, every position", true, 0},
        {"one swap, three worst", true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Agent* a = mgr->newAgent();
        net.makePerfect(*a);
        if (c.swapped)
            Evo::_ExchangePositions(a, 3, 5);
        score(a);
        if (c.swapped)
        {
            ASSERT_GT(a->getPairScore(3) + a->getPairScore(5), 0.0);
        }
        const std::vector<uint32_t> before = a->_mapping.ids;
        const bool improved = evo->_DoDirectedMutation(a, rng, c.nWorst ? c.nWorst : net.size(), 20);
        EXPECT_EQ(improved, a->_mapping.ids != before);
        if (!c.swapped)
        {
            EXPECT_FALSE(improved);  // nothing scores below 0
        }
        else if (!c.nWorst)
        {
            EXPECT_TRUE(improved);  // every free position is tried, the swapped ones too
        }
        EXPECT_TRUE(a->sanityCheck());
        EXPECT_TRUE(prematchedUntouched(*a, net.data));
        mgr->deleteAgent(a);
    }
}

TEST_F(EvoTest, CrossoverOfEqualParentsIsTheParent)
{
    ASSERT_TRUE(Start({10, 6, 10, 3}));
    Agent* p = randomAgent();
    for (uint32_t n : {1u, 2u, 5u})
    {
        SCOPED_TRACE(n);
        std::vector<Agent*> parents(n, p);
        Agent* a = randomAgent();
        evo->_DoOctopusCrossover(a, rng, parents.data(), n);
        a->makeDirty();
        EXPECT_EQ(a->_mapping.ids, p->_mapping.ids);
        EXPECT_EQ(a->_mapping.node, p->_mapping.node);
        EXPECT_TRUE(a->sanityCheck());
        mgr->deleteAgent(a);
    }
    Agent* a = randomAgent();
    evo->_DoPMXCrossover2(a, rng, p, p);
    EXPECT_EQ(a->_mapping.ids, p->_mapping.ids);
    mgr->agents = {p, a};
}

TEST_F(EvoTest, CrossoverPrefersTheBestOfferedPairs)
{
    ASSERT_TRUE(Start({10, 6, 12, 0}));
    // Sketch: A holds a node at each of the positions 0 … 9 (v at 4); B is A
    // with 4 <-> 7 and 5 <-> 9 exchanged, so B offers v at 7. Both hold the same
    // node at 2. The pair scores below are planted.
    Agent* A = mgr->newAgent();
    net.makePerfect(*A);
    Agent* B = mgr->newAgent();
    B->copyFrom(*A);
    Evo::_ExchangePositions(B, 4, 7);
    Evo::_ExchangePositions(B, 5, 9);
    const uint32_t v = A->_mapping.ids[4];
    const uint32_t shared = A->_mapping.ids[2];

    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, double>> scoresA, scoresB;
        uint32_t pos, id;  // the offspring must hold id at pos
    } cases[] = {
        {"common perfect pair", {{2, 0.0}}, {{2, 0.0}}, 2, shared},
        {"node offered twice goes to the lower score", {{4, 0.1}}, {{7, 0.2}}, 4, v},
        {"the same, offered by the second parent", {{4, 0.3}}, {{7, 0.05}}, 7, v},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plantPairScores(A, 0.9, c.scoresA);
        plantPairScores(B, 0.9, c.scoresB);
        for (int rep = 0; rep < 5; ++rep)
        {
            Agent* a = mgr->newAgent();
            evo->_DoPMXCrossover2(a, rng, A, B);
            a->makeDirty();
            EXPECT_EQ(a->_mapping.ids[c.pos], c.id);
            EXPECT_TRUE(a->sanityCheck());
            EXPECT_EQ(std::count(a->_mapping.ids.begin(), a->_mapping.ids.end(), 0xFFFFFFFFu), 0);
            mgr->deleteAgent(a);
        }
    }
    mgr->agents = {A, B};
}

// The perfect candidates and the first imperfect one are taken in random order,
// so a node offered by both parents, at least once perfectly, lands at either
// position; a later candidate never wins over a perfect one.
TEST_F(EvoTest, CrossoverTakesPerfectPairsInRandomOrder)
{
    ASSERT_TRUE(Start({10, 6, 12, 0}));
    // A holds v at 4, B (A with 4 <-> 7 exchanged) holds v at 7.
    Agent* A = mgr->newAgent();
    net.makePerfect(*A);
    Agent* B = mgr->newAgent();
    B->copyFrom(*A);
    Evo::_ExchangePositions(B, 4, 7);
    const uint32_t v = A->_mapping.ids[4];

    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, double>> scoresA, scoresB;
        bool bothPositions;  // else v always stays at 4
    } cases[] = {
        {"both offers perfect", {{4, 0.0}}, {{7, 0.0}}, true},
        {"a perfect offer and the first imperfect one", {{4, 0.0}}, {{7, 0.1}}, true},
        {"a perfect offer and the second imperfect one", {{4, 0.0}, {3, 0.05}}, {{7, 0.1}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plantPairScores(A, 0.9, c.scoresA);
        plantPairScores(B, 0.9, c.scoresB);
        int at4 = 0, at7 = 0;
        for (int rep = 0; rep < 40; ++rep)
        {
            Agent* a = mgr->newAgent();
            evo->_DoPMXCrossover2(a, rng, A, B);
            a->makeDirty();
            at4 += a->_mapping.ids[4] == v;
            at7 += a->_mapping.ids[7] == v;
            EXPECT_TRUE(a->sanityCheck());
            mgr->deleteAgent(a);
        }
        EXPECT_EQ(at4 + at7, 40);
        if (c.bothPositions)
        {
            EXPECT_GT(at4, 0);
            EXPECT_GT(at7, 0);
        }
        else
            EXPECT_EQ(at4, 40);
    }
    mgr->agents = {A, B};
}

TEST_F(EvoTest, CrossoverWithEveryNodePrematchedChangesNothing)
{
    ASSERT_TRUE(Start({6, 3, 13, 6}));
    ASSERT_EQ(net.P(), net.data.nVar());
    Agent* p = randomAgent();
    Agent* a = mgr->newAgent();
    a->_health = -1.0f;
    const std::vector<uint32_t> before = a->_mapping.ids;
    Agent* parents[3] = {p, p, p};
    evo->_DoOctopusCrossover(a, rng, parents, 3);
    EXPECT_EQ(a->_mapping.ids, before);
    EXPECT_EQ(a->_health, -1.0f);
    mgr->agents = {p, a};
}

// Every offspring operator on a population with prematched pairs: the result is
// a valid mapping and the prematched positions stay.
TEST_F(EvoTest, EveryOperatorKeepsTheMappingValid)
{
    ASSERT_TRUE(Start({16, 12, 14, 3}));
    for (int i = 0; i < 12; ++i)
        mgr->agents.push_back(randomAgent());
    Evo& e = *evo;
    const uint32_t size = net.size();
    struct Case
    {
        const char* what;
        std::function<void(Agent*, Agent*, Agent* const*)> apply;  // (offspring, parent, parents)
    } cases[] = {
        {"random mapping", [&](Agent* a, Agent*, Agent* const*) { e._InitMappingRandom(a, rng); }},
        {"greedy mapping", [&](Agent* a, Agent*, Agent* const*) { e._InitMappingGreedy(a, rng); }},
        {"PMX 1.2/128",
         [&](Agent* a, Agent* p, Agent* const*) { a->copyFrom(*p); e._DoPMXMutation(a, rng, double(1.2f), 128); }},
        {"PMX 1.6/0",
         [&](Agent* a, Agent* p, Agent* const*) { a->copyFrom(*p); e._DoPMXMutation(a, rng, double(1.6f), 0); }},
        {"PMX 0.33/128",
         [&](Agent* a, Agent* p, Agent* const*) { a->copyFrom(*p); e._DoPMXMutation(a, rng, double(0.33f), 128); }},
        {"directed",
         [&](Agent* a, Agent* p, Agent* const*) {
             a->copyFrom(*p);
             e._DoDirectedMutation(a, rng, size, 20);
         }},
        {"two-parent crossover", [&](Agent* a, Agent*, Agent* const* ps) { e._DoPMXCrossover2(a, rng, ps[0], ps[1]); }},
        {"octopus, 3 parents", [&](Agent* a, Agent*, Agent* const* ps) { e._DoOctopusCrossover(a, rng, ps, 3); }},
        {"octopus, 8 parents with repeats",
         [&](Agent* a, Agent*, Agent* const* ps) {
             Agent* rep[8] = {ps[0], ps[1], ps[0], ps[2], ps[1], ps[3], ps[3], ps[4]};
             e._DoOctopusCrossover(a, rng, rep, 8);
         }},
        {"operator mix", [&](Agent* a, Agent*, Agent* const*) { e._InitOffspringAgent(a, rng); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int rep = 0; rep < 30; ++rep)
        {
            Agent* ps[5];
            for (Agent*& p : ps)
                p = mgr->GetRandomAgent(rng);
            Agent* a = mgr->newAgent();
            c.apply(a, ps[0], ps);
            a->makeDirty();
            ASSERT_TRUE(a->sanityCheck());
            ASSERT_TRUE(prematchedUntouched(*a, net.data));
            EXPECT_EQ(a->_health, net.settings.basicHealth);
            EXPECT_EQ(a->_life, 0u);
            mgr->deleteAgent(a);
        }
    }
}

// The data prepared again (other edit costs, or prematching switched on) while
// retired agents wait for reuse: the agents the search makes afterwards are
// valid mappings of the new data, prematched pairs in place, and score as
// agents made from scratch do.
TEST_F(EvoTest, AgentsMadeAfterAPreparationFitIt)
{
    struct Case
    {
        const char* what;
        uint32_t matchBefore;  // matchSameNames of the first preparation
        double addedCostAfter;  // edgeAddedGEDScore of the second
    } cases[] = {
        {"other edit costs", 1, 3.0},
        {"prematching switched on", 0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // In a function of its own, so that a failed assertion ends this case only.
        [&] {
            EvoTestNet n;
            n.settings.matchSameNames = c.matchBefore;
            ASSERT_TRUE(n.Build({14, 8, 5, 4}));
            AgentMgr m(n.data);
            Evo e(n.data, nullptr);
            e.Link(m);
            struct Unlinker
            {
                Evo& e;
                ~Unlinker() { e.Unlink(); }
            } unlinker{e};
            for (int i = 0; i < 8; ++i)
            {
                Agent* a = m.newAgent();
                e._InitMappingRandom(a, rng);
                m.agents.push_back(a);
            }
            e._CalcScores();
            // Two stay in the population, the others are retired.
            for (size_t i = 2; i < m.agents.size(); ++i)
            {
                m.deleteAgent(m.agents[i]);
                m.agents[i] = nullptr;
            }
            m.Compact();

            n.settings.matchSameNames = 1;
            n.settings.edgeAddedGEDScore = c.addedCostAfter;
            testing::internal::CaptureStdout();
            const bool prepared = n.settings.CheckAndApply() && n.holder.Prepare() && n.data.Precalc();
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(prepared) << out;
            e._OnPrepared();  // as ProgramState::Prepare does
            ASSERT_EQ(n.P(), 4u);

            // Agents kept score as the new data has it (where they still fit).
            for (Agent* a : m.agents)
            {
                ASSERT_TRUE(a->sanityCheck());
                Agent fresh(n.data, a->_mapping);
                score(&fresh);
                score(a);
                EXPECT_EQ(a->_score, fresh._score);
                EXPECT_EQ(a->getPairSumScore(), fresh.getPairSumScore());
            }
            for (int i = 0; i < 6; ++i)
            {
                Agent* a = m.newAgent();
                e._InitMappingRandom(a, rng);
                m.agents.push_back(a);
                ASSERT_TRUE(a->sanityCheck());
                ASSERT_TRUE(prematchedUntouched(*a, n.data));
                score(a);
                Agent fresh(n.data, a->_mapping);
                score(&fresh);
                for (uint32_t p = 0; p < n.size(); ++p)
                    ASSERT_EQ(a->getPairScore(p), fresh.getPairScore(p)) << "position " << p;
                EXPECT_EQ(a->_score, fresh._score);
            }
        }();
    }
}

TEST_F(EvoTest, DamageGrowsWithRankBeyondTheBestTenth)
{
    ASSERT_TRUE(Start({6, 2, 15, 0}));
    struct Case
    {
        uint32_t popSize, pos;
        float maxDrop, damage;
    } cases[] = {
        {101, 100, 100, 80.99999f}, {101, 50, 100, 36.0f}, {101, 10, 100, 0.0f}, {101, 0, 100, 0.0f},
        {101, 11, 100, 0.9f},       {1, 0, 100, 0.0f},     {2, 1, 100, 80.99999f}, {2, 1, 50, 40.499996f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.popSize << " agents, index " << c.pos << ", drop " << c.maxDrop);
        net.settings.maxHealthDrop = c.maxDrop;
        mgr->agents.assign(c.popSize, nullptr);
        EXPECT_NEAR(evo->CalcDamageForPos(c.pos), c.damage, 1e-4);
    }
    mgr->agents.clear();
}

TEST_F(EvoTest, LastAgentSurvivesOneDamageStepAndIsRetiredInTheNext)
{
    ASSERT_TRUE(Start({6, 2, 16, 0}));
    Agent* best = mgr->newAgent();
    Agent* worst = mgr->newAgent();
    mgr->agents = {best, worst};
    evo->DealDamage();
    EXPECT_EQ(mgr->agents.size(), 2u);
    EXPECT_EQ(best->_health, 100.0f);
    EXPECT_NEAR(worst->_health, 19.0f, 1e-4);
    evo->DealDamage();
    EXPECT_EQ(mgr->agents, std::vector<Agent*>{best});
    // Compact destroyed the one spare: the retired agent itself.
    EXPECT_TRUE(mgr->freeAgents.empty());
}

TEST_F(EvoTest, GreedyShareOfTheOffspring)
{
    ASSERT_TRUE(Start({30, 10, 17, 0}));
    // With a limit of 0 no score is accepted: a greedy offspring leaves every
    // reference position empty, which no other operator comes near.
    net.settings.evo_greedyInitScoreLimit = 0;
    auto allUnpaired = [&](const Agent* a) {
        for (uint32_t p = 0; p < net.data.nRef(); ++p)
            if (a->_mapping.ids[p])
                return false;
        return true;
    };
    for (int i = 0; i < 6; ++i)
        mgr->agents.push_back(randomAgent());
    struct Case
    {
        double share;
        uint32_t count, greedy, total;
    } cases[] = {
        {0.25, 40, 10, 40}, {0.001, 40, 0, 40}, {0.0, 40, 0, 40}, {-0.5, 40, 0, 40}, {1.0, 8, 8, 8}, {2.0, 4, 8, 8},
        {0.125, 8, 1, 8},  // exactly one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.share);
        net.settings.evo_greedyInitPerRound = c.share;
        evo->CreateOffspring(c.count);
        ASSERT_EQ(evo->offspring.size(), c.total);
        // The greedy ones come first; every one is scored by the job that made it.
        for (uint32_t i = 0; i < c.total; ++i)
        {
            EXPECT_EQ(allUnpaired(evo->offspring[i]), i < c.greedy) << i;
            EXPECT_FALSE(evo->offspring[i]->anyDirty());
            EXPECT_TRUE(evo->offspring[i]->_mapping.hashValid);
        }
        for (Agent* a : evo->offspring)
            mgr->deleteAgent(a);
        evo->offspring.clear();
    }
}

TEST_F(EvoTest, DuplicatesAreRemovedInTheTenthGeneration)
{
    ASSERT_TRUE(Start({8, 4, 18, 0}));
    // No offspring and no retirement: only the duplicate removal changes the size.
    net.settings.maxAgents = 0;
    net.settings.maxHealthDrop = 0;
    Agent* p = randomAgent();
    mgr->agents.push_back(p);
    for (int i = 0; i < 4; ++i)
    {
        Agent* a = mgr->newAgent();
        a->copyFrom(*p);
        a->makeDirty();
        mgr->agents.push_back(a);
    }
    Agent* other = randomAgent();
    mgr->agents.push_back(other);
    for (int gen = 1; gen <= 10; ++gen)
    {
        SCOPED_TRACE(gen);
        evo->Update();
        EXPECT_EQ(mgr->agents.size(), gen < 10 ? 6u : 2u);
        EXPECT_TRUE(std::is_sorted(mgr->agents.begin(), mgr->agents.end(), AgentPtrCmp));
    }
    for (Agent* a : mgr->agents)
        EXPECT_EQ(a->_life, 10u);
}

TEST_F(EvoTest, StopRequestAndUnlink)
{
    ASSERT_TRUE(Start({8, 4, 19, 0}));
    net.settings.maxAgents = 5;
    evo->Init();
    const std::vector<Agent*> before = mgr->agents;
    ProgramState::_mustQuit = true;
    evo->Update();
    ProgramState::_mustQuit = false;
    EXPECT_EQ(mgr->agents, before);
    for (Agent* a : mgr->agents)
        EXPECT_EQ(a->_life, 0u);

    // Offspring still pending when the solver is unlinked join the population.
    evo->Select();
    mgr->Sort();
    evo->CreateOffspring(3);
    std::vector<Agent*> expect = mgr->agents;
    expect.insert(expect.end(), evo->offspring.begin(), evo->offspring.end());
    evo->Unlink();
    EXPECT_EQ(mgr->agents, expect);
    EXPECT_TRUE(evo->offspring.empty());
}

// A run stopped before its first round has sorted the population (a signal at
// the start of the search) still writes its best agent: ranking then puts it
// first, and once a round has ranked the population it is left as it is.
TEST_F(EvoTest, PopulationStoppedBeforeItsFirstRankingIsRankedForTheResults)
{
    ASSERT_TRUE(Start({8, 4, 23, 0}));
    net.settings.maxAgents = 6;
    // The best agent last, as a seed loaded after others would be.
    for (int i = 0; i < 5; ++i)
        mgr->agents.push_back(randomAgent());
    Agent* best = mgr->newAgent();
    for (uint32_t v = 0; v < net.data.nVar(); ++v)
        Evo::_ExchangePositions(best, best->_indexv[v], net.perm[v]);
    score(best);
    mgr->agents.push_back(best);
    evo->Init();
    ASSERT_NE(mgr->agents[0], best);
    ProgramState::_mustQuit = true;
    evo->Update();
    evo->RankIfUnranked();
    ProgramState::_mustQuit = false;
    EXPECT_EQ(evo->getBestAgent(), best);
    EXPECT_EQ(best->getEdgeCorrectness(), 1.0);
    for (size_t k = 1; k < mgr->agents.size(); ++k)
        EXPECT_LE(mgr->agents[0]->_score, mgr->agents[k]->_score);

    // After a round the order is the round's.
    evo->Update();
    std::swap(mgr->agents[0], mgr->agents[1]);
    const std::vector<Agent*> order = mgr->agents;
    evo->RankIfUnranked();
    EXPECT_EQ(mgr->agents, order);
}

// Many generations, inline and on a pool of two workers, with and without
// prematched pairs: every agent stays a valid mapping after every generation.
struct RunCase
{
    uint32_t shared;
    bool pool;
};
class EvoRunTest : public EvoTest, public testing::WithParamInterface<RunCase>
{
};

TEST_P(EvoRunTest, GenerationsKeepEveryAgentSane)
{
    const RunCase rc = GetParam();
    std::unique_ptr<ThreadPool> pool;
    if (rc.pool)
    {
        pool.reset(new ThreadPool());
        testing::internal::CaptureStdout();
        pool->start(2);
        testing::internal::GetCapturedStdout();
    }
    ASSERT_TRUE(Start({24, 20, 21 + rc.shared, rc.shared}, pool.get()));
    ASSERT_EQ(net.P(), rc.shared);
    net.settings.maxAgents = 30;
    net.settings.evo_greedyInitPerRound = 0.1;
    evo->Init();
    expectAllSane("initial");
    for (int gen = 0; gen < 40; ++gen)
    {
        evo->Update();
        ASSERT_GE(mgr->agents.size(), 30u);
        expectAllSane("after a generation");
        if (HasFatalFailure())
            return;
    }
    evo->Unlink();
}

INSTANTIATE_TEST_SUITE_P(Runs, EvoRunTest,
                         testing::Values(RunCase{0, false}, RunCase{5, false}, RunCase{0, true}, RunCase{5, true}));

TEST_F(EvoTest, AlignsARenamedCopyPerfectly)
{
    ASSERT_TRUE(Start({14, 10, 22, 0}));
    net.settings.maxAgents = 60;
    evo->Init();
    double best = 0;
    for (int gen = 0; gen < 300 && best < 1.0; ++gen)
    {
        evo->Update();
        best = mgr->agents[0]->getEdgeCorrectness();  // offspring sit at the end
    }
    EXPECT_EQ(best, 1.0);
}

}  // namespace
