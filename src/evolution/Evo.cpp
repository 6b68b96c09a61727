/*
 * Fills the population up to its configured size with agents whose mappings are either shuffled or
 * built greedily from pair scores. Init works out the shortfall, and CreateInitialPopulation
 * queues one job per new agent, which builds a mapping and scores it. The greedy path needs
 * _PrepareGreedy to run first; the jobs then only read its lists, or use _GreedyScan where the
 * lists do not apply. _ExchangePositions is the swap that random initialisation shares with the
 * mutation operators.
 */
#include "Evo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "MTRand.h"
#include "ProteinNode.h"
#include "RandomFunctor.h"
#include "RunSeed.h"
#include "ScoreSort.h"
#include "ThreadPool.h"
#include "UserSettings.h"

Evo::Evo(const DataHolder& dh, ThreadPool* p) : AlgoBase(ALGO_EVO, dh, p) {}

Evo::~Evo() {}

// Only the shortfall is created: with maxAgents 100 and 60 agents present, 40 are added, and with
// 100 or more none. Clearing _ranked lets RankIfUnranked act if no round gets as far as its sort.
void Evo::Init()
{
    _ranked = false;
    const uint32_t n = settings.maxAgents;
    const size_t have = agentMgr->agents.size();
    if (have < n)
        CreateInitialPopulation(uint32_t(n - have));
}

void Evo::CreateInitialPopulation(uint32_t count)
{
    const bool greedy = settings.evo_greedyInitOnInit != 0;
    // Has to come before the lock below is taken, since _PrepareGreedy locks the same pool and
    // waits for its own jobs.
    if (greedy && count)
        _PrepareGreedy();
    std::vector<Agent*>& agents = agentMgr->agents;
    agents.reserve(agents.size() + count);
    const JobFunc fn = greedy ? _Init_Greedy_MT : _Init_Random_MT;
    if (pool)
    {
        pool->assertIdle();
        pool->_sync.lock();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        Agent* a = agentMgr->newAgent();
        agents.push_back(a);
        _RandomJob(fn, a, this, RunSeed::BATCH_INITIAL, i);
    }
    if (pool)
    {
        pool->_sync.unlock();
        pool->waitUntilEmpty();
    }
}

// Swaps what positions i and j hold and keeps _indexv, the way back from id to position, in step.
// Ids count from 1 and 0 marks an empty position, so id 5 is found at _indexv[4] and an empty side
// has no entry to update. A second call with the same positions restores the mapping.
void Evo::_ExchangePositions(Agent* agent, uint32_t i, uint32_t j, bool withFlags)
{
    NodeMapping& m = agent->_mapping;
    const uint32_t idI = m.ids[j];
    const uint32_t idJ = m.ids[i];
    m.ids[i] = idI;
    m.ids[j] = idJ;
    ProteinNode* n = m.node[i];
    m.node[i] = m.node[j];
    m.node[j] = n;
    // Marked whatever withFlags says, because even a trial exchange needs fresh pair scores at
    // both positions.
    agent->_pairDirty[i] = 1;
    agent->_pairDirty[j] = 1;
    agent->_dropPairOrder();
    if (idI)
        agent->_indexv[idI - 1] = i;
    if (idJ)
        agent->_indexv[idJ - 1] = j;
    if (withFlags)
    {
        agent->_dirtyScore = true;
        agent->_dirtyGED = true;
        agent->_dirtyPairSum = true;
        agent->_dirtyGEDInfo = true;
        m.hashValid = false;
    }
}

void Evo::_InitMappingRandom(Agent* agent, MTRand& r)
{
    // A recycled agent still holds an old mapping. A seeded run starts from
    // the default one instead, since a resumed run has no recycled agents.
    if (runSeed.on())
    {
        agent->_mapping = dataHolder.varMapping;
        agent->makeDirty();
    }
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    // With fewer than two free positions there is nothing to exchange, and size - P - 1 could wrap
    // around. For P = 3 and size = 10 the span is 6 and i runs from 3 to 8, while the prematched
    // positions 0 to 2 stay as they are.
    if (size >= P + 2)
    {
        const uint32_t span = size - P - 1;
        for (uint32_t i = P; i + 1 < size; ++i)
            _ExchangePositions(agent, i, P + r.uniformInt(span));
    }
    agent->_health = settings.basicHealth;
}

// The lists hold for one table version and one limit. A negative setting is turned into 1.0 before
// comparing, just as _PrepareGreedy stores it; a raw -1 would never match.
bool Evo::_GreedyListsCurrent() const
{
    double limit = settings.evo_greedyInitScoreLimit;
    if (limit < 0)
        limit = 1.0;
    return greedy.built && greedy.tableVersion == dataHolder.combinedScores.version() && greedy.limit == limit;
}

namespace
{
// Builds the greedy lists of keys [from, to) (see Evo::_PrepareGreedy).
struct GreedyBuild
{
    const PairTable* table;
    uint32_t P, nRef;
    double limit;
    bool byClass;
    // Sized before the jobs start. A key writes only its own entry, so jobs on separate key ranges
    // need no lock.
    std::vector<std::vector<uint32_t>>* lists;
    uint32_t keys;
    uint32_t chunk;

    void build(uint32_t from, uint32_t to) const
    {
        thread_local std::vector<double> score;
        thread_local std::vector<uint32_t> below;
        score.resize(nRef);
        const PairTable& t = *table;
        for (uint32_t key = from; key < to; ++key)
        {
            // score[p]: the cell of position p (reference id p + 1) for this key.
            if (byClass)
            {
                const uint64_t nvc = t.varClasses();
                for (uint32_t p = P; p < nRef; ++p)
                    score[p] = t.classCells()[t.refClass()[p + 1] * nvc + key];
            }
            else if (t.hasByVar())
                std::copy(t.varRow(key + 1) + P + 1, t.varRow(key + 1) + nRef + 1, score.begin() + P);
            else
                for (uint32_t p = P; p < nRef; ++p)
                    score[p] = t(p + 1, key + 1);
            below.clear();
            for (uint32_t p = P; p < nRef; ++p)
                if (score[p] < limit)
                    below.push_back(p);
            sortPositionsByScore(score.data(), below.data(), uint32_t(below.size()), (*lists)[key]);
        }
    }
    static void job(MTRand&, void* item, void* context, void*)
    {
        // The item pointer carries a job number, not an address: with chunk 32, job 2 builds keys
        // 64 to 95, or fewer if the keys end sooner.
        const GreedyBuild& b = *static_cast<const GreedyBuild*>(context);
        const uint32_t from = uint32_t(reinterpret_cast<uintptr_t>(item)) * b.chunk;
        b.build(from, std::min(b.keys, from + b.chunk));
    }
};
}  // namespace

void Evo::_PrepareGreedy()
{
    if (_GreedyListsCurrent())
        return;
    double limit = settings.evo_greedyInitScoreLimit;
    if (limit < 0)
        limit = 1.0;
    const PairTable& t = dataHolder.combinedScores;
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nVar = dataHolder.nVar(), nRef = dataHolder.nRef();
    // Recorded ahead of the early return below, so that later calls find the work done even when
    // no lists were built.
    greedy.built = true;
    greedy.tableVersion = t.version();
    greedy.limit = limit;
    greedy.byClass = t.byClasses();
    greedy.lists.clear();
    // The scan stops at the first perfect score; only without negative cells
    // is that the lowest score there is, as the lists take it.
    greedy.useScan = false;
    if (t.byClasses())
    {
        const size_t cells = size_t(t.refClasses()) * t.varClasses();
        greedy.useScan = !std::all_of(t.classCells(), t.classCells() + cells, [](double x) { return !(x < 0); });
    }
    else
        for (uint32_t r = P + 1; r <= nRef && !greedy.useScan; ++r)
            greedy.useScan = !std::all_of(t.row(r) + 1, t.row(r) + nVar + 1, [](double x) { return !(x < 0); });
    if (greedy.useScan || P >= nRef)
        return;

    GreedyBuild b{&t, P, nRef, limit, greedy.byClass, &greedy.lists, greedy.byClass ? t.varClasses() : nVar, 32};
    greedy.lists.resize(b.keys);
    const uint32_t jobs = (b.keys + b.chunk - 1) / b.chunk;
    if (pool && pool->numWorkers() > 0 && jobs > 1)
    {
        pool->assertIdle();
        pool->_sync.lock();
        bool queued = true;
        for (uint32_t j = 0; j < jobs && queued; ++j)
            queued = pool->addJobUnsafe(GreedyBuild::job, reinterpret_cast<void*>(uintptr_t(j)), &b, nullptr);
        pool->_sync.unlock();
        // The queued jobs point to b on this stack frame, so they have to finish before the
        // function returns. If a job could not be queued, all keys are built again on this thread.
        pool->waitUntilEmpty();
        if (queued)
            return;
    }
    b.build(0, b.keys);
}

// Nodes choose in the given order, so an earlier one can take a position that suits a later one
// better. Only a strictly lower score replaces the best, so ties go to the lowest position: with
// limit 1.0 and scores 0.4, 0.2, 0.2 at free positions 5, 6, 7, position 6 is chosen.
void Evo::_GreedyScan(NodeMapping& m, const std::vector<uint32_t>& order, double limit)
{
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nRef = dataHolder.nRef();
    const NodeMapping& vm = dataHolder.varMapping;
    const PairTable& cs = dataHolder.combinedScores;
    uint32_t next = uint32_t(m.size()) - 1;
    for (uint32_t v : order)
    {
        double best = limit;
        uint32_t chosen = 0xFFFFFFFFu;
        const uint64_t varId = v + 1;
        for (uint32_t p = P; p < nRef; ++p)
        {
            if (m.ids[p])
                continue;
            const double s = cs(p + 1, varId);
            if (s < best)
            {
                best = s;
                chosen = p;
                if (s == 0)
                    break;
            }
        }
        // A node with no free position below the limit is placed from the end of the mapping
        // downwards, which relies on there being enough room for all such nodes.
        if (chosen == 0xFFFFFFFFu)
            chosen = next--;
        m.ids[chosen] = vm.ids[v];
        m.node[chosen] = vm.node[v];
    }
}

void Evo::_InitMappingGreedy(Agent* agent, MTRand& r)
{
    double limit = settings.evo_greedyInitScoreLimit;
    if (limit < 0)
        limit = 1.0;
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nVar = dataHolder.nVar();
    const NodeMapping& vm = dataHolder.varMapping;
    NodeMapping& m = agent->_mapping;
    const uint32_t size = uint32_t(m.size());

    thread_local std::vector<uint32_t> order;
    order.clear();
    for (uint32_t v = P; v < nVar; ++v)
        order.push_back(v);
    shuffleList(order.begin(), order.end(), r);

    // An id of 0 is what marks a position as free below, so everything after the prematched part
    // is emptied first.
    for (uint32_t p = P; p < size; ++p)
    {
        m.ids[p] = 0;
        m.node[p] = nullptr;
    }

    if (!_GreedyListsCurrent() || greedy.useScan || greedy.lists.empty())
        _GreedyScan(m, order, limit);
    else
    {
        // The first free position of a node's list is where the scan would
        // stop. Positions once taken stay taken, so where nodes share a list
        // (a class), a cursor per list passes over them only once.
        const std::vector<std::vector<uint32_t>>& lists = greedy.lists;
        const uint32_t* varClass = greedy.byClass ? dataHolder.combinedScores.varClass() : nullptr;
        thread_local std::vector<uint32_t> cursor;
        cursor.assign(lists.size(), 0);
        uint32_t next = size - 1;
        for (uint32_t v : order)
        {
            const uint32_t key = varClass ? varClass[v + 1] : v;
            const std::vector<uint32_t>& list = lists[key];
            uint32_t c = cursor[key];
            // For a shared list 4, 7, 9 with 4 and 7 taken, the cursor stops at 9, and the next
            // node of that class starts there.
            while (c < list.size() && m.ids[list[c]])
                ++c;
            cursor[key] = c;
            const uint32_t chosen = c < list.size() ? list[c] : next--;
            m.ids[chosen] = vm.ids[v];
            m.node[chosen] = vm.node[v];
        }
    }
    // The ids and nodes were written directly, without the flags that _ExchangePositions sets, so
    // the agent is marked dirty as a whole.
    agent->makeDirty();
    agent->_health = settings.basicHealth;
}

// The new mapping is scored in the same job (see _Mutate_MT).
void Evo::_Init_Random_MT(MTRand& r, void* agent, void* solver, void*)
{
    Agent* a = static_cast<Agent*>(agent);
    static_cast<Evo*>(solver)->_InitMappingRandom(a, r);
    scoreAgent(*a);
}

void Evo::_Init_Greedy_MT(MTRand& r, void* agent, void* solver, void*)
{
    Agent* a = static_cast<Agent*>(agent);
    static_cast<Evo*>(solver)->_InitMappingGreedy(a, r);
    scoreAgent(*a);
}
