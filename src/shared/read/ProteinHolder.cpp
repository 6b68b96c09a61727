/*
 * Keeps two protein networks as maps from name to node and from name to prototype, one pair of
 * maps per group, and owns the objects in them. Both are created on first mention, so readers that
 * name the same protein in one group reach the same node and prototype. Interactions are added by
 * name; once the maps are full, _SetupNodeIDs numbers the nodes, and the log steps derive their
 * values from the counts and degrees loaded by then.
 */
#include "ProteinHolder.h"

#include <cmath>
#include <cstdio>

#include "UserSettings.h"

ProteinHolder::ProteinHolder(const UserSettings& s) : settings(s) {}

ProteinHolder::~ProteinHolder()
{
    for (int g = 0; g < 2; ++g)
    {
        for (auto& kv : nodesByName[g])
            delete kv.second;
        for (auto& kv : protos[g])
            delete kv.second;
    }
}

// ReadNetwork compares the first token of a line with these names, so they must be set before it
// runs.
void ProteinHolder::SetGroupNames(const std::string& name0, const std::string& name1)
{
    groupNames[0] = name0;
    groupNames[1] = name1;
}

NodePrototype* ProteinHolder::_GetProto(const std::string& name, uint32_t group)
{
    auto it = protos[group].lower_bound(name);
    if (it != protos[group].end() && it->first == name)
        return it->second;
    NodePrototype* p = new NodePrototype(name);
    protos[group].emplace_hint(it, name, p);
    return p;
}

ProteinNode* ProteinHolder::Get(uint32_t group, const std::string& name, bool create)
{
    auto it = nodesByName[group].lower_bound(name);
    if (it != nodesByName[group].end() && it->first == name)
        return it->second;
    if (!create)
        return nullptr;
    // The iterator found above stays valid as an insertion hint, because _GetProto changes only
    // the protos map.
    NodePrototype* proto = _GetProto(name, group);
    if (!proto)
    {
        printf("Get+Create node: No prototype for %s\n", name.c_str());
        return nullptr;
    }
    ProteinNode* node = new ProteinNode(group, proto);
    nodesByName[group].emplace_hint(it, name, node);
    return node;
}

bool ProteinHolder::_AddPairByName(uint32_t group, const std::string& nameA, const std::string& nameB)
{
    if (nameA == nameB)
    {
        printf("ReadNetwork: Skipping %s self-loop\n", nameA.c_str());
        return false;
    }
    ProteinNode* a = Get(group, nameA, true);
    ProteinNode* b = Get(group, nameB, true);
    if (!a || !b)
    {
        printf("ReadNetwork: Failed to map %s <-> %s\n", nameA.c_str(), nameB.c_str());
        return false;
    }
    a->neighbors.insert(b);
    b->neighbors.insert(a);
    a->outNeighbors.insert(b);
    b->inNeighbors.insert(a);
    // So far only the direction a to b is stored; with this setting the reverse is stored too, so
    // the in- and out-neighbours of both ends agree.
    if (settings.forceUndirectedEdges)
    {
        a->inNeighbors.insert(b);
        b->outNeighbors.insert(a);
    }
    return true;
}

// Prematched pairs are pushed to both lists in the same step, so the two partners get equal ids,
// ahead of the other nodes. With names A, B, C in group 0 and B, C, D in group 1, B gets 1 and C
// gets 2 in both groups, then A and D each get 3.
void ProteinHolder::_SetupNodeIDs()
{
    // Safe to run again: every list and flag is rebuilt from the maps.
    for (int g = 0; g < 2; ++g)
    {
        nodesById[g].clear();
        nodesById[g].reserve(nodesByName[g].size());
        for (auto& kv : nodesByName[g])
            kv.second->prematched = false;
    }

    unsigned pairs = 0;
    if (settings.matchSameNames)
    {
        for (auto& kv : nodesByName[0])
        {
            ProteinNode* other = Get(1, kv.first, false);
            if (!other)
                continue;
            printf("Prematched nodes with name: %s\n", kv.first.c_str());
            kv.second->prematched = true;
            other->prematched = true;
            nodesById[0].push_back(kv.second);
            nodesById[1].push_back(other);
            ++pairs;
        }
    }
    printf("Total nodes prematched: %u\n", pairs);

    for (int g = 0; g < 2; ++g)
    {
        for (auto& kv : nodesByName[g])
            if (!kv.second->prematched)
                nodesById[g].push_back(kv.second);
        for (size_t k = 0; k < nodesById[g].size(); ++k)
            nodesById[g][k]->id = uint32_t(k + 1);
    }
}

void ProteinHolder::_PrecalcGraphletLogs()
{
    puts("Precalculating graphlet logs...");
    for (int g = 0; g < 2; ++g)
        for (auto& kv : protos[g])
            kv.second->computeGraphletLogs();
}

void ProteinHolder::_PrecalcDegreeLogs()
{
    puts("Precalculating graphlet logs...");
    for (int g = 0; g < 2; ++g)
        for (auto& kv : nodesByName[g])
        {
            ProteinNode* n = kv.second;
            n->proto->inDegreeLog = log(double(n->inNeighbors.size()) + 1.0);
            n->proto->outDegreeLog = log(double(n->outNeighbors.size()) + 1.0);
        }
}

void ProteinHolder::Cleanup()
{
    blastMatrix.clear();
    for (int g = 0; g < 2; ++g)
    {
        connMatrix[g].clear();
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<ProteinNode*>().swap(blastNodes[g]);
    }
}
