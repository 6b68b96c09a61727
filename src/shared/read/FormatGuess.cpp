/*
 * Settles the format of a network file from its first bytes. tell first looks for a signature (an
 * opening tag, LEDA.GRAPH, the columns of MITAB, the STRING header), and one that is found
 * outranks the file's name. Without a signature a known name stands; only for an unknown one are
 * commas and blanks studied to choose between CSV and the format passed as `byName`. The line
 * tests work on at most kSample lines from the helper `lines`, so what comes later in the file has
 * no influence on them.
 */
#include "FormatGuess.h"

#include <cctype>
#include <vector>

namespace
{
const size_t kSample = 50;

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower((unsigned char)c));
    return s;
}

// The first complete lines of the head (a line cut by the head's end is left
// out unless it is the only one).
std::vector<std::string> lines(const std::string& head, size_t most)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (out.size() < most && pos < head.size())
    {
        const size_t nl = head.find('\n', pos);
        if (nl == std::string::npos)
        {
            // "A B\nC" gives just "A B", as C may be half a name. "A B" alone is returned, cut or
            // not, so that a head without a line break still has something to test.
            if (out.empty())
                out.push_back(head.substr(pos));
            break;
        }
        out.push_back(head.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

bool blank(const std::string& line)
{
    for (unsigned char c : line)
        if (!isspace(c))
            return false;
    return true;
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> f;
    size_t pos = 0;
    for (;;)
    {
        const size_t t = line.find('\t', pos);
        f.push_back(line.substr(pos, t == std::string::npos ? std::string::npos : t - pos));
        if (t == std::string::npos)
            return f;
        pos = t + 1;
    }
}

// A PSI-MITAB identifier column: "db:id" values, or "-" for none.
bool mitabIds(const std::string& field)
{
    // A colon must have something before it: "uniprotkb:P12345" passes, ":P12345" does not.
    return field == "-" || (field.find(':') != std::string::npos && field.find(':') > 0);
}
} // namespace

bool FormatGuess::isMitab(const std::string& head)
{
    for (const std::string& line : lines(head, kSample))
    {
        if (blank(line))
            continue;
        if (line[0] == '#')
        {
            // The header of every version names the first interactor.
            const std::string l = lower(line);
            if (l.find("interactor a") != std::string::npos || l.find("interactor_a") != std::string::npos)
                return true;
            continue;
        }
        // The first line that is neither blank nor a comment decides alone. The size test comes
        // first, as it makes f[0], f[1] and f[9] valid to read; compare copes with a field shorter
        // than six characters.
        const std::vector<std::string> f = splitTabs(line);
        return f.size() >= 15 && mitabIds(f[0]) && mitabIds(f[1]) &&
               (f[9] == "-" || lower(f[9]).compare(0, 6, "taxid:") == 0);
    }
    return false;
}

bool FormatGuess::isStringLinks(const std::string& head)
{
    const std::vector<std::string> l = lines(head, 1);
    if (l.empty())
        return false;
    // Other score columns may stand between the two names and combined_score, so that word is
    // looked for anywhere in the line.
    std::string tok[2];
    return NetworkFormat::splitTokens(l[0], tok, 2) == 2 && tok[0] == "protein1" && tok[1] == "protein2" &&
           l[0].find("combined_score") != std::string::npos;
}

bool FormatGuess::tell(const std::string& path, const std::string& head, NetworkFormat::Kind byName, bool known,
                       NetworkFormat::Kind& kind, std::string& note, std::string& why)
{
    // This is the answer unless something below overrides it, so the later returns of true need
    // not set it.
    kind = byName;
    note.clear();
    size_t first = 0;
    while (first < head.size() && isspace((unsigned char)head[first]))
        ++first;
    NetworkFormat::Kind plain = byName;
    bool signed_ = false;
    // A name of an edge list may start with '<'; a document starts so.
    const std::string start = lower(head.substr(first, 14));
    // The 14 characters taken are just the length of "<!doctype html", the longest opening
    // compared.
    const bool html = start.compare(0, 5, "<html") == 0 || start == "<!doctype html";
    const bool xml = start.compare(0, 5, "<?xml") == 0 || start.compare(0, 8, "<graphml") == 0 ||
                     start.compare(0, 4, "<!--") == 0 || (byName == NetworkFormat::GRAPHML && start[0] == '<');
    if (html || xml)
    {
        // The whole head is searched, as a declaration or comments may come before the graphml
        // element. With a GraphML name the element is not required here, since it may lie past the
        // end of the head.
        const std::string l = lower(head);
        if (!html && (l.find("<graphml") != std::string::npos || byName == NetworkFormat::GRAPHML))
            plain = NetworkFormat::GRAPHML;
        else if (html)
        {
            why = "\"" + path + "\" is an HTML page, not a network file (a download that failed?)";
            return false;
        }
        else
        {
            why = "\"" + path + "\" is XML but not GraphML (it has no <graphml> element); kestan-tools reads "
                                "GraphML, PSI-MITAB, SIF and edge lists among others: export the network as one of those";
            return false;
        }
        signed_ = true;
    }
    else
    {
        for (const std::string& line : lines(head, kSample))
        {
            if (blank(line) || line[0] == '#')
                continue;
            std::string tok;
            if (NetworkFormat::splitTokens(line, &tok, 1) == 1 && tok == "LEDA.GRAPH")
                plain = NetworkFormat::LEDA, signed_ = true;
            // Only the first line with content can carry the LEDA mark.
            break;
        }
        if (!signed_ && isMitab(head))
            plain = NetworkFormat::MITAB, signed_ = true;
        else if (!signed_ && isStringLinks(head))
            plain = NetworkFormat::STRING_LINKS, signed_ = true;
    }
    if (signed_)
    {
        kind = plain;
        if (known && plain != byName)
            note = std::string("read as ") + NetworkFormat::describe(plain) + " by its content, though its name says " +
                   NetworkFormat::describe(byName);
        return true;
    }
    if (known)
        return true;

    // CSV or an edge list: commas with no blanks but beside them (or inside
    // quotes) make CSV; tabs make a tab-separated edge list.
    bool csvLike = true, allComma = true, any = false;
    std::string example;
    unsigned lineNo = 0, exampleNo = 0;
    for (const std::string& line : lines(head, kSample))
    {
        ++lineNo;
        if (blank(line) || line[0] == '#')
            continue;
        any = true;
        // One tab anywhere settles it, even after lines that look like CSV: `kind` stays `byName`.
        if (line.find('\t') != std::string::npos)
            return true;
        bool comma = false, looseBlank = false, quoted = false;
        for (size_t i = 0; i < line.size(); ++i)
        {
            // A doubled quote inside a quoted field flips `quoted` twice and so leaves it as it
            // was.
            const char c = line[i];
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                comma = true;
            else if (isspace((unsigned char)c) && !quoted)
            {
                size_t a = i, b = i;
                while (a > 0 && isspace((unsigned char)line[a - 1]))
                    --a;
                while (b < line.size() && isspace((unsigned char)line[b]))
                    ++b;
                const bool edge = a == 0 || b == line.size();
                const bool byComma = (a > 0 && line[a - 1] == ',') || (b < line.size() && line[b] == ',');
                // A run of blanks is loose when it is neither at an edge of the line nor beside a
                // comma. In "A, B" the blank follows a comma and is not loose; in "A,B C,D" it
                // lies between B and C and is.
                looseBlank = looseBlank || !(edge || byComma);
                // The loop's ++i then goes to the first character after the run.
                i = b - 1;
            }
        }
        const bool csvLine = comma && !looseBlank;
        if (!csvLine && example.empty())
            example = line, exampleNo = lineNo;
        csvLike = csvLike && csvLine;
        allComma = allComma && comma;
    }
    // Lines "A,B" and "C,D" give CSV. Lines "A,B" and "C D" leave `byName`, since the second has
    // no comma and so cannot be a CSV row of two names. A head without content also leaves it.
    if (any && csvLike)
        kind = NetworkFormat::CSV;
    else if (any && allComma)
    {
        // "A,B C,D": two names with commas, or three fields with a blank?
        why = "cannot tell whether \"" + path + "\" is CSV or an edge list: every line has commas, but line " +
              std::to_string(exampleNo) + " (\"" + example.substr(0, 60) +
              "\") also has blanks between names; give --format csv or --format el";
        return false;
    }
    return true;
}
