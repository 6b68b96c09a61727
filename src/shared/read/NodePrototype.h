#pragma once
// Per-name data of one group: graphlet counts and the logarithms derived from
// counts and degrees. Exists for every name seen in that group, node or not.
#include <cstdint>
#include <string>

enum { GRAPHLET_ORBITS = 73 };

class NodePrototype
{
public:
    explicit NodePrototype(const std::string& n) : name(n) {}

    std::string name;
    uint64_t graphletCounts[GRAPHLET_ORBITS] = {};
    double graphletLogs[GRAPHLET_ORBITS] = {};
    bool hasGraphlets = false;
    double inDegreeLog = 0;
    double outDegreeLog = 0;
};
