#include "ReportPage.h"

#include <algorithm>
#include <cstdio>

#include "AlignmentMeasures.h"
#include "ConservedGraph.h"
#include "GraphLayout.h"
#include "PlainNetwork.h"
#include "WebAssets.h"

const size_t ReportPage::kMaxDrawn = 2000;

namespace
{
// Between drawn neighbours, in the page's units: room for a label of two names.
const double kSpacing = 45;

std::vector<uint32_t> degrees(const PlainNetwork& n)
{
    std::vector<uint32_t> d(n.nodeCount(), 0);
    for (const auto& e : n.edges)
        ++d[e.first], ++d[e.second];
    return d;
}

std::string fixed(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

std::string measureRow(const char* name, double value, const std::string& counts, const char* what)
{
    return "<tr><th>" + std::string(name) + "</th><td class=\"num\">" + fixed(value) + "</td><td class=\"num\">" +
           counts + "</td><td>" + what + "</td></tr>\n";
}

std::string of(uint64_t a, uint64_t b)
{
    return std::to_string(a) + " / " + std::to_string(b);
}
} // namespace

std::string ReportPage::jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        // Kept out of the page as they are, so no name can end the script
        // element or open a comment.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
            if (c < 0x20 || c == 0x7f)
            {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
            else
                out += char(c);
        }
    return out + "\"";
}

std::string ReportPage::htmlText(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    return out;
}

std::string ReportPage::html(const Input& in)
{
    const PlainNetwork& S = *in.net[in.sIsNet1 ? 0 : 1];
    const PlainNetwork& L = *in.net[in.sIsNet1 ? 1 : 0];
    const std::vector<uint32_t>& map = *in.map;
    const AlignmentMeasures& m = *in.measures;
    const std::vector<uint32_t> deg[2] = {degrees(*in.net[0]), degrees(*in.net[1])};

    ConservedGraph graph(S, L, map);
    const size_t componentNodes = graph.nodes.size(), componentEdges = graph.edges.size();
    uint32_t hub = graph.nodes.empty() ? 0 : graph.nodes[0];
    for (uint32_t v : graph.nodes)
        if (graph.degree[v] > graph.degree[hub])
            hub = v;
    const bool cut = graph.cut(in.maxDrawn);

    // The pairs in the order of NET1's names; `row[v]` is the pair of protein v of S.
    std::vector<uint32_t> aligned;
    for (uint32_t v = 0; v < map.size(); ++v)
        if (map[v] != AlignmentMeasures::kUnaligned)
            aligned.push_back(v);
    auto name1 = [&](uint32_t v) -> const std::string& { return in.sIsNet1 ? S.names[v] : L.names[map[v]]; };
    auto name2 = [&](uint32_t v) -> const std::string& { return in.sIsNet1 ? L.names[map[v]] : S.names[v]; };
    std::sort(aligned.begin(), aligned.end(), [&](uint32_t a, uint32_t b) { return name1(a) < name1(b); });
    std::vector<uint32_t> row(S.nodeCount(), 0);
    for (uint32_t r = 0; r < aligned.size(); ++r)
        row[aligned[r]] = r;

    std::string data = "{\"net1\":" + jsonString(in.file[0]) + ",\"net2\":" + jsonString(in.file[1]) +
                       ",\"cut\":" + (cut ? "true" : "false") + ",\"pairs\":[";
    for (uint32_t r = 0; r < aligned.size(); ++r)
    {
        const uint32_t v = aligned[r];
        const uint32_t i1 = in.sIsNet1 ? v : map[v], i2 = in.sIsNet1 ? map[v] : v;
        data += std::string(r ? "," : "") + "[" + jsonString(name1(v)) + "," + jsonString(name2(v)) + "," +
                std::to_string(deg[0][i1]) + "," + std::to_string(deg[1][i2]) + "," +
                std::to_string(graph.degree[v]) + "]";
    }
    // Graph nodes are pairs; edges join positions in the node list.
    data += "],\"graph\":{\"nodes\":[";
    std::vector<uint32_t> position(S.nodeCount(), 0);
    for (uint32_t k = 0; k < graph.nodes.size(); ++k)
    {
        position[graph.nodes[k]] = k;
        data += (k ? "," : "") + std::to_string(row[graph.nodes[k]]);
    }
    data += "],\"edges\":[";
    for (size_t k = 0; k < graph.edges.size(); ++k)
        data += std::string(k ? "," : "") + "[" + std::to_string(position[graph.edges[k].first]) + "," +
                std::to_string(position[graph.edges[k].second]) + "]";
    data += "],\"xy\":[";
    std::vector<std::pair<uint32_t, uint32_t>> local;
    for (const auto& e : graph.edges)
        local.emplace_back(position[e.first], position[e.second]);
    const auto xy = GraphLayout::of(uint32_t(graph.nodes.size()), local, kSpacing);
    char buf[48];
    for (size_t k = 0; k < xy.size(); ++k)
    {
        snprintf(buf, sizeof buf, "%s%.1f,%.1f", k ? "," : "", xy[k].first, xy[k].second);
        data += buf;
    }
    data += "]}}";

    const std::string& f1 = in.file[0];
    const std::string& f2 = in.file[1];
    const std::string sFile = htmlText(in.file[in.sIsNet1 ? 0 : 1]), lFile = htmlText(in.file[in.sIsNet1 ? 1 : 0]);
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    // Nothing from outside: the page works offline and cannot leak.
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Alignment of " +
                    htmlText(f1) + " and " + htmlText(f2) + "</title>\n<style>\n" + WebAssets::style() +
                    "</style>\n</head>\n<body>\n<header>\n<h1>Alignment of " + htmlText(f1) + " and " + htmlText(f2) +
                    "</h1>\n<p>Alignment <code>" + htmlText(in.alignmentFile) + "</code>: " +
                    std::to_string(m.aligned) + " pairs. NET1 <code>" + htmlText(f1) + "</code>: " +
                    std::to_string(in.net[0]->nodeCount()) + " proteins, " +
                    std::to_string(in.net[0]->edges.size()) + " interactions; NET2 <code>" + htmlText(f2) +
                    "</code>: " + std::to_string(in.net[1]->nodeCount()) + " proteins, " +
                    std::to_string(in.net[1]->edges.size()) + " interactions.</p>\n</header>\n";

    h += "<section id=\"measures\">\n<h2>Measures</h2>\n<p>S is <code>" + sFile + "</code> (the network with fewer "
         "proteins), L is <code>" + lFile + "</code>. An interaction of S is conserved when its two proteins are "
         "aligned to two proteins that interact in L.</p>\n<table class=\"measures\">\n"
         "<tr><th>Measure</th><th>Value</th><th>Counts</th><th>What it counts</th></tr>\n";
    h += measureRow("EC", m.ec(), of(m.conserved, m.edgesS), "conserved interactions / interactions of S");
    h += measureRow("ICS", m.ics(), of(m.conserved, m.inducedL),
                    "conserved interactions / interactions of L among the proteins aligned to");
    h += measureRow("S3", m.s3(), of(m.conserved, m.edgesS + m.inducedL - m.conserved),
                    "conserved / (interactions of S + of L among the aligned &minus; conserved)");
    h += measureRow("LCCS", m.lccs(), of(m.lccsEdges, m.edgesS),
                    ("interactions of the largest connected conserved subgraph (" + std::to_string(m.lccsNodes) +
                     " proteins) / interactions of S")
                        .c_str());
    if (in.withTruth)
        h += measureRow("NC", m.nc(), of(m.correct, m.truePairs), "true pairs found / true pairs");
    h += "</table>\n</section>\n";

    h += "<section id=\"subnetwork\">\n<h2>Conserved subnetwork</h2>\n<p id=\"graph-note\">";
    if (componentNodes == 0)
        h += "No interaction is conserved: there is nothing to draw.";
    else
    {
        h += "The largest connected component of conserved interactions: " + std::to_string(componentNodes) +
             " proteins, " + std::to_string(componentEdges) + " interactions (" + std::to_string(m.conserved) +
             " conserved in all). ";
        if (cut)
            h += "<strong>Cut to " + std::to_string(graph.nodes.size()) + " proteins</strong> (the ones nearest to " +
                 htmlText(name1(hub)) + " / " + htmlText(name2(hub)) +
                 ", the pair of most conserved interactions) and the " + std::to_string(graph.edges.size()) +
                 " interactions among them: larger graphs draw too slowly to look at. ";
        h += "Each node is a pair, labelled NET1 name / NET2 name and coloured by its conserved interactions in the "
             "drawing; drag to pan, scroll to zoom, click a node for the pair.";
    }
    h += "</p>\n<div class=\"graph-box\"><div id=\"cy\"></div><div id=\"legend\"></div>"
         "<div id=\"details\"><p>Click a node to see its pair.</p></div></div>\n</section>\n";

    h += "<section id=\"run\">\n<h2>Course of the run</h2>\n";
    if (in.log && !in.log->empty())
    {
        std::string svg = RunPlot::svg(*in.log, false, in.logFile);
        if (svg.rfind("<?xml", 0) == 0)
            svg.erase(0, svg.find('\n') + 1);
        h += "<div class=\"plot\">" + svg + "</div>\n";
    }
    else
        h += "<p>No statistics log was given (<code>--log</code>).</p>\n";
    h += "</section>\n";

    h += "<section id=\"pairs\">\n<h2>Pairs</h2>\n<p><label>Search names: <input id=\"search\" type=\"search\" "
         "autocomplete=\"off\"></label> <span id=\"pair-count\"></span> <button id=\"pair-more\" "
         "type=\"button\" hidden></button></p>\n<table id=\"pair-table\">\n"
         "<thead><tr><th data-col=\"0\">NET1 protein</th><th data-col=\"1\">NET2 protein</th>"
         "<th data-col=\"2\">degree in NET1</th><th data-col=\"3\">degree in NET2</th>"
         "<th data-col=\"4\">conserved interactions</th></tr></thead>\n<tbody></tbody>\n</table>\n</section>\n";

    h += "<script type=\"application/json\" id=\"kestan-data\">" + data + "</script>\n";
    h += "<script>\n" + WebAssets::cytoscape() + "\n</script>\n";
    h += "<script>\n" + WebAssets::script() + "\n</script>\n</body>\n</html>\n";
    return h;
}
