#pragma once
// A start led by the sequence: pairs of falling similarity (above 0) follow
// while both nodes are free, the rest of the smaller network keep their
// partner in a given alignment where it is still free, else take the free
// node of the larger network with the most interactions to conserve with
// what is placed. At high sequence weights single steps of the local search
// from a start led by the topology seldom get there.
#include <cstdint>
#include <vector>

#include "SequenceTable.h"
#include "SimpleGraph.h"

class SequenceLedStart
{
  public:
    static constexpr uint32_t kNone = 0xffffffffu;

    // `a` the smaller network, `b` the other, `table` of a's nodes. `from`:
    // per node of a its partner in b (or kNone). `placed` holds, per node of
    // a, a partner that stays (or kNone), and `fixed` marks the nodes of a
    // that keep what `placed` gives them (also none); `taken` marks the nodes
    // of b no one else may take. Returns the partner of each node of a.
    static std::vector<uint32_t> build(const SimpleGraph& a, const SimpleGraph& b, const SequenceTable& table,
                                       const std::vector<uint32_t>& from, std::vector<uint32_t> placed,
                                       const std::vector<char>& fixed, std::vector<char> taken);
};
