/*
 * Parses SIF, NTW, edge-list and LEDA text line by line into names and interactions. The readers
 * count lines so that an error can name one, pass the names they find through fixProteinName, and
 * refuse those it leaves empty. At the first error they return false and leave what they gathered
 * for _Read to clear; sorting and counting repeats is left to finish. _ReadNTW first builds a
 * separate network per group, then swaps the contents of the chosen one into this one.
 */
#include <cctype>
#include <charconv>
#include <map>
#include <memory>

#include "PlainNetwork.h"
#include "TextUtils.h"

namespace
{
std::string at(const std::string& path, unsigned line)
{
    return "\"" + path + "\" line " + std::to_string(line) + ": ";
}

const char* kEmptyName = "empty name (names are cut at their first '|')";

// The whole text is one decimal integer.
bool parseInt(const std::string& text, long long& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto r = std::from_chars(first, last, out);
    // The pointer test refuses "12x", the error code refuses empty text and numbers too large for
    // long long. from_chars skips no leading blanks and takes no '+', so callers pass a bare token
    // or a trimmed line.
    return r.ec == std::errc() && r.ptr == last;
}

// The white-space separated word of `line` from `pos` on; false when none is left.
bool nextWord(const std::string& line, size_t& pos, std::string& word)
{
    // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 names can
    // be where char is signed.
    while (pos < line.size() && isspace((unsigned char)line[pos]))
        ++pos;
    if (pos == line.size())
        return false;
    const size_t start = pos;
    while (pos < line.size() && !isspace((unsigned char)line[pos]))
        ++pos;
    word.assign(line, start, pos - start);
    return true;
}

// The tab-separated fields of `line` from `pos` on, blanks around each
// trimmed; empty fields are passed over. False when none is left.
bool nextField(const std::string& line, size_t& pos, std::string& field)
{
    while (pos < line.size())
    {
        size_t end = line.find('\t', pos);
        if (end == std::string::npos)
            end = line.size();
        size_t a = pos, b = end;
        // Steps over the tab now, so that the next call starts at the following field; after the
        // last field `pos` equals the line's size and ends the loop. "A<tab><tab> B c " gives "A",
        // then "B c": fields come by order, not by column number.
        pos = end < line.size() ? end + 1 : end;
        while (a < b && isspace((unsigned char)line[a]))
            ++a;
        while (b > a && isspace((unsigned char)line[b - 1]))
            --b;
        if (a < b)
        {
            field.assign(line, a, b - a);
            return true;
        }
    }
    return false;
}

// Files whose first line of data holds a tab are split on tabs only, so that
// names may hold blanks (as Cytoscape writes SIF).
bool nextItem(const std::string& line, size_t& pos, std::string& item, bool tabs)
{
    return tabs ? nextField(line, pos, item) : nextWord(line, pos, item);
}

bool blankLine(const std::string& line)
{
    for (unsigned char c : line)
        if (!isspace(c))
            return false;
    return true;
}

std::string trimmed(const std::string& line)
{
    // A line of blanks gives an empty string, as `a` runs up to `b`.
    size_t a = 0, b = line.size();
    while (a < b && isspace((unsigned char)line[a]))
        ++a;
    while (b > a && isspace((unsigned char)line[b - 1]))
        --b;
    return line.substr(a, b - a);
}
} // namespace

// One line per source, as users write SIF: "A" is a protein alone, "A type B
// C ..." links A to each target by that type.
bool PlainNetwork::_ReadSIF(std::istream& in, const std::string& path, std::string& error)
{
    std::string line, word, source, type;
    unsigned lineNo = 0;
    bool decided = false, tabs = false;
    while (std::getline(in, line))
    {
        ++lineNo;
        // The first line that is not blank settles the separator for the whole file. In a
        // tab-separated file a later line without tabs is therefore one single item, and "A pp B"
        // is read as a protein alone.
        if (!decided && !blankLine(line))
        {
            decided = true;
            tabs = tabSeparated = line.find('\t') != std::string::npos;
        }
        size_t pos = 0;
        if (!nextItem(line, pos, source, tabs))
            continue;
        fixProteinName(source);
        if (source.empty())
        {
            error = at(path, lineNo) + kEmptyName;
            return false;
        }
        if (!nextItem(line, pos, type, tabs))
        {
            addNode(source);
            ++sifAloneLines;
            continue;
        }
        // Done before the lookup, so that "PP" and "pp" are the same type.
        strToLower(type);
        const NetworkFormat::SifType t = NetworkFormat::toolsSifType(type);
        unsigned targets = 0;
        const uint32_t u = addNode(source);
        while (nextItem(line, pos, word, tabs))
        {
            fixProteinName(word);
            if (word.empty())
            {
                error = at(path, lineNo) + kEmptyName;
                return false;
            }
            // Counted per target, not per line: "A x B C" with an unknown type adds 2. Such links
            // are undirected, as the call below passes true for SIF_DIRECTED alone.
            if (t == NetworkFormat::SIF_UNKNOWN)
                ++unknownTypes;
            addInteraction(u, addNode(word), t == NetworkFormat::SIF_DIRECTED);
            ++targets;
        }
        // Two items on a line are most likely an edge list read as SIF, which would otherwise lose
        // its second column without a word.
        if (targets == 0)
        {
            error = at(path, lineNo) + "a protein and an interaction type but no target (an edge list? then give "
                                       "--format el)";
            return false;
        }
        // Adds 1 at most per line, however many targets it has.
        sifMultiTargetLines += targets > 1;
    }
    return true;
}

bool PlainNetwork::_ReadNTW(std::istream& in, const std::string& path, const std::string& wanted, std::string& error)
{
    // Every group is gathered in one pass; the one asked for is kept.
    std::map<std::string, std::unique_ptr<PlainNetwork>> groups;
    std::string line, tok[3];
    std::getline(in, line); // header, never examined
    unsigned lineNo = 1;
    while (std::getline(in, line))
    {
        ++lineNo;
        if (NetworkFormat::splitTokens(line, tok, 3) < 3)
            continue; // no interaction on this line
        fixProteinName(tok[1]);
        fixProteinName(tok[2]);
        if (tok[1].empty() || tok[2].empty())
        {
            // Fails the whole read, even when the line belongs to a group other than the one
            // wanted.
            error = at(path, lineNo) + kEmptyName;
            return false;
        }
        // operator[] makes a null entry for a group not met before; the network is created on that
        // first line.
        std::unique_ptr<PlainNetwork>& g = groups[tok[0]];
        if (!g)
            g.reset(new PlainNetwork);
        const uint32_t u = g->addNode(tok[1]), v = g->addNode(tok[2]);
        // NTW links are taken as directed: a pair given one way counts as one-way in finish, a
        // pair given both ways becomes a single undirected edge.
        g->addInteraction(u, v, true);
    }

    // The map is ordered, so the groups are listed sorted by name, not in file order.
    std::string list;
    for (const auto& kv : groups)
        list += (list.empty() ? "" : ", ") + kv.first;
    auto pick = groups.end();
    if (!wanted.empty())
    {
        pick = groups.find(wanted);
        if (pick == groups.end())
        {
            error = "\"" + path + "\" has no group \"" + wanted + "\"" +
                    (list.empty() ? std::string(" (it holds no interactions)") : " (it has " + list + ")");
            return false;
        }
    }
    else if (groups.size() > 1)
    {
        error =
            "\"" + path + "\" holds " + std::to_string(groups.size()) + " groups (" + list + ")" + kPickGroup;
        return false;
    }
    else
        pick = groups.begin();
    // Reached with an empty map only when no group was asked for: a file without interactions is
    // then a valid empty network, while asking it for a group is an error above.
    if (pick == groups.end())
        return true; // no interactions at all

    PlainNetwork& g = *pick->second;
    // Names, index and records have to move together, since the records hold indices into the
    // names. The repeat and one-way counts are not taken over, because finish works them out from
    // the records.
    names.swap(g.names);
    _index.swap(g._index);
    _records.swap(g._records);
    interactions = g.interactions;
    selfLoops = g.selfLoops;
    group = pick->first;
    return true;
}

bool PlainNetwork::_ReadEdgeList(std::istream& in, const std::string& path, std::string& error)
{
    std::string line, tok[2];
    unsigned lineNo = 0;
    bool first = true, tabs = false;
    while (std::getline(in, line))
    {
        ++lineNo;
        // A '#' that starts a word starts a comment.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || isspace((unsigned char)line[i - 1])))
            {
                line.resize(i);
                break;
            }
        // `first` stays true across blank and comment lines, so the first line holding data
        // decides, and it decides for the whole file.
        if (first && !blankLine(line))
            tabs = tabSeparated = line.find('\t') != std::string::npos;
        unsigned n = 0;
        size_t pos = 0;
        // Stops at two names; further columns, such as weights, are not looked at.
        while (n < 2 && nextItem(line, pos, tok[n], tabs))
            ++n;
        if (n == 0)
            continue;
        if (n == 1)
        {
            // In a tab-separated file a line like "A B" is a single name with a blank in it; the
            // message says so rather than claim that a name is missing.
            error = at(path, lineNo) +
                    (tabs && line.find('\t') == std::string::npos
                         ? "no tab, though the file is tab-separated (its first line is): names may hold blanks there"
                         : "one name only, an interaction needs two");
            return false;
        }
        fixProteinName(tok[0]);
        fixProteinName(tok[1]);
        if (tok[0].empty() || tok[1].empty())
        {
            error = at(path, lineNo) + kEmptyName;
            return false;
        }
        // Whether these words are a header cannot be known yet; settleFirstLine decides once the
        // other names are in. Later lines are data whatever their words.
        if (first && NetworkFormat::headerWords(tok[0], tok[1]))
            holdFirstLine(tok[0], tok[1], false);
        else
        {
            // Two declarators are evaluated left to right, so the first name on the line gets the
            // lower index when both are new; as arguments of one call their order would be open.
            const uint32_t u = addNode(tok[0]), v = addNode(tok[1]);
            addInteraction(u, v, false);
        }
        first = false;
    }
    return true;
}

bool PlainNetwork::_ReadLEDA(std::istream& in, const std::string& path, std::string& error)
{
    unsigned lineNo = 0;
    std::string line;
    // The next line that is neither blank nor a comment, trimmed.
    auto next = [&]() -> bool
    {
        while (std::getline(in, line))
        {
            ++lineNo;
            line = trimmed(line);
            if (!line.empty() && line[0] != '#')
                return true;
        }
        return false;
    };
    // Reads a count from the next line; a negative one is refused here, so the loops below can
    // trust the sign. `what` completes both error messages.
    auto number = [&](const char* what, long long& value) -> bool
    {
        if (!next())
        {
            error = "\"" + path + "\" ends before " + what;
            return false;
        }
        std::string tok;
        if (NetworkFormat::splitTokens(line, &tok, 1) != 1 || !parseInt(tok, value) || value < 0)
        {
            error = at(path, lineNo) + "expected " + what;
            return false;
        }
        return true;
    };

    if (!next() || line != "LEDA.GRAPH")
    {
        error = "\"" + path + "\" is not a LEDA graph: its first line is not LEDA.GRAPH";
        return false;
    }
    // Passes over the two type lines without looking at their content; node labels and edge labels
    // are handled alike whatever types are declared.
    if (!next() || !next())
    {
        error = "\"" + path + "\" ends before the node and edge types";
        return false;
    }
    // Newer files state the direction (-1 directed, -2 undirected) before the
    // node count; older ones do not.
    bool directed = false;
    long long nodes = 0;
    if (!next())
    {
        error = "\"" + path + "\" ends before the number of nodes";
        return false;
    }
    // "-2" then "5" means five undirected nodes; a plain "5" on this line is the node count
    // itself, and the graph is taken as undirected.
    if (line == "-1" || line == "-2")
    {
        directed = line == "-1";
        if (!number("the number of nodes", nodes))
            return false;
    }
    else if (!parseInt(line, nodes) || nodes < 0)
    {
        error = at(path, lineNo) + "expected the number of nodes";
        return false;
    }

    std::vector<uint32_t> node;
    for (long long k = 0; k < nodes; ++k)
    {
        if (!next())
        {
            error = "\"" + path + "\" ends after " + std::to_string(k) + " of " + std::to_string(nodes) + " nodes";
            return false;
        }
        if (line.size() < 4 || line.compare(0, 2, "|{") != 0 || line.compare(line.size() - 2, 2, "}|") != 0)
        {
            error = at(path, lineNo) + "expected a node |{name}|";
            return false;
        }
        // Takes off two characters at either end: "|{P1}|" has 6, leaving the 2 of "P1". The
        // shortest node, "|{}|", leaves an empty name.
        std::string name = line.substr(2, line.size() - 4);
        for (char c : name)
            if (isspace((unsigned char)c))
            {
                error = at(path, lineNo) + "node name \"" + name + "\" has blanks";
                return false;
            }
        // Unlabelled nodes are named by their number.
        if (name.empty())
            name = std::to_string(k + 1);
        else
        {
            fixProteinName(name);
            if (name.empty())
            {
                error = at(path, lineNo) + kEmptyName;
                return false;
            }
        }
        // addNode returns the old index for a known name and adds nothing, so an unchanged size
        // betrays a duplicate. Numbers given to unlabelled nodes can clash too: label "2" on node
        // 1, then an unlabelled node 2.
        const size_t before = names.size();
        // Entry k belongs to node k + 1 of the file, which is how the edges refer to it.
        node.push_back(addNode(name));
        if (names.size() == before)
        {
            error = at(path, lineNo) + "node name \"" + name + "\" is given twice";
            return false;
        }
    }

    long long edgeCount = 0;
    if (!number("the number of edges", edgeCount))
        return false;
    std::string tok[2];
    for (long long k = 0; k < edgeCount; ++k)
    {
        if (!next())
        {
            error = "\"" + path + "\" ends after " + std::to_string(k) + " of " + std::to_string(edgeCount) + " edges";
            return false;
        }
        long long s = 0, t = 0;
        // Needs the source and target alone; the reversal and the label are not used.
        if (NetworkFormat::splitTokens(line, tok, 2) != 2 || !parseInt(tok[0], s) || !parseInt(tok[1], t))
        {
            error = at(path, lineNo) + "expected an edge: source target reversal |{label}|";
            return false;
        }
        // Both ends must be checked before they index `node`: with 3 nodes, 3 becomes node[2],
        // while 0 and 4 are refused.
        for (long long end : {s, t})
            if (end < 1 || end > nodes)
            {
                error = at(path, lineNo) + "node " + std::to_string(end) + " is not among the nodes 1.." +
                        std::to_string(nodes);
                return false;
            }
        addInteraction(node[size_t(s - 1)], node[size_t(t - 1)], directed);
    }
    // Whatever follows the last announced edge is not read.
    return true;
}
