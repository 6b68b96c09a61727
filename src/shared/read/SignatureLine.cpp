#include "SignatureLine.h"

#include <cctype>
#include <charconv>

namespace
{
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
} // namespace

SignatureLine::Result SignatureLine::parse(const std::string& line, std::string& name, uint64_t* counts,
                                           unsigned& index, bool& excess)
{
    size_t pos = 0, start = 0, len = 0;
    excess = false;
    if (!nextToken(line, pos, start, len))
        return NO_NAME;
    name.assign(line, start, len);
    for (index = 0; index < GRAPHLET_ORBITS; ++index)
        if (!readCount(line, pos, counts[index]))
            return BAD_COUNT;
    excess = nextToken(line, pos, start, len);
    return OK;
}

std::string SignatureLine::format(const std::string& name, const uint64_t* counts)
{
    std::string s = name;
    char buf[24];
    for (unsigned i = 0; i < GRAPHLET_ORBITS; ++i)
    {
        buf[0] = ' ';
        auto r = std::to_chars(buf + 1, buf + sizeof(buf), counts[i]);
        s.append(buf, r.ptr);
    }
    s += '\n';
    return s;
}
