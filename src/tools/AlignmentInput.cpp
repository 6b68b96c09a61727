/*
 * Reads an alignment from a file and turns it into an index map from S into L. Reading collects
 * pairs of names without looking at the networks; orienting then decides which column belongs to
 * which network, resolves the names and enforces one-to-one pairing. Loading runs the two in that
 * order and reports the outcome to the user. The pairs, the path and the column order stay in the
 * object between the steps, so orienting works on whatever was read last.
 */
#include "AlignmentInput.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "AlignmentMeasures.h"
#include "KestanResults.h"
#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "TextUtils.h"
#include "ToolCommon.h"

namespace
{
const char* kReportStart = "## Group 1:";
const size_t kMaxProblems = 10;
}

bool AlignmentInput::read(const std::string& filePath, std::string& error)
{
    path = filePath;
    pairs.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::string line;
    std::getline(in, line);
    // The first line alone decides the format; searching backwards from position 0 can match only
    // at the start of the line.
    isReport = line.rfind(kReportStart, 0) == 0;
    if (isReport)
    {
        in.close();
        KestanResults report;
        if (!report.readReport(path, error))
            return false;
        for (const auto& p : report.pairs)
            pairs.push_back({p.first, p.second, 0});
        return true;
    }
    unsigned lineNo = 0;
    std::string tokens[3];
    do
    {
        ++lineNo;
        chompNewline(line);
        // A line with a tab is split on tabs only, as align writes its pairs,
        // so that names may hold blanks.
        unsigned n = 0;
        // Fields are trimmed and empty ones dropped, so "A 1", tab, "B", tab gives the two names
        // "A 1" and "B". Three tokens are enough to know that a line has too many, so the split
        // stops there.
        if (line.find('\t') != std::string::npos)
            for (size_t pos = 0; pos <= line.size() && n < 3;)
            {
                size_t end = line.find('\t', pos);
                if (end == std::string::npos)
                    end = line.size();
                size_t a = pos, b = end;
                while (a < b && isspace((unsigned char)line[a]))
                    ++a;
                while (b > a && isspace((unsigned char)line[b - 1]))
                    --b;
                if (a < b)
                    tokens[n++].assign(line, a, b - a);
                pos = end + 1;
            }
        else
            n = NetworkFormat::splitTokens(line, tokens, 3);
        // The count is tested first, since with no tokens the array still holds those of an
        // earlier line.
        if (n == 0 || tokens[0][0] == '#')
            continue;
        if (n != 2)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) + ": expected two protein names, found " +
                    (n == 1 ? "one" : "more");
            return false;
        }
        fixProteinName(tokens[0]);
        fixProteinName(tokens[1]);
        pairs.push_back({tokens[0], tokens[1], lineNo});
    } while (std::getline(in, line));
    // The loop ends at the end of the file as well as on a read error; only the latter sets the
    // bad bit.
    if (in.bad())
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    return true;
}

bool AlignmentInput::orient(const PlainNetwork& net1, const PlainNetwork& net2, const std::string& name1,
                            const std::string& name2, bool sIsNet1, bool skipUnknown, std::vector<uint32_t>& map,
                            std::vector<std::string>& problems)
{
    problems.clear();
    unknown = 0;
    size_t forward = 0, backward = 0;
    // Each pair gives up to two votes to either reading of the columns. Three pairs with NET2's
    // proteins first and no names in common give 0 forward and 6 backward. A tie, as when both
    // networks know all the names, leaves NET1 first.
    for (const Pair& p : pairs)
    {
        forward += (net1.find(p.a) >= 0) + (net2.find(p.b) >= 0);
        backward += (net2.find(p.a) >= 0) + (net1.find(p.b) >= 0);
    }
    net2First = backward > forward;

    const PlainNetwork& s = sIsNet1 ? net1 : net2;
    const PlainNetwork& l = sIsNet1 ? net2 : net1;
    const std::string& sName = sIsNet1 ? name1 : name2;
    const std::string& lName = sIsNet1 ? name2 : name1;
    // Proteins of S that no pair names keep this value; a partial alignment is not a problem.
    map.assign(s.nodeCount(), AlignmentMeasures::kUnaligned);
    std::vector<unsigned> lineOfS(s.nodeCount(), 0), lineOfL(l.nodeCount(), 0);
    std::vector<bool> usedL(l.nodeCount(), false);
    for (const Pair& p : pairs)
    {
        // The side of S first.
        const bool sFirst = net2First != sIsNet1;
        // The first column is S when NET1 comes first and is S, or when NET2 comes first and is S:
        // exactly when the two flags differ.
        const std::string& x = sFirst ? p.a : p.b;
        const std::string& y = sFirst ? p.b : p.a;
        const std::string where =
            "\"" + path + "\" " + (p.line ? "line " + std::to_string(p.line) : "pair " + p.a + " " + p.b) + ": ";
        const int64_t i = s.find(x), j = l.find(y);
        // Each name is looked up only in the network of its own column, and one missing name is
        // enough to leave out the whole pair.
        if ((i < 0 || j < 0) && skipUnknown)
        {
            ++unknown;
            continue;
        }
        if (i < 0)
            problems.push_back(where + "\"" + x + "\" is not a protein of \"" + sName + "\"");
        if (j < 0)
            problems.push_back(where + "\"" + y + "\" is not a protein of \"" + lName + "\"");
        if (i < 0 || j < 0)
            continue;
        // The first pair of a protein wins and even an exact repeat is a problem. A rejected pair
        // claims nothing: after A-X, the pair A-Y is refused but Y stays free for a later B-Y.
        if (map[i] != AlignmentMeasures::kUnaligned)
        {
            problems.push_back(where + "\"" + x + "\" of \"" + sName + "\" is aligned a second time" +
                               (lineOfS[i] ? " (first on line " + std::to_string(lineOfS[i]) + ")" : ""));
            continue;
        }
        if (usedL[j])
        {
            problems.push_back(where + "\"" + y + "\" of \"" + lName + "\" is aligned a second time" +
                               (lineOfL[j] ? " (first on line " + std::to_string(lineOfL[j]) + ")" : ""));
            continue;
        }
        map[i] = uint32_t(j);
        usedL[j] = true;
        lineOfS[i] = lineOfL[j] = p.line;
    }
    // On false the map still holds the pairs that were accepted.
    return problems.empty();
}

bool AlignmentInput::load(const char* command, const std::string& filePath, const PlainNetwork* net,
                          const std::string* names, bool sIsNet1, bool skipUnknown, std::vector<uint32_t>& map)
{
    std::string error;
    if (!read(filePath, error))
    {
        ToolCommon::say(command, error);
        return false;
    }
    // An empty list would pass as one-to-one, so it is refused before orienting.
    if (pairs.empty())
    {
        ToolCommon::say(command, "\"" + path + "\" holds no pairs of proteins");
        return false;
    }
    std::vector<std::string> problems;
    const bool ok = orient(net[0], net[1], names[0], names[1], sIsNet1, skipUnknown, map, problems);
    // The flag serves as an index into the two names, and it is valid only after orienting, so
    // this message cannot come earlier.
    ToolCommon::say(command, "\"" + path + "\": " + (isReport ? "kestan's results report, " : "") +
                                 "first column from \"" + names[net2First] + "\", second from \"" +
                                 names[!net2First] + "\"");
    if (unknown)
        ToolCommon::say(command, "\"" + path + "\": left out " + std::to_string(unknown) +
                                     (unknown == 1 ? " pair" : " pairs") +
                                     " naming a protein that is not in the networks");
    // With 23 problems the first 10 are printed and the line after the loop counts the other 13.
    for (size_t i = 0; i < problems.size() && i < kMaxProblems; ++i)
        ToolCommon::say(command, problems[i]);
    if (problems.size() > kMaxProblems)
        ToolCommon::say(command, "\"" + path + "\": " + std::to_string(problems.size() - kMaxProblems) +
                                     " more problems");
    if (!ok)
        ToolCommon::say(command, "\"" + path + "\" is not a one-to-one alignment of the two networks");
    return ok;
}
