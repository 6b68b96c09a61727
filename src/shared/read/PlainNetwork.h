#pragma once
// A network file read as an undirected simple graph: the protein names and the
// distinct interactions between them, with a tally of what was dropped on the
// way (self-loops, repeated interactions, directions). Used where a network is
// needed as a graph rather than as one side of an alignment.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NetworkFormat.h"

class PlainNetwork
{
  public:
    // What a read keeps beside the format.
    struct Options
    {
        std::string group;       // the group of an NTW file of two
        std::string taxon;       // PSI-MITAB, STRING: taxon ids, comma-separated; "" keeps all
        long long minScore = -1; // STRING: the least combined score kept; -1 keeps all
    };

    // How the error for an NTW file of several groups and none picked ends;
    // the caller adds the option that picks one.
    static const std::string kPickGroup;

    // Reads a whole file, gzip-compressed or not, in the format `format`
    // names ("sif", "el", ... ; empty: by its name and content). On failure
    // returns false with `error` set to one line (no line feed) and leaves
    // the network empty.
    bool read(const std::string& path, const std::string& format, const Options& options, std::string& error);
    // Reads a whole file as `kind` whatever its name and content. `group`
    // picks the group of an NTW file (it may be empty when the file holds one
    // group only) and must be empty for the other formats.
    bool read(const std::string& path, NetworkFormat::Kind kind, const std::string& group, std::string& error);

    // Building by hand: names first seen get the next index; then finish().
    uint32_t addNode(const std::string& name);
    // One interaction as written in the file, in file order.
    void addInteraction(uint32_t a, uint32_t b, bool directed);
    // Sorts the interactions into `edges` and counts what was dropped.
    void finish();

    // Index of a name, or -1.
    int64_t find(const std::string& name) const;
    size_t nodeCount() const { return names.size(); }
    // "" when the file was a simple graph as written, else one sentence naming
    // each change, e.g. "dropped 2 self-loops and 1 repeated interaction;
    // ignored the direction of 3 one-way interactions".
    std::string droppedSummary() const;

    std::vector<std::string> names;
    // Distinct interactions (a, b) with a < b, sorted.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    // Per interaction of `edges`, the directions it was given in: bit 0 from
    // the first protein to the second, bit 1 back; 3 for undirected.
    std::vector<uint8_t> directions;
    uint64_t interactions = 0; // as written in the file, self-loops included
    uint64_t selfLoops = 0;
    // Interactions that add no direction to a pair already linked: a second
    // "A B" line, or "B u A" after "A u B". "A d B" then "B d A" is one
    // interaction in both directions, not a repeat.
    uint64_t repeated = 0;
    uint64_t oneWay = 0;       // pairs linked in one direction only
    uint64_t unknownTypes = 0; // SIF interactions of an unknown type (read as undirected)
    // SIF lines that kestan's own reader, which takes triples whatever the
    // lines, reads otherwise: a protein alone, or a source with several targets.
    uint64_t sifAloneLines = 0;
    uint64_t sifMultiTargetLines = 0;
    std::string group;         // the NTW group read

    // What the file was read as, e.g. "gzip-compressed PSI-MITAB 2.7" or "an
    // edge list (tab-separated)".
    NetworkFormat::Kind kind = NetworkFormat::EDGE_LIST;
    std::string readAs;
    // Whether readAs says more than the format the file's name gives (a
    // compression, tabs, a format told by content, a version).
    bool readAsNotable = false;
    // What reading chose, one phrase each ("names from columns 1 and 2
    // without their database: uniprotkb (120 proteins)", ...), and what it
    // passed over ("the header line", "3 rows with a missing interactor").
    std::vector<std::string> notes, skipped;
    // Set by the readers: how the format's text was written.
    bool tabSeparated = false;
    std::string version;

    // A first line whose two names look like column names: kept aside until
    // the rest is read, and taken as a header (and noted) only when neither
    // name occurs anywhere else; `directed` as addInteraction.
    void holdFirstLine(const std::string& a, const std::string& b, bool directed);
    void settleFirstLine();

  private:
    bool _Read(const std::string& path, const NetworkFormat::Kind* forced, const Options& options,
               std::string& error);
    struct Record
    {
        uint32_t lo, hi;
        uint8_t mask; // bit 0: lo -> hi, bit 1: hi -> lo
    };
    bool _ReadSIF(std::istream& in, const std::string& path, std::string& error);
    bool _ReadNTW(std::istream& in, const std::string& path, const std::string& group, std::string& error);
    bool _ReadEdgeList(std::istream& in, const std::string& path, std::string& error);
    bool _ReadLEDA(std::istream& in, const std::string& path, std::string& error);
    void _Clear();

    std::string _heldA, _heldB;
    bool _held = false, _heldDirected = false;
    std::unordered_map<std::string, uint32_t> _index;
    std::vector<Record> _records;
};
