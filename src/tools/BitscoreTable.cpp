/*
 * Turns lines of two protein names and a score into a sparse table keyed by the two networks'
 * protein indices, and writes that table as text. Reading fills the table and tracks the largest
 * score kept. Both writers divide by that score, so they follow a successful read. They must be
 * given the same networks in the same order, since the keys are indices into their name lists.
 */
#include "BitscoreTable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "TextUtils.h"

std::string BitscoreTable::number(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

bool BitscoreTable::read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2,
                         std::string& error)
{
    scores.clear();
    largest = 0;
    dropped = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::string line, tok[4];
    unsigned lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        const unsigned n = NetworkFormat::splitTokens(line, tok, 4);
        if (n == 0 || tok[0][0] == '#')
            continue;
        char* end = nullptr;
        const double score = n == 3 ? strtod(tok[2].c_str(), &end) : 0;
        // The token count is tested first because end stays null unless there are three. The
        // finite test turns away "nan" and "inf", which strtod accepts, and overflow such as
        // 1e999.
        if (n != 3 || *end != '\0' || !std::isfinite(score) || score < 0)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) +
                    ": expected two protein names and a bitscore of 0 or more";
            return false;
        }
        fixProteinName(tok[0]);
        fixProteinName(tok[1]);
        int64_t a = net1.find(tok[0]), b = net2.find(tok[1]);
        if (a < 0 || b < 0)
        {
            // Both lookups are redone together, so a and b always come from one reading of the
            // line.
            a = net1.find(tok[1]);
            b = net2.find(tok[0]);
        }
        if (a < 0 || b < 0)
        {
            ++dropped;
            continue;
        }
        // A new pair starts at 0, so the maximum serves first and repeated lines alike: 50, 80, 60
        // keeps 80.
        double& kept = scores[{uint32_t(a), uint32_t(b)}];
        kept = std::max(kept, score);
        largest = std::max(largest, score);
    }
    return true;
}

double BitscoreTable::_Scaled(double raw) const
{
    // The test avoids 0/0 when no score is above 0.
    return largest > 0 ? raw / largest : 0;
}

std::string BitscoreTable::matrixText(const PlainNetwork& net1, const PlainNetwork& net2) const
{
    std::string text = std::to_string(net1.nodeCount()) + " " + std::to_string(net2.nodeCount()) + "\n";
    for (const std::string& name : net1.names)
        text += "1 " + name + "\n";
    for (const std::string& name : net2.names)
        text += "2 " + name + "\n";
    std::vector<double> row(net2.nodeCount());
    auto it = scores.begin();
    for (uint32_t r = 0; r < net1.nodeCount(); ++r)
    {
        std::fill(row.begin(), row.end(), 0.0);
        // The map is ordered by net1 index, then net2 index, so one iterator passes through all
        // rows without searching.
        for (; it != scores.end() && it->first.first == r; ++it)
            row[it->first.second] = _Scaled(it->second);
        for (size_t c = 0; c < row.size(); ++c)
            text += (c ? " " : "") + (row[c] == 0 ? std::string("0") : number(row[c]));
        text += "\n";
    }
    return text;
}

std::string BitscoreTable::seqSimText(const PlainNetwork& net1, const PlainNetwork& net2) const
{
    std::vector<std::string> lines;
    lines.reserve(scores.size());
    for (const auto& s : scores)
        lines.push_back(net1.names[s.first.first] + " " + net2.names[s.first.second] + " " + number(_Scaled(s.second)));
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}
