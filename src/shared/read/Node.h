#pragma once
// Graph node with its three neighbour sets (ordered by address). Self-loops
// are never stored.
#include <set>

class Node
{
public:
    virtual ~Node() = default;

    std::set<Node*> outNeighbors;
    std::set<Node*> inNeighbors;
    std::set<Node*> neighbors;
};
