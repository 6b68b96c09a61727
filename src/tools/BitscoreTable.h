#pragma once
// BLAST bitscore triples ("a b score", either protein first) between the
// proteins of two networks, scaled into [0, 1] by the largest score kept, and
// written as kestan's BLAST matrix or its sequence-similarity file.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class PlainNetwork;

class BitscoreTable
{
  public:
    // Keeps the pairs of a protein of `net1` and one of `net2`, the highest
    // score of a pair named twice; counts the other lines in `dropped`. False
    // with `error` naming the line that is not a triple with a score of 0 or
    // more.
    bool read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2, std::string& error);

    // Rows: every protein of net1; columns: every protein of net2; 0 where
    // no score was given.
    std::string matrixText(const PlainNetwork& net1, const PlainNetwork& net2) const;
    // "a b s" per kept pair, a of net1, in name order.
    std::string seqSimText(const PlainNetwork& net1, const PlainNetwork& net2) const;

    // Scores as written: up to six significant digits.
    static std::string number(double v);

    std::map<std::pair<uint32_t, uint32_t>, double> scores; // raw, by (net1 index, net2 index)
    double largest = 0;
    uint64_t dropped = 0;

  private:
    double _Scaled(double raw) const;
};
