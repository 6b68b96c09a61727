/*
 * Builds the report page as one string, from the two networks, the alignment between them and its
 * measures. html first settles which network is S, then takes the largest conserved component and
 * cuts it, then numbers the aligned pairs by NET1 name; that number ties the table rows, the GO
 * lists and the graph nodes together. The data goes into a JSON block, and the HTML sections,
 * style and scripts are put around it. Protein and file names pass through jsonString on the way
 * into the data and through htmlText on the way into markup, while RunPlot escapes the titles it
 * is given. Nothing is kept between calls, and the caller gets the text to store.
 */
#include "ReportPage.h"

#include <algorithm>
#include <cstdio>

#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "ConservedGraph.h"
#include "FunctionMeasures.h"
#include "GoAnnotations.h"
#include "GraphLayout.h"
#include "PlainNetwork.h"
#include "WebAssets.h"

// The default of Input::maxDrawn. A caller may set another limit there, and html hands that one to
// the cut.
const size_t ReportPage::kMaxDrawn = 2000;

namespace
{
// Between drawn neighbours, in the page's units: room for a label of two names.
const double kSpacing = 45;

// One pass over the edges, adding one at both ends, so the cost grows with the edges and not with
// pairs of nodes. Edges 0-1 and 0-2 among three nodes give 2, 1, 1; a node without edges keeps its
// 0. Both ends must be below nodeCount().
std::vector<uint32_t> degrees(const PlainNetwork& n)
{
    std::vector<uint32_t> d(n.nodeCount(), 0);
    for (const auto& e : n.edges)
        ++d[e.first], ++d[e.second];
    return d;
}

// Four decimals whatever the value, so the measures line up in their column: 0.5 becomes 0.5000.
std::string fixed(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Puts its texts in as they are, without htmlText, so they must be HTML already: the S3 row relies
// on this for its minus sign entity. A name from a file would have to be escaped by the caller
// first.
std::string measureRow(const char* name, double value, const std::string& counts, const char* what)
{
    return "<tr><th>" + std::string(name) + "</th><td class=\"num\">" + fixed(value) + "</td><td class=\"num\">" +
           counts + "</td><td>" + what + "</td></tr>\n";
}

// The counts behind a ratio, unreduced: 60 and 120 give "60 / 120", not "1 / 2".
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

// Works through the input once, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b". Both kinds of quote are replaced, so the result fits an attribute in either.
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
    // Two orders run through this method: S and L for the map and the conserved graph, NET1 and
    // NET2 (net[0] and net[1]) for what the page shows. The map is indexed by proteins of S and
    // `deg` by network number. net, map and measures are followed without a check, so the caller
    // must have set them.
    const PlainNetwork& S = *in.net[in.sIsNet1 ? 0 : 1];
    const PlainNetwork& L = *in.net[in.sIsNet1 ? 1 : 0];
    const std::vector<uint32_t>& map = *in.map;
    const AlignmentMeasures& m = *in.measures;
    const std::vector<uint32_t> deg[2] = {degrees(*in.net[0]), degrees(*in.net[1])};

    ConservedGraph graph(S, L, map);
    // Taken before the cut, because the note above the drawing gives the size of the whole
    // component beside the size of what is left of it.
    const size_t componentNodes = graph.nodes.size(), componentEdges = graph.edges.size();
    // The pair with most conserved interactions, the first in the list where several tie. It is
    // named in the note about the cut. For an empty component the 0 is a mere filler, as that note
    // is then not written.
    uint32_t hub = graph.nodes.empty() ? 0 : graph.nodes[0];
    for (uint32_t v : graph.nodes)
        if (graph.degree[v] > graph.degree[hub])
            hub = v;
    // From here on graph.nodes and graph.edges are what is drawn; whatever needs the full
    // component has to come before this line.
    const bool cut = graph.cut(in.maxDrawn);

    // The pairs in the order of NET1's names; `row[v]` is the pair of protein v of S.
    std::vector<uint32_t> aligned;
    // Unaligned proteins must be left out here: their map entry is a marker, not an index into L.
    for (uint32_t v = 0; v < map.size(); ++v)
        if (map[v] != AlignmentMeasures::kUnaligned)
            aligned.push_back(v);
    // Valid for aligned proteins of S, since one of the two names is looked up through map[v].
    auto name1 = [&](uint32_t v) -> const std::string& { return in.sIsNet1 ? S.names[v] : L.names[map[v]]; };
    auto name2 = [&](uint32_t v) -> const std::string& { return in.sIsNet1 ? L.names[map[v]] : S.names[v]; };
    std::sort(aligned.begin(), aligned.end(), [&](uint32_t a, uint32_t b) { return name1(a) < name1(b); });
    // The inverse of `aligned`: if that holds 4, 1, then row[4] is 0 and row[1] is 1. Unaligned
    // proteins keep 0, which looks like the first pair, so look up aligned ones alone.
    std::vector<uint32_t> row(S.nodeCount(), 0);
    for (uint32_t r = 0; r < aligned.size(); ++r)
        row[aligned[r]] = r;

    // Depends on the annotations being there for both networks, and governs the GO column of the
    // table. It is separate from in.withGo, which governs the GO measures.
    const bool withGo = in.go[0] && in.go[1];
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name. The name then ends at its first dot: "out/run1.v2.txt" gives "run1". A name that
    // starts with a dot leaves nothing, and "alignment" stands in below.
    std::string base = in.alignmentFile.substr(in.alignmentFile.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    std::string data = "{\"net1\":" + jsonString(in.file[0]) + ",\"net2\":" + jsonString(in.file[1]) +
                       ",\"base\":" + jsonString(base.empty() ? "alignment" : base) +
                       ",\"cut\":" + (cut ? "true" : "false") + ",\"hasBits\":" + (in.bitscores ? "true" : "false") +
                       ",\"hasGo\":" + (withGo ? "true" : "false") + ",\"pairs\":[";
    // Filled in the same loop as the pairs, one list a pair, so that entry r here belongs to pair
    // r. It is kept apart because the pairs array must be closed before the GO array can begin.
    std::string goData;
    char num[32];
    for (uint32_t r = 0; r < aligned.size(); ++r)
    {
        const uint32_t v = aligned[r];
        // Degrees, bitscores and GO terms are stored by network number, so the pair is turned from
        // S and L into NET1 and NET2. With S as NET2, v = 3 and map[3] = 7 give i1 = 7 and i2 = 3.
        const uint32_t i1 = in.sIsNet1 ? v : map[v], i2 = in.sIsNet1 ? map[v] : v;
        std::string bits = "null", goCount = "null";
        if (in.bitscores)
        {
            // A pair that is not in the table stays null, which keeps "no hit" apart from a score
            // of 0.
            const auto it = in.bitscores->scores.find({i1, i2});
            if (it != in.bitscores->scores.end())
            {
                snprintf(num, sizeof num, "%.6g", it->second);
                bits = num;
            }
        }
        if (withGo)
        {
            const auto both = GoAnnotations::shared(in.go[0]->terms[i1], in.go[1]->terms[i2]);
            // Unannotated on either side: no evidence either way, unlike 0 shared.
            if (!in.go[0]->terms[i1].empty() && !in.go[1]->terms[i2].empty())
                goCount = std::to_string(both.size());
            // Written for each pair, as [] where nothing is shared; skipping one would shift the
            // lists of the pairs after it.
            goData += r ? ",[" : "[";
            for (size_t k = 0; k < both.size(); ++k)
                goData += (k ? "," : "") + std::to_string(both[k]);
            goData += "]";
        }
        // Positions 0 to 6 are the columns of the table, under the same numbers as data-col in its
        // head further down; 7 and 8 are the indices into names1 and names2. Missing evidence is
        // written as null instead of being left out, so the later positions hold. Change the order
        // here and in the table head together.
        data += std::string(r ? "," : "") + "[" + jsonString(name1(v)) + "," + jsonString(name2(v)) + "," +
                std::to_string(deg[0][i1]) + "," + std::to_string(deg[1][i2]) + "," +
                std::to_string(graph.degree[v]) + "," + bits + "," + goCount + "," + std::to_string(i1) + "," +
                std::to_string(i2) + "]";
    }
    data += "]";
    if (withGo)
        data += ",\"go\":[" + goData + "]";
    // Both networks whole, for the neighbourhood of a pair: names and interactions as index pairs.
    for (int g = 0; g < 2; ++g)
    {
        // Interactions go in as one flat list to save brackets: 0-2 and 1-2 become 0,2,1,2, so
        // interaction k sits at 2k and 2k + 1. The numbers index the names list just before.
        data += ",\"names" + std::to_string(g + 1) + "\":[";
        for (size_t k = 0; k < in.net[g]->names.size(); ++k)
            data += (k ? "," : "") + jsonString(in.net[g]->names[k]);
        data += "],\"adj" + std::to_string(g + 1) + "\":[";
        bool first = true;
        for (const auto& e : in.net[g]->edges)
        {
            data += (first ? "" : ",") + std::to_string(e.first) + "," + std::to_string(e.second);
            first = false;
        }
        data += "]";
    }
    // Graph nodes are pairs; edges join positions in the node list.
    data += ",\"graph\":{\"nodes\":[";
    // From a protein of S to its place in the drawn list. Undrawn proteins hold 0, the place of
    // the first node, so it may be asked only about drawn ones. With nodes 5, 2 the edge 5-2
    // becomes [0,1], while the node entries themselves are pair numbers taken from `row`.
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
    // The layout wants nodes numbered from 0 without gaps, hence the edges in places rather than
    // proteins. Its positions come back in node order, so no key is stored with them.
    const auto xy = GraphLayout::of(uint32_t(graph.nodes.size()), local, kSpacing, 0, in.layout);
    char buf[48];
    for (size_t k = 0; k < xy.size(); ++k)
    {
        // Flat like the interactions: node k has its x at 2k and its y at 2k + 1. One decimal is
        // fine enough beside a spacing of 45 and keeps the page small.
        snprintf(buf, sizeof buf, "%s%.1f,%.1f", k ? "," : "", xy[k].first, xy[k].second);
        data += buf;
    }
    data += "]}}";

    const std::string& f1 = in.file[0];
    const std::string& f2 = in.file[1];
    const std::string sFile = htmlText(in.file[in.sIsNet1 ? 0 : 1]), lFile = htmlText(in.file[in.sIsNet1 ? 1 : 0]);
    // Under the policy below a script, style sheet or font named by an address is not loaded, so
    // whatever the page needs must be pasted in as text, as WebAssets is here and at the end.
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
                    "conserved interactions / interactions of L among the proteins that those of S are aligned to");
    // Conserved interactions are counted on both sides, in edgesS and in inducedL, so they are
    // taken off once. With 60 conserved, 100 of S and 80 induced in L the counts read 60 / 120.
    h += measureRow("S3", m.s3(), of(m.conserved, m.edgesS + m.inducedL - m.conserved),
                    "conserved / (interactions of S + of L among the aligned &minus; conserved)");
    // The joined text is a temporary that lives until the whole statement is done, so the pointer
    // from c_str() holds while measureRow reads it.
    h += measureRow("LCCS", m.lccs(), of(m.lccsEdges, m.edgesS),
                    ("interactions of the largest connected conserved subgraph (" + std::to_string(m.lccsNodes) +
                     " proteins) / interactions of S")
                        .c_str());
    if (in.withTruth)
        h += measureRow("NC", m.nc(), of(m.correct, m.truePairs), "true pairs found / true pairs");
    if (in.function && in.withGo)
    {
        const FunctionMeasures& f = *in.function;
        h += measureRow("GOC", f.goc(), of(f.sharingPairs, f.annotatedPairs),
                        "pairs sharing a GO term / pairs whose two proteins are annotated (the three roots and "
                        "protein binding, GO:0005515, left out)");
        // A mean over pairs has no single fraction behind it, so the counts column gives the
        // number of pairs it is taken over.
        h += measureRow("Jaccard", f.jaccard(), std::to_string(f.annotatedPairs) + " pairs",
                        "mean over those pairs of shared terms / terms of either");
    }
    if (in.function && in.withOrthologs)
        h += measureRow("Orthologs", in.function->orthologShare(), of(in.function->orthologPairs, in.function->aligned),
                        "pairs the ortholog list names / aligned pairs");
    h += "</table>\n</section>\n";

    h += "<section id=\"subnetwork\">\n<h2>Conserved subnetwork</h2>\n<p id=\"graph-note\">";
    // Only the note depends on there being something to draw; the toolbar and the boxes below are
    // written in either case.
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
        h += "Each node is a pair, labelled NET1 name / NET2 name where the label fits, and coloured by its conserved "
             "interactions in the drawing (see the legend); drag to pan, scroll to zoom (more labels show), click a "
             "node for the pair and its neighbourhood in both networks.";
    }
    h += "</p>\n<div class=\"toolbar\"><label>Search names: <input id=\"search\" type=\"search\" autocomplete=\"off\" "
         "placeholder=\"NET1 or NET2 name\"></label> <span id=\"search-note\"></span>"
         "<span class=\"buttons\"><button id=\"fit\" type=\"button\" title=\"Show the whole drawing\">Fit</button>"
         "<button id=\"reset\" type=\"button\" title=\"Back to the first view, nothing selected or searched\">Reset"
         "</button><button id=\"full\" type=\"button\" title=\"The drawing on the whole screen (Esc leaves)\">Full "
         "screen</button> Download: <button id=\"get-tsv\" type=\"button\" title=\"All pairs with their columns, "
         "tab-separated\">pairs (TSV)</button><button id=\"get-png\" type=\"button\" title=\"The drawing as it is "
         "shown now\">picture (PNG)</button><button id=\"get-cyjs\" type=\"button\" title=\"The drawn graph with its "
         "layout, for Cytoscape (File, Import, Network from File)\">graph (.cyjs)</button></span></div>\n"
         "<div class=\"graph-box\" id=\"graph-box\"><div id=\"cy\"></div><div id=\"legend\"></div></div>\n"
         "<div class=\"pair-box\"><div id=\"details\"><p>Click a node or a row of the table to see its pair.</p></div>"
         "<div id=\"near-box\"><h3>Neighbourhood of the pair</h3><p id=\"near-note\">The interactions of the pair's "
         "two proteins, each network's own: conserved (in both), only in NET1, only in NET2. Click a neighbour to go "
         "to its pair.</p><div id=\"near\"></div><div id=\"near-legend\"><span class=\"key conserved\"></span>"
         "conserved <span class=\"key net1\"></span>only in NET1 <span class=\"key net2\"></span>only in NET2 "
         "&middot; a neighbour without a partner shows &ndash; for it</div></div></div>\n</section>\n";

    // Both records are optional and independent: with both, the log's plot follows the course
    // under its own heading; with the log alone, a paragraph explains why its EC may differ from
    // the one above.
    h += "<section id=\"run\">\n<h2>Course of the run</h2>\n";
    if (in.course && !in.course->empty())
    {
        h += "<p>The edge correctness of the alignment through the whole run: the start, kestan's search and the "
             "local search after it; the last point is the alignment of this page (EC " +
             fixed(m.ec()) + ").</p>\n<div class=\"plot\" id=\"course\">" +
             RunPlot::courseSvg(*in.course, "The whole run") + "</div>\n";
    }
    if (in.log && !in.log->empty())
    {
        std::string svg = RunPlot::svg(*in.log, false, in.logFile);
        // An XML declaration may stand only at the start of an XML document, not in the middle of
        // HTML. RunPlot::svg ends it with a newline, so erasing through the first newline leaves
        // the svg element. courseSvg writes none.
        if (svg.rfind("<?xml", 0) == 0)
            svg.erase(0, svg.find('\n') + 1);
        h += std::string(in.course && !in.course->empty()
                             ? "<h3>Kestan's search, from its statistics log</h3>\n"
                             : "<p>Kestan's search alone, from its statistics log: its EC is that of kestan's best "
                               "alignment of the search, before the alignment was completed and refined; the "
                               "alignment of this page has EC " +
                                   fixed(m.ec()) + ". (The record of the whole run, <code>--course</code>, was not "
                                                   "given.)</p>\n") +
             "<div class=\"plot\">" + svg + "</div>\n";
    }
    if (!(in.log && !in.log->empty()) && !(in.course && !in.course->empty()))
        h += "<p>No record of the run was given (<code>--course</code> or <code>--log</code>).</p>\n";
    h += "</section>\n";

    h += "<section id=\"pairs\">\n<h2>Pairs</h2>\n<p>The search above the graph filters this table too. Click a "
         "column head to sort, a row to see the pair and find it in the graph; a bar on the left "
         "(<span class=\"drawn-key\"></span>) marks the pairs that are drawn. ";
    if (in.bitscores)
        h += "Bitscore: BLAST's score of the two proteins (empty: no hit). ";
    if (withGo)
        h += "Shared GO terms: the terms both proteins are annotated with, leaving out the three roots and protein "
             "binding (GO:0005515); empty when either protein has no annotation. ";
    h += "<span id=\"pair-count\"></span> <button id=\"pair-more\" type=\"button\" hidden></button></p>\n"
         "<table id=\"pair-table\">\n<thead><tr><th data-col=\"0\">NET1 protein</th><th data-col=\"1\">NET2 "
         "protein</th><th data-col=\"2\">degree in NET1</th><th data-col=\"3\">degree in NET2</th>"
         "<th data-col=\"4\">conserved interactions</th>";
    // The two optional columns keep their numbers: without bitscores the GO column is still 6, as
    // the null in its place keeps the pair entries the same length.
    if (in.bitscores)
        h += "<th data-col=\"5\">bitscore</th>";
    if (withGo)
        h += "<th data-col=\"6\">shared GO terms</th>";
    h += "</tr></thead>\n<tbody></tbody>\n</table>\n</section>\n";

    // A script element of type application/json is not run, just held as text. Classic inline
    // scripts run in page order, so the data and the graph library must both stand before the
    // page's own script.
    h += "<script type=\"application/json\" id=\"kestan-data\">" + data + "</script>\n";
    h += "<script>\n" + WebAssets::cytoscape() + "\n</script>\n";
    h += "<script>\n" + WebAssets::script() + "\n</script>\n</body>\n</html>\n";
    return h;
}
