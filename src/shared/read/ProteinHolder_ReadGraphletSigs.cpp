/*
 * Loads the graphlet orbit counts of one group from a text file with one protein per line into the
 * prototypes, creating those not known yet. The first complete line for a protein wins; later ones
 * are reported and dropped. A line without a name or with too few counts ends the read with false,
 * and what was stored before it stays.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "ProteinHolder.h"
#include "SignatureLine.h"
#include "TextUtils.h"

bool ProteinHolder::ReadGraphletSigs(const std::string& path, uint32_t group)
{
    graphletsLoaded = true;

    std::ifstream in(path);
    if (!in)
    {
        printf("ReadGraphletSigs ERROR: File not found: %s\n", path.c_str());
        return false;
    }

    NodePrototype scratch("");  // receives the counts of ignored duplicates
    unsigned lineNo = 0, signatures = 0;
    std::string line, name;
    while (std::getline(in, line))
    {
        chompNewline(line);
        ++lineNo;
        if (line.empty())
            continue;

        uint64_t counts[GRAPHLET_ORBITS];
        unsigned index = 0;
        bool excess = false;
        SignatureLine::Result r = SignatureLine::parse(line, name, counts, index, excess);
        if (r == SignatureLine::NO_NAME)
        {
            puts("ReadGraphletSigs ERROR: name empty?!");
            return false;
        }
        fixProteinName(name);
        NodePrototype* target = _GetProto(name, group);
        if (target->hasGraphlets)
        {
            // The duplicate has been parsed like other lines, so a malformed one still fails the
            // read below.
            printf("ReadGraphletSigs: Ignoring duplicate for %s\n", name.c_str());
            target = &scratch;
        }
        else
            ++signatures;

        // A failing line leaves the counts read so far with its prototype.
        std::copy(counts, counts + index, target->graphletCounts);
        if (r == SignatureLine::BAD_COUNT)
        {
            printf("ReadGraphletSigs(%s) Line %u: Expected more data at index %u\n", path.c_str(), lineNo, index);
            return false;
        }
        if (excess)
            printf("ReadGraphletSigs(%s) Line %u: Excess data at end of line\n", path.c_str(), lineNo);
        // Set only after a complete line, so a prototype with partial counts does not pass for a
        // loaded one.
        target->hasGraphlets = true;
    }

    printf("ReadGraphletSigs: %s -> %u\n", path.c_str(), signatures);
    return true;
}
