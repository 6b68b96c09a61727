/*
 * Turns a network file or plain Python lists into a PyNetwork, and can later check it and write it
 * out as LEDA text. Both factories fill a local object and throw before returning it on bad input,
 * so a caller gets a complete network or none. fromFile leaves the parsing to PlainNetwork::read;
 * fromEdges adds the proteins first, because interactions refer to them by position, and calls
 * finish() once the interactions are in. Neither calls checkAlignable(), which stays a separate
 * step for callers that align.
 */
#include "PyNetwork.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace
{
// Graph formats a user may hand over that kestan-tools does not read (GraphML
// and gzip-compressed files it reads).
const char* kForeign[] = {"gml", "gexf", "json", "gpickle", "pickle", "pkl", "net", "pajek", "adjlist", "mtx",
                          "dot", "gv", "bz2", "xz", "zip", "npz", "npy", "xlsx", "h5"};

// The text after the last dot of the last path part, in lower case: "a/B.GML" gives "gml" and
// "x.gml.bz2" gives "bz2". A dot in a folder name does not count, so "v1.2/net" gives "".
std::string lowerExtension(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e)
        c = char(tolower((unsigned char)c));
    return e;
}
} // namespace

PyNetwork PyNetwork::fromFile(const std::string& path, const std::string& label)
{
    const std::string ext = lowerExtension(path);
    for (const char* f : kForeign)
        if (ext == f)
            throw std::invalid_argument(label + ": \"" + path + "\": unknown network format \"." + ext +
                                        "\" (known: .sif, .ntw, .gw, .graphml, .csv, PSI-MITAB, STRING links, or an edge list); load it with NetworkX and "
                                        "pass the graph");
    struct stat st;
    // A failed stat() is no error here: a missing path goes on to read(), whose message is used.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw std::invalid_argument(label + ": \"" + path + "\" is a folder, not a network file");
    PyNetwork n;
    n.path = path;
    n.label = label;
    std::string error;
    if (!n.net.read(path, "", PlainNetwork::Options(), error))
        throw std::invalid_argument(label + ": " + error);
    n.dropped = n.net.droppedSummary();
    return n;
}

PyNetwork PyNetwork::fromEdges(const std::vector<std::string>& names,
                               const std::vector<std::pair<uint32_t, uint32_t>>& edges, const std::string& label)
{
    PyNetwork n;
    n.label = label;
    for (const std::string& name : names)
    {
        if (name.empty())
            throw std::invalid_argument(label + ": a protein has an empty name");
        for (char c : name)
            if (isspace((unsigned char)c) || c == '|')
                throw std::invalid_argument(label + ": protein name \"" + name +
                                            "\" holds a blank or a '|', which network files cannot carry");
        // Interactions index `names`, so node i must be name i. A name that does not raise the
        // count was already there, and accepting it would shift the index of every later protein.
        const size_t before = n.net.nodeCount();
        n.net.addNode(name);
        if (n.net.nodeCount() == before)
            throw std::invalid_argument(label + ": two proteins are both named \"" + name + "\"");
    }
    uint64_t loops = 0;
    std::string firstLoop;
    for (const auto& e : edges)
    {
        if (e.first >= names.size() || e.second >= names.size())
            throw std::invalid_argument(label + ": an interaction names a protein that is not in the network");
        if (e.first == e.second)
        {
            // Loops are counted to the end before the refusal, so that the message gives their
            // number: (2,2), (0,1), (5,5) reports 2, the first on names[2].
            if (loops++ == 0)
                firstLoop = names[e.first];
            continue;
        }
        n.net.addInteraction(e.first, e.second, false);
    }
    if (loops > 0)
        throw std::invalid_argument(label + ": " + std::to_string(loops) + (loops == 1 ? " self-loop" : " self-loops") +
                                    " (the first on \"" + firstLoop +
                                    "\"); kestan aligns simple graphs: remove them, e.g. "
                                    "g.remove_edges_from(list(networkx.selfloop_edges(g)))");
    n.net.finish();
    n.dropped = n.net.droppedSummary();
    return n;
}

void PyNetwork::checkAlignable() const
{
    const std::string where = path.empty() ? label : label + " (\"" + path + "\")";
    if (net.nodeCount() == 0)
        throw std::invalid_argument(where + " has no proteins");
    if (net.nodeCount() == 1)
        throw std::invalid_argument(where + " has one protein only; an alignment needs interactions");
    if (net.edges.empty())
        throw std::invalid_argument(where + " has no interactions to align");
    if (net.find("-") >= 0)
        throw std::invalid_argument(where + ": a protein named \"-\" cannot be told from an empty place in "
                                            "kestan's report; rename it");
}

std::string PyNetwork::ledaText() const
{
    // The -2 declares the graph undirected.
    std::string t = "LEDA.GRAPH\nstring\nshort\n-2\n" + std::to_string(net.nodeCount()) + "\n";
    for (const std::string& name : net.names)
        t += "|{" + name + "}|\n";
    t += std::to_string(net.edges.size()) + "\n";
    // LEDA counts nodes from 1 and the stored indices start at 0, so the pair (0, 2) is written as
    // "1 3 0 |{}|".
    for (const auto& e : net.edges)
        t += std::to_string(e.first + 1) + " " + std::to_string(e.second + 1) + " 0 |{}|\n";
    return t;
}
