#pragma once
// An alignment as another program wrote it: kestan's results report, or a file
// of pairs, two protein names per line separated by blanks or a tab ('#'
// starts a comment line). Either network's names may come first; the side is
// found by which network knows more of the names of each column.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PlainNetwork;

class AlignmentInput
{
  public:
    // False with `error` set (one line) when the file cannot be read or a
    // line is not a pair.
    bool read(const std::string& path, std::string& error);

    // Turns the pairs into `map` of S into L (as for AlignmentMeasures), S
    // being `net1` when `sIsNet1`. Names of both networks' files are
    // `name1`, `name2` in messages. Returns false with one line per problem
    // (unknown proteins, proteins aligned twice) in `problems`. With
    // `skipUnknown`, pairs naming a protein of neither network are left out
    // and counted in `unknown` instead.
    bool orient(const PlainNetwork& net1, const PlainNetwork& net2, const std::string& name1,
                const std::string& name2, bool sIsNet1, bool skipUnknown, std::vector<uint32_t>& map,
                std::vector<std::string>& problems);

    // Reads and orients `path` as every command that takes an alignment does: says on
    // standard error, as `command`, what was read and every problem (up to
    // a few), and whether the alignment is not one-to-one. `net` and `names`
    // hold both networks and their file names.
    bool load(const char* command, const std::string& path, const PlainNetwork* net, const std::string* names,
              bool sIsNet1, bool skipUnknown, std::vector<uint32_t>& map);

    struct Pair
    {
        std::string a, b;
        unsigned line; // 0 for pairs of a results report
    };
    std::vector<Pair> pairs;
    std::string path;
    bool isReport = false;
    bool net2First = false; // set by orient: the first column holds NET2's proteins
    size_t unknown = 0;     // set by orient
};
