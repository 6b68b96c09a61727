#pragma once
// Per-name data of one group: graphlet counts and the logarithms derived from
// counts and degrees. Exists for every name seen in that group, node or not.
#include <cmath>
#include <cstdint>
#include <string>

enum { GRAPHLET_ORBITS = 73 };

class NodePrototype
{
public:
    explicit NodePrototype(const std::string& n) : name(n) {}

    // ln(count + 1) per orbit; exact up to the rounding of the logarithm, as
    // a double holds every count below 2^53 exactly.
    void computeGraphletLogs()
    {
        for (int i = 0; i < GRAPHLET_ORBITS; ++i)
            graphletLogs[i] = std::log(double(graphletCounts[i]) + 1.0);
    }

    std::string name;
    uint64_t graphletCounts[GRAPHLET_ORBITS] = {};
    double graphletLogs[GRAPHLET_ORBITS] = {};
    bool hasGraphlets = false;
    double inDegreeLog = 0;
    double outDegreeLog = 0;
};
