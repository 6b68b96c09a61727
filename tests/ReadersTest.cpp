/*
 * Writes small input files and feeds them to the four readers of ProteinHolder: NTW and SIF
 * networks, graphlet signatures and BLAST matrices. Most tests are tables of cases, each with its
 * own holder, comparing the return value, the printed messages and the resulting nodes, edges,
 * counts or scores. The BLAST reader first takes the size and the name list from the text, then
 * the scores from either the text or a binary cache beside it. The cache tests therefore depend on
 * which files exist when a read starts and on the order of the reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "ProteinHolder.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace {

// Every directed edge of group g as "A>B", in name order.
std::vector<std::string> edges(const ProteinHolder& ph, int g)
{
    std::vector<std::string> out;
    for (const auto& kv : ph.nodesByName[g])
    {
        std::vector<std::string> targets;
        for (const Node* t : kv.second->outNeighbors)
            targets.push_back(static_cast<const ProteinNode*>(t)->name());
        // The neighbour set is ordered by pointer, which differs from run to run; sorting by name
        // makes the result comparable.
        std::sort(targets.begin(), targets.end());
        for (const std::string& t : targets)
            out.push_back(kv.first + ">" + t);
    }
    return out;
}

// Unlike edges(), this also shows nodes without any connection.
std::vector<std::string> names(const ProteinHolder& ph, int g)
{
    std::vector<std::string> out;
    for (const auto& kv : ph.nodesByName[g])
        out.push_back(kv.first);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Strings = std::vector<std::string>;

// The settings object is made anew for each test and handed to its holders, so a test changes it
// before it reads.
class Readers : public TempDirTest
{
protected:
    UserSettings settings;
};

}  // namespace

// ---------------------------------------------------------------- NTW

TEST_F(Readers, NtwExampleWithTwoGroupsAndAnUnknownOne)
{
    writeFile("net.ntw",
              "group protA protB\n"
              "fly FBgn01 FBgn02\n"
              "fly FBgn02 FBgn01\n"
              "yeast YAL001C YBR123W extra columns ignored\n"
              "worm X Y\n");
    ProteinHolder ph(settings);
    ph.SetGroupNames("fly", "yeast");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadNetwork("net.ntw"));
    // The worm line is reported and left out of the count, which makes 3 of the 4 data lines. The
    // first line is skipped as a header without being looked at.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadNetwork: Unknown group worm\nReadNetwork: net.ntw -> 3 connections\n");
    EXPECT_EQ(edges(ph, 0), (Strings{"FBgn01>FBgn02", "FBgn02>FBgn01"}));
    EXPECT_EQ(edges(ph, 1), (Strings{"YAL001C>YBR123W"}));
    EXPECT_EQ(names(ph, 1), (Strings{"YAL001C", "YBR123W"}));
}

TEST_F(Readers, NtwLineHandling)
{
    // The text is compared in full, so an extra or missing message fails the case. The connection
    // count is the number of accepted lines, not of distinct edges: the same edge given twice
    // counts 2 but leaves one A>B. Names end at the first bar, so P1|x and P1 are one node, and A
    // with A|z is a self-loop. Short lines of a known group are dropped silently, while an unknown
    // group is reported even when its line is short.
    struct Case
    {
        const char* what;
        const char* text;
        const char* out;  // everything printed
        Strings edges0, edges1;
    } cases[] = {
        {"empty file", "", "ReadNetwork: f.ntw -> 0 connections\n", {}, {}},
        {"header only", "g a b\n", "ReadNetwork: f.ntw -> 0 connections\n", {}, {}},
        {"data on line 1 is lost", "g0 A B\ng0 C D\n", "ReadNetwork: f.ntw -> 1 connections\n", {"C>D"}, {}},
        {"repeat counts twice", "h\ng0 A B\ng0 A B\n", "ReadNetwork: f.ntw -> 2 connections\n", {"A>B"}, {}},
        {"CRLF and no final newline", "h\r\ng0 A B\r\ng1 C D", "ReadNetwork: f.ntw -> 2 connections\n", {"A>B"},
         {"C>D"}},
        {"tabs and runs of blanks", "h\n \tg1\t\tA   B \n", "ReadNetwork: f.ntw -> 1 connections\n", {}, {"A>B"}},
        {"group names are case-sensitive", "h\nG0 A B\ng0 A B\n",
         "ReadNetwork: Unknown group G0\nReadNetwork: f.ntw -> 1 connections\n", {"A>B"}, {}},
        {"name cut at the bar", "h\ng0 P1|x P2\ng0 P2 P1\n", "ReadNetwork: f.ntw -> 2 connections\n",
         {"P1>P2", "P2>P1"}, {}},
        {"self-loop", "h\ng0 A A|z\ng0 A B\n",
         "ReadNetwork: Skipping A self-loop\nReadNetwork: f.ntw -> 1 connections\n", {"A>B"}, {}},
        // A short line must not pick up names from the line before it.
        {"short and blank lines add nothing", "h\ng0 A B\ng0 C\ng0\n\n   \ng1 E F\ng1\n",
         "ReadNetwork: f.ntw -> 2 connections\n", {"A>B"}, {"E>F"}},
        {"short line of an unknown group", "h\nzz Q\n", "ReadNetwork: Unknown group zz\nReadNetwork: f.ntw -> 0 connections\n",
         {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("f.ntw", c.text);
        // A new holder per case, because nodes of an earlier case would otherwise show up in the
        // edge lists.
        ProteinHolder ph(settings);
        ph.SetGroupNames("g0", "g1");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadNetwork("f.ntw"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(edges(ph, 0), c.edges0);
        EXPECT_EQ(edges(ph, 1), c.edges1);
        // NTW has no isolated proteins: a node without neighbours came from a bad line.
        for (int g = 0; g < 2; ++g)
            for (auto& kv : ph.nodesByName[g])
                EXPECT_FALSE(kv.second->neighbors.empty()) << kv.first;
    }
}

TEST_F(Readers, NtwGroupNamesDecideTheGroup)
{
    writeFile("f.ntw", "h\nsame A B\nother C D\n");
    {
        SCOPED_TRACE("no group names set");
        // Without names set, no line can be assigned to a group, so both are reported and no node
        // is made. The read still succeeds, since only a file that cannot be opened is a failure
        // here.
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadNetwork("f.ntw"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ReadNetwork: Unknown group same\nReadNetwork: Unknown group other\n"
                  "ReadNetwork: f.ntw -> 0 connections\n");
        EXPECT_TRUE(ph.nodesByName[0].empty());
        EXPECT_TRUE(ph.nodesByName[1].empty());
    }
    {
        SCOPED_TRACE("equal group names go to group 0");
        ProteinHolder ph(settings);
        // Group 0 is compared first, so with equal names group 1 can never receive a line.
        ph.SetGroupNames("same", "same");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadNetwork("f.ntw"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(edges(ph, 0), (Strings{"A>B"}));
        EXPECT_TRUE(ph.nodesByName[1].empty());
    }
}

TEST_F(Readers, MissingFilesAreReportedAndChangeNothing)
{
    // One holder serves all four failed reads, so the checks after the loop cover any trace that
    // one of them left.
    ProteinHolder ph(settings);
    struct Case
    {
        // Lambdas without captures convert to plain function pointers, which lets readers with
        // different parameters share one table.
        bool (*read)(ProteinHolder&);
        const char* out;
    } cases[] = {
        {[](ProteinHolder& p) { return p.ReadNetwork("nope.ntw"); }, "ReadNetwork ERROR: File not found: nope.ntw\n"},
        {[](ProteinHolder& p) { return p.ReadNetworkSIF("nope.sif", 1); },
         "ReadNetworkSIF ERROR: File not found: nope.sif\n"},
        {[](ProteinHolder& p) { return p.ReadGraphletSigs("nope.gr", 0); },
         "ReadGraphletSigs ERROR: File not found: nope.gr\n"},
        {[](ProteinHolder& p) { return p.ReadBLASTMatrix("nope.bl", true); },
         "ReadBLASTMatrix ERROR: File not found: nope.bl\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.out);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.read(ph));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    }
    EXPECT_TRUE(ph.protos[0].empty() && ph.protos[1].empty());
    EXPECT_TRUE(ph.nodesByName[0].empty() && ph.nodesByName[1].empty());
    // The two optional inputs are flagged as requested even though they failed.
    EXPECT_TRUE(ph.graphletsLoaded);
    EXPECT_TRUE(ph.blastLoaded);
}

// ---------------------------------------------------------------- SIF

TEST_F(Readers, SifTypesAndCounting)
{
    // SIF is read as a stream of three-word groups and line ends mean nothing. In "A\nu B C\nd\nD
    // E pp F G" the triples are A u B, C d D and E pp F; the lone G is dropped, as is the
    // unfinished "P5 u". An undirected triple counts as one connection but gives two directed
    // edges, so the first example has 3 connections and 5 edges. Type words are put in lower case
    // before they are compared, which is why the warning for X shows 'x'.
    struct Case
    {
        const char* what;
        const char* text;
        const char* out;
        Strings edges;
    } cases[] = {
        {"example", "P1 u P2\nP2 D P3\nP3 pp P4\nP5 u\n",
         "ReadNetwork: WARNING: Unknown interaction type 'pp', assuming undirected!\n"
         "ReadNetworkSIF: f.sif -> 3 connections (group 1)\n",
         {"P1>P2", "P2>P1", "P2>P3", "P3>P4", "P4>P3"}},
        {"empty file", "", "ReadNetworkSIF: f.sif -> 0 connections (group 1)\n", {}},
        {"type words in any case", "A UNDIRECTEDEDGE B\nB Undirected C\nC DirectedEdge D\nD DIRECTED E\n",
         "ReadNetworkSIF: f.sif -> 4 connections (group 1)\n", {"A>B", "B>A", "B>C", "C>B", "C>D", "D>E"}},
        {"triples across lines", "A\nu B C\nd\nD E pp F G",
         "ReadNetwork: WARNING: Unknown interaction type 'pp', assuming undirected!\n"
         "ReadNetworkSIF: f.sif -> 3 connections (group 1)\n",
         {"A>B", "B>A", "C>D", "E>F", "F>E"}},
        {"self-loop tried once, not counted", "A u A|x\nB d B\nA u B\n",
         "ReadNetwork: Skipping A self-loop\nReadNetwork: Skipping B self-loop\n"
         "ReadNetworkSIF: f.sif -> 1 connections (group 1)\n",
         {"A>B", "B>A"}},
        {"unknown type warned per triple", "A X B\nB X C\n",
         "ReadNetwork: WARNING: Unknown interaction type 'x', assuming undirected!\n"
         "ReadNetwork: WARNING: Unknown interaction type 'x', assuming undirected!\n"
         "ReadNetworkSIF: f.sif -> 2 connections (group 1)\n",
         {"A>B", "B>A", "B>C", "C>B"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("f.sif", c.text);
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadNetworkSIF("f.sif", 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(edges(ph, 1), c.edges);
        // The reader gets its group as an argument, and nothing may spill over into the other one.
        EXPECT_TRUE(ph.nodesByName[0].empty());
    }
}

TEST_F(Readers, SifSameFileForBothGroupsGivesDistinctNodes)
{
    writeFile("f.sif", "A d B\nB u C\n");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadNetworkSIF("f.sif", 0));
    EXPECT_TRUE(ph.ReadNetworkSIF("f.sif", 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadNetworkSIF: f.sif -> 2 connections (group 0)\nReadNetworkSIF: f.sif -> 2 connections (group 1)\n");
    // The edge lists agree by name, yet the nodes behind them must be separate objects, since each
    // group keeps its own.
    EXPECT_EQ(edges(ph, 0), edges(ph, 1));
    EXPECT_NE(ph.Get(0, "A", false), ph.Get(1, "A", false));
}

// ---------------------------------------------------------------- graphlet signatures

namespace {

// A name followed by `count` numbers 0, 1, 2, ...
std::string sigLine(const std::string& name, int count, int base = 0)
{
    std::string s = name;
    // The base shifts the numbers, so that two lines for one protein can be told apart. An empty
    // name leaves a leading space, which lets the result continue a line begun by hand, as in "B
    // 1.5" + sigLine("", 72).
    for (int i = 0; i < count; ++i)
        s += " " + std::to_string(base + i);
    return s + "\n";
}

}  // namespace

TEST_F(Readers, GraphletSignaturesAreStoredPerPrototype)
{
    // P1 twice (the second via P1|x is a duplicate), P2 with one extra value,
    // "ghost" has no node; blank lines still count as lines.
    writeFile("g.txt", sigLine("P1|a", 73, 100) + "\n\r\n" + sigLine("P2", 74) + sigLine("P1|x", 73, 5) +
                           sigLine("ghost", 73));
    ProteinHolder ph(settings);
    // The reader stores counts on prototypes and makes no nodes, so the two nodes are created
    // beforehand; ghost gets none on purpose.
    ph.Get(0, "P1", true);
    ph.Get(0, "P2", true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadGraphletSigs("g.txt", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadGraphletSigs(g.txt) Line 4: Excess data at end of line\n"
              "ReadGraphletSigs: Ignoring duplicate for P1\n"
              "ReadGraphletSigs: g.txt -> 3\n");
    EXPECT_TRUE(ph.graphletsLoaded);
    NodePrototype* p1 = ph.Get(0, "P1", false)->proto;
    NodePrototype* p2 = ph.Get(0, "P2", false)->proto;
    ASSERT_TRUE(p1->hasGraphlets && p2->hasGraphlets);
    EXPECT_EQ(p1->graphletCounts[0], 100u);  // first line wins
    // There are 73 counts, indices 0 to 72, so the last one of the line starting at 100 is 172.
    EXPECT_EQ(p1->graphletCounts[72], 172u);
    // The 74th value, 73, is the excess data and must not end up in the table.
    EXPECT_EQ(p2->graphletCounts[72], 72u);
    EXPECT_EQ(ph.Get(0, "ghost", false), nullptr);
    // Presence is checked first because operator[] in the next check would insert an empty entry
    // for a missing name.
    ASSERT_EQ(ph.protos[0].count("ghost"), 1u);
    EXPECT_TRUE(ph.protos[0]["ghost"]->hasGraphlets);
    EXPECT_TRUE(ph.protos[1].empty());
}

TEST_F(Readers, GraphletMalformedLinesAbortTheRead)
{
    // The index in the message is the first count that could not be read. "1.5" yields 1 for index
    // 0 and then stops at ".5", so index 1 is reported. With 72 numbers, indices 0 to 71 are
    // filled and 72 is missing. 18446744073709551616 is 2^64, one more than 64 bits can hold, and
    // a minus sign is refused instead of wrapping round. A line of blanks is not an empty line: it
    // is parsed, and its name comes out empty.
    struct Case
    {
        const char* what;
        std::string text;
        const char* out;
    } cases[] = {
        {"72 counts", sigLine("A", 72), "ReadGraphletSigs(g.txt) Line 1: Expected more data at index 72\n"},
        {"decimal point", "B 1.5" + sigLine("", 72),
         "ReadGraphletSigs(g.txt) Line 1: Expected more data at index 1\n"},
        {"blank-only line after a blank line", "\n \t\n", "ReadGraphletSigs ERROR: name empty?!\n"},
        {"negative count", sigLine("A", 73) + "C 1 -2" + sigLine("", 71),
         "ReadGraphletSigs(g.txt) Line 2: Expected more data at index 1\n"},
        {"count beyond 64 bits", "D 18446744073709551616" + sigLine("", 72),
         "ReadGraphletSigs(g.txt) Line 1: Expected more data at index 0\n"},
        {"name only", "\n\nE\n", "ReadGraphletSigs(g.txt) Line 3: Expected more data at index 0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("g.txt", c.text);
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ph.ReadGraphletSigs("g.txt", 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        for (auto& kv : ph.protos[1])
        {
            if (kv.first != "A")
            {
                EXPECT_FALSE(kv.second->hasGraphlets) << kv.first;
            }
        }
    }
}

TEST_F(Readers, GraphletLargestCountAndEmptyFile)
{
    // 4294967296 is 2^32, the first value that needs more than 32 bits, and the other 72 counts
    // are 2^64 - 1, the largest that fits. A narrower type or a detour through double would change
    // them.
    std::string line = "Z 4294967296";
    for (int i = 1; i < 73; ++i)
        line += " 18446744073709551615";
    writeFile("g.txt", line + "\n");
    writeFile("empty.txt", "");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadGraphletSigs("g.txt", 1));
    // An empty file is a successful read of no signatures, unlike a missing one.
    EXPECT_TRUE(ph.ReadGraphletSigs("empty.txt", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ReadGraphletSigs: g.txt -> 1\nReadGraphletSigs: empty.txt -> 0\n");
    EXPECT_EQ(ph.protos[1]["Z"]->graphletCounts[0], 4294967296u);
    EXPECT_EQ(ph.protos[1]["Z"]->graphletCounts[72], 18446744073709551615u);
}

// ---------------------------------------------------------------- BLAST matrix

namespace {

// The first line is height, then width. The name list then has 2 + 3 entries, each a group number
// and a name: 1 stands for group index 0, whose proteins label the rows, and 2 for group index 1,
// whose proteins label the columns. The scores follow row by row.
const char* kBlastExample =
    "2 3\n"
    "1 YAL001C 1 YBR123W\n"
    "2 FBgn01 2 FBgn02|x 2 FBgn03\n"
    "0.5 0 12.3\n"
    "0 7 1e-3\n";

}  // namespace

TEST_F(Readers, BlastExampleFillsMatrixListsAndIndices)
{
    writeFile("b.txt", kBlastExample);
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", false));
    std::string out = testing::internal::GetCapturedStdout();
    // Only the part before the reading message is compared exactly, because progress bar drawings
    // follow it. If that message were missing, find would return npos and the whole output would
    // be compared.
    EXPECT_EQ(out.substr(0, out.find("ReadBLASTMatrix: Reading")),
              "ReadBLASTMatrix: w = 3, h = 2\nReadBLASTMatrix: 5 good, 0 fails\n"
              "ReadBLASTMatrix: Loading Matrix (6 entries)...\n");
    EXPECT_TRUE(contains(out, "ReadBLASTMatrix: Reading text (may take a while)...\n"));
    // The bar counts rows, so it ends at 2/2 and not at the 6 scores.
    EXPECT_TRUE(contains(out, "] 100% (2/2)\r\nReadBLASTMatrix: ... Done!\n"));
    // The second argument of the read was false, so no cache may be written.
    EXPECT_FALSE(fileExists("b.txt.bin"));

    ASSERT_EQ(ph.blastMatrix.width, 3u);
    ASSERT_EQ(ph.blastMatrix.height, 2u);
    EXPECT_EQ(ph.blastMatrix.data, (std::vector<double>{0.5, 0, 12.3, 0, 7, 1e-3}));
    ProteinNode* ybr = ph.Get(0, "YBR123W", false);
    ProteinNode* fb2 = ph.Get(1, "FBgn02", false);
    ASSERT_TRUE(ybr && fb2);
    // The column index comes first and the row index second. Both are 1 here, so the score is
    // element 1 * 3 + 1 = 4 of the row-by-row data, which is 7.
    EXPECT_EQ(ph.blastMatrix.at(fb2->blastIndex, ybr->blastIndex), 7.0);
    EXPECT_EQ(ph.blastNodes[0], (std::vector<ProteinNode*>{ph.Get(0, "YAL001C", false), ybr}));
    ASSERT_EQ(ph.blastNodes[1].size(), 3u);
    EXPECT_EQ(ph.blastNodes[1][2]->name(), "FBgn03");
    // A node's index equals its place in its group's list. This holds here because no name is
    // listed twice.
    for (int g = 0; g < 2; ++g)
        for (size_t i = 0; i < ph.blastNodes[g].size(); ++i)
            EXPECT_EQ(ph.blastNodes[g][i]->blastIndex, i);
    EXPECT_TRUE(ph.blastLoaded);
}

TEST_F(Readers, BlastEntriesMayInterleaveAndRepeat)
{
    // Row 0 starts on the line of the last name; B is listed twice.
    writeFile("b.txt", "1 2\n2 B 1 A 2 B 2.5 -1\n+3 4e2 99 extra\n");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", false));
    testing::internal::GetCapturedStdout();
    // The header asks for one row of two scores, and the rest of the name line supplies both. The
    // line after it is beyond the last row and is ignored.
    EXPECT_EQ(ph.blastMatrix.data, (std::vector<double>{2.5, -1}));
    ASSERT_EQ(ph.blastNodes[1].size(), 2u);
    // A repeated name takes two columns but stays one node, so the list holds the same pointer
    // twice while the node can keep only one index.
    EXPECT_EQ(ph.blastNodes[1][0], ph.blastNodes[1][1]);
    EXPECT_EQ(ph.blastNodes[1][0]->blastIndex, 1u);  // the last listing
}

TEST_F(Readers, BlastScoreNotations)
{
    // A score too small for a double is accepted as 0, but one too large is refused, as are inf
    // and nan. One leading sign is allowed, not two, and digits may be missing on one side of the
    // point but not on both.
    struct Case
    {
        const char* row;
        bool ok;
        double value;
    } cases[] = {
        {"1e-3", true, 1e-3},      {"+2.5", true, 2.5},   {"-.5", true, -0.5}, {"7.", true, 7.0},
        {"1E+2", true, 100.0},     {"1e-400", true, 0.0}, {"3\t", true, 3.0},  {"1e400", false, 0},
        {"inf", false, 0},         {"nan", false, 0},     {"+-1", false, 0},   {"0x10", true, 0.0},
        {"--1", false, 0},         {"abc", false, 0},     {".", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        // "0x10" reads as 0 with "x10" left over, like a stream would; W = 1.
        writeFile("b.txt", std::string("1 1 1 A 2 B\n") + c.row + "\n");
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ph.ReadBLASTMatrix("b.txt", false), c.ok);
        std::string out = testing::internal::GetCapturedStdout();
        // A score that cannot be read ends its row, so a bad value shows up as a row that is too
        // short, with 0 of 1 found.
        if (c.ok)
            EXPECT_EQ(ph.blastMatrix.data, std::vector<double>{c.value});
        else
            EXPECT_TRUE(contains(out, "ReadBLASTMatrix - matrix line 0 too short (0 of 1)\n")) << out;
    }
}

TEST_F(Readers, BlastMalformedFilesFailWithTheirMessage)
{
    // The message tells how far the read got. Empty lines before the first row are skipped, but
    // after it an empty line is a row without scores. Blanks left behind the last name already
    // count as row 0, so "C  " fails with 0 of 2. The number of names expected is height plus
    // width in 64 bits: 4294967295 twice gives 8589934590, where 32 bits would wrap. A name list
    // that ends early is reported as such, whatever size the header claims.
    struct Case
    {
        const char* what;
        const char* text;
        const char* message;  // must appear in the output
        size_t listed;        // entries appended to the two lists
    } cases[] = {
        {"zero height", "0 5\n1 A\n", "ReadBLASTMatrix: w = 5, h = 0\n", 0},
        {"unreadable size", "x 5\n", "ReadBLASTMatrix: w = 0, h = 0\n", 0},
        {"no rows", "2 1\n1 A 1 B 2 C\n", "ReadBLASTMatrix - not enough lines (0 of 2)\n", 3},
        {"only empty lines", "1 1\n1 A 2 C\n\n\n", "ReadBLASTMatrix - not enough lines (0 of 1)\n", 2},
        {"one row missing", "2 1\n1 A 1 B 2 C\n1\n", "ReadBLASTMatrix - not enough lines (1 of 2)\n", 3},
        {"row one value short", "1 3\n1 A 2 B 2 C 2 D\n1 2\n", "ReadBLASTMatrix - matrix line 0 too short (2 of 3)\n",
         4},
        {"blanks after the last name", "1 2\n1 A 2 B 2 C  \n1 2\n",
         "ReadBLASTMatrix - matrix line 0 too short (0 of 2)\n", 3},
        {"empty line after the first row", "3 1\n1 A 1 B 1 C 2 D\n1\n\n3\n",
         "ReadBLASTMatrix - matrix line 1 too short (0 of 1)\n", 4},
        {"group number 3", "1 1\n1 A 3 B\n5\n", "ReadBLASTMatrix ERROR: invalid group number '3' in entry 2", 1},
        {"group number 0", "1 1\n0 A 2 B\n5\n", "ReadBLASTMatrix ERROR: invalid group number '0' in entry 1", 0},
        {"group number not a number", "1 1\n1 A x B\n5\n", "ReadBLASTMatrix ERROR: invalid group number 'x'", 1},
        {"name list ends early", "2 2\n1 A 1 B 2 C\n", "ReadBLASTMatrix ERROR: name list ends after 3 of 4 entries",
         3},
        {"name missing at the end", "1 1\n1 A 2\n", "ReadBLASTMatrix ERROR: name list ends after 1 of 2 entries", 1},
        {"size too large for the file", "100000 100000\n1 A 2 B\n5\n",
         "ReadBLASTMatrix ERROR: name list ends after 2 of 200000 entries", 2},
        {"size whose product overflows", "4294967295 4294967295\n1 A\n",
         "ReadBLASTMatrix ERROR: name list ends after 1 of 8589934590 entries", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("b.txt", c.text);
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        // Caching is asked for on purpose: a failed read must not leave a cache that a later run
        // would load.
        EXPECT_FALSE(ph.ReadBLASTMatrix("b.txt", true));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contains(out, c.message)) << out;
        EXPECT_FALSE(contains(out, "Done!"));
        // Entries read before the failure stay in the lists; the reader does not take them back.
        EXPECT_EQ(ph.blastNodes[0].size() + ph.blastNodes[1].size(), c.listed);
        EXPECT_TRUE(ph.blastLoaded);
        EXPECT_FALSE(fileExists("b.txt.bin"));
    }
}

TEST_F(Readers, BlastTableTheTextCannotHoldFailsAtItsLine)
{
    // 40 x 40 with a complete name list but only a few short rows: far fewer
    // bytes than 1600 scores need. The failing line is reported as usual, and
    // no 40 x 40 table is made.
    std::string names;
    // Row and column names alternate, giving 40 of each and the 80 good entries expected below.
    for (int i = 0; i < 40; ++i)
        names += "1 r" + std::to_string(i) + " 2 c" + std::to_string(i) + "\n";
    std::string fullRow;
    for (int c = 0; c < 40; ++c)
        fullRow += "1 ";
    struct Case
    {
        const char* what;
        std::string rows;
        const char* message;
    } cases[] = {
        {"rows missing", fullRow + "\n" + fullRow + "\n", "ReadBLASTMatrix - not enough lines (2 of 40)\n"},
        {"row too short", fullRow + "\n1 2 3\n", "ReadBLASTMatrix - matrix line 1 too short (3 of 40)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("b.txt", "40 40\n" + names + c.rows);
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ph.ReadBLASTMatrix("b.txt", true));
        std::string out = testing::internal::GetCapturedStdout();
        // These messages show that the name list was accepted and the row reading had begun, so
        // the failure comes from the rows and not from an early check of the size.
        EXPECT_TRUE(contains(out, "ReadBLASTMatrix: 80 good, 0 fails\nReadBLASTMatrix: Loading Matrix (1600 entries)...\n"
                                  "ReadBLASTMatrix: Reading text (may take a while)...\n"))
            << out;
        EXPECT_TRUE(contains(out, c.message)) << out;
        EXPECT_EQ(ph.blastNodes[0].size(), 40u);
        EXPECT_EQ(ph.blastNodes[1].size(), 40u);
        EXPECT_TRUE(ph.blastMatrix.data.empty());
        EXPECT_FALSE(fileExists("b.txt.bin"));
    }
}

TEST_F(Readers, BlastTextFromAPipe)
{
    // A pipe has no size to bound the table by; it is read like a file.
    ASSERT_EQ(mkfifo("b.fifo", 0600), 0);
    // The writer needs its own thread, because opening one end of a named pipe blocks until the
    // other end is opened. In a single thread the test would hang here.
    std::thread writer([] { writeFile("b.fifo", kBlastExample); });
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    bool ok = ph.ReadBLASTMatrix("b.fifo", false);
    std::string out = testing::internal::GetCapturedStdout();
    // The thread is joined before the results are checked, since destroying a thread that is still
    // joinable ends the whole program.
    writer.join();
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(ph.blastMatrix.data, (std::vector<double>{0.5, 0, 12.3, 0, 7, 1e-3}));
}

TEST_F(Readers, BlastSizeOnlyLineForZeroSize)
{
    writeFile("b.txt", "0 5\n");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ph.ReadBLASTMatrix("b.txt", true));
    // The complete output is compared, to show that a zero dimension stops the read right after
    // the size line, with no message about names.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadBLASTMatrix: w = 5, h = 0\n");
}

TEST_F(Readers, BlastCacheIsWrittenAndReusedAsIs)
{
    writeFile("b.txt", kBlastExample);
    {
        // The first read parses the text and leaves the cache behind; the holder's block ends so
        // that the second read starts with an empty one.
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", true));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(fileExists("b.txt.bin"));
    }
    // Change the text: a second read must take the scores from the cache.
    writeFile("b.txt",
              "2 3\n1 YAL001C 1 YBR123W\n2 FBgn01 2 FBgn02 2 FBgn03\n9 9 9\n9 9 9\n");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", true));
    std::string out = testing::internal::GetCapturedStdout();
    // The name list is still read from the text, hence the 5 good entries, but the message about
    // reading text and the progress bar are absent because the scores came from the cache.
    EXPECT_EQ(out,
              "ReadBLASTMatrix: w = 3, h = 2\nReadBLASTMatrix: 5 good, 0 fails\n"
              "ReadBLASTMatrix: Loading Matrix (6 entries)...\nReadBLASTMatrix: ... Done!\n");
    EXPECT_EQ(ph.blastMatrix.data, (std::vector<double>{0.5, 0, 12.3, 0, 7, 1e-3}));

    // Without the cache the text is parsed again.
    ProteinHolder fresh(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fresh.ReadBLASTMatrix("b.txt", false));
    testing::internal::GetCapturedStdout();
    // All six scores are now the 9 of the changed text, which shows that the old values above
    // really came from the cache.
    EXPECT_EQ(fresh.blastMatrix.data, std::vector<double>(6, 9.0));
}

TEST_F(Readers, BlastNoWorkfilesReadsButNeverWritesTheCache)
{
    // Both holders below use this setting. It forbids writing a cache but not using one that is
    // already there.
    settings.noWorkfiles = 1;
    writeFile("b.txt", kBlastExample);
    {
        ProteinHolder ph(settings);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", true));
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(fileExists("b.txt.bin"));
    }
    Matrix<double> cached;
    // Width first, then height: the size has to fit the 2 by 3 header of the text.
    cached.resize(3, 2);
    // The values differ from those of the text, so the result shows which source was used.
    cached.data = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(cached.writeToFile("b.txt.bin", true));
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", true));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "Reading text"));
    EXPECT_EQ(ph.blastMatrix.data, cached.data);
}

TEST_F(Readers, BlastDamagedCacheFallsBackToTheText)
{
    writeFile("b.txt", kBlastExample);
    // The content is no complete matrix file. The reader must notice that and parse the text, not
    // fail or load wrong scores.
    writeFile("b.txt.bin", "XTM.garbage");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", true));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "Reading text"));
    EXPECT_EQ(ph.blastMatrix.data, (std::vector<double>{0.5, 0, 12.3, 0, 7, 1e-3}));
    // The damaged file was replaced by a good one.
    Matrix<double> reread;
    // The cache is read back directly, without the BLAST reader, so that a second fallback to the
    // text cannot hide a bad file.
    EXPECT_TRUE(reread.readFromFile("b.txt.bin"));
    EXPECT_EQ(reread.data, ph.blastMatrix.data);
}

TEST_F(Readers, BlastLongRowsCrossTheReadBuffer)
{
    // Rows far longer than one read chunk, with CRLF line ends.
    const uint32_t H = 3, W = 200000;
    std::string text = std::to_string(H) + " " + std::to_string(W) + "\n";
    for (uint32_t r = 0; r < H; ++r)
        text += "1 r" + std::to_string(r) + " ";
    // A line break follows every tenth name. The last one, c199999, ends in 9 and so gets a break
    // too, which puts row 0 on a line of its own.
    for (uint32_t c = 0; c < W; ++c)
        text += "2 c" + std::to_string(c) + (c % 10 == 9 ? "\n" : " ");
    for (uint32_t r = 0; r < H; ++r)
    {
        // Each score is its own position plus a quarter, so a value lost or split at a buffer edge
        // shifts or changes what follows. Row 1, column 0, for example, is 200000.25. Numbers of
        // this form are exact in a double and can be compared with !=.
        for (uint32_t c = 0; c < W; ++c)
            text += std::to_string(r * W + c) + ".25 ";
        // The space and carriage return left at the end of a row must not be taken for another
        // score.
        text += "\r\n";
    }
    writeFile("b.txt", text);
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ph.ReadBLASTMatrix("b.txt", false));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ph.blastMatrix.data.size(), size_t(H) * W);
    // Mismatches are counted and checked once, because a separate check for each of the 600000
    // scores could flood the log.
    size_t wrong = 0;
    for (size_t i = 0; i < ph.blastMatrix.data.size(); ++i)
        wrong += ph.blastMatrix.data[i] != double(i) + 0.25;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Readers, BlastScoresAreCorrectlyRounded)
{
    // Decimals of every length around the 15-digit boundary, with and without
    // exponent: each score must equal what strtod makes of its text, bit for bit.
    std::vector<std::string> texts = {"-0", "0.1", "0.3", "123456789012345", "1234567890123456", "9.99999999999999",
                                      "0.000000000000001", "0.1000000000000001", "4503599627370497.5", "2.5e-5",
                                      "-17.125", "99999999999999.9", "1e22", "3.14159265358979323846"};
    // The start value is fixed, so each run tests the same strings and a failure can be repeated.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 400; ++i)
    {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;  // xorshift: varied digit strings
        // Between 1 and 18 digits are kept, which covers both sides of the 15-digit boundary.
        std::string digits = std::to_string(x).substr(0, 1 + x % 18);
        // The point may fall anywhere, ends included: for the digits 1234, position 0 gives
        // ".1234", 2 gives "12.34" and 4 gives "1234.".
        size_t point = (x >> 8) % (digits.size() + 1);
        texts.push_back((x & 1 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point));
    }
    std::string row;
    for (const std::string& t : texts)
        row += t + " ";
    // The file is a single row with one column per text. The lambda builds the column names in
    // place, and since each ends its line, the scores start on a line of their own.
    writeFile("b.txt", "1 " + std::to_string(texts.size()) + "\n1 A\n" + [&] {
        std::string list;
        for (size_t c = 0; c < texts.size(); ++c)
            list += "2 c" + std::to_string(c) + "\n";
        return list;
    }() + row + "\n");
    ProteinHolder ph(settings);
    testing::internal::CaptureStdout();
    // A fatal check, because the loop below reads one score per text and would run past the data
    // after a failed read.
    ASSERT_TRUE(ph.ReadBLASTMatrix("b.txt", false));
    testing::internal::GetCapturedStdout();
    for (size_t c = 0; c < texts.size(); ++c)
    {
        double expected = strtod(texts[c].c_str(), nullptr);
        // The bytes are compared because == treats -0 and 0 as equal, and the first text, "-0",
        // has to keep its sign.
        EXPECT_EQ(memcmp(&ph.blastMatrix.data[c], &expected, sizeof(double)), 0)
            << texts[c] << " read as " << ph.blastMatrix.data[c];
    }
}
