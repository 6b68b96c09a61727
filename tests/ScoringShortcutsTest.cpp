// The scoring shortcuts of the search against the plain computations they
// replace: trial exchanges scored from neighbour counts, the one-pass scoring of
// new agents and the reference edge bits. Each must give the same values bit for
// bit, and the same offspring from the same random draws.
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Agent.h"
#include "AgentMgr.h"
#include "AlgoBase.h"
#include "DataHolder.h"
#include "Evo.h"
#include "GED.h"
#include "MTRand.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "PreparePair.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace
{
uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

struct ShortcutCase
{
    const char* name;
    uint32_t nA, nB;          // nodes of group A (variable by default) and group B
    uint32_t extraA, extraB;  // edges beyond a random spanning tree
    uint32_t oneWayEvery;     // 0: every interaction both ways; k: every k-th one way only
    uint32_t shared;          // nodes s0, s1, ... present in both groups, so prematched
    void (*tweak)(UserSettings&);
    bool counted;  // trial exchanges may be scored from counts
};

void PrintTo(const ShortcutCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two independent random connected networks written as NTW and prepared by the
// real pipeline (with its work files, so run in a TempDirTest).
struct Net
{
    UserSettings settings;
    ProteinHolder holder{settings};
    DataHolder data{settings};

    bool Build(const ShortcutCase& c, uint32_t seed)
    {
        if (c.tweak)
            c.tweak(settings);
        MTRand r(seed);
        std::string text = "group a b\n";
        auto name = [&](char g, uint32_t i) {
            return (i < c.shared ? std::string("s") : std::string(1, g)) + std::to_string(i);
        };
        auto graph = [&](const char* grp, char g, uint32_t n, uint32_t extra) {
            std::set<std::pair<uint32_t, uint32_t>> seen;
            uint32_t k = 0;
            auto add = [&](uint32_t a, uint32_t b) {
                if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second)
                    return;
                text += std::string(grp) + " " + name(g, a) + " " + name(g, b) + "\n";
                if (!c.oneWayEvery || ++k % c.oneWayEvery)
                    text += std::string(grp) + " " + name(g, b) + " " + name(g, a) + "\n";
            };
            for (uint32_t i = 1; i < n; ++i)
                add(i, r.uniformInt(i - 1));
            for (uint32_t e = 0; e < extra; ++e)
                add(r.uniformInt(n - 1), r.uniformInt(n - 1));
        };
        graph("A", 'a', c.nA, c.extraA);
        graph("B", 'b', c.nB, c.extraB);
        writeFile("pair.ntw", text);

        return preparePair(settings, holder, data, "pair.ntw");
    }

    uint32_t size() const { return uint32_t(data.varMapping.size()); }
    uint32_t P() const { return data.firstNotPrematched; }

    // A random placement of the free variable nodes, every cache stale.
    std::unique_ptr<Agent> randomAgent(MTRand& r) const
    {
        std::unique_ptr<Agent> a(new Agent(data, data.varMapping));
        for (uint32_t i = P(); i + 1 < size(); ++i)
            Evo::_ExchangePositions(a.get(), i, P() + r.uniformInt(size() - P() - 1));
        a->makeDirty();
        return a;
    }
};

// What the search did before the shortcut: exchange, score both positions, undo.
double trialExchange(Agent& a, uint32_t pos, uint32_t j)
{
    Evo::_ExchangePositions(&a, j, pos, false);
    const double e = a.getPairScore(pos) + a.getPairScore(j);
    Evo::_ExchangePositions(&a, j, pos, false);
    return e;
}

bool sameAgent(const Agent& a, const Agent& b, std::string& why)
{
    if (a._mapping.ids != b._mapping.ids || a._mapping.node != b._mapping.node)
        why = "mapping";
    else if (a._indexv != b._indexv)
        why = "index";
    else if (a._pairDirty != b._pairDirty)
        why = "pair flags";
    else if (a.anyDirty() != b.anyDirty() || a._mapping.hashValid != b._mapping.hashValid)
        why = "agent flags";
    else if (std::memcmp(a._gedInfo.counts, b._gedInfo.counts, sizeof(a._gedInfo.counts)) != 0)
        why = "GED counters";
    else if (bitsOf(a._score) != bitsOf(b._score))
        why = "score";
    else
        for (size_t p = 0; p < a._pairScores.size() && why.empty(); ++p)
            if (!a._pairDirty[p] && bitsOf(a._pairScores[p]) != bitsOf(b._pairScores[p]))
                why = "pair score at " + std::to_string(p);
    return why.empty();
}

class ScoringShortcutsTest : public TempDirTest, public ::testing::WithParamInterface<ShortcutCase>
{
};

TEST_P(ScoringShortcutsTest, BestExchangeIsTheBestTrialExchange)
{
    const ShortcutCase& c = GetParam();
    Net net;
    ASSERT_TRUE(net.Build(c, 11));
    ASSERT_EQ(net.data.countedExchangeTrials, c.counted);
    if (!c.counted)
        return;
    MTRand r(5);
    const uint32_t size = net.size(), P = net.P();
    const uint32_t NONE = 0xFFFFFFFFu;
    uint32_t adjacentTrials = 0, taken = 0;
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<Agent> a = net.randomAgent(r);
        Agent plain(net.data, a->_mapping);
        // Every position, prematched ones included: the sums do not depend on it.
        for (uint32_t pos = 0; pos < size; ++pos)
        {
            std::vector<double> sums(size);
            for (uint32_t j = P; j < size; ++j)
            {
                sums[j] = trialExchange(plain, pos, j);
                const ProteinNode* u = a->_mapping.node[pos];
                const ProteinNode* w = a->_mapping.node[j];
                if (u && w && u->neighbors.count(const_cast<ProteinNode*>(w)))
                    ++adjacentTrials;
            }
            // No bound, the bound the search uses, and one that nothing meets.
            const double current = plain.getPairScore(pos);
            for (double bound : {std::numeric_limits<double>::infinity(), 2 * current, -1.0})
            {
                uint32_t expected = NONE;
                double best = bound;
                for (uint32_t j = P; j < size; ++j)
                    if (sums[j] < best)
                        best = sums[j], expected = j;
                ASSERT_EQ(a->getBestExchange(pos, P, bound), expected) << "pos " << pos << ", bound " << bound;
                taken += expected != NONE && bound == 2 * current;
            }
            // The trials leave exactly the same caches stale.
            plain._pairDirty[pos] = 1;
            ASSERT_EQ(a->_pairDirty, plain._pairDirty) << "pos " << pos;
            ASSERT_EQ(a->_mapping.ids, plain._mapping.ids);
        }
    }
    // The correction for exchanging two neighbours has been exercised, and
    // exchanges below the search's bound have been found.
    EXPECT_GT(adjacentTrials, 0u);
    EXPECT_GT(taken, 0u);
}

TEST_P(ScoringShortcutsTest, DirectedMutationMakesTheSameOffspring)
{
    const ShortcutCase& c = GetParam();
    Net net;
    ASSERT_TRUE(net.Build(c, 12));
    if (!c.counted)
        return;  // the one-by-one trials are all there is
    Evo evo(net.data, nullptr);
    MTRand r(6);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<Agent> parent = net.randomAgent(r);
        parent->_UpdateGEDAndPairScores();
        Agent viaCounts(net.data, parent->_mapping), oneByOne(net.data, parent->_mapping);
        viaCounts.copyFrom(*parent);
        oneByOne.copyFrom(*parent);
        MTRand r1(100 + round), r2(100 + round);

        net.data.countedExchangeTrials = true;
        const bool improved1 = evo._DoDirectedMutation(&viaCounts, r1, net.size(), 20);
        net.data.countedExchangeTrials = false;
        const bool improved2 = evo._DoDirectedMutation(&oneByOne, r2, net.size(), 20);

        EXPECT_EQ(improved1, improved2);
        std::string why;
        EXPECT_TRUE(sameAgent(viaCounts, oneByOne, why)) << why;
        EXPECT_EQ(r1.nextWord(), r2.nextWord()) << "different draws";
    }
}

TEST_P(ScoringShortcutsTest, OnePassScoringEqualsTheSeparateGetters)
{
    const ShortcutCase& c = GetParam();
    Net net;
    ASSERT_TRUE(net.Build(c, 13));
    MTRand r(7);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<Agent> a = net.randomAgent(r);
        Agent separate(net.data, a->_mapping);
        separate.copyFrom(*a);
        // Fresh offspring: every cache stale.
        a->_UpdateGEDAndPairScores();
        separate._UpdateMappingGED();
        for (uint32_t p = 0; p < net.size(); ++p)
            separate.getPairScore(p);
        std::string why;
        ASSERT_TRUE(sameAgent(*a, separate, why)) << why;
        EXPECT_FALSE(a->_dirtyGEDInfo);

        // After one exchange only two pair caches are stale; the others stay.
        const uint32_t i = net.P(), j = net.size() - 1 - uint32_t(round);
        a->_pairScores[i + 1] = separate._pairScores[i + 1] = -5.0;  // kept as it is
        Evo::_ExchangePositions(a.get(), i, j);
        Evo::_ExchangePositions(&separate, i, j);
        a->_UpdateGEDAndPairScores();
        separate._UpdateMappingGED();
        separate.getPairScore(i);
        separate.getPairScore(j);
        ASSERT_TRUE(sameAgent(*a, separate, why)) << why;
        EXPECT_EQ(a->_pairScores[i + 1], -5.0);
    }
}

TEST_P(ScoringShortcutsTest, GenerationsAreTheSameWithoutTheShortcuts)
{
    const ShortcutCase& c = GetParam();
    Net net;
    ASSERT_TRUE(net.Build(c, 14));
    if (!c.counted)
        return;  // nothing to switch off
    auto run = [&](bool shortcuts, std::vector<std::unique_ptr<Agent>>& out) {
        if (!shortcuts)
            net.data.countedExchangeTrials = false;
        AgentMgr mgr(net.data);
        Evo evo(net.data, nullptr);
        evo.Link(mgr);
        evo.rng->seed(77);
        evo.Init();
        for (int g = 0; g < 4; ++g)
            evo.Update();
        for (Agent* a : mgr.agents)
        {
            out.emplace_back(new Agent(net.data, a->_mapping));
            out.back()->copyFrom(*a);
            out.back()->_life = a->_life;
        }
        evo.Unlink();
        net.data.countedExchangeTrials = true;
    };
    std::vector<std::unique_ptr<Agent>> withShortcuts, without;
    run(true, withShortcuts);
    run(false, without);
    ASSERT_EQ(withShortcuts.size(), without.size());
    for (size_t k = 0; k < without.size(); ++k)
    {
        std::string why;
        ASSERT_TRUE(sameAgent(*withShortcuts[k], *without[k], why)) << "agent " << k << ": " << why;
        EXPECT_EQ(withShortcuts[k]->_life, without[k]->_life);
    }
}

// A copy of a scored agent with a few exchanges, brought up to date from the
// parent's scores, equals the same mapping scored from scratch: counters,
// every pair score and the final score. Exchanges of neighbours, of empty
// slots and of unaligned nodes are all among them.
TEST_P(ScoringShortcutsTest, RescoreFromTheParentEqualsScoringFromScratch)
{
    const ShortcutCase& c = GetParam();
    Net net;
    ASSERT_TRUE(net.Build(c, 17));
    const DataHolder& d = net.data;
    const bool applies = !d.directed && !d.refEdgeBits.empty() && d.settings.usePairGED;
    MTRand r(9);
    const uint32_t size = net.size(), P = net.P();
    uint32_t rescored = 0;
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<Agent> parent = net.randomAgent(r);
        scoreAgent(*parent);
        Agent child(d, parent->_mapping), fresh(d, parent->_mapping);
        child.copyFrom(*parent);
        const uint32_t exchanges = 1 + r.uniformInt(round < 20 ? 3 : 40);
        for (uint32_t k = 0; k < exchanges; ++k)
            Evo::_ExchangePositions(&child, P + r.uniformInt(size - P - 1), P + r.uniformInt(size - P - 1));
        const bool done = child._RescoreFrom(*parent);
        if (!applies)
        {
            EXPECT_FALSE(done);
            continue;
        }
        if (!done)
            continue;  // too many moves to be the smaller job
        ++rescored;
        EXPECT_FALSE(child._dirtyGEDInfo);
        scoreAgent(child);
        fresh._mapping = child._mapping;
        fresh.makeDirty();
        scoreAgent(fresh);
        std::string why;
        ASSERT_TRUE(sameAgent(child, fresh, why)) << why;
        EXPECT_EQ(child._conserved, fresh._conserved);
        ASSERT_EQ(bitsOf(child._pairSumScore), bitsOf(fresh._pairSumScore));
        ASSERT_EQ(bitsOf(child._gedScore), bitsOf(fresh._gedScore));
        // The rescored child can be a parent in its turn.
        Agent grandchild(d, child._mapping);
        grandchild.copyFrom(child);
        Evo::_ExchangePositions(&grandchild, P, size - 1);
        ASSERT_TRUE(grandchild._RescoreFrom(child));
    }
    if (applies)
    {
        EXPECT_GT(rescored, 10u);
    }
}

void reverseRoles(UserSettings& s)
{
    s.varGroup = 1;
    s.nodeAddedGEDScore = 0.5;
    s.nodeRemovedGEDScore = 0.25;
    s.edgeSubstitutedGEDScore = 0.125;
}
void withPairSum(UserSettings& s)
{
    s.weightPairsum = 1;
    s.maxAgents = 60;
}
void noPairGED(UserSettings& s)
{
    s.pairWeightGED = 0;
    s.weightPairsum = 0.5;
    s.maxAgents = 60;
}
void smallPopulation(UserSettings& s)
{
    s.maxAgents = 60;
}

const ShortcutCase kCases[] = {
    {"EqualSizes", 40, 40, 50, 70, 0, 0, smallPopulation, true},
    {"SmallerVariablePrematched", 24, 40, 30, 60, 0, 5, withPairSum, true},
    {"RolesReversedWithNodeCosts", 30, 45, 40, 40, 0, 3, reverseRoles, true},
    {"DirectedWithoutPairGED", 30, 30, 40, 40, 3, 0, noPairGED, true},
    {"DirectedWithPairGED", 30, 30, 40, 40, 3, 0, smallPopulation, false},
};
INSTANTIATE_TEST_SUITE_P(Networks, ScoringShortcutsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShortcutCase>& i) { return std::string(i.param.name); });

class ScoringTablesTest : public TempDirTest
{
};

// Undirected 40 + 40 nodes, pair scores from degrees alone. The combined table
// is kept by degree classes, and the class of a node fixes its degree (which
// the trial exchanges rely on); forced into stored cells, with or without the
// copy by variable node, it gives the same search.
TEST_F(ScoringTablesTest, TableByClassesAndStoredTableGiveTheSameSearch)
{
    Net net;
    ASSERT_TRUE(net.Build(kCases[0], 15));
    DataHolder& d = net.data;
    ASSERT_TRUE(d.combinedScores.byClasses());
    ASSERT_TRUE(d.classesFixDegrees);
    ASSERT_TRUE(d.nonNegativePairScores);
    for (uint32_t v = 1; v <= d.nVar(); ++v)
        ASSERT_EQ(d.classDegree[0][d.combinedScores.varClass()[v]], d.degreeById[d.varGroup()][v]);

    auto run = [&](std::vector<std::unique_ptr<Agent>>& out) {
        AgentMgr mgr(net.data);
        Evo evo(net.data, nullptr);
        evo.Link(mgr);
        evo.rng->seed(78);
        evo.Init();
        for (int g = 0; g < 4; ++g)
            evo.Update();
        for (Agent* a : mgr.agents)
        {
            out.emplace_back(new Agent(net.data, a->_mapping));
            out.back()->copyFrom(*a);
        }
        evo.Unlink();
    };
    std::vector<std::unique_ptr<Agent>> byClasses, stored;
    run(byClasses);
    // Writing one cell with its own value makes the table stored.
    d.combinedScores.set(1, 1, d.combinedScores(1, 1));
    d.combinedScores.finish(true);
    d._PrepareSearchTables();
    ASSERT_TRUE(d.combinedScores.stored());
    ASSERT_FALSE(d.classesFixDegrees);
    ASSERT_TRUE(d.countedExchangeTrials);
    run(stored);
    ASSERT_EQ(byClasses.size(), stored.size());
    for (size_t k = 0; k < stored.size(); ++k)
    {
        std::string why;
        ASSERT_TRUE(sameAgent(*byClasses[k], *stored[k], why)) << "agent " << k << ": " << why;
    }
    // A large table has no copy by variable node (it would double the largest
    // allocation): the walks along a variable node read the column instead,
    // and the search is the same.
    std::vector<std::unique_ptr<Agent>> byColumn;
    d.combinedScores.dropByVar();
    d._PrepareSearchTables();
    ASSERT_FALSE(d.combinedScores.hasByVar());
    ASSERT_TRUE(d.countedExchangeTrials);
    run(byColumn);
    ASSERT_EQ(byColumn.size(), stored.size());
    for (size_t k = 0; k < stored.size(); ++k)
    {
        std::string why;
        ASSERT_TRUE(sameAgent(*stored[k], *byColumn[k], why)) << "agent " << k << ": " << why;
    }
}
} // namespace

namespace
{
class RecycledAgentsTest : public TempDirTest
{
};

// After a new preparation with other node counts, retired agents of the old
// shape must not come back: their arrays would be read out of bounds.
TEST_F(RecycledAgentsTest, OnlyAgentsOfTheCurrentShapeAreReused)
{
    Net net;
    ASSERT_TRUE(net.Build(kCases[0], 16));
    AgentMgr mgr(net.data);
    NodeMapping shorter = net.data.varMapping;
    shorter.ids.resize(shorter.size() - 3);
    shorter.node.resize(shorter.ids.size());
    Agent* fits = mgr.newAgent();
    mgr.deleteAgent(fits);
    mgr.deleteAgent(new Agent(net.data, shorter));
    Agent* a = mgr.newAgent();
    EXPECT_EQ(a, fits);
    EXPECT_EQ(a->_mapping.size(), net.data.varMapping.size());
    EXPECT_TRUE(mgr.freeAgents.empty());
    mgr.deleteAgent(a);
}
} // namespace
