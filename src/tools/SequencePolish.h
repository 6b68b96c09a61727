#pragma once
// Hill climbing on the balance of topology and sequence of a one-to-one
// alignment of S into L (every protein of S aligned):
//   value = (1 - A) * EC + A * Q,  Q = sum of the aligned pairs' sequence
//   similarity (in [0, 1]) / proteins of S.
// A protein of S moves to a free protein of L it has a similarity with or
// next to the partners of its neighbours, or swaps partners with the protein
// of S aligned there, when that raises the value. The search optimises its own score, which weighs the sequence its own
// way; this step makes the final alignment answer the user's balance.
#include <cstdint>
#include <functional>
#include <vector>

#include "SimpleGraph.h"

class SequencePolish
{
  public:
    struct Similarity
    {
        uint32_t s; // protein of S
        uint32_t l; // protein of L
        double value;
    };

    // The graphs must outlive the object. `weight` is A, in [0, 1].
    SequencePolish(const SimpleGraph& s, const SimpleGraph& l, const std::vector<Similarity>& pairs, double weight);

    // Proteins of S that keep their partner (prematched pairs).
    void fix(uint32_t s);

    // Improves `map` (partner in L per protein of S, all set, one-to-one) in at
    // most `passes` sweeps, stopping early once `stop` says so (asked every
    // few hundred proteins); returns the moves made.
    uint64_t improve(std::vector<uint32_t>& map, unsigned passes = 20,
                     const std::function<bool()>& stop = std::function<bool()>()) const;

    // An alignment led by the sequence: pairs taken by falling similarity
    // while both proteins are free (fixed ones keep their partners in `map`),
    // the rest keeping their partner in `map` where it is still free, else
    // taking the free protein of L with the most interactions to conserve.
    std::vector<uint32_t> bySequence(const std::vector<uint32_t>& map) const;

    // The value above, and Q alone.
    double value(const std::vector<uint32_t>& map) const;
    double sequence(const std::vector<uint32_t>& map) const;

  private:
    double _Sim(uint32_t s, uint32_t l) const;
    // Moves a protein of S without a similar partner onto a similar protein
    // whose partner moves on to another similar protein, free or the one the
    // first leaves, when that raises the value; true when one was made.
    bool _Chain(uint32_t a, std::vector<uint32_t>& map, std::vector<uint32_t>& owner) const;
    // Conserved interactions that touch the proteins `moved`, each once.
    double _ConservedAround(const std::vector<uint32_t>& map, const std::vector<uint32_t>& moved) const;
    // Interactions of s conserved were it aligned to l, leaving out the one with `skip`.
    int64_t _ConservedAt(const std::vector<uint32_t>& map, uint32_t s, uint32_t l, uint32_t skip) const;

    const SimpleGraph& _s;
    const SimpleGraph& _l;
    double _weight;
    std::vector<uint64_t> _start; // per protein of S into _partner / _value, sorted by partner
    std::vector<uint32_t> _partner;
    std::vector<double> _value;
    std::vector<bool> _fixed;
};
