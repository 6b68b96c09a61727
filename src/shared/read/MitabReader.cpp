/*
 * Reads tab-separated interaction rows and adds two nodes and one undirected interaction to the
 * network for each row it keeps. columns cuts a row up, firstValue takes an identifier or a taxon
 * out of a column, and the optional taxon filter runs before any node is added, so rejected rows
 * leave no lone proteins behind. Counters gathered on the way become notes after the last row.
 * When read returns false, the network may already hold the rows before the bad one.
 */
#include "MitabReader.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "PlainNetwork.h"

namespace
{
std::string counted(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first `most` tab-separated columns of a row into `out`; returns how many
// the row has.
size_t columns(const std::string& line, std::vector<std::string>& out, size_t most)
{
    // The result counts all tabs of the line, not just the columns stored: "a\tb\tc" with `most` 2
    // stores a and b and returns 3.
    out.clear();
    size_t pos = 0;
    while (out.size() < most)
    {
        const size_t t = line.find('\t', pos);
        out.push_back(line.substr(pos, t == std::string::npos ? std::string::npos : t - pos));
        if (t == std::string::npos)
            break;
        pos = t + 1;
    }
    return size_t(std::count(line.begin(), line.end(), '\t')) + 1;
}

std::set<std::string> split(const std::string& list)
{
    std::set<std::string> out;
    size_t pos = 0;
    while (pos <= list.size())
    {
        size_t c = list.find(',', pos);
        if (c == std::string::npos)
            c = list.size();
        // Empty items are dropped, so "9606,,10090" gives two ids and "" gives an empty set, which
        // read takes as no filter. Blanks around an id are not trimmed.
        if (c > pos)
            out.insert(list.substr(pos, c - pos));
        pos = c + 1;
    }
    return out;
}
} // namespace

bool MitabReader::firstValue(const std::string& column, std::string& db, std::string& id)
{
    // Values are db:id or db:"id", joined by '|' (which may stand inside quotes).
    size_t end = 0;
    bool quoted = false;
    // Each quote flips the state, so in x:"a|b"|y:c the first bar is skipped and the value ends at
    // the second.
    while (end < column.size() && (quoted || column[end] != '|'))
        quoted ^= column[end++] == '"';
    std::string v = column.substr(0, end);
    while (!v.empty() && isspace((unsigned char)v.back()))
        v.pop_back();
    // Returns before the outputs are written, so they may still hold an earlier value; use them
    // only when the result is true.
    if (v.empty() || v == "-")
        return false;
    const size_t colon = v.find(':');
    // In a value that opens with a quote the colon may be part of the name, so it is kept whole.
    // Elsewhere the first colon splits, and later ones stay in the identifier: "x:A:1" gives x and
    // "A:1".
    if (colon == std::string::npos || (v[0] == '"'))
    {
        db.clear();
        id = v;
    }
    else
    {
        db = v.substr(0, colon);
        id = v.substr(colon + 1);
    }
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"')
        id = id.substr(1, id.size() - 2);
    return !id.empty() && id != "-";
}

bool MitabReader::read(std::istream& in, const std::string& path, const std::string& taxa, PlainNetwork& net,
                       std::string& error)
{
    const std::set<std::string> keep = split(taxa);
    std::string line, db[2], id[2];
    std::vector<std::string> col;
    unsigned lineNo = 0;
    size_t width = 0;
    uint64_t headerLines = 0, missing = 0, otherTaxa = 0, rows = 0;
    std::unordered_map<std::string, std::string> dbOf; // protein -> the database that named it first
    while (std::getline(in, line))
    {
        ++lineNo;
        if (line.empty() || line[0] == '#')
        {
            // Empty lines are passed over without being counted as header lines.
            headerLines += !line.empty();
            continue;
        }
        const size_t n = columns(line, col, 15);
        if (n < 15)
        {
            // A short line of nothing but white space is no error; any other short line ends the
            // read.
            bool blank = true;
            for (unsigned char c : line)
                blank = blank && isspace(c);
            if (blank)
                continue;
            error = "\"" + path + "\" line " + std::to_string(lineNo) + ": " + std::to_string(n) +
                    (n == 1 ? " column" : " columns") + " where PSI-MITAB has at least 15 (tab-separated)";
            return false;
        }
        // The first full row alone decides the version reported below; later rows may differ in
        // width without effect.
        if (width == 0)
            width = n;
        ++rows;
        const bool a = firstValue(col[0], db[0], id[0]), b = firstValue(col[1], db[1], id[1]);
        if (!a || !b)
        {
            ++missing;
            continue;
        }
        if (!keep.empty())
        {
            std::string tdb[2], tax[2];
            bool ok = firstValue(col[9], tdb[0], tax[0]) && firstValue(col[10], tdb[1], tax[1]);
            // A taxon such as taxid:9606(human) arrives here as "9606(human)" and is cut to "9606"
            // to match the list.
            for (std::string& t : tax)
            {
                const size_t paren = t.find('(');
                if (paren != std::string::npos)
                    t.resize(paren);
            }
            // Both sides must have the same taxon: with "9606,10090" a row joining 9606 to 10090
            // is dropped. A row without a taxon on either side counts here too.
            if (!ok || tax[0] != tax[1] || !keep.count(tax[0]))
            {
                ++otherTaxa;
                continue;
            }
        }
        uint32_t v[2];
        for (int k = 0; k < 2; ++k)
        {
            // A bar can survive firstValue only inside quotes; a name that begins with one becomes
            // empty and ends the read.
            const size_t bar = id[k].find('|');
            if (bar != std::string::npos)
                id[k].resize(bar);
            if (id[k].empty())
            {
                error = "\"" + path + "\" line " + std::to_string(lineNo) + ": empty name (names are cut at their "
                                                                             "first '|')";
                return false;
            }
            v[k] = net.addNode(id[k]);
            // emplace leaves an existing entry alone, so a protein is counted once, under its
            // first database.
            dbOf.emplace(id[k], db[k]);
        }
        net.addInteraction(v[0], v[1], false);
    }
    net.tabSeparated = false;
    // No data row leaves the width at 0 and the version empty; an unfamiliar width is given as,
    // for example, "(20 columns)".
    net.version = width == 15 ? "2.5" : width == 36 ? "2.6" : width == 42 ? "2.7"
                                                                        : width ? "(" + std::to_string(width) + " columns)" : "";
    std::map<std::string, uint64_t> byDb;
    for (const auto& kv : dbOf)
        ++byDb[kv.second.empty() ? "no database prefix" : kv.second];
    std::vector<std::pair<uint64_t, std::string>> order;
    for (const auto& kv : byDb)
        order.emplace_back(kv.second, kv.first);
    // Sorting through reverse iterators puts the largest count first; equal counts come in reverse
    // order of name.
    std::sort(order.rbegin(), order.rend());
    std::string names;
    for (const auto& o : order)
        names += (names.empty() ? "" : ", ") + o.second + " (" + counted(o.first, "protein", "proteins") + ")";
    if (!names.empty())
        net.notes.push_back("names from columns 1 and 2 without their database: " + names);
    if (headerLines)
        net.skipped.push_back(headerLines == 1 ? "the header line" : counted(headerLines, "header line", "header lines"));
    if (missing)
        net.skipped.push_back(std::to_string(missing) + " of " + counted(rows, "row", "rows") +
                              " with a missing interactor (\"-\")");
    // Given even when the count is 0, so the notes show that a filter was in force. `rows`
    // includes those already skipped for a missing interactor.
    if (!keep.empty())
        net.skipped.push_back(std::to_string(otherTaxa) + " of " + counted(rows, "row", "rows") +
                              " not within taxon " + taxa);
    return true;
}
