/*
 * Builds a PlainNetwork from the first graph of a GraphML document. readText parses the text,
 * finds which key holds node names and lets Walk collect the nodes and edges of that graph and of
 * those nested in it. It then adds the nodes before the edges, so an edge may stand ahead of its
 * nodes in the text. Ids tie edges to nodes inside the file, while the network gets names, and
 * both must be unique. What was added before an error stays in the network.
 */
#include "GraphmlReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "InputText.h"
#include "PlainNetwork.h"
#include "TextUtils.h"

namespace
{
std::string counted(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a]))
        ++a;
    while (b > a && isspace((unsigned char)s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

struct Walk
{
    std::vector<pugi::xml_node> nodes, edges;
    uint64_t hyperedges = 0;
    // Nested graphs (inside a node or an edge) are walked without recursion,
    // so that no depth of nesting can exhaust the stack.
    void into(pugi::xml_node top)
    {
        std::vector<pugi::xml_node> graphs{top};
        while (!graphs.empty())
        {
            // The last graph found is taken first, once the current one is finished, so the nodes
            // of an outer graph precede those nested in it. Nodes are later added to the network
            // in this order.
            const pugi::xml_node graph = graphs.back();
            graphs.pop_back();
            for (pugi::xml_node c : graph.children())
            {
                const char* n = c.name();
                const bool node = strcmp(n, "node") == 0, edge = strcmp(n, "edge") == 0;
                if (node)
                    nodes.push_back(c);
                else if (edge)
                    edges.push_back(c);
                else if (strcmp(n, "hyperedge") == 0)
                    ++hyperedges;
                if (node || edge)
                    for (pugi::xml_node g : c.children("graph"))
                        graphs.push_back(g);
            }
        }
    }
};
} // namespace

bool GraphmlReader::read(InputText& in, const std::string& path, PlainNetwork& net, std::string& error)
{
    const std::string text = in.rest();
    // A failed read shows in error(), not in the text returned, so it is checked before parsing.
    if (!in.error().empty())
    {
        error = in.error();
        return false;
    }
    return readText(text, path, net, error);
}

bool GraphmlReader::readText(const std::string& text, const std::string& path, PlainNetwork& net, std::string& error)
{
    pugi::xml_document doc;
    // The encoding is stated, so pugixml does not guess it from the first bytes.
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
    {
        const size_t at = std::min(size_t(std::max<ptrdiff_t>(r.offset, 0)), text.size());
        const long line = long(std::count(text.begin(), text.begin() + ptrdiff_t(at), '\n')) + 1;
        error = "\"" + path + "\" line " + std::to_string(line) + ": not well-formed XML (" + r.description() + ")";
        return false;
    }
    const pugi::xml_node root = doc.child("graphml");
    if (!root)
    {
        error = "\"" + path + "\" is XML but has no <graphml> element";
        return false;
    }
    // The node data named "name", and its default.
    std::string nameKey, nameDefault;
    for (pugi::xml_node key : root.children("key"))
    {
        // A key without `for` counts as one for all elements. The first fitting key wins.
        const std::string forWhat = key.attribute("for").as_string("all");
        if (std::string(key.attribute("attr.name").as_string()) == "name" && (forWhat == "node" || forWhat == "all"))
        {
            nameKey = key.attribute("id").as_string();
            nameDefault = trim(key.child("default").text().as_string());
            break;
        }
    }
    pugi::xml_node graph = root.child("graph");
    if (!graph)
    {
        error = "\"" + path + "\" holds no <graph>";
        return false;
    }
    // Only siblings of the first graph count here; nested graphs are reached by Walk.
    size_t otherGraphs = 0;
    for (pugi::xml_node g = graph.next_sibling("graph"); g; g = g.next_sibling("graph"))
        ++otherGraphs;
    // Only "undirected" turns this off; a missing or other value means directed.
    const bool directedDefault = std::string(graph.attribute("edgedefault").as_string("directed")) != "undirected";

    Walk walk;
    walk.into(graph);
    std::unordered_map<std::string, uint32_t> byId;
    // Maps a name to the id that has it, so that the message on a duplicate can give both nodes.
    std::unordered_map<std::string, std::string> idOfName;
    uint64_t byIdOnly = 0;
    for (pugi::xml_node n : walk.nodes)
    {
        const std::string id = n.attribute("id").as_string();
        if (id.empty())
        {
            error = "\"" + path + "\": a <node> without an id";
            return false;
        }
        std::string name;
        bool fromData = false;
        if (!nameKey.empty())
        {
            // There is no break, so with several data elements of this key the last one counts.
            for (pugi::xml_node d : n.children("data"))
                if (nameKey == d.attribute("key").as_string())
                {
                    name = trim(d.text().as_string());
                    fromData = true;
                }
            // The default is for nodes with no such data element at all. An empty element sets
            // fromData, so its node passes over the default and gets its id as name below.
            if (!fromData && !nameDefault.empty())
                name = nameDefault, fromData = true;
        }
        if (name.empty())
        {
            name = id;
            // Counted only if the file has a name key; otherwise ids are the normal source of
            // names and not an exception to report.
            byIdOnly += !nameKey.empty();
        }
        // The checks below have to follow this call, as it can shorten a name: "P1|a" and "P1|b"
        // both become P1, and the second is refused as a duplicate.
        fixProteinName(name);
        // Names go into tab-separated files of one pair a line.
        if (name.find_first_of("\t\r\n") != std::string::npos)
        {
            error = "\"" + path + "\": node \"" + id + "\" has a name with a tab or a line break";
            return false;
        }
        if (name.empty())
        {
            error = "\"" + path + "\": node \"" + id + "\" has an empty name (names are cut at their first '|')";
            return false;
        }
        if (byId.count(id))
        {
            error = "\"" + path + "\": two nodes have the id \"" + id + "\"";
            return false;
        }
        // emplace leaves an existing entry alone and points to it, which gives the id of the
        // earlier node.
        auto seen = idOfName.emplace(name, id);
        if (!seen.second)
        {
            error = "\"" + path + "\": nodes \"" + seen.first->second + "\" and \"" + id + "\" both have the name \"" +
                    name + "\"";
            return false;
        }
        // Reached only when id and name have passed the tests, so a refused node is not added.
        byId.emplace(id, net.addNode(name));
    }
    for (pugi::xml_node e : walk.edges)
    {
        const std::string s = e.attribute("source").as_string(), t = e.attribute("target").as_string();
        // Either may be end() here. The loop below returns on an unknown id before they are used,
        // and reports the source first when both are unknown.
        auto a = byId.find(s), b = byId.find(t);
        for (const std::string* end : {&s, &t})
            if (!byId.count(*end))
            {
                error = "\"" + path + "\": an edge names node \"" + *end + "\", which is no node of the graph";
                return false;
            }
        bool directed = directedDefault;
        // The edge's own attribute goes before the graph's default: directed="false" makes one
        // edge undirected in a directed graph.
        if (pugi::xml_attribute d = e.attribute("directed"))
            directed = d.as_bool();
        net.addInteraction(a->second, b->second, directed);
    }
    if (!nameKey.empty())
        net.notes.push_back(byIdOnly ? "names from the node data \"name\" (" +
                                           counted(byIdOnly, "node", "nodes") + " without it named by its id)"
                                     : "names from the node data \"name\"");
    else
        net.notes.push_back("names from the node ids (no node data \"name\")");
    // Parts left out do not fail the read; they are listed for the caller, and only when there are
    // some.
    if (walk.hyperedges)
        net.skipped.push_back(counted(walk.hyperedges, "hyperedge", "hyperedges"));
    if (otherGraphs)
        net.skipped.push_back(counted(otherGraphs, "graph", "graphs") + " after the first");
    return true;
}
