#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Adler32.h"
#include "Agent.h"
#include "DataHolder.h"
#include "DataHolderTestUtil.h"
#include "Matrix.h"
#include "TestUtil.h"
#include "RunFlags.h"
#include "ThreadPool.h"

namespace
{
class SimilarityTest : public TempDirTest
{
};

const double NORM = 30.24731991;

// Every cell of a pair table, border included, for a table sized like the networks.
void expectTable(const TestNetworks& t, const PairTable& m,
                 double (*cell)(const ProteinNode*, const ProteinNode*))
{
    ASSERT_EQ(m.width, t.nVar() + 1);
    ASSERT_EQ(m.height, t.nRef() + 1);
    const double null = t.settings.pairNullValue;
    EXPECT_EQ(m(0, 0), 0.0);
    for (size_t c = 1; c <= t.nVar(); ++c)
        EXPECT_EQ(m(0, c), null) << "column " << c;
    for (size_t r = 1; r <= t.nRef(); ++r)
        EXPECT_EQ(m(r, 0), null) << "row " << r;
    for (size_t r = 0; r < t.nRef(); ++r)
        for (size_t v = 0; v < t.nVar(); ++v)
            EXPECT_EQ(m(t.ref(r)->id, t.var(v)->id), cell(t.var(v), t.ref(r)))
                << t.ref(r)->name() << " / " << t.var(v)->name();
}

bool sameTable(const PairTable& a, const PairTable& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (uint64_t r = 0; r < a.height; ++r)
        for (uint64_t c = 0; c < a.width; ++c)
            if (!(a(r, c) == b(r, c)))
                return false;
    return true;
}

// Group 0: p <-> q, p -> r, s isolated. Group 1: x -> y, y -> z, z -> y.
// Graphlet counts differ per node, so that any row or column mix-up shows.
// Another `variant` gives other counts to the same names.
void buildGraphletNetworks(TestNetworks& t, bool graphlets, uint32_t variant = 0)
{
    t.add(0, {{"p", "q"}, {"q", "p"}, {"p", "r"}});
    t.addNode(0, "s");
    t.add(1, {{"x", "y"}, {"y", "z"}, {"z", "y"}});
    if (!graphlets)
        return;
    const char* names[2][4] = {{"p", "q", "r", "s"}, {"x", "y", "z", nullptr}};
    uint32_t seed = 1 + variant * 11;
    for (uint32_t g = 0; g < 2; ++g)
        for (const char* n : names[g])
            if (n)
            {
                std::vector<std::pair<int, uint64_t>> counts;
                for (int i = 0; i < GRAPHLET_ORBITS; i += 1 + int(seed % 5))
                    counts.push_back({i, (seed * 7919u + uint32_t(i) * 31u) % 40u});
                t.setGraphlets(g, n, counts);
                ++seed;
            }
}

std::string grsigsName(const DataHolder& d)
{
    return "grsigs-" + std::to_string(d._GraphletCacheKey()) + ".bin";
}
} // namespace

// Group 0: iso (in 0, out 0), t (in 1, out 0), two chain middles (in 1, out 1),
// hub2 (in 2, out 1), fan (in 0, out 3).
TEST_F(SimilarityTest, NodeDegreeDistance)
{
    TestNetworks t;
    t.addNode(0, "iso");
    t.add(0, {{"src", "t"}, {"u1", "m1"}, {"m1", "w1"}, {"u2", "m2"}, {"m2", "w2"}});
    t.add(0, {{"i1", "hub2"}, {"i2", "hub2"}, {"hub2", "o1"}, {"fan", "f1"}, {"fan", "f2"}, {"fan", "f3"}});
    t.addNode(1, "x");
    ASSERT_TRUE(t.prepare()) << t.out;

    const double ln2 = std::log(2.0), ln3 = std::log(3.0), ln4 = std::log(4.0), ln5 = std::log(5.0);
    struct Case
    {
        const char *a, *b;
        double expected;
    } cases[] = {
        {"iso", "iso", 0},
        {"m1", "m2", 0},
        {"iso", "t", 0.5 * ln2 / ln3},
        // in: |ln 3 - ln 1| / ln(2 + 2); out: |ln 2 - ln 4| / ln(3 + 2)
        {"hub2", "fan", (ln3 / ln4 + ln2 / ln5) * 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        const ProteinNode *a = t.node(0, c.a), *b = t.node(0, c.b);
        EXPECT_NEAR(calcNodeDegreeDistance(a, b), c.expected, 1e-15);
        EXPECT_EQ(calcNodeDegreeDistance(a, b), calcNodeDegreeDistance(b, a));
        EXPECT_EQ(calcDegreeDistance(a->inNeighbors.size(), a->outNeighbors.size(), b->inNeighbors.size(),
                                     b->outNeighbors.size()),
                  calcNodeDegreeDistance(a, b));
    }
}

TEST_F(SimilarityTest, GraphletDistance)
{
    const double ln2 = std::log(2.0), ln3 = std::log(3.0);
    std::vector<std::pair<int, uint64_t>> allOnes;
    for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        allOnes.push_back({i, 1});
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, uint64_t>> a, b;
        double expected;
        double tolerance;
    } cases[] = {
        {"identical counts", {{0, 5}, {40, 9}, {72, 1}}, {{0, 5}, {40, 9}, {72, 1}}, 0, 0},
        {"orbit 0, 0 against 1", {}, {{0, 1}}, ln2 / ln3 / NORM, 1e-16},
        {"orbit 72, 0 against 1", {}, {{72, 1}}, ln2 * 0.00321488230375711 / ln3 / NORM, 1e-18},
        {"orbit 3, 2 against 7",
         {{3, 2}},
         {{3, 7}},
         (std::log(8.0) - ln3) * 0.676889065114007 / std::log(9.0) / NORM,
         1e-16},
        // Every weight at once: the stored weights sum to 30.247319907966364.
        {"every orbit, 0 against 1", {}, allOnes, ln2 / ln3 * 30.247319907966364 / NORM, 1e-14},
        // A hub's star orbit: beyond 32 bits, it must not wrap to a small count.
        {"orbit 0, 2^32 + 5 against 1",
         {{0, 4294967301u}},
         {{0, 1}},
         (std::log(4294967302.0) - ln2) / std::log(4294967303.0) / NORM,
         1e-16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        t.add(0, {{"a", "b"}});
        t.addNode(1, "x");
        t.setGraphlets(0, "a", c.a);
        t.setGraphlets(0, "b", c.b);
        t.setGraphlets(1, "x", {});
        ASSERT_TRUE(t.prepare()) << t.out;
        const ProteinNode *a = t.node(0, "a"), *b = t.node(0, "b");
        EXPECT_NEAR(calcGraphletDistance(a, b), c.expected, c.tolerance);
        EXPECT_EQ(calcGraphletDistance(a, b), calcGraphletDistance(b, a));
        // Loose prototypes, as the companion program makes them, score the same.
        NodePrototype pa("a"), pb("b");
        for (const auto& k : c.a)
            pa.graphletCounts[k.first] = k.second;
        for (const auto& k : c.b)
            pb.graphletCounts[k.first] = k.second;
        pa.computeGraphletLogs();
        pb.computeGraphletLogs();
        EXPECT_EQ(calcGraphletDistance(pa, pb), calcGraphletDistance(a, b));
    }
}

TEST_F(SimilarityTest, NodeDistanceTableFollowsTheRoles)
{
    for (uint32_t varGroup : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "varGroup " << varGroup);
        TestNetworks t;
        t.settings.varGroup = varGroup;
        t.settings.pairNullValue = 0.25;
        buildGraphletNetworks(t, false);
        ASSERT_TRUE(t.prepare()) << t.out;
        testing::internal::CaptureStdout();
        t.data._SetupNodeDistanceMatrix();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("DataHolder: Precalculating node distance scores...\n", 0), 0u) << out;
        expectTable(t, t.data.nodeDistScores, calcNodeDegreeDistance);
    }
}

TEST_F(SimilarityTest, GraphletTableWithoutDataCopiesNodeDistance)
{
    TestNetworks t;
    t.settings.pairNullValue = 0.25;
    buildGraphletNetworks(t, false);
    ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
    EXPECT_TRUE(contains(t.out, "DataHolder: No graphlet data present, using node distance values...\n"));
    EXPECT_FALSE(contains(t.out, "grsigs-"));
    EXPECT_TRUE(sameTable(t.data.graphletScores, t.data.nodeDistScores));
}

// The table is computed several variable nodes at a time; each cell must
// still equal the distance of the two nodes bit for bit: blocks and the tail
// after them, equal counts on both sides, zero counts, and counts beyond 2^53
// that differ but convert to one double, in both roles.
TEST_F(SimilarityTest, GraphletTableCellsAreTheDistanceBitForBit)
{
    const uint64_t big = uint64_t(1) << 60;
    const uint64_t counts[] = {0, 1, 2, 7, 7, 40, 1000, big, big + 1, big + 64, 3, 0, 12};
    for (uint32_t varGroup : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "varGroup " << varGroup);
        TestNetworks t;
        t.settings.noWorkfiles = 1;
        t.settings.weightGraphlets = 1;
        t.settings.varGroup = varGroup;
        const int sizes[2] = {11, 3};
        for (uint32_t g = 0; g < 2; ++g)
        {
            const int n = sizes[g == varGroup ? 0 : 1];
            EdgeList line;
            for (int k = 0; k + 1 < n; ++k)
                line.push_back({"n" + std::to_string(k), "n" + std::to_string(k + 1)});
            t.add(g, line);
            for (int k = 0; k < n; ++k)
            {
                std::vector<std::pair<int, uint64_t>> c;
                for (int i = 0; i < GRAPHLET_ORBITS; ++i)
                    c.push_back({i, counts[(size_t(k) * 5 + size_t(i) * (g + 1)) % (sizeof(counts) / sizeof(counts[0]))]});
                t.setGraphlets(g, "n" + std::to_string(k), c);
            }
        }
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        ASSERT_EQ(t.nVar(), 11u);
        expectTable(t, t.data.graphletScores, calcGraphletDistance);
    }
}

// A signal during the preparation (RunFlags::_mustQuit) ends it: the graphlet
// table computes no further row, with or without workers, and writes no cache
// file; Precalc gives up and says so, leaving nothing to search with.
TEST_F(SimilarityTest, InterruptedPreparationStopsAndWritesNoCache)
{
    struct Reset
    {
        ~Reset() { RunFlags::_mustQuit = false; }
    } reset;
    ThreadPool pool;
    testing::internal::CaptureStdout();
    pool.start(2);
    testing::internal::GetCapturedStdout();
    for (bool withPool : {false, true})
    {
        SCOPED_TRACE(withPool ? "pool" : "no pool");
        TestNetworks t;
        t.settings.noWorkfiles = 0;
        if (withPool)
            t.data.pool = &pool;
        buildGraphletNetworks(t, true);
        ASSERT_TRUE(t.prepare()) << t.out;
        // The rows of a table computed after the flag is set stay as they were.
        const uint64_t w = t.nVar() + 1, h = t.nRef() + 1;
        std::vector<double> cells(w * h, -7.0);
        RunFlags::_mustQuit = true;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(t.data._PrecalcGraphletScores(cells.data(), w, h));
        testing::internal::GetCapturedStdout();
        for (uint64_t r = 1; r < h; ++r)
            for (uint64_t c = 1; c < w; ++c)
                ASSERT_EQ(cells[r * w + c], -7.0) << r << " " << c;
        // The whole preparation.
        testing::internal::CaptureStdout();
        const bool done = t.data.Precalc();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(done);
        EXPECT_FALSE(t.data.precalcDone);
        EXPECT_TRUE(contains(out, "DataHolder: Preparation interrupted")) << out;
        EXPECT_FALSE(fileExists(grsigsName(t.data)));
        RunFlags::_mustQuit = false;
    }
    EXPECT_TRUE(pool.isIdle());
}

TEST_F(SimilarityTest, GraphletTableIsTheSameWithAndWithoutPool)
{
    ThreadPool pool;
    testing::internal::CaptureStdout();
    pool.start(3);
    testing::internal::GetCapturedStdout();

    TestNetworks serial, parallel;
    parallel.data.pool = &pool;
    for (TestNetworks* t : {&serial, &parallel})
    {
        t->settings.noWorkfiles = 1; // both must compute
        t->settings.weightGraphlets = 1;  // keeps the table after preparation
        t->settings.varGroup = 1;
        t->settings.pairNullValue = 0.75;
        buildGraphletNetworks(*t, true);
        ASSERT_TRUE(t->prepareAndPrecalc()) << t->out;
        EXPECT_TRUE(contains(t->out, "DataHolder: Precalculating graphlet scores...\n"));
        expectTable(*t, t->data.graphletScores, calcGraphletDistance);
    }
    EXPECT_TRUE(sameTable(serial.data.graphletScores, parallel.data.graphletScores));
    EXPECT_TRUE(pool.isIdle());
}

TEST_F(SimilarityTest, CacheFileNameChecksumsVariableThenReferenceNames)
{
    for (uint32_t varGroup : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "varGroup " << varGroup);
        TestNetworks t;
        t.settings.varGroup = varGroup;
        t.add(0, {{"b", "a"}});
        t.add(1, {{"xy", "z"}});
        ASSERT_TRUE(t.prepare()) << t.out;
        // Names with their zero bytes, variable ids first; bytes below 0x80 chain like one call.
        const std::string g0("a\0b\0", 4), g1("xy\0z\0", 5);
        const std::string joined = varGroup == 0 ? g0 + g1 : g1 + g0;
        EXPECT_EQ(t.data._NodeNamesChecksum(),
                  adler32(1, reinterpret_cast<const unsigned char*>(joined.data()), joined.size()));
    }
}

TEST_F(SimilarityTest, GraphletCacheFile)
{
    enum Existing
    {
        NONE,
        MARKER,    // right size, every cell 0.5: proves the file is read as it is
        WRONG_SIZE // one column short
    };
    struct Case
    {
        const char* what;
        Existing existing;
        uint32_t noWorkfiles;
        bool computed;
        bool fileAfter; // a file of the right size exists afterwards
    } cases[] = {
        {"no file: computed and dumped", NONE, 0, true, true},
        {"no file, no work files: computed, not written", NONE, 1, true, false},
        {"file present: read", MARKER, 0, false, true},
        {"file present, no work files: still read", MARKER, 1, false, true},
        {"wrong size: recomputed and rewritten", WRONG_SIZE, 0, true, true},
        {"wrong size, no work files: recomputed, left alone", WRONG_SIZE, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestNetworks t;
        t.settings.noWorkfiles = c.noWorkfiles;
        t.settings.weightGraphlets = 1;  // keeps the table after preparation
        buildGraphletNetworks(t, true);
        ASSERT_TRUE(t.prepare()) << t.out;
        const std::string file = grsigsName(t.data);
        std::remove(file.c_str());
        if (c.existing != NONE)
        {
            Matrix<double> m;
            m.resize(uint32_t(t.nVar() + (c.existing == MARKER ? 1 : 0)), uint32_t(t.nRef() + 1));
            std::fill(m.data.begin(), m.data.end(), 0.5);
            ASSERT_TRUE(m.writeToFile(file, false));
        }

        ASSERT_TRUE(t.precalc()) << t.out;
        EXPECT_TRUE(contains(t.out, "DataHolder: Setting up graphlet score lookup matrix (file: " + file + ")...\n"));
        EXPECT_EQ(contains(t.out, "DataHolder: Precalculating graphlet scores...\n"), c.computed) << t.out;
        EXPECT_EQ(contains(t.out, "DataHolder: Dumped graphlet score lookup matrix to file " + file + "\n"),
                  c.computed && !c.noWorkfiles);
        if (c.computed)
            expectTable(t, t.data.graphletScores, calcGraphletDistance);
        else
        {
            ASSERT_EQ(t.data.graphletScores.width, t.nVar() + 1);
            ASSERT_EQ(t.data.graphletScores.height, t.nRef() + 1);
            for (uint64_t r = 0; r <= t.nRef(); ++r)
                for (uint64_t v = 0; v <= t.nVar(); ++v)
                    EXPECT_EQ(t.data.graphletScores(r, v), 0.5);
        }

        Matrix<double> after;
        const bool readable = after.readFromFile(file);
        EXPECT_EQ(readable && after.width == t.nVar() + 1 && after.height == t.nRef() + 1, c.fileAfter);
        if (c.computed && c.fileAfter)
        {
            for (size_t r = 0; r < t.nRef(); ++r)
                for (size_t v = 0; v < t.nVar(); ++v)
                    EXPECT_EQ(after.at(t.var(v)->id, t.ref(r)->id), t.data.graphletScores(t.ref(r)->id, t.var(v)->id));
        }
    }
}

// A second run on the same networks finds the dumped table.
TEST_F(SimilarityTest, SecondRunReusesTheGraphletCache)
{
    PairTable first;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        TestNetworks t;
        t.settings.weightGraphlets = 1;  // keeps the table after preparation
        buildGraphletNetworks(t, true);
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        EXPECT_EQ(contains(t.out, "DataHolder: Precalculating graphlet scores...\n"), run == 0);
        if (run == 0)
        {
            first.allocate(t.data.graphletScores.width, t.data.graphletScores.height);
            for (uint64_t r = 0; r < first.height; ++r)
                for (uint64_t c = 0; c < first.width; ++c)
                    first.rowForWriting(r)[c] = t.data.graphletScores(r, c);
        }
        else
            EXPECT_TRUE(sameTable(first, t.data.graphletScores));
    }
}

// Runs one after another in one folder, on the same names: a table is reused
// only when it was made of the same counts and null value, and every run's
// table is that of its own counts.
TEST_F(SimilarityTest, GraphletCacheFollowsTheCounts)
{
    struct Run
    {
        const char* what;
        uint32_t variant;
        double pairNull;
        bool computed;
    } runs[] = {
        {"first counts", 0, 0.75, true},
        {"the same again: reused", 0, 0.75, false},
        {"other counts, same names: computed", 1, 0.75, true},
        {"the first counts again: their file is reused", 0, 0.75, false},
        {"the first counts, another null value: computed", 0, 0.5, true},
    };
    std::vector<std::string> files;
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        TestNetworks t;
        t.settings.weightGraphlets = 1;  // keeps the table after preparation
        t.settings.pairNullValue = run.pairNull;
        buildGraphletNetworks(t, true, run.variant);
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        EXPECT_EQ(contains(t.out, "DataHolder: Precalculating graphlet scores...\n"), run.computed) << t.out;
        expectTable(t, t.data.graphletScores, calcGraphletDistance);
        files.push_back(grsigsName(t.data));
        EXPECT_TRUE(fileExists(files.back()));
    }
    // One file per distinct table, with the usual name.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), 3u);
    for (const std::string& f : files)
        EXPECT_EQ(f.rfind("grsigs-", 0), 0u) << f;
}

// Group 0 (ids a=1, b=2) and group 1 (x=1, y=2, z=3), listed by the BLAST file
// in the orders b, a and z, x, y.
TEST_F(SimilarityTest, BlastValuesByRole)
{
    const std::vector<std::string> names0 = {"b", "a"}, names1 = {"z", "x", "y"};
    const std::vector<std::vector<double>> rows = {{0.5, -1, 2}, {0, 3, -2}};
    for (uint32_t varGroup : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "varGroup " << varGroup);
        TestNetworks t;
        t.settings.varGroup = varGroup;
        t.setBlast(names0, names1, rows);
        ASSERT_TRUE(t.prepare()) << t.out;
        testing::internal::CaptureStdout();
        t.data._TransferBLASTScores();
        const std::string out = testing::internal::GetCapturedStdout();

        const PairTable& m = t.data.blastScores;
        ASSERT_EQ(m.width, t.nVar() + 1);
        ASSERT_EQ(m.height, t.nRef() + 1);
        for (size_t i = 0; i < names0.size(); ++i)
            for (size_t j = 0; j < names1.size(); ++j)
            {
                const uint32_t id0 = t.node(0, names0[i])->id, id1 = t.node(1, names1[j])->id;
                EXPECT_EQ(varGroup == 0 ? m(id1, id0) : m(id0, id1), rows[i][j]) << names0[i] << "/" << names1[j];
            }
        EXPECT_EQ(m(0, 0), 0.0);
        for (uint64_t r = 1; r < m.height; ++r)
            EXPECT_EQ(m(r, 0), -1.0);
        for (uint64_t c = 1; c < m.width; ++c)
            EXPECT_EQ(m(0, c), -1.0);

        EXPECT_TRUE(contains(out, "DataHolder: Transferring BLAST lookup matrix...\n"));
        for (const char* line : {"BLAST: Score Sum: 5.500000  (used 4 entries, 66.667%)\n",
                                 "BLAST: Score Avg: 1.375000\n", "BLAST: Score Lowest: 0.000000\n",
                                 "BLAST: Score Highest: 3.000000\n", "BLAST: Invalid Entries: 2  (33.333%)\n"})
            EXPECT_TRUE(contains(out, line)) << line << out;
    }
}

// Without BLAST data every cell would be -1, which the combined table never
// takes: no table is made at all (CombinedTableWithoutBlast shows the result).
TEST_F(SimilarityTest, NoBlastDataMakesNoTable)
{
    TestNetworks t;
    t.add(0, {{"a", "b"}});
    t.add(1, {{"x", "y"}, {"y", "z"}});
    ASSERT_TRUE(t.prepare()) << t.out;
    testing::internal::CaptureStdout();
    t.data._TransferBLASTScores();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataHolder: No BLAST data present, using dummy entries...\n");
    EXPECT_FALSE(t.data.blastScores.stored());
    EXPECT_EQ(t.data.blastScores.width, 0u);
}

// One cell per case: node distance 0.1, graphlet 0.2, sequence 0.3, weights 2, 3, 5.
TEST(DataHolder, CombinedScoreTakesBlastWithinThreshold)
{
    const double threshold = 0.01;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double withSeq = 0.1 * 2 + 0.2 * 3 + 0.3 * 5, withoutSeq = 0.1 * 2 + 0.2 * 3;
    struct Case
    {
        const char* what;
        double blast;
        double seqWeight;
        bool seqLoaded;
        double expected;
    } cases[] = {
        {"zero", 0, 5, true, 0},
        {"inside", 0.004, 5, true, 0.004},
        {"at the threshold", threshold, 5, true, threshold},
        {"just above", std::nextafter(threshold, 1.0), 5, true, withSeq},
        {"negative", -1, 5, true, withSeq},
        {"just below zero", -1e-300, 5, true, withSeq},
        {"not a number", nan, 5, true, withSeq},
        {"sequence weight 0", -1, 0, true, withoutSeq},
        {"no sequence table", -1, 5, false, withoutSeq},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UserSettings s;
        s.thresholdBLAST = threshold;
        s.pairWeightNodeDist = 2;
        s.pairWeightGraphlets = 3;
        s.pairWeightSeqSim = c.seqWeight;
        DataHolder d(s);
        struct Fill
        {
            PairTable& m;
            double value;
        } fills[] = {{d.blastScores, c.blast}, {d.nodeDistScores, 0.1}, {d.graphletScores, 0.2}, {d.seqSimScores, 0.3}};
        for (Fill& f : fills)
        {
            f.m.allocate(1, 1);
            f.m.set(0, 0, f.value);
        }
        if (!c.seqLoaded)
            d.seqSimScores.release();

        testing::internal::CaptureStdout();
        d._CalcCombinedScores();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "DataHolder: Precalculating BLAST & graphlets combined score...\n"
                  "DataHolder: BLAST matrix cleared, no longer needed\n");
        ASSERT_EQ(d.combinedScores.width, 1u);
        ASSERT_EQ(d.combinedScores.height, 1u);
        EXPECT_EQ(d.combinedScores(0, 0), c.expected);
        EXPECT_FALSE(d.blastScores.stored());
        EXPECT_EQ(d.blastScores.width + d.blastScores.height, 0u);
    }
}

// Without BLAST data the whole table, border included, is the weighted sum.
// Only the final score reads the graphlet table afterwards: without its weight
// the table is gone once it has entered the combined table.
TEST_F(SimilarityTest, CombinedTableWithoutBlast)
{
    for (double weight : {0.0, 1.0})
    {
        SCOPED_TRACE(testing::Message() << "weightGraphlets " << weight);
        TestNetworks t;
        t.settings.pairWeightNodeDist = 0.5;
        t.settings.pairWeightGraphlets = 2;
        t.settings.weightGraphlets = weight;
        buildGraphletNetworks(t, true);
        ASSERT_TRUE(t.prepareAndPrecalc()) << t.out;
        const DataHolder& d = t.data;
        ASSERT_EQ(d.combinedScores.width, t.nVar() + 1);
        ASSERT_EQ(d.combinedScores.height, t.nRef() + 1);
        const double null = t.settings.pairNullValue;
        for (uint64_t r = 0; r <= t.nRef(); ++r)
            for (uint64_t c = 0; c <= t.nVar(); ++c)
            {
                const double graphlet = r && c ? calcGraphletDistance(t.data.varMapping.node[c - 1],
                                                                      t.data.refMapping.node[r - 1])
                                               : (r || c ? null : 0.0);
                EXPECT_EQ(d.combinedScores(r, c), d.nodeDistScores(r, c) * 0.5 + graphlet * 2) << r << "," << c;
            }
        EXPECT_EQ(d.graphletScores.stored(), weight > 0);
        // An agent's pair graphlet score reads the table while it is kept.
        Agent a(d, d.varMapping);
        EXPECT_EQ(a.getPairGraphletScore(0),
                  weight > 0 ? calcGraphletDistance(d.varMapping.node[0], d.refMapping.node[0]) : 0.0);
    }
}
