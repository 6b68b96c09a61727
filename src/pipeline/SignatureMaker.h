#pragma once
// Graphlet signatures of a plain network: the orbit counts of every protein,
// counted on worker threads, and their text in the layout that kestan's
// --grsig reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "NodePrototype.h"

class PhaseProgress;
class PlainNetwork;

class SignatureMaker
{
  public:
    typedef std::array<uint64_t, GRAPHLET_ORBITS> Counts;

    // One row per protein of the network, in its order. `threads` 0: one
    // worker per processor. `progress`, when given, is stepped to the end.
    static std::vector<Counts> count(const PlainNetwork& net, unsigned threads, PhaseProgress* progress = nullptr);
    // One line per protein; proteins without interactions are left out when
    // `linkedOnly` is set.
    static std::string text(const PlainNetwork& net, const std::vector<Counts>& rows, bool linkedOnly);
};
