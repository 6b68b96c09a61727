#pragma once
// One side of an alignment: parallel sequences of node ids (0 = empty) and node
// references, with a cached 128-bit hash of the ids. Also the shape of the
// default mappings and of a node's neighbour lists.
#include <cstddef>
#include <cstdint>
#include <vector>

class ProteinNode;

class NodeMapping
{
public:
    std::vector<uint32_t> ids;
    std::vector<ProteinNode*> node;
    uint64_t hash[2] = {0, 0};
    bool hashValid = false;

    size_t size() const { return ids.size(); }
    void clear()
    {
        ids.clear();
        node.clear();
        hashValid = false;
    }
    void push_back(uint32_t id, ProteinNode* n)
    {
        ids.push_back(id);
        node.push_back(n);
    }
};
