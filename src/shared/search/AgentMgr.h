#pragma once
// Owns every agent of a run: the population (best first after Sort) and the
// free list of retired agents kept for reuse. No lock: changed only on the main
// thread between batches; jobs only read it.
#include <cstdint>
#include <string>
#include <vector>

#include "Serializable.h"

class Agent;
class DataHolder;
class MTRand;

bool AgentPtrCmp(Agent* a, Agent* b);
bool AgentPtrHashCmp(Agent* a, Agent* b);

class AgentMgr : public Serializable
{
public:
    explicit AgentMgr(const DataHolder& dataHolder);
    void serialize(ProgramState& state) override;
    bool unserialize(const std::string& key, const std::string& value) override;
    ~AgentMgr() override;
    AgentMgr(const AgentMgr&) = delete;
    AgentMgr& operator=(const AgentMgr&) = delete;

    Agent* newAgent();
    void deleteAgent(Agent* agent);
    void Compact();
    void AssertCompacted() const;
    void Sort();
    void SortForDuplicateRemoval();
    void DropDuplicates();
    Agent* GetRandomAgent(MTRand& rng) const;
    Agent* GetRandomAgent(MTRand& rng, uint32_t k) const;
    // After the data was (re)prepared: retires agents that no longer fit it,
    // marks the others' scores stale and empties the free list.
    void DropIncompatible();

    std::vector<Agent*> agents;
    const DataHolder& dataHolder;
    Agent* currentAgent = nullptr;
    std::vector<Agent*> freeAgents;
};
