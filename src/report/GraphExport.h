#pragma once
// Both networks and their alignment as one graph file for graph programs:
// GraphML (Cytoscape desktop, NetworkX, Gephi) or Cytoscape.js JSON (.cyjs,
// which Cytoscape desktop imports and cytoscape.js reads as it is). Nodes are
// a0, a1, ... for NET1's proteins and b0, b1, ... for NET2's; edges are each
// network's interactions, marked conserved, net1_only or net2_only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitscoreTable;
class PlainNetwork;

class GraphExport
{
  public:
    struct Input
    {
        const PlainNetwork* net[2] = {nullptr, nullptr};
        std::string file[2];
        bool sIsNet1 = true;                        // net[0] is S (see AlignmentMeasures)
        const std::vector<uint32_t>* map = nullptr; // S into L
        const BitscoreTable* bitscores = nullptr;   // none: no bitscore data
    };
    explicit GraphExport(const Input& in);

    // Each adds to `replaced` the characters of names that the format cannot hold.
    std::string graphml(size_t& replaced) const;
    std::string cyjs(size_t& replaced) const;

    // `text` as XML character data or attribute value: markup characters
    // escaped, bytes that are not UTF-8 and characters XML 1.0 does not allow
    // written as U+FFFD, counted in `replaced`.
    static std::string xmlText(const std::string& text, size_t& replaced);
    // `text` as a JSON string (quotes included): bytes that are not UTF-8
    // written as U+FFFD, counted; control characters escaped.
    static std::string jsonText(const std::string& text, size_t& replaced);

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    Input _in;
    // Per network and protein: the aligned protein of the other network (or
    // kNone), the degree, the bitscore of its pair (negative: none).
    std::vector<uint32_t> _partner[2], _degree[2];
    std::vector<double> _bitscore[2];
    // Per network, per interaction (in PlainNetwork::edges order): conserved.
    std::vector<bool> _conserved[2];
};
