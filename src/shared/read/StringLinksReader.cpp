/*
 * Turns STRING's text into nodes and interactions of a PlainNetwork in one pass. The taxon list is
 * split first, then the header fixes which column holds the combined score. Each later line is
 * split, checked, filtered by score and then by taxon, and only then are its names cut and added.
 * The first malformed line ends the reading with an error, and what was added before it stays in
 * the network.
 */
#include "StringLinksReader.h"

#include <charconv>
#include <set>
#include <vector>

#include "PlainNetwork.h"
#include "TextUtils.h"

namespace
{
std::string counted(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && isspace((unsigned char)line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isspace((unsigned char)line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// What stands before the first dot: "9606.P1" gives "9606". An id without a dot gives an empty
// string, which the filter set never holds, so a taxon filter drops it.
std::string taxonOf(const std::string& id)
{
    const size_t dot = id.find('.');
    return dot == std::string::npos ? std::string() : id.substr(0, dot);
}
} // namespace

bool StringLinksReader::read(std::istream& in, const std::string& path, const std::string& taxa, long long minScore,
                             PlainNetwork& net, std::string& error)
{
    std::set<std::string> keep;
    // Empty pieces are skipped, so "9606,,10090" gives two taxa and "" leaves the set empty, which
    // switches the filter off.
    for (size_t pos = 0; pos <= taxa.size();)
    {
        size_t c = taxa.find(',', pos);
        if (c == std::string::npos)
            c = taxa.size();
        if (c > pos)
            keep.insert(taxa.substr(pos, c - pos));
        pos = c + 1;
    }
    std::string line;
    unsigned lineNo = 0;
    // Zero means no header yet: the search below starts at column 2, after the two protein names,
    // so a found column is never 0.
    size_t scoreAt = 0;
    while (scoreAt == 0 && std::getline(in, line))
    {
        ++lineNo;
        const std::vector<std::string> head = words(line);
        if (head.empty())
            continue;
        for (size_t k = 2; k < head.size(); ++k)
            if (head[k] == "combined_score")
                scoreAt = k;
        if (head.size() < 3 || head[0] != "protein1" || head[1] != "protein2" || scoreAt == 0)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) +
                    ": not the header of STRING links (protein1 protein2 ... combined_score)";
            return false;
        }
    }
    uint64_t links = 0, kept = 0, low = 0, otherTaxa = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        long long score = 0;
        // A row too short for the score column gets a failed result by hand, so the test below
        // stops at r.ec and never indexes past the row.
        auto r = w.size() > scoreAt ? std::from_chars(w[scoreAt].data(), w[scoreAt].data() + w[scoreAt].size(), score)
                                    : std::from_chars_result{nullptr, std::errc::invalid_argument};
        if (r.ec != std::errc() || r.ptr != w[scoreAt].data() + w[scoreAt].size())
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) + ": expected two proteins and the scores, " +
                    "the combined score as whole number in column " + std::to_string(scoreAt + 1);
            return false;
        }
        ++links;
        if (score < minScore)
        {
            ++low;
            continue;
        }
        // Both ends must share one taxon, so with "9606,10090" a link between the two species is
        // dropped as well. Links below the score were already counted in low and do not reach this
        // test.
        if (!keep.empty() && (!keep.count(taxonOf(w[0])) || taxonOf(w[0]) != taxonOf(w[1])))
        {
            ++otherTaxa;
            continue;
        }
        std::string a = w[0], b = w[1];
        fixProteinName(a);
        fixProteinName(b);
        if (a.empty() || b.empty())
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) + ": empty name (names are cut at their first '|')";
            return false;
        }
        ++kept;
        const uint32_t u = net.addNode(a), v = net.addNode(b); // in file order
        net.addInteraction(u, v, true);
    }
    if (scoreAt == 0)
    {
        error = "\"" + path + "\" has no header line of STRING links (protein1 protein2 ... combined_score)";
        return false;
    }
    net.skipped.push_back("the header line");
    if (minScore >= 0)
        net.skipped.push_back(counted(low, "link", "links") + " below combined score " + std::to_string(minScore) +
                            " (kept " + std::to_string(kept) + " of " + std::to_string(links) + ")");
    if (!keep.empty())
        net.skipped.push_back(counted(otherTaxa, "link", "links") + " not within taxon " + taxa);
    if (scoreAt > 2)
        net.version = "(detailed)";
    return true;
}
