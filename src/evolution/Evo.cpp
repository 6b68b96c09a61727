#include "Evo.h"

#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "MTRand.h"
#include "ProteinNode.h"
#include "RandomFunctor.h"
#include "ThreadPool.h"
#include "UserSettings.h"

Evo::Evo(const DataHolder& dh, ThreadPool* p) : AlgoBase(ALGO_EVO, dh, p) {}

Evo::~Evo() {}

void Evo::Init()
{
    const uint32_t n = settings.maxAgents;
    const size_t have = agentMgr->agents.size();
    if (have < n)
        CreateInitialPopulation(uint32_t(n - have));
}

void Evo::CreateInitialPopulation(uint32_t count)
{
    const bool greedy = settings.evo_greedyInitOnInit != 0;
    std::vector<Agent*>& agents = agentMgr->agents;
    agents.reserve(agents.size() + count);
    if (pool)
    {
        JobFunc fn = greedy ? _Init_Greedy_MT : _Init_Random_MT;
        pool->assertIdle();
        pool->_sync.lock();
        for (uint32_t i = 0; i < count; ++i)
        {
            Agent* a = agentMgr->newAgent();
            agents.push_back(a);
            pool->addJobUnsafe(fn, a, this, nullptr);
        }
        pool->_sync.unlock();
        pool->waitUntilEmpty();
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Agent* a = agentMgr->newAgent();
            agents.push_back(a);
            if (greedy)
                _InitMappingGreedy(a, *rng);
            else
                _InitMappingRandom(a, *rng);
        }
    }
}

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
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    if (size >= P + 2)
    {
        const uint32_t span = size - P - 1;
        for (uint32_t i = P; i + 1 < size; ++i)
            _ExchangePositions(agent, i, P + r.uniformInt(span));
    }
    agent->_health = settings.basicHealth;
}

void Evo::_InitMappingGreedy(Agent* agent, MTRand& r)
{
    double limit = settings.evo_greedyInitScoreLimit;
    if (limit < 0)
        limit = 1.0;
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nVar = dataHolder.nVar();
    const uint32_t nRef = dataHolder.nRef();
    const NodeMapping& vm = dataHolder.varMapping;
    NodeMapping& m = agent->_mapping;
    const uint32_t size = uint32_t(m.size());

    thread_local std::vector<uint32_t> order;
    order.clear();
    for (uint32_t v = P; v < nVar; ++v)
        order.push_back(v);
    shuffleList(order.begin(), order.end(), r);

    for (uint32_t p = P; p < size; ++p)
    {
        m.ids[p] = 0;
        m.node[p] = nullptr;
    }

    const PairTable& cs = dataHolder.combinedScores;
    uint32_t next = size - 1;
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
        if (chosen == 0xFFFFFFFFu)
            chosen = next--;
        m.ids[chosen] = vm.ids[v];
        m.node[chosen] = vm.node[v];
    }
    agent->makeDirty();
    agent->_health = settings.basicHealth;
}

void Evo::_Init_Random_MT(MTRand& r, void* agent, void* solver, void*)
{
    static_cast<Evo*>(solver)->_InitMappingRandom(static_cast<Agent*>(agent), r);
}

void Evo::_Init_Greedy_MT(MTRand& r, void* agent, void* solver, void*)
{
    static_cast<Evo*>(solver)->_InitMappingGreedy(static_cast<Agent*>(agent), r);
}
