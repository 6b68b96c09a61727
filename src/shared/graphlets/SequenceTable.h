#pragma once
// Sequence similarities between the proteins of two networks, read-only once
// built: per node of the first network its similar partners in the second,
// in node order, with similarities in [0, 1]. One table serves the start led
// by the sequence, every run of the local search and a run's measures: they
// share it, and nothing changes it after build(), so threads may read it at
// once.
#include <cstdint>
#include <string>
#include <vector>

class SequenceTable
{
  public:
    struct Pair
    {
        uint32_t node1;    // node of the first network
        uint32_t node2;    // node of the second network
        double similarity; // clamped to [0, 1]; not a number counts 0
    };

    // A pair listed twice keeps the last value. False with `error` for a pair
    // outside networks of n1 and n2 nodes.
    bool build(const std::vector<Pair>& pairs, uint32_t n1, uint32_t n2, std::string& error);
    // The same similarities with the networks' roles exchanged.
    SequenceTable transposed() const;

    uint32_t rows() const { return _n1; }
    uint32_t columns() const { return _n2; }
    size_t size() const { return _node.size(); }
    bool empty() const { return _node.empty(); }
    // The entries of node u: indices begin(u) .. end(u) - 1.
    uint64_t begin(uint32_t u) const { return _start[u]; }
    uint64_t end(uint32_t u) const { return _start[u + 1]; }
    uint32_t partner(uint64_t k) const { return _node[k]; }
    double value(uint64_t k) const { return _value[k]; }
    // The similarity of u and b (0 when not listed).
    double at(uint32_t u, uint32_t b) const;
    // The sum of at(u, partner[u]) over the rows (a partner of 0xffffffff: none).
    double sumOver(const std::vector<uint32_t>& partner) const;

  private:
    uint32_t _n1 = 0, _n2 = 0;
    std::vector<uint64_t> _start = {0};
    std::vector<uint32_t> _node;
    std::vector<double> _value;
};
