/*
 * Builds one GraphML text in memory from two networks and their alignment, then writes it in a
 * single call. run() reads the networks, settles which is S, loads the map and hands everything to
 * graphml(), which also inverts the map so that both networks look up partners the same way.
 * Protein and file names pass through xmlText(), which adds its replacements to one counter that
 * run() reports before writing. A failed read ends the run with status 1 before the output is
 * touched.
 */
#include "ExportCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "AlignmentInput.h"
#include "AlignmentMeasures.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "export";
const char* kReplacement = "\xEF\xBF\xBD";

// Searches for the pair as (smaller, larger), so n.edges must be sorted and hold its pairs in that
// order. linked(n, 5, 2) looks for (2, 5); an edge stored as (5, 2) would be missed.
bool linked(const PlainNetwork& n, uint32_t a, uint32_t b)
{
    return std::binary_search(n.edges.begin(), n.edges.end(), std::make_pair(std::min(a, b), std::max(a, b)));
}

// The characters XML 1.0 allows: the ranges leave out the control characters below 0x20 other than
// tab, line feed and carriage return, the surrogates, and 0xFFFE and 0xFFFF.
bool xmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

ExportCommand::ExportCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Write NET1, NET2 and their alignment as one GraphML file (for Cytoscape, "
                                     "NetworkX and other graph programs).");
    ToolCommon::addAlignmentArguments(_sub, _net, _alignment);
    _sub->add_option("-o,--output", _output, "The GraphML file to write (replaced only when complete)")
        ->type_name("FILE")
        ->required();
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("Node ids are a0, a1, ... for NET1 and b0, b1, ... for NET2. Node data: network (NET1 or NET2), "
                 "name, partner (the aligned protein's name, empty when unaligned), partner_id. Edge data: "
                 "network and status: conserved (both proteins aligned to two that interact), net1_only or "
                 "net2_only.");
}

bool ExportCommand::selected() const
{
    return _sub->parsed();
}

// One pass over the bytes: those below 0x80 are handled alone, the others as the start of a UTF-8
// sequence. `replaced` is only added to, so one counter can sum many calls.
std::string ExportCommand::xmlText(const std::string& text, size_t& replaced)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80)
        {
            switch (c)
            {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            // Both kinds of quote are escaped, so the result fits an attribute value whichever
            // quote encloses it.
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (xmlChar(c))
                    out += char(c);
                else
                    out += kReplacement, ++replaced;
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, then the shortest
        // form only and no surrogates.
        const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        // Keeps the payload bits of the lead byte; the loop appends six bits per following byte.
        // For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
        uint32_t cp = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
        // The bound on i + len rejects a sequence cut off by the end of the text and keeps the
        // loop inside it. The last test is needed because len is also 3 for lead bytes 0xF5 to
        // 0xFF.
        bool ok = len != 0 && i + len <= n && !(len == 3 && c > 0xEF);
        for (size_t k = 1; ok && k < len; ++k)
        {
            const unsigned char d = (unsigned char)text[i + k];
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, below 0x800, and is refused as a longer form than needed. ED
        // A0 80 gives 0xD800, a surrogate, which xmlChar() refuses. Two-byte long forms were
        // already ruled out by the lead byte starting at 0xC2.
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000) && xmlChar(cp);
        if (ok)
        {
            out.append(text, i, len);
            i += len;
        }
        else
        {
            // Steps over one byte only, so that a valid character right after a bad byte is kept.
            // The three bytes ED A0 80 therefore give three replacements.
            out += kReplacement, ++replaced;
            ++i;
        }
    }
    return out;
}

// `map` is indexed by the nodes of S. It must not be longer than S, and its entries must be
// kUnaligned or nodes of L, as they index the partner tables directly.
std::string ExportCommand::graphml(const PlainNetwork& net1, const PlainNetwork& net2, const std::string& file1,
                                   const std::string& file2, bool sIsNet1, const std::vector<uint32_t>& map,
                                   size_t& replaced)
{
    const PlainNetwork* net[2] = {&net1, &net2};
    // partner[g][v]: the aligned protein of the other network, or kUnaligned.
    std::vector<uint32_t> partner[2] = {std::vector<uint32_t>(net1.nodeCount(), AlignmentMeasures::kUnaligned),
                                        std::vector<uint32_t>(net2.nodeCount(), AlignmentMeasures::kUnaligned)};
    const int s = sIsNet1 ? 0 : 1;
    for (uint32_t v = 0; v < map.size(); ++v)
        if (map[v] != AlignmentMeasures::kUnaligned)
        {
            // Fills both directions. With S being NET2 and map[2] = 7, partner[1][2] is 7 and
            // partner[0][7] is 2, so b2 and a7 name each other. If two nodes of S shared a
            // partner, the later one would win in the reverse table, so symmetry needs a
            // one-to-one map.
            partner[s][v] = map[v];
            partner[1 - s][map[v]] = v;
        }
    // Both networks number their nodes from 0; the prefix keeps the ids distinct within the one
    // graph.
    const char* id[2] = {"a", "b"};
    const char* label[2] = {"NET1", "NET2"};
    // Nodes and edges both have an attribute called network, but key ids must be unique in the
    // document, hence the separate id edge_network.
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
                    "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
                    "  <key id=\"net1_file\" for=\"graph\" attr.name=\"net1_file\" attr.type=\"string\"/>\n"
                    "  <key id=\"net2_file\" for=\"graph\" attr.name=\"net2_file\" attr.type=\"string\"/>\n"
                    "  <key id=\"network\" for=\"node\" attr.name=\"network\" attr.type=\"string\"/>\n"
                    "  <key id=\"edge_network\" for=\"edge\" attr.name=\"network\" attr.type=\"string\"/>\n"
                    "  <key id=\"name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
                    "  <key id=\"partner\" for=\"node\" attr.name=\"partner\" attr.type=\"string\"/>\n"
                    "  <key id=\"partner_id\" for=\"node\" attr.name=\"partner_id\" attr.type=\"string\"/>\n"
                    "  <key id=\"status\" for=\"edge\" attr.name=\"status\" attr.type=\"string\"/>\n"
                    "  <graph id=\"alignment\" edgedefault=\"undirected\">\n"
                    "    <data key=\"net1_file\">" +
                    xmlText(file1, replaced) + "</data>\n    <data key=\"net2_file\">" + xmlText(file2, replaced) +
                    "</data>\n";
    for (int g = 0; g < 2; ++g)
        for (uint32_t v = 0; v < net[g]->nodeCount(); ++v)
        {
            const uint32_t p = partner[g][v];
            // The name of an aligned protein is written twice, at its own node and at its
            // partner's, so a replaced character in it also counts twice.
            x += "    <node id=\"" + std::string(id[g]) + std::to_string(v) + "\"><data key=\"network\">" + label[g] +
                 "</data><data key=\"name\">" + xmlText(net[g]->names[v], replaced) + "</data><data key=\"partner\">" +
                 (p == AlignmentMeasures::kUnaligned ? "" : xmlText(net[1 - g]->names[p], replaced)) +
                 "</data><data key=\"partner_id\">" +
                 (p == AlignmentMeasures::kUnaligned ? "" : id[1 - g] + std::to_string(p)) + "</data></node>\n";
        }
    for (int g = 0; g < 2; ++g)
        for (const auto& e : net[g]->edges)
        {
            const uint32_t a = partner[g][e.first], b = partner[g][e.second];
            // An edge a0 to a1 with partners b4 and b2 is conserved if NET2 holds (2, 4). Under a
            // one-to-one map a conserved interaction is written twice, once among the a nodes and
            // once among the b nodes.
            const bool conserved =
                a != AlignmentMeasures::kUnaligned && b != AlignmentMeasures::kUnaligned && linked(*net[1 - g], a, b);
            x += "    <edge source=\"" + std::string(id[g]) + std::to_string(e.first) + "\" target=\"" + id[g] +
                 std::to_string(e.second) + "\"><data key=\"edge_network\">" + label[g] + "</data><data key=\"status\">" +
                 (conserved ? "conserved" : g == 0 ? "net1_only" : "net2_only") + "</data></edge>\n";
        }
    x += "  </graph>\n</graphml>\n";
    return x;
}

int ExportCommand::run()
{
    PlainNetwork net[2];
    for (int g = 0; g < 2; ++g)
        if (!ToolCommon::readNetwork(kName, _net[g], _format, _group[g], net[g]))
            return 1;
    const bool sIsNet1 = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount());
    AlignmentInput input;
    std::vector<uint32_t> map;
    if (!input.load(kName, _alignment, net, _net, sIsNet1, false, map))
        return 1;
    // Has to start at 0, since graphml() only adds to it.
    size_t replaced = 0;
    const std::string text = graphml(net[0], net[1], _net[0], _net[1], sIsNet1, map, replaced);
    // Only a notice: the file is still written and the exit status is unchanged.
    if (replaced)
        ToolCommon::say(kName, "wrote " + std::to_string(replaced) +
                                   (replaced == 1 ? " character" : " characters") +
                                   " of the names that XML cannot hold as U+FFFD");
    return ToolCommon::writeText(kName, _output, text) ? 0 : 1;
}
