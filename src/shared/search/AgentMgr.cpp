/*
 * Keeps the population and a list of retired agents, both as raw pointers that are deleted here.
 * An agent belongs to one list at a time: retiring it puts the pointer on the free list and nulls
 * its population slot, and Compact then closes the gaps. Loading goes through unserialize, where
 * an AGENT entry builds an agent and makes it current, and the AGENT_ entries after it are handed
 * to that agent. DropDuplicates relies on the order left by SortForDuplicateRemoval, which puts
 * equal scores together and equal hashes next to each other.
 */
#include "AgentMgr.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "Agent.h"
#include "DataHolder.h"
#include "MTRand.h"

// A stale score is recomputed before it is read, so merely comparing or sorting agents can write
// to them.
static inline double _CurrentScore(Agent* a)
{
    if (a->_dirtyScore)
        a->_CalcFinalScore();
    return a->_score;
}

// The 16 hash bytes in stored order: first half, then second, each least
// significant byte first.
static int _CompareHashBytes(const uint64_t* ha, const uint64_t* hb)
{
    for (int half = 0; half < 2; ++half)
    {
        if (ha[half] == hb[half])
            continue;
        for (int b = 0; b < 64; b += 8)
        {
            // Bytes are compared from the least significant up, so this is not numeric order:
            // 0x0100 sorts before 0x0001, because their first stored bytes are 00 and 01.
            unsigned x = unsigned(ha[half] >> b) & 0xFFu;
            unsigned y = unsigned(hb[half] >> b) & 0xFFu;
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return 0;
}

bool AgentPtrCmp(Agent* a, Agent* b)
{
    return _CurrentScore(a) < _CurrentScore(b);
}

// The hash decides between equal scores, which brings agents with the same mapping side by side
// for DropDuplicates.
bool AgentPtrHashCmp(Agent* a, Agent* b)
{
    double sa = _CurrentScore(a);
    double sb = _CurrentScore(b);
    if (std::isnan(sa) || std::isnan(sb))
        return false;
    if (sa < sb)
        return true;
    if (sa > sb)
        return false;
    return _CompareHashBytes(a->_mapping.hash, b->_mapping.hash) < 0;
}

AgentMgr::AgentMgr(const DataHolder& dh) : dataHolder(dh) {}

AgentMgr::~AgentMgr()
{
    // A pointer held in both lists would be deleted twice, which is why retiring an agent must
    // also clear its slot. Null slots do no harm here.
    for (Agent* a : agents)
        delete a;
    for (Agent* a : freeAgents)
        delete a;
}

void AgentMgr::serialize(ProgramState& state)
{
    for (Agent* a : agents)
        if (a)
            a->serialize(state);
}

// Reads unsigned decimal numbers separated by white space; stops at the end of
// the text or at the first thing that is not one. Numbers too large for 32 bits
// saturate, which makes them out of range for any mapping.
static void _ParseIdList(const std::string& text, std::vector<uint64_t>& out)
{
    size_t i = 0, n = text.size();
    for (;;)
    {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                         text[i] == '\v' || text[i] == '\f'))
            ++i;
        if (i >= n || text[i] < '0' || text[i] > '9')
            return;
        uint64_t v = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9')
        {
            // Once the value reaches 2^32 further digits are consumed but no longer added, so v
            // cannot overflow 64 bits: 99999999999 stops at 9999999999, still larger than any
            // 32-bit count.
            if (v < 0x100000000ull)
                v = v * 10 + uint64_t(text[i] - '0');
            ++i;
        }
        out.push_back(v);
    }
}

// Returns false for a key that is not handled or a wrong number of ids. An agent that is rejected
// later still returns true, since its entry was understood; it goes to the free list instead of
// the population.
bool AgentMgr::unserialize(const std::string& key, const std::string& value)
{
    if (key == "AGENT")
    {
        const NodeMapping& vm = dataHolder.varMapping;
        const uint32_t n = uint32_t(vm.size());
        std::vector<uint64_t> nums;
        _ParseIdList(value, nums);
        if (nums.size() != n)
        {
            printf("AgentMgr::unserialize: ERROR: %u nodes in mapping, but should be %u!\n", uint32_t(nums.size()), n);
            return false;
        }
        NodeMapping m;
        m.ids.reserve(n);
        m.node.reserve(n);
        bool valid = true;
        // Ids in the text are 1-based positions in varMapping, and 0 stands for no node. With
        // three nodes, "2 0 1" gives node[1], nothing, node[0]. An id above n still fills its
        // place with an empty entry, so the mapping keeps its full length.
        for (uint64_t k : nums)
        {
            if (k == 0)
                m.push_back(0, nullptr);
            else if (k <= n)
                m.push_back(vm.node[k - 1] ? vm.ids[k - 1] : 0, vm.node[k - 1]);
            else
            {
                valid = false;
                m.push_back(0, nullptr);
            }
        }
        Agent* a = new Agent(dataHolder, m);
        if (valid && a->sanityCheck())
        {
            currentAgent = a;
            agents.push_back(a);
        }
        else
        {
            printf("WARNING: Failed to load Agent, mapping is incorrect or incompatible with current settings!\n");
            deleteAgent(a);
        }
        return true;
    }
    if (key.compare(0, 6, "AGENT_") == 0)
        return currentAgent ? currentAgent->unserialize(key, value) : false;
    return false;
}

Agent* AgentMgr::newAgent()
{
    // A retired agent shaped for an earlier preparation (other node counts)
    // cannot be reused: its arrays would not fit the current data.
    while (!freeAgents.empty() && (freeAgents.back()->_mapping.size() != dataHolder.varMapping.size() ||
                                   freeAgents.back()->_indexv.size() != dataHolder.nVar()))
    {
        delete freeAgents.back();
        freeAgents.pop_back();
    }
    if (freeAgents.empty())
        return new Agent(dataHolder, dataHolder.varMapping);
    Agent* a = freeAgents.back();
    freeAgents.pop_back();
    // Only the age is reset. The mapping and the other contents are those of the agent's previous
    // use, so the caller has to overwrite them.
    a->_life = 0;
    return a;
}

// Retires the agent without freeing it; the caller must take the pointer out of the population.
void AgentMgr::deleteAgent(Agent* agent)
{
    freeAgents.push_back(agent);
}

void AgentMgr::Compact()
{
    auto first = std::find(agents.begin(), agents.end(), nullptr);
    if (first == agents.end())
        return;
    agents.erase(std::remove(first, agents.end(), nullptr), agents.end());
    // One retired agent is freed each time gaps were closed, so the free list shrinks gradually
    // instead of holding its largest size. The survivors keep their order.
    if (!freeAgents.empty())
    {
        delete freeAgents.back();
        freeAgents.pop_back();
    }
}

void AgentMgr::AssertCompacted() const
{
#ifndef NDEBUG
    for (Agent* a : agents)
        assert(a && "AgentMgr: population has an empty slot");
#endif
}

void AgentMgr::Sort()
{
    std::sort(agents.begin(), agents.end(), AgentPtrCmp);
}

void AgentMgr::SortForDuplicateRemoval()
{
    std::sort(agents.begin(), agents.end(), AgentPtrHashCmp);
}

void AgentMgr::DropDuplicates()
{
    const size_t size = agents.size();
    if (size < 2)
        return;
    bool dropped = false;
    size_t i = 0;
    while (i + 1 < size)
    {
        Agent* first = agents[i];
        const double s = _CurrentScore(first);
        size_t j = i + 1;
        // Walks one run of equal scores and compares each hash with that of the run's first agent.
        // A NaN score equals nothing, so such an agent forms a run of its own.
        for (; j < size && _CurrentScore(agents[j]) == s; ++j)
        {
            if (_CompareHashBytes(agents[j]->_mapping.hash, first->_mapping.hash) == 0)
            {
                deleteAgent(agents[j]);
                agents[j] = nullptr;
                dropped = true;
            }
        }
        i = j;
    }
    if (dropped)
        Compact();
}

Agent* AgentMgr::GetRandomAgent(MTRand& rng) const
{
    if (agents.empty())
        return nullptr;
    return agents[rng.uniformInt(uint32_t(agents.size() - 1))];
}

Agent* AgentMgr::GetRandomAgent(MTRand& rng, uint32_t k) const
{
    if (agents.empty())
        return nullptr;
    // With 4 agents and k = 10 the bound is min(10, 3) = 3. The empty case is handled above
    // because size() - 1 would wrap around.
    uint32_t bound = uint32_t(std::min<uint64_t>(k, agents.size() - 1));
    return agents[rng.uniformInt(bound)];
}

void AgentMgr::DropIncompatible()
{
    bool dropped = false;
    for (Agent*& a : agents)
    {
        // The size is compared first so that sanityCheck runs only on a mapping of the current
        // length.
        if (!a || (a->_mapping.size() == dataHolder.varMapping.size() && a->sanityCheck()))
            continue;
        printf("WARNING: Failed to load Agent, mapping is incorrect or incompatible with current settings!\n");
        // The free list is deleted at the end of this method, so a current agent left pointing
        // there would dangle.
        if (a == currentAgent)
            currentAgent = nullptr;
        deleteAgent(a);
        a = nullptr;
        dropped = true;
    }
    if (dropped)
        Compact();
    // The cached scores of the agents kept, and the mappings and caches of
    // the retired ones, belong to the data before: the kept ones score again,
    // and no retired one is reused (its prematched positions, which a new
    // mapping does not touch, would keep the old pairs and scores).
    for (Agent* a : agents)
        a->makeDirty();
    for (Agent* a : freeAgents)
        delete a;
    freeAgents.clear();
}
