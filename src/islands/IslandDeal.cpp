/*
 * Writes and reads the comment line that records how many agents each island had, and from it
 * works out who takes which agent on resume. scan fills layout, and ownerOf then depends only on
 * layout and its arguments, so islands that read the same file agree on every owner without
 * exchanging messages.
 */
#include "IslandDeal.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "TextUtils.h"

namespace
{
const char kLayoutPrefix[] = "# islands:";
}

std::string IslandDeal::layoutLine(const std::vector<uint64_t>& counts)
{
    std::string line = kLayoutPrefix;
    for (uint64_t c : counts)
        line += " " + std::to_string(c);
    return line;
}

bool IslandDeal::parseLayout(const std::string& line, std::vector<uint64_t>& counts)
{
    if (line.compare(0, sizeof(kLayoutPrefix) - 1, kLayoutPrefix) != 0)
        return false;
    std::vector<uint64_t> parsed;
    const char* p = line.c_str() + sizeof(kLayoutPrefix) - 1;
    for (;;)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        // strtoull would accept a sign and turn "-1" into a huge count, so each number must begin
        // with a digit.
        if (*p < '0' || *p > '9')
            return false;
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = strtoull(p, &end, 10);
        if (errno == ERANGE)
            return false;
        parsed.push_back(v);
        p = end;
    }
    if (parsed.empty())
        return false;
    counts.swap(parsed);
    return true;
}

bool IslandDeal::scan(const std::string& path)
{
    layout.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        chompNewline(line);
        if (parseLayout(line, layout))
            return true;
        // The command name ends at the first blank (the whole line without one).
        if (line.compare(0, 5, "AGENT") == 0 && (line.size() == 5 || line[5] == ' '))
            return true;
    }
    return true;
}

uint32_t IslandDeal::ownerOf(uint64_t agent, uint32_t islands) const
{
    if (islands <= 1)
        return 0;
    uint64_t start = 0;
    for (size_t k = 0; k < layout.size(); ++k)
    {
        // start never passes agent here, so the subtraction cannot wrap; a saved island with 0
        // agents is skipped.
        if (agent - start < layout[k])
        {
            const uint64_t i = agent - start;
            const uint64_t saved = layout.size();
            if (islands <= saved)
                return uint32_t(k % islands);
            // Islands k, k + saved, k + 2 * saved, ... below `islands`.
            const uint64_t takers = (islands - 1 - k) / saved + 1;
            // With 2 saved islands and 5 now, k = 0 has the takers 0, 2 and 4 (4 / 2 + 1 = 3), and
            // its agent i = 4 goes to taker 4 % 3 = 1, island 2.
            return uint32_t(k + (i % takers) * saved);
        }
        start += layout[k];
    }
    // One population, or agents beyond the saved layout.
    return uint32_t((agent - start) % islands);
}
