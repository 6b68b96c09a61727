/*
 * Joins two networks and the map between them into per-protein and per-interaction tables, then
 * prints these as GraphML or Cytoscape.js JSON. The constructor does all the matching; graphml()
 * and cyjs() only read the tables and walk NET1 before NET2, so both formats carry the same nodes,
 * partners and statuses. Names pass through xmlText() or jsonText(), which share one UTF-8 decoder
 * and add to the caller's `replaced` without resetting it. The export keeps pointers to the
 * networks, not copies, so they must outlive it.
 */
#include "GraphExport.h"

#include <algorithm>
#include <cstdio>

#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "PlainNetwork.h"

namespace
{
// U+FFFD, the replacement character, in UTF-8.
const char* kReplacement = "\xEF\xBF\xBD";
// Node ids are built from these prefixes and the protein's index, not its name, so a protein named
// alike in both networks still gives two nodes.
const char* kId[2] = {"a", "b"};
const char* kLabel[2] = {"NET1", "NET2"};

bool xmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls `ascii(c)` for each ASCII byte and `other(i, len, cp)` for each
// well-formed UTF-8 sequence (shortest form, no surrogates); a byte that
// starts none is `bad()`.
template <class Ascii, class Other, class Bad>
void decode(const std::string& text, Ascii ascii, Other other, Bad bad)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80)
        {
            ascii(c);
            ++i;
            continue;
        }
        const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        uint32_t cp = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
        // The length is checked before any following byte is read, so a sequence cut off by the
        // end of the text is bad, not read past.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
        {
            const unsigned char d = (unsigned char)text[i + k];
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        // Rejects longer forms than needed, surrogates and values past the last code point: E0 80
        // 80 decodes to 0, below 0x800, and is refused. Two-byte forms need no such test, as their
        // first byte starts at C2.
        ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) && !(len == 4 && cp < 0x10000) &&
             cp <= 0x10FFFF;
        if (ok)
        {
            other(i, len, cp);
            i += len;
        }
        else
        {
            bad();
            // Only one byte is skipped, so the next gets its own chance: E2 followed by "A" gives
            // one bad() and then the "A", while a lone E2 82 at the end gives two.
            ++i;
        }
    }
}

// Up to ten significant digits without trailing zeros: 57.250 comes out as 57.25.
std::string number(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Takes the ends in either order, but relies on n.edges being sorted with the smaller index first
// in each pair.
bool linked(const PlainNetwork& n, uint32_t a, uint32_t b)
{
    return std::binary_search(n.edges.begin(), n.edges.end(), std::make_pair(std::min(a, b), std::max(a, b)));
}
} // namespace

// assign() takes kNone by reference, which before C++17 needs this definition outside the class to
// link.
constexpr uint32_t GraphExport::kNone;

std::string GraphExport::xmlText(const std::string& text, size_t& replaced)
{
    std::string out;
    out.reserve(text.size());
    decode(
        text,
        [&](unsigned char c) {
            switch (c)
            {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (xmlChar(c))
                    out += char(c);
                else
                    out += kReplacement, ++replaced;
            }
        },
        [&](size_t i, size_t len, uint32_t cp) {
            // A well-formed sequence can still be forbidden in XML, such as U+FFFF; it becomes one
            // replacement and counts once, whatever its length in bytes.
            if (xmlChar(cp))
                out.append(text, i, len);
            else
                out += kReplacement, ++replaced;
        },
        [&] { out += kReplacement, ++replaced; });
    return out;
}

std::string GraphExport::jsonText(const std::string& text, size_t& replaced)
{
    std::string out = "\"";
    decode(
        text,
        [&](unsigned char c) {
            if (c == '"' || c == '\\')
                out += '\\', out += char(c);
            else if (c < 0x20 || c == 0x7f)
            {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
            else
                out += char(c);
        },
        [&](size_t i, size_t len, uint32_t) { out.append(text, i, len); },
        [&] { out += kReplacement, ++replaced; });
    return out + "\"";
}

// The steps build on each other: partners must be known in both directions before the scores are
// looked up and the interactions compared. Both networks and the map are read without a null test,
// so the caller has to set them; only the bitscores may be absent.
GraphExport::GraphExport(const Input& in) : _in(in)
{
    // The index of S in the two-element arrays; L is 1 - s. When NET2 is S, s is 1 and the map's
    // positions are NET2 proteins.
    const int s = in.sIsNet1 ? 0 : 1;
    for (int g = 0; g < 2; ++g)
    {
        const PlainNetwork& n = *in.net[g];
        _partner[g].assign(n.nodeCount(), kNone);
        _degree[g].assign(n.nodeCount(), 0);
        // -1 means no score, which leaves 0 usable as a real one.
        _bitscore[g].assign(n.nodeCount(), -1);
        for (const auto& e : n.edges)
            ++_degree[g][e.first], ++_degree[g][e.second];
    }
    const std::vector<uint32_t>& map = *in.map;
    for (uint32_t v = 0; v < map.size(); ++v)
        if (map[v] != AlignmentMeasures::kUnaligned)
        {
            _partner[s][v] = map[v];
            // The reverse entry holds one protein only, so the map has to be one-to-one: a second
            // protein sent to the same place would overwrite the first.
            _partner[1 - s][map[v]] = v;
        }
    if (in.bitscores)
        for (uint32_t v = 0; v < in.net[0]->nodeCount(); ++v)
            if (_partner[0][v] != kNone)
            {
                // The table is keyed by NET1 protein, then NET2 protein, whichever of them is S;
                // going through _partner[0] gives that order. A pair not in the table keeps -1 on
                // both sides.
                const auto it = in.bitscores->scores.find({v, _partner[0][v]});
                if (it != in.bitscores->scores.end())
                    _bitscore[0][v] = _bitscore[1][_partner[0][v]] = it->second;
            }
    for (int g = 0; g < 2; ++g)
        for (const auto& e : in.net[g]->edges)
        {
            // Each interaction is carried over to the other network and sought there. If a0-a1 is
            // aligned to b4-b2 and both networks have the link, it is marked once in each; an
            // unaligned end makes it not conserved.
            const uint32_t a = _partner[g][e.first], b = _partner[g][e.second];
            _conserved[g].push_back(a != kNone && b != kNone && linked(*in.net[1 - g], a, b));
        }
}

std::string GraphExport::graphml(size_t& replaced) const
{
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
                    "  <key id=\"degree\" for=\"node\" attr.name=\"degree\" attr.type=\"int\"/>\n";
    // The key is declared only when there is a table, and nodes write bitscore data only for
    // scores found in it, so no data element lacks its key.
    if (_in.bitscores)
        x += "  <key id=\"bitscore\" for=\"node\" attr.name=\"bitscore\" attr.type=\"double\"/>\n";
    x += "  <key id=\"status\" for=\"edge\" attr.name=\"status\" attr.type=\"string\"/>\n"
         "  <graph id=\"alignment\" edgedefault=\"undirected\">\n"
         "    <data key=\"net1_file\">" +
         xmlText(_in.file[0], replaced) + "</data>\n    <data key=\"net2_file\">" + xmlText(_in.file[1], replaced) +
         "</data>\n";
    for (int g = 0; g < 2; ++g)
        for (uint32_t v = 0; v < _in.net[g]->nodeCount(); ++v)
        {
            const uint32_t p = _partner[g][v];
            x += "    <node id=\"" + std::string(kId[g]) + std::to_string(v) + "\"><data key=\"network\">" + kLabel[g] +
                 "</data><data key=\"name\">" + xmlText(_in.net[g]->names[v], replaced) +
                 "</data><data key=\"degree\">" + std::to_string(_degree[g][v]) + "</data>";
            // Only data that are there: an empty string would be read back as a value.
            if (p != kNone)
                x += "<data key=\"partner\">" + xmlText(_in.net[1 - g]->names[p], replaced) +
                     "</data><data key=\"partner_id\">" + kId[1 - g] + std::to_string(p) + "</data>";
            if (_bitscore[g][v] >= 0)
                x += "<data key=\"bitscore\">" + number(_bitscore[g][v]) + "</data>";
            x += "</node>\n";
        }
    for (int g = 0; g < 2; ++g)
        for (size_t k = 0; k < _in.net[g]->edges.size(); ++k)
        {
            // k indexes both the edge list and _conserved, which the constructor filled in the
            // same order. An edge that is not conserved is named after its own network, also when
            // one of its ends is unaligned.
            const auto& e = _in.net[g]->edges[k];
            x += "    <edge source=\"" + std::string(kId[g]) + std::to_string(e.first) + "\" target=\"" + kId[g] +
                 std::to_string(e.second) + "\"><data key=\"edge_network\">" + kLabel[g] +
                 "</data><data key=\"status\">" + (_conserved[g][k] ? "conserved" : g == 0 ? "net1_only" : "net2_only") +
                 "</data></edge>\n";
        }
    x += "  </graph>\n</graphml>\n";
    return x;
}

std::string GraphExport::cyjs(size_t& replaced) const
{
    std::string j = "{\"format_version\":\"1.0\",\"generated_by\":\"kestan-tools\",\"target_cytoscapejs_version\":"
                    "\"~2.1\",\"data\":{\"name\":\"alignment\",\"net1_file\":" +
                    jsonText(_in.file[0], replaced) + ",\"net2_file\":" + jsonText(_in.file[1], replaced) +
                    "},\"elements\":{\"nodes\":[";
    // JSON allows no comma after the last element, so each element but the first writes one before
    // itself. The flag is set again for the edges, which are a separate array.
    bool first = true;
    for (int g = 0; g < 2; ++g)
        for (uint32_t v = 0; v < _in.net[g]->nodeCount(); ++v)
        {
            const uint32_t p = _partner[g][v];
            j += std::string(first ? "" : ",") + "\n{\"data\":{\"id\":\"" + kId[g] + std::to_string(v) +
                 "\",\"network\":\"" + kLabel[g] + "\",\"name\":" + jsonText(_in.net[g]->names[v], replaced) +
                 ",\"degree\":" + std::to_string(_degree[g][v]);
            if (p != kNone)
                j += ",\"partner\":" + jsonText(_in.net[1 - g]->names[p], replaced) + ",\"partner_id\":\"" +
                     kId[1 - g] + std::to_string(p) + "\"";
            if (_bitscore[g][v] >= 0)
                j += ",\"bitscore\":" + number(_bitscore[g][v]);
            j += "}}";
            first = false;
        }
    j += "],\"edges\":[";
    first = true;
    // Edge numbers run on across the networks: with three NET1 interactions, e0 to e2, NET2 starts
    // at e3. The "e" keeps them apart from the node ids.
    size_t id = 0;
    for (int g = 0; g < 2; ++g)
        for (size_t k = 0; k < _in.net[g]->edges.size(); ++k)
        {
            const auto& e = _in.net[g]->edges[k];
            j += std::string(first ? "" : ",") + "\n{\"data\":{\"id\":\"e" + std::to_string(id++) + "\",\"source\":\"" +
                 kId[g] + std::to_string(e.first) + "\",\"target\":\"" + kId[g] + std::to_string(e.second) +
                 "\",\"network\":\"" + kLabel[g] + "\",\"status\":\"" +
                 (_conserved[g][k] ? "conserved" : g == 0 ? "net1_only" : "net2_only") + "\"}}";
            first = false;
        }
    return j + "]}}\n";
}
