/*
 * Reads two of kestan's text files line by line into the public fields. Each method first clears
 * the fields it fills, so nothing of an earlier file remains even when the new one cannot be
 * opened. The two methods share no field and may be called in either order.
 */
#include "KestanResults.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "TextUtils.h"

bool KestanResults::readReport(const std::string& path, std::string& error)
{
    pairs.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    // The header ends with its first empty line; every line after it is a
    // position, whatever its names begin with.
    std::string line;
    unsigned lineNo = 0;
    bool header = true;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        if (header)
        {
            header = !line.empty();
            continue;
        }
        if (line.empty())
            continue;
        const size_t tab1 = line.find('\t');
        // The second tab is optional: "A\tB" and "A\tB\t0.7" both give the pair (A, B), and what
        // follows the second tab is dropped.
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos)
        {
            // The pairs read before the bad line stay in `pairs`, so the caller must go by the
            // return value.
            error = "\"" + path + "\" line " + std::to_string(lineNo) + ": not a pair of proteins";
            return false;
        }
        std::string p1 = line.substr(0, tab1);
        std::string p2 = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        if (p1 != "-" && p2 != "-")
            pairs.emplace_back(p1, p2);
    }
    return true;
}

bool KestanResults::readState(const std::string& path, std::string& error)
{
    varGroup = 0;
    // The index is the group number in the file: further down, group == "1" converts to index 1,
    // and "0" falls to index 0.
    for (int g = 0; g < 2; ++g)
    {
        networks[g].clear();
        signatures[g].clear();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::string line, cmd, rest, group, file;
    while (std::getline(in, line))
    {
        chompNewline(line);
        if (!splitString(line, cmd, rest))
            continue;
        if (cmd == "V")
        {
            // "varGroup " is 9 characters long, so "varGroup 1" leaves "1"; a different value
            // counts as group 0.
            if (rest.rfind("varGroup ", 0) == 0)
                varGroup = rest.substr(9) == "1" ? 1 : 0;
        }
        else if ((cmd == "NTWSIF" || cmd == "GRSIGS") && splitString(rest, group, file) &&
                 (group == "0" || group == "1"))
            (cmd == "NTWSIF" ? networks : signatures)[group == "1"].push_back(file);
        else if (cmd == "AGENT")
            break; // the inputs and settings come before the agents
    }
    return true;
}
