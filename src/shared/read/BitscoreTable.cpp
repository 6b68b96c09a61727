/*
 * Turns BLAST rows into scores keyed by node index pairs and rates each pair against the
 * self-scores of its two proteins. read() has to run first: it resets the state, collects pair
 * scores and self-scores row by row, and last derives the reference scores that similarity()
 * divides by. The writers look up names and columns by the stored indices, so they must be given
 * the same two networks as read().
 */
#include "BitscoreTable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "PlainNetwork.h"
#include "TextUtils.h"

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s, size_t from, size_t to)
{
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

// BLAST writes tabs, where an empty field is an empty name; hand-made files
// often use blanks, where runs of them are one separator.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> f;
    // One tab anywhere makes the whole line tab-separated: "a b", a tab and "50" give the two
    // fields "a b" and "50", which read() then counts as unreadable.
    if (line.find('\t') != std::string::npos)
    {
        size_t from = 0;
        for (;;)
        {
            const size_t tab = line.find('\t', from);
            // A tab at the end of the line still yields a last, empty field, so a row with a stray
            // trailing tab has one column too many.
            f.push_back(trimmed(line, from, tab == std::string::npos ? line.size() : tab));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        return f;
    }
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t from = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Trailing blanks leave i at the end with nothing after from, so they add no empty field.
        if (i > from)
            f.push_back(line.substr(from, i - from));
    }
    return f;
}

bool scoreOf(const std::string& text, double& score)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    score = strtod(text.c_str(), &end);
    // The whole field must be a number, so "50x" fails because end stops at the x. Overflow comes
    // back from strtod as infinity and is refused here with "inf" and "nan", which would otherwise
    // spoil the maxima.
    return *end == '\0' && std::isfinite(score) && score >= 0;
}

std::string shown(const std::string& line)
{
    // A longer line is cut to 77 characters plus three dots, 80 in all, to keep the error message
    // on one short line.
    return line.size() <= 80 ? line : line.substr(0, 77) + "...";
}
} // namespace

std::string BitscoreTable::number(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

bool BitscoreTable::read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2,
                         std::string& error)
{
    // A table can be read again, so nothing of an earlier file may remain. The reference scores
    // are filled only at the very end, so after a failed read similarity() gives 0 for every pair.
    scores.clear();
    largest = 0;
    outside = unreadable = firstUnreadable = selfScored = 0;
    _self1.assign(net1.nodeCount(), 0.0);
    _self2.assign(net2.nodeCount(), 0.0);
    _ref1.clear();
    _ref2.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::string line, firstLine;
    uint64_t lineNo = 0, firstLineNo = 0, rows = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        const std::vector<std::string> f = fieldsOf(line);
        if (f.empty() || (f.size() == 1 && f[0].empty()))
            continue;
        // The first line that is not blank is kept even if it is a comment. It tells an empty file
        // from one without rows, and is quoted in the error for the latter.
        if (firstLineNo == 0)
        {
            firstLineNo = lineNo;
            firstLine = line;
        }
        if (!f[0].empty() && f[0][0] == '#') // the comments of BLAST's -outfmt 7
            continue;
        double score = 0;
        // The column count is tested first, since f[1] exists only once it holds. The score is the
        // last field in both layouts.
        if ((f.size() != 3 && f.size() != 12) || f[0].empty() || f[1].empty() || !scoreOf(f.back(), score))
        {
            if (unreadable++ == 0)
                firstUnreadable = lineNo;
            continue;
        }
        ++rows;
        std::string a = f[0], b = f[1];
        // The network readers pass names through the same function, and find() compares exactly,
        // so uncut names would not match.
        fixProteinName(a);
        fixProteinName(b);
        // A protein against itself is a self-score and never becomes a pair, even when both
        // networks hold the name; then it counts for both. BLAST may report several alignments for
        // one pair, hence the maximum.
        if (a == b)
        {
            const int64_t s1 = net1.find(a), s2 = net2.find(a);
            if (s1 < 0 && s2 < 0)
                ++outside;
            if (s1 >= 0)
                _self1[size_t(s1)] = std::max(_self1[size_t(s1)], score);
            if (s2 >= 0)
                _self2[size_t(s2)] = std::max(_self2[size_t(s2)], score);
            continue;
        }
        // The order as written is tried first and the swapped one only if that fails, so a row
        // fits at most one pair even when both networks hold both names.
        int64_t x = net1.find(a), y = net2.find(b);
        if (x < 0 || y < 0)
        {
            x = net1.find(b);
            y = net2.find(a);
        }
        if (x < 0 || y < 0)
        {
            ++outside;
            continue;
        }
        // A new entry starts at 0, so the first score always stands. With "a b 50" and then "a b
        // 70" the pair ends at 70; a row scored 0 still makes an entry.
        double& kept = scores[{uint32_t(x), uint32_t(y)}];
        kept = std::max(kept, score);
        largest = std::max(largest, score);
    }
    // getline() ends the loop alike at the end of the file and on a read error; only bad() tells
    // them apart.
    if (in.bad())
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    if (firstLineNo == 0)
    {
        error = "\"" + path + "\" is empty: expected BLAST tabular rows \"a b bitscore\"";
        return false;
    }
    // Self-scores and rows outside the networks count as rows, so a file of only those succeeds
    // with no pairs.
    if (rows == 0)
    {
        error = "\"" + path + "\" has no BLAST tabular row (\"a b bitscore\" or the 12 columns of -outfmt 6); line " +
                std::to_string(firstLineNo) + ": \"" + shown(firstLine) + "\"";
        return false;
    }
    for (double s : _self1)
        selfScored += s > 0;
    for (double s : _self2)
        selfScored += s > 0;
    // Without a self-score a protein's best hit stands in for it: no hit can
    // score above the protein's own.
    _ref1 = _self1;
    _ref2 = _self2;
    // The best score of each protein over its kept pairs, gathered for both sides in one pass.
    std::vector<double> best1(_ref1.size(), 0.0), best2(_ref2.size(), 0.0);
    for (const auto& s : scores)
    {
        best1[s.first.first] = std::max(best1[s.first.first], s.second);
        best2[s.first.second] = std::max(best2[s.first.second], s.second);
    }
    for (size_t i = 0; i < _ref1.size(); ++i)
        if (_ref1[i] <= 0)
            _ref1[i] = best1[i];
    for (size_t i = 0; i < _ref2.size(); ++i)
        if (_ref2[i] <= 0)
            _ref2[i] = best2[i];
    return true;
}

double BitscoreTable::similarity(const Pair& p) const
{
    const double r1 = p.node1 < _ref1.size() ? _ref1[p.node1] : 0;
    const double r2 = p.node2 < _ref2.size() ? _ref2[p.node2] : 0;
    // Written as negated comparisons so that a NaN also gives 0, and so that the division below
    // never has a zero divisor.
    if (!(p.bitscore > 0) || !(r1 > 0 && r2 > 0))
        return 0;
    return kHitFloor + (1 - kHitFloor) * std::min(1.0, p.bitscore / std::sqrt(r1 * r2));
}

std::vector<BitscoreTable::Pair> BitscoreTable::pairs() const
{
    std::vector<Pair> out;
    out.reserve(scores.size());
    for (const auto& s : scores)
        out.push_back({s.first.first, s.first.second, s.second});
    return out;
}

std::string BitscoreTable::skippedNote() const
{
    std::string note;
    if (unreadable > 0)
        note = "skipped " + std::to_string(unreadable) +
               (unreadable == 1 ? " line that is" : " lines that are") + " not a row \"a b bitscore\" (the first: line " +
               std::to_string(firstUnreadable) + ")";
    if (outside > 0)
        note += (note.empty() ? "skipped " : "; ") + std::to_string(outside) + (outside == 1 ? " row" : " rows") +
                " naming a protein outside the networks";
    return note;
}

std::string BitscoreTable::matrixText(const PlainNetwork& net1, const PlainNetwork& net2) const
{
    std::string text = std::to_string(net1.nodeCount()) + " " + std::to_string(net2.nodeCount()) + "\n";
    for (const std::string& name : net1.names)
        text += "1 " + name + "\n";
    for (const std::string& name : net2.names)
        text += "2 " + name + "\n";
    std::vector<double> row(net2.nodeCount());
    // The map is ordered by net1 index and then net2 index, so one iterator moves through it once
    // while the rows are written, without a lookup per cell.
    auto it = scores.begin();
    for (uint32_t r = 0; r < net1.nodeCount(); ++r)
    {
        std::fill(row.begin(), row.end(), 0.0);
        for (; it != scores.end() && it->first.first == r; ++it)
            row[it->first.second] = similarity({r, it->first.second, it->second});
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
    for (const Pair& p : pairs())
        lines.push_back(net1.names[p.node1] + " " + net2.names[p.node2] + " " + number(similarity(p)));
    // Pairs come in index order, which is the order of first appearance in the network files;
    // sorting the finished lines makes the output independent of it.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}
