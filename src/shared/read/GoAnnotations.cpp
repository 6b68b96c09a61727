/*
 * Collects, for each node of a PlainNetwork, the GO terms that an annotation file gives it. read
 * loads the whole file, unpacks it if it is gzipped and passes the text to parse, which fills
 * `terms` by node number and counts the rows it drops by reason. shared and skippedNote build on
 * that result: the one relies on the sorted lists parse leaves, the other on its counters.
 * excludedEvidence has to be filled before reading, and evidenceCodes can turn a written list into
 * the codes for it.
 */
#include "GoAnnotations.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "PlainNetwork.h"

namespace
{
// GO:nnnnnnn, exactly seven digits.
bool goId(const std::string& s, uint32_t& term)
{
    // With the length fixed at ten, the loop reads exactly seven digits, and the largest value,
    // 9999999, fits 32 bits. GO:0006412 gives 6412.
    if (s.size() != 10 || s.compare(0, 3, "GO:") != 0)
        return false;
    term = 0;
    for (size_t i = 3; i < 10; ++i)
    {
        if (s[i] < '0' || s[i] > '9')
            return false;
        term = term * 10 + uint32_t(s[i] - '0');
    }
    return true;
}

// Every gzip member of `packed` into `text`; false with `error` when it is not whole.
bool gunzip(const std::string& packed, std::string& text, std::string& error)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    {
        error = "cannot start zlib";
        return false;
    }
    z.next_in = (Bytef*)packed.data();
    z.avail_in = uInt(packed.size());
    char buf[1 << 16];
    int status = Z_OK;
    // A gzip file may be several members end to end, so the end of one stream finishes the loop
    // only when no input is left.
    while (status != Z_STREAM_END || z.avail_in > 0)
    {
        if (status == Z_STREAM_END)
            inflateReset(&z); // the next member
        z.next_out = (Bytef*)buf;
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
        {
            // zlib leaves msg null for some failures.
            error = z.msg ? z.msg : "damaged data";
            inflateEnd(&z);
            return false;
        }
        text.append(buf, sizeof buf - z.avail_out);
        // All input is used and the output buffer still has room, so inflate has nothing more to
        // give, yet the stream has not ended. With a full buffer there may be output waiting, and
        // the loop goes round again.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)
        {
            error = "the file ends inside its compressed data";
            inflateEnd(&z);
            return false;
        }
    }
    inflateEnd(&z);
    return true;
}
} // namespace

bool GoAnnotations::uninformative(uint32_t term)
{
    // 8150, 3674 and 5575 are the roots for biological process, molecular function and cellular
    // component; 5515 is protein binding.
    return term == 8150 || term == 3674 || term == 5575 || term == 5515;
}

std::string GoAnnotations::name(uint32_t term)
{
    char buf[16];
    // The remainder keeps the number to seven digits, so the text is ten characters and fits
    // `buf`.
    snprintf(buf, sizeof buf, "GO:%07u", term % 10000000u);
    return buf;
}

std::vector<uint32_t> GoAnnotations::shared(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    std::vector<uint32_t> both;
    // Both lists must be ascending, as parse leaves them. {5515, 6412} and {5515, 6412, 8150} give
    // {6412}.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    both.erase(std::remove_if(both.begin(), both.end(), uninformative), both.end());
    return both;
}

bool GoAnnotations::evidenceCodes(const std::string& list, std::vector<std::string>& codes, std::string& error)
{
    codes.clear();
    // Separators next to each other give empty pieces, which are skipped: "IEA, ND" gives IEA, an
    // empty piece between comma and blank, then ND.
    for (size_t from = 0; from <= list.size();)
    {
        size_t stop = list.find_first_of(", \t", from);
        if (stop == std::string::npos)
            stop = list.size();
        const std::string code = list.substr(from, stop - from);
        from = stop + 1;
        if (code.empty())
            continue;
        if (code.size() < 2 || code.size() > 4 ||
            !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        {
            error = "\"" + code + "\" is no GO evidence code (such as IEA, ISS, ND)";
            return false;
        }
        codes.push_back(code);
    }
    if (codes.empty())
    {
        error = "no GO evidence code given";
        return false;
    }
    return true;
}

bool GoAnnotations::read(const std::string& path, const PlainNetwork& net, std::string& error)
{
    // Binary mode keeps Windows from translating line ends, which would damage gzipped data.
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.size() >= 2 && (unsigned char)text[0] == 0x1f && (unsigned char)text[1] == 0x8b)
    {
        std::string plain, why;
        if (!gunzip(text, plain, why))
        {
            error = "cannot unpack \"" + path + "\" (gzip): " + why;
            return false;
        }
        text.swap(plain);
    }
    return parse(text, path, net, error);
}

bool GoAnnotations::parse(const std::string& text, const std::string& path, const PlainNetwork& net,
                          std::string& error)
{
    // Results and counts of an earlier parse are dropped, so the object can be used again;
    // excludedEvidence is kept.
    terms.assign(net.nodeCount(), {});
    annotations = annotated = unreadable = firstUnreadable = outside = negated = bySymbol = bySynonym = byEvidence = 0;
    uint64_t lineNo = 0;
    std::vector<std::string> col;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        // Left in place, the '\r' would become part of the last column, and "GO:0006412\r" is too
        // long for goId.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '!' || line.find_first_not_of(" \t") == std::string::npos)
            continue;
        auto bad = [&] {
            if (!unreadable++)
                firstUnreadable = lineNo;
        };
        col.clear();
        // Columns are known by position, so splitting at tabs keeps the empty ones. A line without
        // tabs is split at runs of blanks.
        if (line.find('\t') != std::string::npos)
        {
            for (size_t from = 0;;)
            {
                const size_t tab = line.find('\t', from);
                col.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                if (tab == std::string::npos)
                    break;
                from = tab + 1;
            }
        }
        else
        {
            std::istringstream words(line);
            for (std::string w; words >> w;)
                col.push_back(w);
        }
        uint32_t term = 0;
        int64_t node = -1;
        if (col.size() >= 15)
        {
            // GAF: the id, else the symbol; the qualifier may say NOT.
            if (!goId(col[4], term) || col[1].empty())
            {
                bad();
                continue;
            }
            // This is a search, not a comparison, as the qualifier can hold more, such as
            // "NOT|enables". A row leaves at the first test it fails, so one that is both negated
            // and of an excluded code counts only as negated.
            if (col[3].find("NOT") != std::string::npos)
            {
                ++negated;
                continue;
            }
            if (std::find(excludedEvidence.begin(), excludedEvidence.end(), col[6]) != excludedEvidence.end())
            {
                ++byEvidence;
                continue;
            }
            node = net.find(col[1]);
            if (node < 0 && !col[2].empty() && (node = net.find(col[2])) >= 0)
                ++bySymbol;
            // Yeast's systematic names (YAL001C) are among the synonyms, "a|b|c".
            for (size_t from = 0; node < 0 && from < col[10].size();)
            {
                // The first synonym found ends the loop, and the test `bar > from` passes over
                // empty ones.
                size_t bar = col[10].find('|', from);
                if (bar == std::string::npos)
                    bar = col[10].size();
                if (bar > from && (node = net.find(col[10].substr(from, bar - from))) >= 0)
                    ++bySynonym;
                from = bar + 1;
            }
        }
        else if (col.size() == 2 && !col[0].empty() && goId(col[1], term))
            node = net.find(col[0]);
        else
        {
            bad();
            continue;
        }
        if (node < 0)
        {
            ++outside;
            continue;
        }
        ++annotations;
        terms[size_t(node)].push_back(term);
    }
    // Repeated rows, such as one term with two evidence codes, fold into one here, so
    // `annotations` can exceed the total length of the lists.
    for (auto& t : terms)
    {
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        annotated += !t.empty();
    }
    if (annotations == 0)
    {
        // Just one reason is given, the first that applies of unreadable lines, proteins outside
        // the network and excluded evidence.
        error = "\"" + path + "\" holds no GO annotation of a protein of the network" +
                (unreadable ? " (line " + std::to_string(firstUnreadable) +
                                  " is neither a GAF row nor \"protein GO:nnnnnnn\")"
                            : outside    ? " (" + std::to_string(outside) + " name proteins outside it)"
                            : byEvidence ? " (" + std::to_string(byEvidence) + " rows of excluded evidence codes)"
                                         : "");
        return false;
    }
    return true;
}

std::string GoAnnotations::skippedNote(const std::string& path) const
{
    std::string note;
    // Zero counts add nothing, and a comma goes in only after a first entry: 2 outside and 1
    // negated read "2 annotations of proteins outside the network, 1 row qualified NOT".
    auto add = [&](uint64_t n, const std::string& what) {
        if (n)
            note += (note.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(unreadable, (unreadable == 1 ? "line that is" : "lines that are") +
                        std::string(" not an annotation (the first: line ") + std::to_string(firstUnreadable) + ")");
    add(outside, outside == 1 ? "annotation of a protein outside the network" : "annotations of proteins outside the network");
    add(negated, negated == 1 ? "row qualified NOT" : "rows qualified NOT");
    add(byEvidence, byEvidence == 1 ? "row of an excluded evidence code" : "rows of excluded evidence codes");
    return note.empty() ? note : "\"" + path + "\": skipped " + note;
}
