// Network files read as undirected simple graphs, in all four formats: what
// each format accepts, what is dropped and tallied, and the exact messages of
// the files that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlainNetwork.h"
#include "ProteinHolder.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace
{
// These tests write small network files under plain relative names, read them with
// PlainNetwork::read in a stated format, and compare the resulting names, edges and drop summary,
// or the exact error text. Most are tables of cases run by one loop, where SCOPED_TRACE names the
// failing row. Edges are pairs of indices into the names, so edgeNames first turns them into
// sorted text that does not depend on the order of nodes. The last test loads the same files into
// ProteinHolder as well and expects the same graph from both readers.
class PlainNetworkTest : public TempDirTest
{
};

// Every edge as "a-b" with the names in byte order, sorted.
std::vector<std::string> edgeNames(const PlainNetwork& n)
{
    // Indices follow first appearance, not the alphabet, so each pair is ordered again by name.
    // With names A, B, d, C the edge (2, 3) is d and C by index but comes out as "C-d", since
    // upper case sorts before lower case in bytes.
    std::vector<std::string> out;
    for (const auto& e : n.edges)
    {
        std::string a = n.names[e.first], b = n.names[e.second];
        out.push_back(a < b ? a + "-" + b : b + "-" + a);
    }
    std::sort(out.begin(), out.end());
    return out;
}

using Strings = std::vector<std::string>;
} // namespace

TEST(NetworkFormat, NamesAndExtensions)
{
    // The extension is matched in any case and only within the last path component: "d.sif/net"
    // has none and is an edge list. An extension that is not known also falls back to the edge
    // list, and "leda" is one of those, although fromName accepts it as a format name.
    struct Case
    {
        const char* path;
        NetworkFormat::Kind kind;
    } byPath[] = {
        {"a.sif", NetworkFormat::SIF},          {"dir/A.SIF", NetworkFormat::SIF},
        {"x.ntw", NetworkFormat::NTW},          {"net.gw", NetworkFormat::LEDA},
        {"net.el", NetworkFormat::EDGE_LIST},   {"net.txt", NetworkFormat::EDGE_LIST},
        {"noext", NetworkFormat::EDGE_LIST},    {"d.sif/net", NetworkFormat::EDGE_LIST},
        {"net.leda", NetworkFormat::EDGE_LIST},
    };
    for (const Case& c : byPath)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NetworkFormat::fromPath(c.path), c.kind);
    }
    // Unlike extensions, format names must match in case: "SIF" is refused here while "dir/A.SIF"
    // passes above.
    struct Named
    {
        const char* name;
        bool ok;
        // Compared only when ok is true; the refused rows carry SIF just to fill the field.
        NetworkFormat::Kind kind;
    } byName[] = {{"sif", true, NetworkFormat::SIF},      {"ntw", true, NetworkFormat::NTW},
                  {"gw", true, NetworkFormat::LEDA},      {"leda", true, NetworkFormat::LEDA},
                  {"el", true, NetworkFormat::EDGE_LIST}, {"edgelist", true, NetworkFormat::EDGE_LIST},
                  {"csv", true, NetworkFormat::CSV},      {"mitab", true, NetworkFormat::MITAB},
                  {"string", true, NetworkFormat::STRING_LINKS}, {"graphml", true, NetworkFormat::GRAPHML},
                  {"SIF", false, NetworkFormat::SIF},     {"xml", false, NetworkFormat::SIF}};
    for (const Named& c : byName)
    {
        SCOPED_TRACE(c.name);
        NetworkFormat::Kind k = NetworkFormat::SIF;
        EXPECT_EQ(NetworkFormat::fromName(c.name, k), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(k, c.kind);
            NetworkFormat::Kind back;
            // The way back through name() compares kinds, not texts, because "gw" and "leda" share
            // one kind and name() can return only one text for it.
            ASSERT_TRUE(NetworkFormat::fromName(NetworkFormat::name(k), back));
            EXPECT_EQ(back, k);
        }
    }
}

TEST_F(PlainNetworkTest, AcceptedInputs)
{
    // Stops before the direction line, so that each case can add its own: -2 for undirected, -1
    // for directed. One case leaves that line out and goes straight to the node count.
    const char* ledaHead = "LEDA.GRAPH\nstring\nvoid\n";
    struct Case
    {
        const char* what;
        NetworkFormat::Kind kind;
        std::string text;
        // Empty asks for no particular group, which an NTW file allows as long as it holds no more
        // than one; the refused inputs below show the error for two.
        const char* group;
        // A self-loop still introduces its protein: "E u E" leaves E in the names without any
        // edge.
        Strings names; // in order of first appearance
        Strings edges;
        // The whole summary, empty when there is nothing to tell. Direction matters to the tally:
        // "A d B" followed by "B d A" is one two-way interaction, neither a repeat nor one-way,
        // and the "A u B" after them is a repeat. In an edge list, which has no directions, "B A"
        // after "A B" is already a repeat, so that case counts 3 with "A B" and "A|x B|y".
        const char* dropped;
    } cases[] = {
        {"edge list with blanks, tabs, comments, extra columns",
         NetworkFormat::EDGE_LIST,
         "# a comment\nA B\nB\tC 0.9 extra\n  C   D  # trailing\n\n \t \nA#1 D\n",
         "",
         {"A", "B", "C", "D", "A#1"},
         {"A#1-D", "A-B", "B-C", "C-D"},
         ""},
        {"edge list with CRLF and a last line without line feed",
         NetworkFormat::EDGE_LIST,
         "A B\r\nB C\r\nC A",
         "",
         {"A", "B", "C"},
         {"A-B", "A-C", "B-C"},
         ""},
        {"edge list repeats, reversed repeats and self-loops",
         NetworkFormat::EDGE_LIST,
         "A B\nB A\nA B\nC C\nA|x B|y\nC D\n",
         "",
         {"A", "B", "C", "D"},
         {"A-B", "C-D"},
         "dropped 1 self-loop and 3 repeated interactions"},
        {"empty edge list", NetworkFormat::EDGE_LIST, "", "", {}, {}, ""},
        // One line per source: its type and targets, or the protein alone.
        {"SIF several targets on a line, a type in any case",
         NetworkFormat::SIF,
         "A u B B\nd D C pp\nC U A\n",
         "",
         {"A", "B", "d", "C", "pp"},
         {"A-B", "A-C", "C-d", "d-pp"},
         "dropped 1 repeated interaction; ignored the direction of 2 one-way interactions"},
        {"SIF proteins alone, blank lines, tabs, CRLF, last line without line feed",
         NetworkFormat::SIF,
         "A\r\n\r\nB\tpp\tC  D\r\n  E  \nF u A",
         "",
         {"A", "B", "C", "D", "E", "F"},
         {"A-F", "B-C", "B-D"},
         ""},
        {"SIF split on tabs only, Cytoscape's types",
         NetworkFormat::SIF,
         "A 1\tpp\tB 2\tC\nC\tinteracts with\tA 1\n",
         "",
         {"A 1", "B 2", "C"},
         {"A 1-B 2", "A 1-C"},
         "dropped 1 repeated interaction"},
        {"edge list split on tabs only",
         NetworkFormat::EDGE_LIST,
         "PA 000\tPB 001\t0.5\nPB 001\t\tPC 002 \n",
         "",
         {"PA 000", "PB 001", "PC 002"},
         {"PA 000-PB 001", "PB 001-PC 002"},
         ""},
        {"edge list with a header line",
         NetworkFormat::EDGE_LIST,
         "Protein_A Protein_B\nA B\n",
         "",
         {"A", "B"},
         {"A-B"},
         ""},
        {"SIF both directions, repeats, self-loop",
         NetworkFormat::SIF,
         "A d B\nB d A\nA u B\nC d D\nC directed D\nE u E\n",
         "",
         {"A", "B", "C", "D", "E"},
         {"A-B", "C-D"},
         "dropped 1 self-loop and 2 repeated interactions; ignored the direction of 1 one-way interaction"},
        {"NTW single group, header skipped, short lines",
         NetworkFormat::NTW,
         "g A B\nfly A B\nfly B A\nfly C\n\nfly C A 7\r\n",
         "",
         {"A", "B", "C"},
         {"A-B", "A-C"},
         "ignored the direction of 1 one-way interaction"},
        {"NTW group picked",
         NetworkFormat::NTW,
         "header\nfly A B\nyeast X Y\nfly B C\nyeast Y Z\n",
         "yeast",
         {"X", "Y", "Z"},
         {"X-Y", "Y-Z"},
         "ignored the direction of 2 one-way interactions"},
        {"NTW only a header", NetworkFormat::NTW, "group a b\n", "", {}, {}, ""},
        {"LEDA undirected with comments",
         NetworkFormat::LEDA,
         std::string("# made by hand\n") + ledaHead +
             "-2\n3\n|{P1}|\n|{P2|x}|\n\n|{P3}|\n3\n1 2 0 |{}|\n2 3 0 |{}|\n3 1 0 |{}|\n",
         "",
         {"P1", "P2", "P3"},
         {"P1-P2", "P1-P3", "P2-P3"},
         ""},
        {"LEDA without direction line, isolated node, CRLF",
         NetworkFormat::LEDA,
         "LEDA.GRAPH\r\nstring\r\nshort\r\n3\r\n|{a}|\r\n|{b}|\r\n|{c}|\r\n1\r\n2 1 0 |{7}|\r\n",
         "",
         {"a", "b", "c"},
         {"a-b"},
         ""},
        {"LEDA directed, unlabelled nodes",
         NetworkFormat::LEDA,
         std::string(ledaHead) + "-1\n2\n|{}|\n|{}|\n2\n1 2 2 |{}|\n2 1 1 |{}|\n",
         "",
         {"1", "2"},
         {"1-2"},
         ""},
        {"LEDA directed one way",
         NetworkFormat::LEDA,
         std::string(ledaHead) + "-1\n2\n|{x}|\n|{y}|\n2\n1 2 0 |{}|\n1 2 0 |{}|\n",
         "",
         {"x", "y"},
         {"x-y"},
         "dropped 1 repeated interaction; ignored the direction of 1 one-way interaction"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for every row; its name has no extension, as the kind is
        // passed to read() explicitly.
        writeFile("net", c.text);
        PlainNetwork n;
        std::string error;
        ASSERT_TRUE(n.read("net", c.kind, c.group, error)) << error;
        EXPECT_EQ(n.names, c.names);
        EXPECT_EQ(edgeNames(n), c.edges);
        EXPECT_EQ(n.droppedSummary(), c.dropped);
        // The form in which edges are kept: smaller index first, which gives an undirected edge
        // one spelling and rules out self-loops, and the whole list in ascending order. edgeNames
        // sorts its own copy and would hide a breach, so the raw pairs are checked here.
        for (const auto& e : n.edges)
            EXPECT_LT(e.first, e.second);
        EXPECT_TRUE(std::is_sorted(n.edges.begin(), n.edges.end()));
        // find() must be the inverse of the names vector, so a name that was cut at '|' is found
        // under its short form.
        for (size_t i = 0; i < n.names.size(); ++i)
            EXPECT_EQ(n.find(n.names[i]), int64_t(i));
    }
    // An unknown name gives -1, also in a network that was never read.
    EXPECT_EQ(PlainNetwork().find("A"), -1);
}

TEST_F(PlainNetworkTest, RefusedInputs)
{
    const std::string ledaHead = "LEDA.GRAPH\nstring\nvoid\n-2\n";
    struct Case
    {
        const char* what;
        NetworkFormat::Kind kind;
        std::string text; // empty: no file at all
        const char* group;
        const char* error;
    } cases[] = {
        {"missing file", NetworkFormat::EDGE_LIST, "", "", "cannot read \"net\": No such file or directory"},
        {"tab-separated edge list with a line of blanks only", NetworkFormat::EDGE_LIST, "A\tB\nC D\n", "",
         "\"net\" line 2: no tab, though the file is tab-separated (its first line is): names may hold blanks there"},
        {"edge list line with one name", NetworkFormat::EDGE_LIST, "A B\n\nC\n", "",
         "\"net\" line 3: one name only, an interaction needs two"},
        {"edge list name cut to nothing", NetworkFormat::EDGE_LIST, "A |x\n", "",
         "\"net\" line 1: empty name (names are cut at their first '|')"},
        {"edge list comment hides the second name", NetworkFormat::EDGE_LIST, "A #B\n", "",
         "\"net\" line 1: one name only, an interaction needs two"},
        {"SIF name cut to nothing", NetworkFormat::SIF, "A u B\n|x u B\n", "",
         "\"net\" line 2: empty name (names are cut at their first '|')"},
        {"SIF target cut to nothing", NetworkFormat::SIF, "A u B |y\n", "",
         "\"net\" line 1: empty name (names are cut at their first '|')"},
        {"SIF type without a target", NetworkFormat::SIF, "A u B\n\nC u\n", "",
         "\"net\" line 3: a protein and an interaction type but no target (an edge list? then give --format el)"},
        {"group in a non-NTW file", NetworkFormat::SIF, "A u B\n", "fly",
         "\"net\" is not an NTW file: it has no groups to pick from"},
        {"NTW with two groups", NetworkFormat::NTW, "h\nfly A B\nyeast X Y\n", "",
         "\"net\" holds 2 groups (fly, yeast): pick one"},
        {"NTW without the group asked for", NetworkFormat::NTW, "h\nfly A B\nyeast X Y\n", "worm",
         "\"net\" has no group \"worm\" (it has fly, yeast)"},
        {"NTW without any interaction", NetworkFormat::NTW, "h\n", "worm",
         "\"net\" has no group \"worm\" (it holds no interactions)"},
        {"LEDA header", NetworkFormat::LEDA, "A B\n", "",
         "\"net\" is not a LEDA graph: its first line is not LEDA.GRAPH"},
        {"LEDA ends in the types", NetworkFormat::LEDA, "LEDA.GRAPH\nstring\n", "",
         "\"net\" ends before the node and edge types"},
        {"LEDA node count", NetworkFormat::LEDA, "LEDA.GRAPH\nstring\nvoid\nthree\n", "",
         "\"net\" line 4: expected the number of nodes"},
        {"LEDA node count after the direction", NetworkFormat::LEDA, ledaHead + "-5\n", "",
         "\"net\" line 5: expected the number of nodes"},
        {"LEDA node line", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\nb\n", "",
         "\"net\" line 7: expected a node |{name}|"},
        {"LEDA name with a blank", NetworkFormat::LEDA, ledaHead + "1\n|{a b}|\n", "",
         "\"net\" line 6: node name \"a b\" has blanks"},
        {"LEDA name twice", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\n|{a|x}|\n", "",
         "\"net\" line 7: node name \"a\" is given twice"},
        {"LEDA too few nodes", NetworkFormat::LEDA, ledaHead + "3\n|{a}|\n", "", "\"net\" ends after 1 of 3 nodes"},
        {"LEDA no edge count", NetworkFormat::LEDA, ledaHead + "1\n|{a}|\n", "",
         "\"net\" ends before the number of edges"},
        {"LEDA edge line", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\n|{b}|\n1\n1 x 0 |{}|\n", "",
         "\"net\" line 9: expected an edge: source target reversal |{label}|"},
        {"LEDA edge to node 0", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\n|{b}|\n1\n0 2 0 |{}|\n", "",
         "\"net\" line 9: node 0 is not among the nodes 1..2"},
        {"LEDA edge beyond the nodes", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\n|{b}|\n1\n1 3 0 |{}|\n", "",
         "\"net\" line 9: node 3 is not among the nodes 1..2"},
        {"LEDA too few edges", NetworkFormat::LEDA, ledaHead + "2\n|{a}|\n|{b}|\n2\n1 2 0 |{}|\n", "",
         "\"net\" ends after 1 of 2 edges"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the previous row left, so that a row with empty text really finds no file,
        // wherever it stands in the table.
        std::remove("net");
        if (!c.text.empty())
            writeFile("net", c.text);
        PlainNetwork n;
        std::string error;
        EXPECT_FALSE(n.read("net", c.kind, c.group, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(n.nodeCount(), 0u);
        EXPECT_TRUE(n.edges.empty());
    }
}

TEST_F(PlainNetworkTest, DirectoryIsRefused)
{
    // On Linux a directory can be opened for reading and fails only when it is read, so the error
    // has to be noticed at the read as well and not be taken for an empty file, which would be a
    // valid edge list.
    ASSERT_EQ(system("mkdir d.el"), 0);
    PlainNetwork n;
    std::string error;
    EXPECT_FALSE(n.read("d.el", NetworkFormat::EDGE_LIST, "", error));
    EXPECT_EQ(error, "cannot read \"d.el\": Is a directory");
}

TEST_F(PlainNetworkTest, SifLinesThatKestanReadsOtherwise)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Lines holding just a protein, and lines with more than one target. Both count lines, not
        // proteins: "C pp A B D" adds one to multi, not two. Blank lines and CRLF endings add to
        // neither.
        uint64_t alone, multi;
    } cases[] = {
        {"one triple per line", "A u B\n\nB pp C\r\n", 0, 0},
        {"proteins alone", "A\nA u B\n C \n", 2, 0},
        {"several targets", "A u B C\nB u C\nC pp A B D\n", 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("net.sif", c.text);
        PlainNetwork n;
        std::string error;
        ASSERT_TRUE(n.read("net.sif", NetworkFormat::SIF, "", error)) << error;
        EXPECT_EQ(n.sifAloneLines, c.alone);
        EXPECT_EQ(n.sifMultiTargetLines, c.multi);
    }
}

TEST_F(PlainNetworkTest, SameGraphAsTheStoreFromTheSameFiles)
{
    // The shared rules: names cut at '|', SIF types in any case, NTW header.
    writeFile("f.sif", "A|1 UNDIRECTED B\nB Directed C|2\nC pp A\nD d A\n");
    // The first line is the header and must not add an edge of its own. "A|1" and the later plain
    // "A" have to become one node, and the closing "g" is a short line without an interaction.
    writeFile("f.ntw", "A B C\ng A|1 B\ng B C|2\r\ng C A\ng\n");
    for (const char* path : {"f.sif", "f.ntw"})
    {
        SCOPED_TRACE(path);
        NetworkFormat::Kind kind = NetworkFormat::fromPath(path);
        PlainNetwork n;
        std::string error;
        ASSERT_TRUE(n.read(path, kind, "", error)) << error;

        UserSettings settings;
        ProteinHolder ph(settings);
        // Names group 0 "g", the group column of f.ntw, so both files end up in nodesByName[0];
        // the SIF reader is given group 0 directly.
        ph.SetGroupNames("g", "h");
        // Keeps what the store prints while reading out of the test's output.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(kind == NetworkFormat::SIF ? ph.ReadNetworkSIF(path, 0) : ph.ReadNetwork(path));
        testing::internal::GetCapturedStdout();
        Strings stored;
        for (const auto& kv : ph.nodesByName[0])
            for (const Node* t : kv.second->neighbors)
            {
                // The cast relies on the neighbors of a protein node being protein nodes
                // themselves.
                const std::string& other = static_cast<const ProteinNode*>(t)->name();
                // Takes an edge only from its smaller name, so one listed at both ends is stored
                // once. This needs neighbors to hold directed edges at both ends: "D d A" is
                // collected under A, not under D.
                if (kv.first < other)
                    stored.push_back(kv.first + "-" + other);
            }
        // edgeNames returns a sorted list, so this one has to be sorted too before the two are
        // compared.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(edgeNames(n), stored);
        // Edge lists alone would not reveal an extra node without edges, such as one made from a
        // header or a short line.
        EXPECT_EQ(n.nodeCount(), ph.nodesByName[0].size());
    }
}
