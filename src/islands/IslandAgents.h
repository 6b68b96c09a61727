#pragma once
// Agents as they travel between islands: their mapping ids, in position order.
// Main thread only, between batches.
#include <cstddef>
#include <cstdint>
#include <vector>

class AgentMgr;
class DataHolder;
class NodeMapping;

class IslandAgents
{
public:
    // The mapping these ids stand for, as a state file's AGENT line reads
    // them. False when the count or an id does not fit the data.
    static bool mappingFromIds(const DataHolder& data, const uint32_t* ids, size_t count, NodeMapping& out);

    // Appends the ids of the population's first agents (the best, once it is
    // sorted) to `out`, at most `count` of them and only scored ones (not the
    // offspring waiting at the end); returns how many.
    static uint32_t packBest(const AgentMgr& mgr, uint32_t count, std::vector<uint32_t>& out);

    // Takes in `count` agents of `positions` ids each like offspring: new
    // agents at the end of the population, scored in the next round. Agents
    // that do not fit the data are retired again; returns how many joined.
    static uint32_t takeIn(AgentMgr& mgr, const uint32_t* ids, size_t positions, uint32_t count);
};
