#pragma once
// One protein of one group. Owned by the ProteinHolder; everything else holds
// plain pointers that stay valid for the life of the store.
#include <cstdint>
#include <string>

#include "Node.h"
#include "NodeMapping.h"
#include "NodePrototype.h"

class ProteinNode : public Node
{
public:
    ProteinNode(uint32_t g, NodePrototype* p) : group(g), proto(p) {}
    ~ProteinNode() override = default;

    const std::string& name() const { return proto->name; }

    uint32_t id = 0;  // 1-based within the group; 0 = not assigned yet
    uint32_t group;
    NodePrototype* proto;
    uint32_t blastIndex = 0xFFFFFFFFu;
    NodeMapping neighborList;  // all neighbours
    NodeMapping outOnlyList;   // successors that are not predecessors
    NodeMapping inOnlyList;    // predecessors that are not successors
    NodeMapping mutualList;    // linked in both directions
    bool prematched = false;
};
