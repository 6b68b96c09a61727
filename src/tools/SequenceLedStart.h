#pragma once
// An alignment of S into L (every protein of S aligned) led by the sequence:
// pairs taken by falling similarity while both proteins are free, the rest
// placed where they conserve the most interactions. A start for the local
// search when the sequence weighs much: single steps from a start led by the
// topology seldom get there. Also measures Q, the aligned pairs' mean
// similarity.
#include <cstdint>
#include <vector>

#include "SeedExtendAligner.h"
#include "SimpleGraph.h"

class SequenceLedStart
{
  public:
    // node1: protein of S, node2: protein of L, as the local search takes them.
    typedef SeedExtendAligner::SequenceSimilarity Similarity;

    // The graphs must outlive the object. Pairs outside the graphs or of
    // value 0 or less are left out; a pair given twice keeps its highest value.
    SequenceLedStart(const SimpleGraph& s, const SimpleGraph& l, const std::vector<Similarity>& pairs);

    // Proteins of S that keep their partner (prematched pairs).
    void fix(uint32_t s);

    // The alignment led by the sequence, from `map` (partner in L per protein
    // of S, all set, one-to-one): fixed proteins keep their partners, the
    // pairs of falling similarity follow while both are free, the rest keep
    // their partner in `map` where it is still free, else take the free
    // protein of L with the most interactions to conserve.
    std::vector<uint32_t> build(const std::vector<uint32_t>& map) const;

    // Q: the sum of the aligned pairs' similarities over the proteins of S.
    double sequence(const std::vector<uint32_t>& map) const;

  private:
    double _Sim(uint32_t s, uint32_t l) const;

    const SimpleGraph& _s;
    const SimpleGraph& _l;
    std::vector<uint64_t> _start; // per protein of S into _partner / _value, sorted by partner
    std::vector<uint32_t> _partner;
    std::vector<double> _value;
    std::vector<bool> _fixed;
};
