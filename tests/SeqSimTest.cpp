/*
 * Checks how lines of two protein names and a similarity become a table of distances (1 -
 * similarity), how that table is kept in a binary cache file, and when it stays in memory. The
 * tests build two tiny networks, call prepare() for the node ids and roles, then either run the
 * sequence step alone through setup(), call the text reader directly, or run the whole preparation
 * with precalc(). Pairs that the text does not name keep pairNullValue. Files are named relative
 * to the working folder, so cases looped within one test share seq.txt and its caches.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DataHolder.h"
#include "DataHolderTestUtil.h"
#include "Matrix.h"
#include "TestUtil.h"

namespace
{
class SeqSimTest : public TempDirTest
{
};

// Group 0: a, b. Group 1: x, y, z. No edges needed.
void buildNetworks(TestNetworks& t, const std::string& file = "seq.txt")
{
    // The order of the names fixes the ids, which start at 1: a 1, b 2 and x 1, y 2, z 3. Row 0
    // and column 0 of the table belong to no protein, hence the sizes nRef + 1 and nVar + 1.
    for (const char* n : {"a", "b"})
        t.addNode(0, n);
    for (const char* n : {"x", "y", "z"})
        t.addNode(1, n);
    // Sets the name only. Each test writes the file itself, or leaves it out to see what a missing
    // one does.
    t.settings.seqSimFile = file;
}

// Table value of the pair (group-0 name, group-1 name): row reference id, column variable id.
double cell(const TestNetworks& t, const Matrix<double>& m, const std::string& n0, const std::string& n1)
{
    TestNetworks& tt = const_cast<TestNetworks&>(t);
    const uint32_t id0 = tt.node(0, n0)->id, id1 = tt.node(1, n1)->id;
    // Matrix::at takes the column first, while PairTable's call operator takes the row first. With
    // varGroup 0 the group-0 protein is the variable one, so its id is the column and comes first
    // here.
    return t.data.varGroup() == 0 ? m.at(id0, id1) : m.at(id1, id0);
}

// The key depends on what the text holds, so ask for the name once seq.txt has its final content.
std::string seqsimName(const DataHolder& d)
{
    return "seqsim-" + std::to_string(d._SeqSimCacheKey()) + ".bin";
}

// Runs the sequence step without the rest of the preparation, so prepare() must have succeeded
// before. The result goes out through ok, which leaves the captured output as the return value for
// the caller to compare.
std::string setup(TestNetworks& t, bool& ok)
{
    testing::internal::CaptureStdout();
    ok = t.data._SetupSEQSIMMatrix();
    return testing::internal::GetCapturedStdout();
}
} // namespace

// The file names its group first whatever the roles; the table is always reference x variable.
TEST_F(SeqSimTest, PairLandsInTheRoleOrientedCell)
{
    for (uint32_t varGroup : {0u, 1u})
        for (uint32_t seqSimGroup : {0u, 1u})
        {
            SCOPED_TRACE(testing::Message() << "varGroup " << varGroup << ", seqSimGroup " << seqSimGroup);
            TestNetworks t;
            t.settings.varGroup = varGroup;
            t.settings.seqSimGroup = seqSimGroup;
            // A null value of 0.3 differs from the named pair's distance of about 0.2, so a cell
            // that was never written cannot pass for the named one.
            t.settings.pairNullValue = 0.3;
            // With no cache written, each of the four combinations has to read the text, as the
            // expected messages demand.
            t.settings.noWorkfiles = 1;
            buildNetworks(t);
            // b has id 2, z id 3: a transposed cell shows.
            writeFile("seq.txt", seqSimGroup == 0 ? "b z 0.8\n" : "z b 0.8\n");
            ASSERT_TRUE(t.prepare()) << t.out;
            bool ok = false;
            const std::string out = setup(t, ok);
            ASSERT_TRUE(ok) << out;
            // rfind with position 0 matches only at the start, so these two messages must come
            // first; later output is free.
            EXPECT_EQ(out.rfind("DataHolder: Loading sequence similarity matrix (seq.txt)\n"
                                "DataHolder: Loading sequence similarity from text file (may take a while...)\n",
                                0),
                      0u)
                << out;
            EXPECT_TRUE(contains(out, "ReadSEQSIMMatrix: ... Done!\n"));

            const PairTable& m = t.data.seqSimScores;
            ASSERT_EQ(m.width, t.nVar() + 1);
            ASSERT_EQ(m.height, t.nRef() + 1);
            // Unnamed pairs and the border keep the null value itself, [0][0] included.
            for (uint64_t r = 0; r < m.height; ++r)
                for (uint64_t c = 0; c < m.width; ++c)
                {
                    // With varGroup 0 the table has 4 rows and 3 columns and the named cell is row
                    // 3 (z), column 2 (b). With varGroup 1 it has 3 rows and 4 columns and the
                    // cell is row 2, column 3. seqSimGroup only changes the order of names in the
                    // text, never the cell.
                    const bool named = (varGroup == 0 ? (c == t.node(0, "b")->id && r == t.node(1, "z")->id)
                                                      : (r == t.node(0, "b")->id && c == t.node(1, "z")->id));
                    // The comparison is exact, so the expected value is written as 1 - 0.8: in
                    // doubles that is not the same number as 0.2.
                    EXPECT_EQ(m(r, c), named ? 1 - 0.8 : 0.3) << r << "," << c;
                }
        }
}

TEST_F(SeqSimTest, LineValues)
{
    struct Case
    {
        const char* what;
        const char* text;
        double pairNull;
        // This is a distance: 1.7 is cut to similarity 1 and gives 0, and -0.3 is cut to 0 and
        // gives 1. The null value plays two parts: with 0.4, a named pair without a number takes
        // it as its similarity and gets 0.6, while an unnamed pair holds 0.4 itself.
        double expected; // for the pair (a, x)
        bool excessWarning;
    } cases[] = {
        {"above 1 clamps", "a x 1.7\n", 1.0, 0, false},
        {"below 0 clamps", "a x -0.3\n", 1.0, 1, false},
        {"no number: the null value is the similarity", "a x\n", 1.0, 0, false},
        {"no number, other null value", "a x\n", 0.4, 1 - 0.4, false},
        {"not a number reads as 0", "a x abc\n", 1.0, 1, false},
        {"excess entry", "a x 0.5 more\n", 1.0, 0.5, true},
        {"names cut at the bar", "a|alias x|other 0.25\n", 1.0, 0.75, false},
        {"last line wins", "a x 0.1\r\n\na x 0.6\n", 1.0, 1 - 0.6, false},
        {"no final line feed", "b y 0.9\na x 0.9", 1.0, 1 - 0.9, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        t.settings.pairNullValue = c.pairNull;
        buildNetworks(t);
        ASSERT_TRUE(t.prepare()) << t.out;
        writeFile("lines.txt", c.text);
        Matrix<double> m;
        testing::internal::CaptureStdout();
        // Calling the reader directly bypasses the cache and the file name in the settings. The 0
        // says that the first name on a line belongs to group 0.
        const bool ok = t.data._ReadSEQSIMMatrixText("lines.txt", 0, m);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << out;
        ASSERT_EQ(m.width, t.nVar() + 1);
        ASSERT_EQ(m.height, t.nRef() + 1);
        EXPECT_DOUBLE_EQ(cell(t, m, "a", "x"), c.expected);
        // No case names b and z, so this cell shows that the table was filled with the null value
        // before the lines were applied.
        EXPECT_EQ(cell(t, m, "b", "z"), c.pairNull);
        EXPECT_EQ(contains(out, "ReadSEQSIMMatrix WARNING: Excess data on line 1 (expected 3 entries per line)\n"),
                  c.excessWarning)
            << out;
        EXPECT_TRUE(contains(out, "ReadSEQSIMMatrix: ... Done!\n"));
    }
}

// Line 2 names an unknown second protein, line 3 is empty, line 4 an unknown first
// one, line 5 swaps the groups (both unknown); line 6 is still read.
TEST_F(SeqSimTest, UnknownNamesAreAllReportedAndFail)
{
    TestNetworks t;
    buildNetworks(t);
    writeFile("seq.txt", "a x 0.5\na qq 0.5\n\nzz x 0.1\nx a 0.2\nb y 0.3\n");
    ASSERT_TRUE(t.prepare()) << t.out;

    Matrix<double> m;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t.data._ReadSEQSIMMatrixText("seq.txt", 0, m));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line :
         {"ReadSEQSIMMatrix ERROR: Unknown second protein on line 2: 'qq'\n",
          "ReadSEQSIMMatrix ERROR: Unknown first protein on line 4: 'zz'\n",
          "ReadSEQSIMMatrix ERROR: Unknown first protein on line 5: 'x'\n",
          "ReadSEQSIMMatrix ERROR: Unknown second protein on line 5: 'a'\n", "ReadSEQSIMMatrix: There were errors.\n"})
        EXPECT_TRUE(contains(out, line)) << line << out;
    EXPECT_FALSE(contains(out, "Done!"));
    // The good line after the errors was still stored, as 1 - 0.3, so a table filled by a failed
    // read looks usable; only the return value tells.
    EXPECT_DOUBLE_EQ(cell(t, m, "b", "y"), 0.7);

    // Through the pipeline: preparation fails and no cache is written.
    ASSERT_FALSE(t.precalc());
    EXPECT_FALSE(t.data.precalcDone);
    // After a failure the data holder is left with an empty table, not a partly filled one.
    EXPECT_EQ(t.data.seqSimScores.width, 0u);
    EXPECT_FALSE(fileExists(seqsimName(t.data)));
}

TEST_F(SeqSimTest, MissingFileFailsThePipeline)
{
    TestNetworks t;
    buildNetworks(t, "missing.txt");
    // prepare() succeeds without the sequence file; it is first needed in precalc().
    ASSERT_TRUE(t.prepare()) << t.out;
    EXPECT_FALSE(t.precalc());
    // The whole output is compared, so a message from any later preparation step would fail the
    // test as well.
    EXPECT_EQ(t.out, "DataHolder: Loading sequence similarity matrix (missing.txt)\n"
                     "DataHolder: Loading sequence similarity from text file (may take a while...)\n"
                     "ReadSEQSIMMatrix ERROR: File not found: missing.txt\n");
    EXPECT_FALSE(t.data.precalcDone);
}

TEST_F(SeqSimTest, UnusedWhenBothWeightsAreZero)
{
    TestNetworks t;
    t.settings.pairWeightSeqSim = 0;
    t.settings.weightSeqSim = 0;
    // The missing file is deliberate: any attempt to read it would print messages and fail, so
    // silence and success together show that the step was skipped.
    buildNetworks(t, "missing.txt");
    ASSERT_TRUE(t.prepare()) << t.out;
    bool ok = false;
    EXPECT_EQ(setup(t, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.data.seqSimScores.width, 0u);
    EXPECT_FALSE(t.data.seqSimScores.stored());
}

TEST_F(SeqSimTest, CacheFile)
{
    enum Existing
    {
        NONE,
        // 0.125 is exact in binary and is neither the text's distance (1 - 0.75 = 0.25) nor the
        // null value 1.0, so one cell tells where the table came from.
        MARKER,    // right size, every cell 0.125
        WRONG_SIZE // one row short
    };
    struct Case
    {
        const char* what;
        Existing existing;
        uint32_t noWorkfiles;
        bool textRead;
        // False for the last case although a file does remain: it still has its wrong size, since
        // without work files it is not rewritten.
        bool fileAfter; // a file of the right size exists afterwards
    } cases[] = {
        {"no file: text read, cache written", NONE, 0, true, true},
        {"no file, no work files: not written", NONE, 1, true, false},
        {"file present: read instead of the text", MARKER, 0, false, true},
        {"file present, no work files: still read", MARKER, 1, false, true},
        {"wrong size: text read, cache rewritten", WRONG_SIZE, 0, true, true},
        {"wrong size, no work files: text read, left alone", WRONG_SIZE, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        t.settings.noWorkfiles = c.noWorkfiles;
        t.settings.varGroup = 1;
        buildNetworks(t);
        writeFile("seq.txt", "a x 0.75\n");
        ASSERT_TRUE(t.prepare()) << t.out;
        const std::string file = seqsimName(t.data);
        // An earlier case may have left a cache under this name, which would spoil the cases that
        // start without one.
        std::remove(file.c_str());
        if (c.existing != NONE)
        {
            Matrix<double> m;
            // Width comes first. With varGroup 1 the full table is 4 wide and 3 high, and the
            // WRONG_SIZE file has only 2 rows.
            m.resize(uint32_t(t.nVar() + 1), uint32_t(t.nRef() + (c.existing == MARKER ? 1 : 0)));
            std::fill(m.data.begin(), m.data.end(), 0.125);
            ASSERT_TRUE(m.writeToFile(file, true));
        }

        bool ok = false;
        const std::string out = setup(t, ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_TRUE(contains(out, "DataHolder: Loading sequence similarity matrix (seq.txt)\n"));
        EXPECT_EQ(contains(out, "DataHolder: Loading sequence similarity from text file (may take a while...)\n"),
                  c.textRead)
            << out;
        const PairTable& m = t.data.seqSimScores;
        ASSERT_EQ(m.width, t.nVar() + 1);
        ASSERT_EQ(m.height, t.nRef() + 1);
        const uint32_t a = t.node(0, "a")->id, x = t.node(1, "x")->id;
        EXPECT_EQ(m(a, x), c.textRead ? 0.25 : 0.125);
        EXPECT_EQ(m(0, 0), c.textRead ? 1.0 : 0.125);

        Matrix<double> after;
        const bool readable = after.readFromFile(file);
        EXPECT_EQ(readable && after.width == t.nVar() + 1 && after.height == t.nRef() + 1, c.fileAfter);
        if (c.textRead && c.fileAfter)
        {
            // The cache holds distances in the table's own orientation: column x, row a here, the
            // same cell as m(a, x) above.
            EXPECT_EQ(after.at(x, a), 0.25);
        }
    }
}

// Runs one after another in one folder: the cache serves a later run only when
// it was made of the same text, group and null value; every run's table is
// that of its own text. A text that is gone fails the run, as without a cache.
TEST_F(SeqSimTest, CacheServesOnlyTheSameText)
{
    // The order of the runs matters. The fourth finds the cache of the first, which must have
    // survived the third run's different text, so caches of different texts stand side by side.
    struct Run
    {
        const char* what;
        const char* text;  // nullptr: no file
        uint32_t group;
        double pairNull;
        // True for the last run too, because the message about the text file is printed before the
        // file is found to be missing.
        bool textRead;
        double bz;  // the table's cell for (b, z)
    } runs[] = {
        {"first text", "b z 0.6\n", 0, 1.0, true, 1 - 0.6},
        {"the same text: the cache", "b z 0.6\n", 0, 1.0, false, 1 - 0.6},
        {"another score: the text", "b z 0.3\n", 0, 1.0, true, 1 - 0.3},
        {"the first text again: its cache", "b z 0.6\n", 0, 1.0, false, 1 - 0.6},
        {"another null value: the text", "b z 0.6\n", 0, 0.5, true, 1 - 0.6},
        {"the same text, other group: the text", "z b 0.6\n", 1, 1.0, true, 1 - 0.6},
        {"no text: fails", nullptr, 0, 1.0, true, 0},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        TestNetworks t;
        buildNetworks(t);
        t.settings.weightSeqSim = 1;  // the final score reads the table, so it is kept
        t.settings.seqSimGroup = run.group;
        t.settings.pairNullValue = run.pairNull;
        if (run.text)
            writeFile("seq.txt", run.text);
        else
            std::remove("seq.txt");
        const bool ok = t.prepareAndPrecalc();
        EXPECT_TRUE(contains(t.out, "DataHolder: Loading sequence similarity matrix (seq.txt)\n"));
        EXPECT_EQ(contains(t.out, "from text file"), run.textRead) << t.out;
        // The caches of earlier runs are still in the folder, yet none may stand in for the
        // missing text. There is no table to look at afterwards, so bz is not used.
        if (!run.text)
        {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(contains(t.out, "ReadSEQSIMMatrix ERROR: File not found: seq.txt\n")) << t.out;
            continue;
        }
        ASSERT_TRUE(ok) << t.out;
        const uint32_t b = t.node(0, "b")->id, z = t.node(1, "z")->id, a = t.node(0, "a")->id;
        EXPECT_EQ(t.data.seqSimScores(z, b), run.bz);
        // No text names a and z, so this cell follows the run's own null value: 0.5 in the fifth
        // run, 1.0 in the others that succeed.
        EXPECT_EQ(t.data.seqSimScores(z, a), run.pairNull);
        // The sequence term enters the combined table (BLAST absent, weight 1).
        EXPECT_EQ(t.data.combinedScores(z, b), t.data.nodeDistScores(z, b) * t.settings.pairWeightNodeDist +
                                                   t.data.graphletScores(z, b) * t.settings.pairWeightGraphlets +
                                                   run.bz * t.settings.pairWeightSeqSim);
    }
}

// Only the final score reads the sequence table after preparation: without its
// weight the table is gone once it has entered the combined table.
TEST_F(SeqSimTest, TableIsKeptOnlyForTheFinalScore)
{
    // pairWeightSeqSim keeps its default in both rounds, so the table is built and enters the
    // combined scores either way; only its fate afterwards differs.
    for (double weight : {0.0, 0.5})
    {
        SCOPED_TRACE(testing::Message() << "weightSeqSim " << weight);
        TestNetworks t;
        buildNetworks(t);
        t.settings.weightSeqSim = weight;
        writeFile("seq.txt", "b z 0.6\n");
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        const uint32_t b = t.node(0, "b")->id, z = t.node(1, "z")->id;
        EXPECT_EQ(t.data.combinedScores(z, b), t.data.nodeDistScores(z, b) * t.settings.pairWeightNodeDist +
                                                   t.data.graphletScores(z, b) * t.settings.pairWeightGraphlets +
                                                   (1 - 0.6) * t.settings.pairWeightSeqSim);
        EXPECT_EQ(t.data.seqSimScores.stored(), weight > 0);
        // A released table has no cells to read, so the value is looked at only when the final
        // score has a weight for it.
        if (weight > 0)
        {
            EXPECT_EQ(t.data.seqSimScores(z, b), 1 - 0.6);
        }
    }
}
