/*
 * Runs ProteinHolder::Prepare() on small networks of two groups and checks its printed report, the
 * ids it gives and the connectivity matrices it builds. A test adds pairs by name, sometimes
 * attaches BLAST lists or graphlet flags, and only then prepares, because ids, checks and matrices
 * all depend on what is there by that point. Finished matrices are kept as files in the working
 * directory, named after the names and degrees of a group. The cache tests therefore place or
 * leave such a file, prepare a fresh holder and tell loading from building by the progress display
 * in the output.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ProteinHolder.h"
#include "TestUtil.h"
#include "UserSettings.h"

namespace {

using Strings = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// True when the parts appear in this order.
bool inOrder(const std::string& text, const Strings& parts)
{
    // The search for each part starts behind the one before, so parts cannot overlap and a text
    // listed twice must occur twice.
    size_t pos = 0;
    for (const std::string& p : parts)
    {
        size_t at = text.find(p, pos);
        if (at == std::string::npos)
        {
            // The failure is recorded here with the whole text, so callers need not look at the
            // returned value.
            ADD_FAILURE() << "missing or out of order: " << p << "\nin:\n" << text;
            return false;
        }
        pos = at + p.size();
    }
    return true;
}

// Lists the matrix files in the working directory. An empty result means that none was written, or
// that the directory could not be opened.
Strings cacheFiles()
{
    Strings out;
    if (DIR* d = opendir("."))
    {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("conn-matrix-", 0) == 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    // readdir() gives no particular order, and the result is compared with a list.
    std::sort(out.begin(), out.end());
    return out;
}

class Prepare : public TempDirTest
{
protected:
    // Many tests use the same names in both groups. These would be prematched, and prematched
    // pairs take the first ids, so it is off unless a test is about just that.
    Prepare() { settings.matchSameNames = 0; }

    // Prepares the holder and returns what it printed. The capture ends before the result is
    // checked, so a wrong result shows the full output, and the test goes on after it.
    std::string run(ProteinHolder& ph, bool expected)
    {
        testing::internal::CaptureStdout();
        bool ok = ph.Prepare();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, expected) << out;
        return out;
    }

    // Both groups: a -> b, b -> c (a, b, c get ids 1, 2, 3).
    void addChain(ProteinHolder& ph)
    {
        // b -> c goes in first on purpose: the ids 1, 2, 3 for a, b, c then show that numbering
        // follows the names and not the order of adding.
        for (uint32_t g = 0; g < 2; ++g)
        {
            ph._AddPairByName(g, "b", "c");
            ph._AddPairByName(g, "a", "b");
        }
    }

    // The tests change this before they build a ProteinHolder from it.
    UserSettings settings;
};

}  // namespace

TEST_F(Prepare, EmptyGroupStopsAfterTheSizeLine)
{
    ProteinHolder ph(settings);
    // With true as the last argument Get() creates the protein, with false it only looks it up.
    // Group 1 stays without any.
    ph.Get(0, "A", true);
    ph.blastLoaded = true;  // not even looked at
    EXPECT_EQ(run(ph, false),
              "Group sizes: {name->Node} = [1, 0]\n"
              "ERROR: At least one network is empty. Did the files load correctly?\n");
    // Ids start at 1, so 0 means that none was given: the stop comes before the numbering.
    EXPECT_EQ(ph.Get(0, "A", false)->id, 0u);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(Prepare, WithoutOptionalDataEverythingIsGood)
{
    // group 0: a -> b -> c      group 1: x -> y
    ProteinHolder ph(settings);
    ph._AddPairByName(0, "a", "b");
    ph._AddPairByName(0, "b", "c");
    ph._AddPairByName(1, "x", "y");
    std::string out = run(ph, true);
    // Compared word for word up to the matrices. The part after that holds the progress display,
    // so only its fixed pieces are looked for, in order.
    EXPECT_EQ(out.substr(0, out.find("Setting up")),
              "Group sizes: {name->Node} = [3, 2]\n"
              "Raw BLAST matrix size: 0\n"
              "Raw BLAST matrix group sizes: [0, 0]\n"
              "Total nodes prematched: 0\n"
              "Prepare: Everything good!\n"
              "Precalculating graphlet logs...\n");
    inOrder(out, {"Setting up connectivity matrix for group 0 ...\n", "100% (3/3)\r\n",
                  "Setting up connectivity matrix for group 1 ...\n", "100% (2/2)\r\n"});
    // Each group is numbered on its own from 1, so b in group 0 and y in group 1 both have id 2.
    EXPECT_EQ(ph.Get(0, "a", false)->id, 1u);
    EXPECT_EQ(ph.Get(0, "c", false)->id, 3u);
    EXPECT_EQ(ph.Get(1, "y", false)->id, 2u);
    // The groups differ in their names, so each has its own file.
    EXPECT_EQ(cacheFiles().size(), 2u);
    // b has one outgoing edge. The logarithm of the out-degree itself would be 0, so log 2 shows
    // that this is not what is stored.
    EXPECT_DOUBLE_EQ(ph.Get(0, "b", false)->proto->outDegreeLog, std::log(2.0));
}

TEST_F(Prepare, ConnectivityMatrixHasTargetRowsAndSourceColumns)
{
    // a(1) -> b(2) -> c(3): bytes at row 2 column 1 and row 3 column 2.
    const std::vector<unsigned char> directed = {0, 0, 0, 0,  //
                                                 0, 0, 0, 0,  //
                                                 0, 1, 0, 0,  //
                                                 0, 0, 1, 0};
    // Each edge sets two bytes, so the matrix equals its own transpose.
    const std::vector<unsigned char> undirected = {0, 0, 0, 0,  //
                                                   0, 0, 1, 0,  //
                                                   0, 1, 0, 1,  //
                                                   0, 0, 1, 0};
    // Both passes work in the same directory. Whatever file the directed pass left, the second one
    // must end up with the symmetric matrix.
    for (uint32_t undir : {0u, 1u})
    {
        SCOPED_TRACE(undir);
        settings.forceUndirectedEdges = undir;
        ProteinHolder ph(settings);
        addChain(ph);
        run(ph, true);
        for (int g = 0; g < 2; ++g)
        {
            // Three nodes need a side of 4: ids are used directly as row and column, and row 0 and
            // column 0 stay zero because no node has id 0.
            ASSERT_EQ(ph.connMatrix[g].width, 4u);
            ASSERT_EQ(ph.connMatrix[g].height, 4u);
            EXPECT_EQ(ph.connMatrix[g].data, undir ? undirected : directed);
        }
        EXPECT_EQ(ph.connMatrix[0].data[14], 1);  // source id 2, target id 3: 3 * 4 + 2
    }
}

TEST_F(Prepare, ConnectivityMatrixMatchesEveryPairTest)
{
    // A scrambled directed graph on 40 nodes in group 0 (some pairs both ways,
    // a few self-loops refused); every (source, target) pair is checked.
    ProteinHolder ph(settings);
    // Group 1 needs one protein, or Prepare() would stop at the empty group before building
    // anything.
    ph.Get(1, "only", true);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 150; ++i)
        ph._AddPairByName(0, "n" + std::to_string((i * 7 + 3) % 40), "n" + std::to_string((i * 13 + 5) % 37));
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ph.Prepare());
    testing::internal::GetCapturedStdout();
    const Matrix<unsigned char>& m = ph.connMatrix[0];
    // Taken from the holder and not assumed to be 40, as refused pairs may add no node.
    const uint32_t n = uint32_t(ph.nodesById[0].size());
    ASSERT_EQ(m.width, n + 1);
    ASSERT_EQ(m.height, n + 1);
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
        {
            // x is the source id and y the target id, and the node with id k is at position k - 1
            // of nodesById. Testing x and y first keeps the unsigned 0 - 1 from being used as an
            // index, and demands zeros in row 0 and column 0.
            bool edge = x && y && ph.nodesById[0][x - 1]->outNeighbors.count(ph.nodesById[0][y - 1]);
            ASSERT_EQ(m.at(x, y), edge ? 1 : 0) << "row " << y << " column " << x;
        }
}

// The file name depends on the names and degrees only, so equal names do not prove equal networks.
// The tests on rewired networks below rest on this.
TEST_F(Prepare, CacheFileNameFollowsNamesAndDegrees)
{
    UserSettings s;
    ProteinHolder ph(s);
    ph._AddPairByName(0, "A", "B");
    // The exact numbers are pinned because a changed formula would leave existing cache files
    // unfound.
    EXPECT_EQ(_MakeConnectivityMatrixFilename(ph.nodesByName[0]), "conn-matrix-25952388-417071953.bin");
    EXPECT_EQ(_MakeConnectivityMatrixFilename(ph.nodesByName[1]), "conn-matrix-1-1.bin");

    // Same names and degree triples with other edges: same name.
    // group 0: A -> B, C -> D      group 1: A -> D, C -> B
    ProteinHolder p2(s);
    // In both groups A and C have one outgoing edge and B and D one incoming, so every protein has
    // the same degrees although the edges differ.
    p2._AddPairByName(0, "A", "B");
    p2._AddPairByName(0, "C", "D");
    p2._AddPairByName(1, "A", "D");
    p2._AddPairByName(1, "C", "B");
    EXPECT_EQ(_MakeConnectivityMatrixFilename(p2.nodesByName[0]), _MakeConnectivityMatrixFilename(p2.nodesByName[1]));
    // Reversing one edge changes the degree triples, and so the name.
    p2._AddPairByName(1, "D", "C");
    // With D -> C in group 1, D gains an outgoing edge and C an incoming one, while group 0 keeps
    // its degrees.
    EXPECT_NE(_MakeConnectivityMatrixFilename(p2.nodesByName[0]), _MakeConnectivityMatrixFilename(p2.nodesByName[1]));
}

TEST_F(Prepare, SecondRunLoadsTheCachedMatrices)
{
    {
        // This holder is gone at the end of the block, so only the file can carry the matrix over
        // to the second run.
        ProteinHolder ph(settings);
        addChain(ph);
        run(ph, true);
    }
    // Both groups have the same names and degrees, so they share one file.
    ProteinHolder probe(settings);
    addChain(probe);
    // The name can be worked out before Prepare(), since names and degrees are known once the
    // pairs are added.
    const std::string file = _MakeConnectivityMatrixFilename(probe.nodesByName[0]);
    EXPECT_EQ(cacheFiles(), Strings{file});

    std::string out = run(probe, true);
    // The two lines follow each other directly, so neither group printed a progress display in
    // between.
    inOrder(out, {"Setting up connectivity matrix for group 0 ...\nSetting up connectivity matrix for group 1 ...\n"});
    EXPECT_FALSE(contains(out, "\r["));  // no progress display
    // Row 3, column 2 is b -> c: the loaded matrix has its content, not just its size.
    EXPECT_EQ(probe.connMatrix[1].data[14], 1);
}

// The setting stops writing only. A matching file that is already there is still loaded.
TEST_F(Prepare, NoWorkfilesReadsButNeverWrites)
{
    settings.noWorkfiles = 1;
    {
        ProteinHolder ph(settings);
        addChain(ph);
        run(ph, true);
        EXPECT_TRUE(cacheFiles().empty());
    }
    // A cache file made elsewhere is still used: no progress display.
    ProteinHolder ph(settings);
    addChain(ph);
    Matrix<unsigned char> planted;
    // Side 4 for three nodes, as row and column 0 are unused. at() takes the source first, then
    // the target.
    planted.resize(4, 4);
    planted.at(1, 2) = 1;  // a -> b
    planted.at(2, 3) = 1;  // b -> c
    // The planted matrix must agree with the edges of the chain; one that does not is built anew,
    // as the next test shows. One file serves both groups because their names and degrees are
    // equal.
    ASSERT_TRUE(planted.writeToFile(_MakeConnectivityMatrixFilename(ph.nodesByName[0]), true));
    std::string out = run(ph, true);
    EXPECT_FALSE(contains(out, "\r["));
    EXPECT_EQ(ph.connMatrix[0].data, planted.data);
    EXPECT_EQ(ph.connMatrix[1].data, planted.data);
}

TEST_F(Prepare, CachedMatrixOfARewiredNetworkIsRebuilt)
{
    // a -> b, c -> d and a -> d, c -> b: same names and degree triples, so the
    // same cache file name, but different interactions.
    auto build = [](ProteinHolder& ph, const char* t1, const char* t2) {
        // a points to t1 and c to t2, in both groups alike. Swapping b and d between the two calls
        // changes the edges but no degree.
        for (uint32_t g = 0; g < 2; ++g)
        {
            ph._AddPairByName(g, "a", t1);
            ph._AddPairByName(g, "c", t2);
        }
    };
    ProteinHolder first(settings);
    build(first, "b", "d");
    run(first, true);
    ProteinHolder rewired(settings);
    build(rewired, "d", "b");
    // Without equal file names the second run would not meet the old file, and the test would
    // prove nothing.
    ASSERT_EQ(_MakeConnectivityMatrixFilename(first.nodesByName[0]),
              _MakeConnectivityMatrixFilename(rewired.nodesByName[0]));
    std::string out = run(rewired, true);
    EXPECT_TRUE(contains(out, "100% (4/4)"));  // built, not loaded
    for (uint32_t g = 0; g < 2; ++g)
    {
        const Matrix<unsigned char>& m = rewired.connMatrix[g];
        // The ids are a 1, b 2, c 3, d 4. The new edges must be there and, just as important, the
        // two of the old file must be gone.
        EXPECT_EQ(m.at(1, 4), 1);  // a -> d
        EXPECT_EQ(m.at(3, 2), 1);  // c -> b
        EXPECT_EQ(m.at(1, 2), 0);
        EXPECT_EQ(m.at(3, 4), 0);
    }
}

TEST_F(Prepare, CachedMatrixOfTheWrongSizeIsRebuilt)
{
    ProteinHolder ph(settings);
    addChain(ph);
    const std::string file = _MakeConnectivityMatrixFilename(ph.nodesByName[0]);
    // One side smaller and one larger than the 4 that three nodes need.
    for (uint32_t side : {2u, 9u})
    {
        SCOPED_TRACE(side);
        Matrix<unsigned char> stale;
        stale.resize(side, side);
        ASSERT_TRUE(stale.writeToFile(file, true));
        // ph serves only to find the file name; the run itself needs a holder that has not been
        // prepared.
        ProteinHolder fresh(settings);
        addChain(fresh);
        std::string out = run(fresh, true);
        EXPECT_TRUE(contains(out, "100% (3/3)"));
        ASSERT_EQ(fresh.connMatrix[0].width, 4u);
        ASSERT_EQ(fresh.connMatrix[0].height, 4u);
        EXPECT_EQ(fresh.connMatrix[0].data[14], 1);
        // Reads the file back, since a right matrix in memory would not show that the next run
        // finds a good one too.
        Matrix<unsigned char> reread;
        ASSERT_TRUE(reread.readFromFile(file));
        EXPECT_EQ(reread.width, 4u);  // the stale file was replaced
    }
}

// A name present in both groups gets the same id in both, ahead of all others. Here that is c with
// id 1; the rest follow by name, so a is 2 in group 0 and d is 2 in group 1.
TEST_F(Prepare, PrematchedPairsComeFirst)
{
    settings.matchSameNames = 1;
    // group 0: b, a, c      group 1: c, d
    ProteinHolder ph(settings);
    ph._AddPairByName(0, "b", "a");
    ph._AddPairByName(0, "a", "c");
    ph._AddPairByName(1, "d", "c");
    std::string out = run(ph, true);
    EXPECT_TRUE(contains(out, "Prematched nodes with name: c\nTotal nodes prematched: 1\n"));
    EXPECT_EQ(ph.Get(0, "c", false)->id, 1u);
    EXPECT_EQ(ph.Get(1, "c", false)->id, 1u);
    EXPECT_EQ(ph.Get(0, "a", false)->id, 2u);
    EXPECT_EQ(ph.Get(1, "d", false)->id, 2u);
    // a(2) -> c(1) in group 0: row 1, column 2.
    EXPECT_EQ(ph.connMatrix[0].at(2, 1), 1);
    // d(2) -> c(1) in group 1: the matrix uses the ids given after prematching.
    EXPECT_EQ(ph.connMatrix[1].at(2, 1), 1);
}

TEST_F(Prepare, BlastDataMustCoverGroupZero)
{
    // Networks: group 0 a -> b, group 1 x -> y. Each case sets up the BLAST side.
    struct Case
    {
        const char* what;
        // The order matters: the position of a name in its list becomes the blastIndex of that
        // protein, which is its row for group 0 and its column for group 1.
        Strings list0, list1;
        // Rows for group 0 and columns for group 1. "fewer group-0 entries" has a height that fits
        // its list, so the only fault left is the number of proteins.
        uint32_t h, w;
        bool ok;
        const char* message;
    } cases[] = {
        {"complete", {"b", "a"}, {"y", "x"}, 2, 2, true, "Prepare: Everything good!\n"},
        {"group 1 listed twice passes", {"a", "b"}, {"x", "y", "x"}, 2, 3, true, "Prepare: Everything good!\n"},
        {"fewer group-0 entries", {"a"}, {"x", "y"}, 1, 2, false,
         "Prepare: Different amount of BLAST matrix entries and proteins!\n"},
        {"wrong height", {"a", "b"}, {"x", "y"}, 3, 2, false, "Prepare: BLAST matrix has incorrect size!\n"},
        {"wrong width", {"a", "b"}, {"x", "y"}, 2, 1, false, "Prepare: BLAST matrix has incorrect size!\n"},
        {"group-1 node not listed", {"a", "b"}, {"x"}, 2, 1, false,
         "Prepare: Something is wrong with y\nPrepare: 1 ERRORS!\n"},
        {"group-0 name listed twice", {"a", "a"}, {"x", "y"}, 2, 2, false,
         "Prepare: Something is wrong with b\nPrepare: 1 ERRORS!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProteinHolder ph(settings);
        ph._AddPairByName(0, "a", "b");
        ph._AddPairByName(1, "x", "y");
        ph.blastLoaded = true;
        const Strings* lists[2] = {&c.list0, &c.list1};
        for (uint32_t g = 0; g < 2; ++g)
            for (const std::string& n : *lists[g])
            {
                ProteinNode* node = ph.Get(g, n, false);
                ph.blastNodes[g].push_back(node);
                // A name listed twice keeps its last position. For x, y, x that is 2, which still
                // leads back to x and passes. For a, a the count of 2 is right, but b has no entry
                // of its own and is the one reported.
                node->blastIndex = uint32_t(ph.blastNodes[g].size() - 1);
            }
        // resize() takes the width first, the other way round from the fields of the table.
        ph.blastMatrix.resize(c.w, c.h);
        std::string out = run(ph, c.ok);
        EXPECT_TRUE(contains(out, c.message)) << out;
        EXPECT_TRUE(contains(out, "Raw BLAST matrix size: " + std::to_string(c.h * c.w) + "\n"));
        EXPECT_TRUE(contains(out, "Raw BLAST matrix group sizes: [" + std::to_string(c.list0.size()) + ", " +
                                      std::to_string(c.list1.size()) + "]\n"));
    }
}

// An index is good only if it lies inside the list and the entry there is the same protein. b
// fails the first condition and x the second; a and y are right and must not be reported.
TEST_F(Prepare, BlastIndexOutsideTheListIsAFault)
{
    ProteinHolder ph(settings);
    ph._AddPairByName(0, "a", "b");
    ph._AddPairByName(1, "x", "y");
    ph.blastLoaded = true;
    ph.blastNodes[0] = {ph.Get(0, "a", false), ph.Get(0, "b", false)};
    ph.blastNodes[1] = {ph.Get(1, "x", false), ph.Get(1, "y", false)};
    ph.Get(0, "a", false)->blastIndex = 0;
    ph.Get(0, "b", false)->blastIndex = 1000;  // must not be used as an index
    ph.Get(1, "x", false)->blastIndex = 1;     // points at y
    ph.Get(1, "y", false)->blastIndex = 1;
    ph.blastMatrix.resize(2, 2);
    std::string out = run(ph, false);
    EXPECT_TRUE(contains(out, "Prepare: Something is wrong with b\nPrepare: Something is wrong with x\n"
                              "Prepare: 2 ERRORS!\n"))
        << out;
}

TEST_F(Prepare, BlastListedIsolatedProteinGetsAnId)
{
    ProteinHolder ok(settings);
    ok._AddPairByName(0, "a", "b");
    ok._AddPairByName(1, "x", "y");
    // Three rows and two columns, then each row and column as a group number and a name, then the
    // values row by row. lonely is in no added pair, so it comes into the holder only through this
    // file.
    writeFile("b2.txt", "3 2\n1 a 1 b 1 lonely\n2 x 2 y\n1 2\n3 4\n5 6\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ok.ReadBLASTMatrix("b2.txt", false));
    testing::internal::GetCapturedStdout();
    run(ok, true);
    ProteinNode* lonely = ok.Get(0, "lonely", false);
    ASSERT_NE(lonely, nullptr);
    EXPECT_TRUE(lonely->neighbors.empty());
    // By name it follows a and b, so a protein without edges is numbered like the others.
    EXPECT_EQ(lonely->id, 3u);
    // Column 1 is y and row 2 is lonely, the last value of the file.
    EXPECT_EQ(ok.blastMatrix.at(1, lonely->blastIndex), 6.0);
}

TEST_F(Prepare, GraphletsAndNamesAreCheckedPerNode)
{
    struct Case
    {
        const char* what;
        bool graphlets0, graphlets1;
        // A null pointer means no extra protein, while "" adds one whose name is empty. The code
        // below must therefore test the pointer and not the text.
        const char* extraName;  // added to group 1 with an edge to x
        bool ok;
        // Searched for inside the output. With graphlets for both groups the line about graphlet
        // logs comes twice; without any it comes once, as in WithoutOptionalDataEverythingIsGood.
        const char* message;
    } cases[] = {
        {"graphlets for group 0 only", true, false, nullptr, false,
         "Prepare: Something is wrong with x\nPrepare: Something is wrong with y\nPrepare: 2 ERRORS!\n"},
        {"graphlets for both", true, true, nullptr, true, "Prepare: Everything good!\nPrecalculating graphlet logs...\n"
                                                     "Precalculating graphlet logs...\n"},
        {"empty name", false, false, "", false, "Prepare: Something is wrong with \nPrepare: 1 ERRORS!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProteinHolder ph(settings);
        ph._AddPairByName(0, "a", "b");
        ph._AddPairByName(1, "x", "y");
        if (c.extraName)
            ph._AddPairByName(1, c.extraName, "x");
        // The flag belongs to the whole holder, so graphlets for one group make them required in
        // the other: x and y are then both faults. With the flag unset their absence is none, and
        // the last case reports just the empty name.
        if (c.graphlets0 || c.graphlets1)
            ph.graphletsLoaded = true;
        for (uint32_t g = 0; g < 2; ++g)
            if (g == 0 ? c.graphlets0 : c.graphlets1)
                for (auto& kv : ph.nodesByName[g])
                    kv.second->proto->hasGraphlets = true;
        std::string out = run(ph, c.ok);
        EXPECT_TRUE(contains(out, c.message)) << out;
    }
}
