#pragma once
// BLAST bitscores between the proteins of two networks, read from BLAST's
// tabular output as users have it: three columns "a b bitscore" or the twelve
// of `-outfmt 6` (bitscore last), either protein first, tabs or blanks between.
// Scores become similarities in [0, 1] (similarity()), written as kestan's
// BLAST matrix or its sequence-similarity file, or handed on as pairs.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class PlainNetwork;

class BitscoreTable
{
  public:
    struct Pair
    {
        uint32_t node1; // of net1
        uint32_t node2; // of net2
        double bitscore;
    };

    // Keeps the pairs of a protein of `net1` and one of `net2`, the highest
    // score of a pair named twice. Lines that are not such a row (an empty
    // name, a score that is not a number of 0 or more, another column count)
    // are skipped and counted, as are rows naming a protein outside the
    // networks. False, with one line in `error`, when the file cannot be read,
    // is empty, or has no readable row at all (then it names the first line).
    bool read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2, std::string& error);

    // The similarity of a kept score above 0: kHitFloor for being a hit at
    // all, the rest by the bitscore over the geometric mean of the two
    // proteins' self-scores (BLAST all against all gives them), a protein
    // without one taking its best kept score instead; at most 1. So a pair of
    // mutual best hits is 1 however long the proteins are, and a weak hit,
    // which BLAST reports only past its e-value cut, still counts as one.
    double similarity(const Pair& p) const;
    static constexpr double kHitFloor = 0.5;
    // Kept pairs in (net1, net2) index order.
    std::vector<Pair> pairs() const;

    // One line for standard error on what was skipped; empty when nothing was.
    std::string skippedNote() const;

    // Rows: every protein of net1; columns: every protein of net2; 0 where
    // no score was given.
    std::string matrixText(const PlainNetwork& net1, const PlainNetwork& net2) const;
    // "a b s" per kept pair, a of net1, in name order.
    std::string seqSimText(const PlainNetwork& net1, const PlainNetwork& net2) const;

    // Scores as written: up to six significant digits.
    static std::string number(double v);

    std::map<std::pair<uint32_t, uint32_t>, double> scores; // raw, by (net1 index, net2 index)
    double largest = 0;
    uint64_t outside = 0;     // readable rows naming a protein in neither network
    uint64_t unreadable = 0;  // lines skipped as not a row
    uint64_t firstUnreadable = 0; // line number of the first of them, 1-based
    uint64_t selfScored = 0;  // proteins with a self-score

  private:
    // Self-scores ("a a score") by node, per network; 0 where none was given.
    std::vector<double> _self1, _self2;
    // What a protein's scores are measured against: its self-score, else its best kept score.
    std::vector<double> _ref1, _ref2;
};
