#pragma once
// Networks for the graphlet benchmarks: an edge list read from a file, or a
// seeded preferential-attachment network with hubs.
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimpleGraph.h"

// Two names per line; nodes numbered in order of first appearance.
inline bool readEdgeList(const std::string& path, SimpleGraph& g)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> names;
    std::vector<SimpleGraph::Pair> pairs;
    std::string line, a, b;
    auto id = [&](const std::string& s) {
        auto it = ids.emplace(s, uint32_t(names.size()));
        if (it.second)
            names.push_back(s);
        return it.first->second;
    };
    while (std::getline(in, line))
    {
        std::istringstream ls(line);
        if (ls >> a >> b)
        {
            const uint32_t u = id(a);
            pairs.push_back({u, id(b)});
        }
    }
    const uint32_t n = uint32_t(names.size());
    g = SimpleGraph(n, pairs, std::move(names));
    return true;
}

// Each new node links to `links` distinct earlier nodes picked with probability
// proportional to their degree (fixed seed), so a few nodes become hubs.
inline SimpleGraph syntheticNetwork(uint32_t nodes, uint32_t links = 5, uint32_t seed = 20140201)
{
    std::mt19937 rng(seed);
    std::vector<SimpleGraph::Pair> pairs;
    std::vector<uint32_t> ends;  // every edge end once: a degree-weighted urn
    const uint32_t core = links + 1;
    for (uint32_t v = 0; v < core && v < nodes; ++v)
        for (uint32_t u = 0; u < v; ++u)
        {
            pairs.push_back({u, v});
            ends.push_back(u);
            ends.push_back(v);
        }
    std::vector<uint32_t> picked;
    for (uint32_t v = core; v < nodes; ++v)
    {
        picked.clear();
        while (picked.size() < links)
        {
            const uint32_t u = ends[std::uniform_int_distribution<size_t>(0, ends.size() - 1)(rng)];
            bool seen = false;
            for (uint32_t p : picked)
                seen = seen || p == u;
            if (!seen)
                picked.push_back(u);
        }
        for (uint32_t u : picked)
        {
            pairs.push_back({u, v});
            ends.push_back(u);
            ends.push_back(v);
        }
    }
    return SimpleGraph(nodes, pairs);
}
