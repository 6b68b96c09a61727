/*
 * Turns comma-separated text into interactions of a PlainNetwork. read takes the stream line by
 * line, passes over blank and '#' lines, and has splitRow cut the others into fields, of which it
 * keeps the first two as names. The first row kept may be a header; the others become two nodes
 * and an undirected interaction. Reading stops at the first bad row, and the rows before it are by
 * then already in the network.
 */
#include "CsvReader.h"

#include <cctype>

#include "PlainNetwork.h"
#include "TextUtils.h"

bool CsvReader::splitRow(const std::string& line, std::string* fields, unsigned most, unsigned& count,
                         std::string& error)
{
    count = 0;
    size_t i = 0;
    const size_t n = line.size();
    for (;;)
    {
        std::string field;
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < n && line[i] == '"')
        {
            ++i;
            for (;;)
            {
                if (i == n)
                {
                    error = "a quoted field is not closed on its line";
                    return false;
                }
                if (line[i] == '"')
                {
                    if (i + 1 < n && line[i + 1] == '"')
                        field += '"', i += 2;
                    else
                    {
                        ++i;
                        break;
                    }
                }
                else
                    field += line[i++];
            }
            while (i < n && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < n && line[i] != ',')
            {
                error = "text after a quoted field";
                return false;
            }
        }
        else
        {
            const size_t start = i;
            while (i < n && line[i] != ',')
                ++i;
            size_t end = i;
            while (end > start && isspace((unsigned char)line[end - 1]))
                --end;
            field.assign(line, start, end - start);
        }
        // Fields past `most` are counted but not stored, so the caller's array needs only `most`
        // strings: "A,B,0.9" with `most` 2 stores A and B and gives count 3.
        if (count < most)
            fields[count] = field;
        ++count;
        if (i >= n)
            return true;
        // After a last comma the loop runs once more and adds an empty field, so "A," has two
        // fields.
        ++i; // the comma
    }
}

bool CsvReader::read(std::istream& in, const std::string& path, PlainNetwork& net, std::string& error)
{
    std::string line, f[2];
    unsigned lineNo = 0;
    bool first = true;
    auto at = [&](const std::string& what) {
        error = "\"" + path + "\" line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNo;
        size_t a = 0;
        while (a < line.size() && isspace((unsigned char)line[a]))
            ++a;
        if (a == line.size() || line[a] == '#')
            continue;
        unsigned count = 0;
        std::string why;
        if (!splitRow(line, f, 2, count, why))
            return at(why);
        // The count is tested first because `f` outlives the row: after a row of one field, f[1]
        // would still hold the name from the row before.
        if (count < 2 || f[0].empty() || f[1].empty())
            return at("a row needs two names, comma-separated, as its first fields");
        fixProteinName(f[0]);
        fixProteinName(f[1]);
        if (f[0].empty() || f[1].empty())
            return at("empty name (names are cut at their first '|')");
        // Names go into tab-separated files of one pair a line.
        if (f[0].find('\t') != std::string::npos || f[1].find('\t') != std::string::npos)
            return at("a name holds a tab");
        if (first && NetworkFormat::headerWords(f[0], f[1]))
            net.holdFirstLine(f[0], f[1], false);
        else
        {
            // Named in file order.
            const uint32_t u = net.addNode(f[0]), v = net.addNode(f[1]);
            // The ids are taken in the declaration above, since C++ leaves the order of evaluating
            // call arguments open.
            net.addInteraction(u, v, false);
        }
        first = false;
    }
    return true;
}
