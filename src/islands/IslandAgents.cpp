/*
 * Flattens agents into id lists for a message and rebuilds them on arrival. packBest writes the
 * agents back to back with no separator, so both sides need the same number of positions per agent
 * for takeIn to cut them apart. A newcomer joins only if mappingFromIds and its own sanityCheck
 * accept it.
 */
#include "IslandAgents.h"

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "NodeMapping.h"
#include "UserSettings.h"

bool IslandAgents::mappingFromIds(const DataHolder& data, const uint32_t* ids, size_t count, NodeMapping& out)
{
    const NodeMapping& vm = data.varMapping;
    const size_t n = vm.size();
    if (count != n)
        return false;
    out.clear();
    out.ids.reserve(n);
    out.node.reserve(n);
    for (size_t p = 0; p < n; ++p)
    {
        const uint32_t k = ids[p];
        // Ids count from 1, so with n = 3 an id of 3 means entry 2 and is the last valid one; 0 is
        // an empty position.
        if (k > n)
            return false;
        if (k == 0)
            out.push_back(0, nullptr);
        else
            out.push_back(vm.node[k - 1] ? vm.ids[k - 1] : 0, vm.node[k - 1]);
    }
    return true;
}

uint32_t IslandAgents::packBest(const AgentMgr& mgr, uint32_t count, std::vector<uint32_t>& out)
{
    uint32_t packed = 0;
    for (const Agent* a : mgr.agents)
    {
        if (packed == count || !a || a->_dirtyScore)
            break;
        out.insert(out.end(), a->_mapping.ids.begin(), a->_mapping.ids.end());
        ++packed;
    }
    return packed;
}

uint32_t IslandAgents::takeIn(AgentMgr& mgr, const uint32_t* ids, size_t positions, uint32_t count)
{
    uint32_t joined = 0;
    NodeMapping mapping;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!mappingFromIds(mgr.dataHolder, ids + size_t(i) * positions, positions, mapping))
            continue;
        Agent* a = mgr.newAgent();
        a->_mapping.ids = mapping.ids;
        a->_mapping.node = mapping.node;
        // The ids were written straight into the mapping, so the score must be marked stale.
        a->makeDirty();
        a->_health = a->_settings.basicHealth;
        if (!a->sanityCheck())
        {
            mgr.deleteAgent(a);
            continue;
        }
        mgr.agents.push_back(a);
        ++joined;
    }
    return joined;
}
