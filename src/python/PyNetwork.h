#pragma once
// One network handed to the Python module: read from a file as kestan-tools
// reads it, or built from protein names and interactions given in Python.
// Everything the module cannot align or measure is refused here with a
// std::invalid_argument (a ValueError in Python) that says what and where.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PlainNetwork.h"

class PyNetwork
{
  public:
    // Reads `path` (.sif, .ntw, .gw, else an edge list). Self-loops and
    // repeated interactions are dropped, as kestan-tools drops them, and said
    // in `dropped`.
    static PyNetwork fromFile(const std::string& path, const std::string& label);
    // `edges` index `names`; a self-loop is refused, a repeated interaction
    // dropped (and said in `dropped`).
    static PyNetwork fromEdges(const std::vector<std::string>& names,
                               const std::vector<std::pair<uint32_t, uint32_t>>& edges, const std::string& label);

    // Refuses a network that cannot be aligned: no interactions, or a
    // protein named "-".
    void checkAlignable() const;
    // The network as a LEDA graph: every protein in order, isolated ones too,
    // so that reading it back gives the same network.
    std::string ledaText() const;

    PlainNetwork net;
    std::string path;  // empty when built from Python objects
    std::string label; // "g1", "g2" or "g" in messages
    std::string dropped;
};
