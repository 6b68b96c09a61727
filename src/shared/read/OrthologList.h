#pragma once
// Known orthologs between the proteins of two networks, as users have them:
// one pair "a b" per line, or one group per line (an ortholog group's
// members, tabs, blanks or commas between, an optional leading "NAME:" label
// as OrthoMCL writes it); either network's proteins in any order; gzipped or
// not. A pair is a protein of each network, either first; in a group every
// protein of net1 is an ortholog of every protein of net2 in it.
#include <cstdint>
#include <string>
#include <vector>

class PlainNetwork;

class OrthologList
{
  public:
    // False, with one line in `error`, when the file cannot be read, or no
    // line names a protein of each network. Lines that are not a list of at
    // least two names are skipped and counted, as are lines that name no
    // protein of one of the two networks; names outside both networks are
    // counted and passed over.
    bool read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2, std::string& error);
    bool parse(const std::string& text, const std::string& path, const PlainNetwork& net1,
               const PlainNetwork& net2, std::string& error);

    // Whether protein a of net1 and b of net2 share a group.
    bool orthologs(uint32_t a, uint32_t b) const;
    // Whether a protein of net1 (side 0) or net2 (side 1) is in any group.
    bool listed(int side, uint32_t v) const { return !_groups[side][v].empty(); }

    // One line for standard error on what was skipped; empty when nothing was.
    std::string skippedNote(const std::string& path) const;

    uint64_t groups = 0;          // lines kept, pairs and groups
    uint64_t unreadable = 0;      // lines with fewer than two names
    uint64_t firstUnreadable = 0; // line number of the first of them, 1-based
    uint64_t oneSided = 0;        // lines naming proteins of one network only (or none)
    uint64_t unknownNames = 0;    // names in neither network, in kept and one-sided lines

  private:
    // Per side, per protein: the groups it is in, ascending.
    std::vector<std::vector<uint32_t>> _groups[2];
    uint32_t _ids = 0;
};
