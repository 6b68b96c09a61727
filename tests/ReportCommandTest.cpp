// kestan-tools report and export: the conserved component drawn against the
// measures' own count of it, how it is cut, the page's parts and its escaping,
// and bad alignments, which get eval's messages and leave an earlier file as
// it was. The page in a real browser and the GraphML read back are checked by
// tests/web/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AlignmentMeasures.h"
#include "ConservedGraph.h"
#include "GraphExport.h"
#include "GraphLayout.h"
#include "PlainNetwork.h"
#include "ReportPage.h"
#include "TestUtil.h"

namespace
{
// Checks the report and export commands on two levels. The plain tests call the graph, layout and
// escaping code directly, with seeded random networks, fixed shapes and byte strings, and hold the
// results to properties recomputed here. The fixture tests write small input files, run the tools,
// and compare exit status, messages and page text, mostly with what eval gives for the same input.
// That makes eval the reference: a changed measure or message has to appear in both commands for
// these tests to pass.
class ReportCommand : public TempDirTest
{
};

const std::string kExamples = std::string(KESTAN_SOURCE_DIR) + "/examples/";

// Both ends are drawn independently, so a pair may repeat or join a protein to itself, and edges
// is the number of draws rather than a promised number of distinct interactions. nodes must be at
// least 1, because nodes - 1 wraps around for 0.
PlainNetwork randomNet(std::mt19937& rng, uint32_t nodes, uint32_t edges, const std::string& prefix)
{
    PlainNetwork n;
    for (uint32_t v = 0; v < nodes; ++v)
        n.addNode(prefix + std::to_string(v));
    std::uniform_int_distribution<uint32_t> pick(0, nodes - 1);
    for (uint32_t k = 0; k < edges; ++k)
        n.addInteraction(pick(rng), pick(rng), false);
    n.finish();
    return n;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Whether `nodes` with `edges` among them form one connected piece.
bool connected(const std::vector<uint32_t>& nodes, const std::vector<std::pair<uint32_t, uint32_t>>& edges)
{
    if (nodes.empty())
        return true;
    std::set<uint32_t> seen = {nodes[0]};
    // Sweeps over the edges until a whole pass adds nothing, since an edge may come before the one
    // that makes it reachable. With edges (1,2), (0,1) and start 0, the first pass adds only 1 and
    // the second adds 2. Only sizes are compared at the end, so every edge must have both ends in
    // nodes.
    for (bool grew = true; grew;)
    {
        grew = false;
        // Unequal counts mean exactly one end has been reached, so one of the two inserts must
        // succeed. grew therefore only turns true here and is never set back within a pass.
        for (const auto& e : edges)
            if (seen.count(e.first) != seen.count(e.second))
                grew = seen.insert(e.first).second || seen.insert(e.second).second;
    }
    return seen.size() == nodes.size();
}
} // namespace

TEST(ConservedGraph, IsTheComponentTheMeasuresCountAndCutsToAConnectedPart)
{
    // A fixed seed makes a failing trial come up again on the next run with the same standard
    // library.
    std::mt19937 rng(7);
    // Sparse pairs give many small components, denser ones a giant one.
    for (const auto& shape : {std::make_pair(60u, 70u), std::make_pair(200u, 500u), std::make_pair(120u, 110u)})
        for (int trial = 0; trial < 10; ++trial)
        {
            SCOPED_TRACE(std::to_string(shape.first) + " proteins, trial " + std::to_string(trial));
            const PlainNetwork s = randomNet(rng, shape.first, shape.second, "s");
            // L gets ten proteins more than S, so the shuffled list of L's indices below is long
            // enough to give each protein of S an image of its own.
            const PlainNetwork l = randomNet(rng, shape.first + 10, shape.second, "l");
            // A random one-to-one map of most of S, some proteins unaligned.
            std::vector<uint32_t> image(l.nodeCount());
            for (uint32_t v = 0; v < image.size(); ++v)
                image[v] = v;
            std::shuffle(image.begin(), image.end(), rng);
            std::vector<uint32_t> map(s.nodeCount());
            // Taking the front of a permutation keeps the map one-to-one, and about one protein in
            // ten is left out to exercise the unaligned case.
            for (uint32_t v = 0; v < map.size(); ++v)
                map[v] = rng() % 10 == 0 ? AlignmentMeasures::kUnaligned : image[v];
            const AlignmentMeasures m = AlignmentMeasures::of(s, l, map);
            ConservedGraph g(s, l, map);
            EXPECT_EQ(g.nodes.size(), m.lccsNodes);
            EXPECT_EQ(g.edges.size(), m.lccsEdges);
            // degree covers all conserved interactions, not just those of the drawn component, and
            // each adds one at both of its ends. The sum is therefore compared with twice
            // conserved and not twice lccsEdges.
            uint64_t ends = 0;
            for (uint32_t d : g.degree)
                ends += d;
            EXPECT_EQ(ends, 2 * m.conserved);
            EXPECT_TRUE(connected(g.nodes, g.edges));
            // Smaller components have no useful cut: with one node the sizes below would include
            // 0, and with none nodes[0] would not exist and size() - 1 would wrap around.
            if (g.nodes.size() < 3)
                continue;
            // The strict comparison keeps the first of equally connected proteins. A cut to one
            // protein must keep exactly this one, so cut has to settle ties the same way.
            uint32_t hub = g.nodes[0];
            for (uint32_t v : g.nodes)
                if (g.degree[v] > g.degree[hub])
                    hub = v;
            for (size_t keep : {size_t(1), g.nodes.size() / 2, g.nodes.size() - 1})
            {
                // cut changes the graph in place, so each size starts from a fresh copy and g
                // stays whole for the comparisons below.
                ConservedGraph c = g;
                EXPECT_TRUE(c.cut(keep));
                ASSERT_EQ(c.nodes.size(), keep);
                // binary_search needs ascending order, so these checks also rely on cut leaving
                // nodes sorted.
                EXPECT_TRUE(std::binary_search(c.nodes.begin(), c.nodes.end(), hub));
                EXPECT_TRUE(connected(c.nodes, c.edges));
                // Every interaction among the kept proteins, and no other.
                size_t among = 0;
                for (const auto& e : g.edges)
                    among += std::binary_search(c.nodes.begin(), c.nodes.end(), e.first) &&
                             std::binary_search(c.nodes.begin(), c.nodes.end(), e.second);
                EXPECT_EQ(c.edges.size(), among);
            }
            // A limit equal to the size is the boundary case: nothing has to go, so cut reports
            // false and leaves the edges as they were.
            ConservedGraph whole = g;
            EXPECT_FALSE(whole.cut(g.nodes.size()));
            EXPECT_EQ(whole.edges, g.edges);
        }
}

TEST(GraphLayout, SpreadsEveryNodeApartTheSameWayEachTime)
{
    // A star of 60 leaves, and a 40 x 40 grid graph.
    std::vector<std::pair<uint32_t, uint32_t>> star, grid;
    for (uint32_t v = 1; v <= 60; ++v)
        star.emplace_back(0, v);
    // Cell (r, c) is node r * 40 + c and is linked only to its right and lower neighbours, so each
    // link is listed once. Node 42 (row 1, column 2) gets links to 43 and 82.
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t c = 0; c < 40; ++c)
        {
            if (c + 1 < 40)
                grid.emplace_back(r * 40 + c, r * 40 + c + 1);
            if (r + 1 < 40)
                grid.emplace_back(r * 40 + c, (r + 1) * 40 + c);
        }
    // igraph's layouts on the star alone (DrL takes seconds on the grid), and
    // with nodes that may nearly coincide: its forces do not keep them apart.
    const GraphLayout::Method methods[] = {GraphLayout::Method::Own, GraphLayout::Method::IgraphFR,
                                           GraphLayout::Method::IgraphDrL};
    for (const auto& g : {std::make_pair(61u, &star), std::make_pair(1600u, &grid)})
        for (const GraphLayout::Method method : methods)
        {
            const bool own = method == GraphLayout::Method::Own;
            if (!own && g.first > 100)
                continue;
            SCOPED_TRACE(std::to_string(g.first) + " nodes, layout " + std::to_string(int(method)));
            const auto xy = GraphLayout::of(g.first, *g.second, 45, 0, method);
            ASSERT_EQ(xy.size(), g.first);
            // The coordinates are compared exactly, without a tolerance, so any unseeded
            // randomness in a layout would show here.
            EXPECT_EQ(GraphLayout::of(g.first, *g.second, 45, 0, method), xy);
            double nearest = 1e300, edgeLength = 0;
            for (uint32_t a = 0; a < xy.size(); ++a)
            {
                // This must come before the distances: std::min(nearest, NaN) returns nearest, so
                // a NaN position would otherwise pass the spacing check unnoticed.
                ASSERT_TRUE(std::isfinite(xy[a].first) && std::isfinite(xy[a].second));
                for (uint32_t b = a + 1; b < xy.size(); ++b)
                    nearest = std::min(nearest, std::hypot(xy[a].first - xy[b].first, xy[a].second - xy[b].second));
            }
            for (const auto& e : *g.second)
                edgeLength +=
                    std::hypot(xy[e.first].first - xy[e.second].first, xy[e.first].second - xy[e.second].second);
            edgeLength /= double(g.second->size());
            // No two nodes on top of each other (where a large grid folds, two may
            // come within a node's width); interactions near the spacing asked for
            // (a star's longer: its leaves need a circle of room).
            if (own)
            {
                // With a spacing of 45 the closest pair must be more than 4.5 apart, while the
                // mean edge length checked below must lie between 22.5 and 180.
                EXPECT_GT(nearest, 45 * 0.1);
            }
            EXPECT_GT(edgeLength, 45 * 0.5);
            EXPECT_LT(edgeLength, 45 * 4.0);
        }
}

TEST(ReportPage, EscapesNamesForScriptsAndXml)
{
    // An empty json means that only the XML form is checked. replaced counts bytes, not sequences:
    // in the first malformed case 1 + 2 + 3 + 2 bad bytes give 8 replacement characters. The
    // literals are split after some hex escapes because a following letter such as b would be read
    // as another hex digit.
    struct Case
    {
        std::string in, json, xml;
        size_t replaced;
    } cases[] = {
        {"PA000", "\"PA000\"", "PA000", 0},
        {"</script><b>", "\"\\u003c/script\\u003e\\u003cb\\u003e\"", "&lt;/script&gt;&lt;b&gt;", 0},
        {"a&b\"c'd\\", "\"a\\u0026b\\\"c'd\\\\\"", "a&amp;b&quot;c&apos;d\\", 0},
        {"x\x01y\x7f", "\"x\\u0001y\\u007f\"", "x\xEF\xBF\xBDy\x7f", 1},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 0},
        // Not UTF-8: a stray continuation byte, an overlong form, a surrogate, a cut sequence.
        {"a\x80" "b\xC0\xAF" "c\xED\xA0\x80" "d\xE2\x82", "", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD", 8},
        // Overlong three- and four-byte forms of '/'.
        {"e\xE0\x80\xAF" "f\xF0\x80\x80\xAF", "",
         "e\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "f\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        if (!c.json.empty())
        {
            EXPECT_EQ(ReportPage::jsonString(c.in), c.json);
        }
        // Starts from zero for each case, so that the count belongs to this string alone.
        size_t replaced = 0;
        EXPECT_EQ(GraphExport::xmlText(c.in, replaced), c.xml);
        EXPECT_EQ(replaced, c.replaced);
    }
    // The apostrophe becomes a numeric reference here, unlike the named one expected from xmlText.
    EXPECT_EQ(ReportPage::htmlText("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST_F(ReportCommand, PageHoldsTheMeasuresTheRunAndTheCut)
{
    // The true pairs of the example that name proteins of both networks.
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    PlainNetwork na, nb;
    std::string error;
    ASSERT_TRUE(na.read(a, NetworkFormat::Kind::SIF, "", error)) << error;
    ASSERT_TRUE(nb.read(b, NetworkFormat::Kind::SIF, "", error)) << error;
    std::string aln;
    // Pairs naming a protein that either network lacks are dropped, because eval and report refuse
    // an alignment with unknown names.
    for (const std::string& line : splitLines(readFile(kExamples + "true_mapping.txt")))
    {
        const std::vector<std::string> f = splitFields(line, '\t');
        if (f.size() == 2 && na.find(f[0]) >= 0 && nb.find(f[1]) >= 0)
            aln += line + "\n";
    }
    writeFile("true.aln", aln);
    writeFile("run.log", "# Iteration GEDScore EC PairSumScore RawGED RawGEDPartial TimeSecs\n"
                         "1 0.9 0.1 0.8 10 5 0.5\n2 0.7 0.3 0.6 8 4 1.0\n3 0.5 0.6 0.4 6 3 1.5\n");
    // The alignment serves as its own truth, so every true pair is found and NC must be 1.0000
    // with equal counts.
    RunResult e = runTools({"eval", a, b, "true.aln", "--truth", "true.aln"});
    ASSERT_EQ(e.status, 0) << e.err;
    RunResult r = runTools({"report", a, b, "true.aln", "--truth", "true.aln", "--log", "run.log", "-o", "r.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = readFile("r.html");
    // The tab is part of the prefix, so EC cannot match a longer name that starts with the same
    // letters. A missing measure yields "?", which then makes the page searches fail. The lambda
    // reads e, so e must keep eval's output while r is reused.
    auto value = [&](const std::string& name) {
        for (const std::string& line : splitLines(e.out))
            if (line.rfind(name + "\t", 0) == 0)
                return line.substr(name.size() + 1);
        return std::string("?");
    };
    // Each measure with eval's value and its counts.
    const std::string cons = value("conserved"), edgesS = value("edges_S");
    EXPECT_NE(page.find("<th>EC</th><td class=\"num\">" + value("EC") + "</td><td class=\"num\">" + cons + " / " +
                        edgesS + "</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<th>LCCS</th><td class=\"num\">" + value("LCCS") + "</td><td class=\"num\">" +
                        value("lccs_interactions") + " / " + edgesS + "</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<th>NC</th><td class=\"num\">1.0000</td><td class=\"num\">" + value("true_pairs") + " / " +
                        value("true_pairs") + "</td>"),
              std::string::npos);
    EXPECT_NE(page.find(value("lccs_proteins") + " proteins, " + value("lccs_interactions") + " interactions"),
              std::string::npos);
    EXPECT_EQ(page.find("Cut to"), std::string::npos);
    EXPECT_EQ(count(page, "<polyline "), 3u);
    EXPECT_NE(page.find("(3 logged rounds)"), std::string::npos);
    // An XML declaration belongs at the head of a standalone XML file, so a drawing set into the
    // page must not carry one.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    // This policy blocks every kind of load that it does not expressly allow.
    EXPECT_NE(page.find("content=\"default-src 'none';"), std::string::npos);

    // The same alignment without truth or log: the page must say that the run's record is absent
    // and leave out the NC row.
    r = runTools({"report", a, b, "true.aln", "--max-drawn", "25", "-o", "cut.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cut = readFile("cut.html");
    EXPECT_NE(cut.find("<strong>Cut to 25 proteins</strong>"), std::string::npos);
    EXPECT_NE(cut.find("No record of the run was given"), std::string::npos);
    EXPECT_EQ(cut.find("<th>NC</th>"), std::string::npos);

    // A log that is not one: plot's message, and no page.
    writeFile("bad.log", "1 2 3\n");
    r = runTools({"report", a, b, "true.aln", "--log", "bad.log", "-o", "bad.html"});
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so the note on column order must come first and the
    // log's error after it.
    EXPECT_EQ(r.err, "kestan-tools report: \"true.aln\": first column from \"" + a + "\", second from \"" + b +
                         "\"\nkestan-tools report: \"bad.log\" line 1: expected a log row of 7 numbers (Iteration "
                         "GEDScore EC PairSumScore RawGED RawGEDPartial TimeSecs)\n");
    EXPECT_FALSE(fileExists("bad.html"));
}

TEST_F(ReportCommand, BadAlignmentGetsEvalsMessagesAndLeavesTheEarlierFile)
{
    // netB (299 proteins) is S, netA (300) is L; columns netA then netB.
    struct Case
    {
        const char* what;
        const char* pairs;
    } cases[] = {
        {"a protein of neither network", "PA000\tQB001\nPA001\tQB999\nPA777\tQB002\n"},
        {"a protein of S twice", "PA000\tQB001\nPA001\tQB001\n"},
        {"a protein of L twice", "PA000\tQB001\nPA000\tQB002\n"},
        {"no pairs", "# nothing\n"},
    };
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("bad.aln", c.pairs);
        RunResult e = runTools({"eval", a, b, "bad.aln"});
        ASSERT_EQ(e.status, 1);
        // Without this, two empty error outputs would count as matching messages.
        ASSERT_NE(e.err, "");
        for (const char* command : {"report", "export"})
        {
            SCOPED_TRACE(command);
            // Written anew for each command, so a file damaged by report cannot affect the check
            // on export.
            writeFile("earlier", "an earlier file\n");
            RunResult r = runTools({command, a, b, "bad.aln", "-o", "earlier"});
            EXPECT_EQ(r.status, 1);
            std::string want = e.err;
            // Puts the command's name into each of eval's message lines; 11 is the length of
            // "tools eval:". Searching again from the same position ends, because the replacement
            // does not contain the text searched for.
            for (size_t at = want.find("tools eval:"); at != std::string::npos; at = want.find("tools eval:", at))
                want.replace(at, 11, std::string("tools ") + command + ":");
            EXPECT_EQ(r.err, want);
            EXPECT_EQ(readFile("earlier"), "an earlier file\n");
        }
    }
}

TEST_F(ReportCommand, EvidenceFilesThatCannotBeUsedStopThePageWithOneLine)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    // The pair itself is valid, so each failure below comes from the evidence options and not from
    // the alignment.
    writeFile("one.aln", "PA000\tQB001\n");
    writeFile("go.txt", "PA000 GO:0006412\n");
    writeFile("nothing.txt", "no annotations here at all\n");
    writeFile("bad.course", "start 0 2\n");
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"--go1 alone", {"--go1", "go.txt"}, "--go1 and --go2 go together"},
        {"a GO file of no annotation", {"--go1", "go.txt", "--go2", "nothing.txt"},
         "\"nothing.txt\" holds no GO annotation of a protein of the network (line 1 is neither"},
        {"a missing bitscore file", {"--bitscores", "none.tsv"}, "none.tsv"},
        {"a course that is not one", {"--course", "bad.course"}, "\"bad.course\" line 1: expected PHASE SECONDS EC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("earlier.html", "an earlier page\n");
        std::vector<std::string> args = {"report", a, b, "one.aln", "-o", "earlier.html"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, 1);
        // Only a fragment is looked for, as other text may surround it; the full output is printed
        // if it is absent.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile("earlier.html"), "an earlier page\n");
    }
}

TEST_F(ReportCommand, PageHoldsTheFunctionalMeasuresOfEval)
{
    writeFile("a.el", "a1 a2\na2 a3\n");
    writeFile("b.el", "b1 b2\nb2 b3\nb3 b4\n");
    // a3 goes to b4, which is not a neighbour of b2, so a1-a2 is conserved and a2-a3 is not.
    writeFile("x.aln", "a1 b1\na2 b2\na3 b4\n");
    writeFile("go1.txt", "a1 GO:0000001\na2 GO:0000002\na3 GO:0005515\n");
    writeFile("go2.txt", "b1 GO:0000001\nb2 GO:0000003\nb4 GO:0005515\n");
    // Only a1 b1 is also an aligned pair; a2 is aligned with b2 and not b3, which gives the 1 / 3
    // expected below.
    writeFile("orth.txt", "a1 b1\na2 b3\n");
    const std::vector<std::string> extra = {"--go1", "go1.txt", "--go2", "go2.txt", "--orthologs", "orth.txt"};
    std::vector<std::string> args = {"eval", "a.el", "b.el", "x.aln"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult e = runTools(args);
    ASSERT_EQ(e.status, 0) << e.err;
    // Only the command word changes and an output name is added, so both commands work from
    // identical inputs.
    args[0] = "report";
    args.insert(args.end(), {"-o", "f.html"});
    RunResult r = runTools(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = readFile("f.html");
    auto value = [&](const std::string& name) {
        for (const std::string& line : splitLines(e.out))
            if (line.rfind(name + "\t", 0) == 0)
                return line.substr(name.size() + 1);
        return std::string("?");
    };
    // One pair of three shares a term (protein binding does not count), one of three is an ortholog.
    EXPECT_EQ(value("GOC"), "0.3333");
    EXPECT_NE(page.find("<th>GOC</th><td class=\"num\">" + value("GOC") + "</td><td class=\"num\">1 / 3</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<th>Jaccard</th><td class=\"num\">" + value("JACCARD") + "</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>Orthologs</th><td class=\"num\">" + value("ORTHOLOGS") + "</td><td class=\"num\">1 / 3</td>"),
              std::string::npos);
    // Without annotation files the functional rows must be left out altogether, not shown empty or
    // as zero.
    r = runTools({"report", "a.el", "b.el", "x.aln", "-o", "plain.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("plain.html").find("<th>GOC</th>"), std::string::npos);
}
