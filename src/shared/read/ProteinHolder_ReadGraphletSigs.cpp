#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "ProteinHolder.h"
#include "TextUtils.h"

namespace {

// Next white-space separated token of `line` from `pos` on; false at the end.
bool nextToken(const std::string& line, size_t& pos, size_t& start, size_t& len)
{
    size_t n = line.size();
    while (pos < n && isspace((unsigned char)line[pos]))
        ++pos;
    if (pos == n)
        return false;
    start = pos;
    while (pos < n && !isspace((unsigned char)line[pos]))
        ++pos;
    len = pos - start;
    return true;
}

// Reads one decimal count like stream extraction would: leading white space
// skipped, the digits taken, parsing stops at the first other character (so
// "1.5" gives 1 and leaves ".5" for the next read, which then fails). A sign
// or a value beyond 64 bits is a malformed count: hubs of real networks have
// orbit counts far beyond 32 bits.
bool readCount(const std::string& line, size_t& pos, uint64_t& out)
{
    size_t n = line.size();
    while (pos < n && isspace((unsigned char)line[pos]))
        ++pos;
    const char* first = line.data() + pos;
    const char* last = line.data() + n;
    auto r = std::from_chars(first, last, out);
    if (r.ec != std::errc())
        return false;
    pos += size_t(r.ptr - first);
    return true;
}

}  // namespace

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

        size_t pos = 0, start = 0, len = 0;
        if (!nextToken(line, pos, start, len))
        {
            puts("ReadGraphletSigs ERROR: name empty?!");
            return false;
        }
        name.assign(line, start, len);
        fixProteinName(name);
        NodePrototype* target = _GetProto(name, group);
        if (target->hasGraphlets)
        {
            printf("ReadGraphletSigs: Ignoring duplicate for %s\n", name.c_str());
            target = &scratch;
        }
        else
            ++signatures;

        for (unsigned i = 0; i < GRAPHLET_ORBITS; ++i)
        {
            if (!readCount(line, pos, target->graphletCounts[i]))
            {
                printf("ReadGraphletSigs(%s) Line %u: Expected more data at index %u\n", path.c_str(), lineNo, i);
                return false;
            }
        }
        if (nextToken(line, pos, start, len))
            printf("ReadGraphletSigs(%s) Line %u: Excess data at end of line\n", path.c_str(), lineNo);
        target->hasGraphlets = true;
    }

    printf("ReadGraphletSigs: %s -> %u\n", path.c_str(), signatures);
    return true;
}
