#pragma once
// GO annotations of the proteins of one network, read from the files users
// have: GAF 2.1/2.2 (tab-separated, '!' comment lines; column 2 the DB object
// id, 3 the symbol, 4 the qualifier, 5 the GO id, 7 the evidence code), or two
// columns "protein GO:term"; gzipped or not (told by the magic bytes). A GAF
// row names a protein of the network by its id, else its symbol, else one of
// its synonyms (column 11); rows whose qualifier negates the annotation (NOT)
// are left out.
#include <cstdint>
#include <string>
#include <vector>

class PlainNetwork;

class GoAnnotations
{
  public:
    // False, with one line in `error`, when the file cannot be read or
    // unpacked, or holds no readable annotation at all. Lines that are neither
    // layout or whose GO id is not GO:nnnnnnn are skipped and counted, as are
    // annotations of proteins outside the network.
    bool read(const std::string& path, const PlainNetwork& net, std::string& error);
    // The same on text in memory (already unpacked); `path` names it in messages.
    bool parse(const std::string& text, const std::string& path, const PlainNetwork& net, std::string& error);

    // The GO terms of each protein of the network, as numbers (GO:0006412 is
    // 6412), ascending, each once.
    std::vector<std::vector<uint32_t>> terms;

    // The terms two proteins share, ascending, leaving out the three roots and
    // protein binding (GO:0005515), which say nothing about a pair.
    static std::vector<uint32_t> shared(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
    static bool uninformative(uint32_t term);
    // "GO:0006412".
    static std::string name(uint32_t term);

    // One line for standard error on what was skipped; empty when nothing was.
    std::string skippedNote(const std::string& path) const;

    // Evidence codes (GAF column 7, e.g. "IEA") whose rows the next read
    // leaves out; two-column files carry no evidence and keep every row.
    std::vector<std::string> excludedEvidence;
    // "IEA,ND" or "IEA ND" into codes; false with `error` on an empty code list
    // or a code that is not two to four capital letters.
    static bool evidenceCodes(const std::string& list, std::vector<std::string>& codes, std::string& error);

    uint64_t annotations = 0;  // kept (protein, term) rows, repeats included
    uint64_t annotated = 0;    // proteins with a term
    uint64_t unreadable = 0;   // lines skipped as not an annotation
    uint64_t firstUnreadable = 0; // line number of the first of them, 1-based
    uint64_t outside = 0;      // annotations of proteins not in the network
    uint64_t negated = 0;      // GAF rows qualified NOT
    uint64_t byEvidence = 0;   // GAF rows left out for their evidence code
    uint64_t bySymbol = 0;     // GAF rows matched by the symbol (column 3), not the id
    uint64_t bySynonym = 0;    // GAF rows matched by a synonym (column 11) alone
};
