// BLAST tabular output read as users have it: both layouts, either protein
// first, the highest of a repeated pair, skipped lines counted with the first
// line number, and the files that hold no bitscores at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BitscoreTable.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
class BitscoreTableTest : public TempDirTest
{
  protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // net1: x y z, net2: p q r (interactions do not matter here).
        for (const char* n : {"x", "y", "z"})
            net1.addNode(n);
        for (const char* n : {"p", "q", "r"})
            net2.addNode(n);
        net1.addInteraction(0, 1, false);
        net2.addInteraction(0, 1, false);
        net1.finish();
        net2.finish();
    }
    PlainNetwork net1, net2;
};

// "x p 50" in BLAST's twelve columns.
std::string outfmt6(const std::string& a, const std::string& b, const std::string& bits)
{
    return a + "\t" + b + "\t98.5\t120\t2\t0\t1\t120\t3\t122\t1e-30\t" + bits + "\n";
}
} // namespace

TEST_F(BitscoreTableTest, ReadsWhatBlastWrites)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string kept; // "x-p:50 ..." in (net1, net2) index order
        uint64_t unreadable, firstUnreadable, outside;
    } cases[] = {
        {"three columns, blanks", "x p 50\ny q 7.5\n", "x-p:50 y-q:7.5", 0, 0, 0},
        {"three columns, tabs, net2 first", "p\tx\t50\nr\tz\t3\n", "x-p:50 z-r:3", 0, 0, 0},
        {"twelve columns, either order", outfmt6("x", "p", "50") + outfmt6("q", "y", "1.2e2"), "x-p:50 y-q:120", 0,
         0, 0},
        {"a pair twice keeps the highest, in either order", "x p 50\np x 80\nx p 60\n", "x-p:80", 0, 0, 0},
        {"empty name and bad scores skipped, the first line named",
         "x p 50\n\tq\t144\ny q abc\ny q -1\ny q 12 extra\nz r 9\n", "x-p:50 z-r:9", 4, 2, 0},
        {"rows outside the networks counted", "x p 50\nfoo bar 3\nx y 9\nfoo p 4\n", "x-p:50", 0, 0, 3},
        {"comments and blank lines pass", "# BLASTP 2.x\n\n# Fields: query, subject\nx p 50\n", "x-p:50", 0, 0, 0},
        {"CRLF line ends", "x p 50\r\ny q 20\r\n", "x-p:50 y-q:20", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("hits.tsv", c.text);
        BitscoreTable t;
        std::string error;
        ASSERT_TRUE(t.read("hits.tsv", net1, net2, error)) << error;
        std::string kept;
        for (const BitscoreTable::Pair& p : t.pairs())
            kept += (kept.empty() ? "" : " ") + net1.names[p.node1] + "-" + net2.names[p.node2] + ":" +
                    BitscoreTable::number(p.bitscore);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(t.unreadable, c.unreadable);
        EXPECT_EQ(t.firstUnreadable, c.firstUnreadable);
        EXPECT_EQ(t.outside, c.outside);
    }
}

TEST_F(BitscoreTableTest, SkippedLinesInOneNote)
{
    writeFile("hits.tsv", "x p 50\n\tq\t144\ny q abc\nfoo bar 3\n");
    BitscoreTable t;
    std::string error;
    ASSERT_TRUE(t.read("hits.tsv", net1, net2, error)) << error;
    EXPECT_EQ(t.skippedNote(), "skipped 2 lines that are not a row \"a b bitscore\" (the first: line 2); 1 row "
                               "naming a protein outside the networks");
    writeFile("hits.tsv", "x p 50\n");
    ASSERT_TRUE(t.read("hits.tsv", net1, net2, error)) << error;
    EXPECT_EQ(t.skippedNote(), "");
}

TEST_F(BitscoreTableTest, FilesWithoutBitscoresFail)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "\"hits.tsv\" is empty: expected BLAST tabular rows \"a b bitscore\""},
        {"blank lines only", "\n  \n\n", "\"hits.tsv\" is empty: expected BLAST tabular rows \"a b bitscore\""},
        {"a network, not BLAST output", "\nx\tp\ny\tq\n",
         "\"hits.tsv\" has no BLAST tabular row (\"a b bitscore\" or the 12 columns of -outfmt 6); line 2: \"x\tp\""},
        {"scores that are words", "x p high\ny q low\n",
         "\"hits.tsv\" has no BLAST tabular row (\"a b bitscore\" or the 12 columns of -outfmt 6); line 1: \"x p "
         "high\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("hits.tsv", c.text);
        BitscoreTable t;
        std::string error;
        EXPECT_FALSE(t.read("hits.tsv", net1, net2, error));
        EXPECT_EQ(error, c.error);
    }
    BitscoreTable t;
    std::string error;
    EXPECT_FALSE(t.read("none.tsv", net1, net2, error));
    EXPECT_EQ(error, "cannot read \"none.tsv\": No such file or directory");
}

TEST_F(BitscoreTableTest, SimilarityAgainstSelfScoresOrBestHits)
{
    // A hit counts kHitFloor, its score the rest.
    auto hit = [](double ratio) { return BitscoreTable::kHitFloor + (1 - BitscoreTable::kHitFloor) * ratio; };
    // Without self-scores each protein's best hit stands in: x 200, y 50,
    // p 50, q 200; so x-q, mutual best hits, is 1. A score of 0 is no hit.
    writeFile("hits.tsv", "x p 50\nx q 200\ny q 50\nz r 0\n");
    BitscoreTable t;
    std::string error;
    ASSERT_TRUE(t.read("hits.tsv", net1, net2, error)) << error;
    std::vector<BitscoreTable::Pair> p = t.pairs();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(t.similarity(p[0]), hit(0.5));
    EXPECT_DOUBLE_EQ(t.similarity(p[1]), 1.0);
    EXPECT_DOUBLE_EQ(t.similarity(p[2]), hit(0.5));
    EXPECT_DOUBLE_EQ(t.similarity(p[3]), 0.0);
    EXPECT_EQ(t.selfScored, 0u);

    // All against all gives self-hits: x-p over sqrt(100 * 400), y-q over
    // sqrt(800 * 200) (q has no self-hit), z-r alone (500 each).
    writeFile("hits.tsv", "x x 100\np p 400\ny y 800\nx p 50\ny q 200\nz r 500\n");
    ASSERT_TRUE(t.read("hits.tsv", net1, net2, error)) << error;
    EXPECT_EQ(t.selfScored, 3u);
    EXPECT_EQ(t.outside, 0u);
    p = t.pairs();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(t.similarity(p[0]), hit(0.25));
    EXPECT_DOUBLE_EQ(t.similarity(p[1]), hit(0.5));
    EXPECT_DOUBLE_EQ(t.similarity(p[2]), 1.0);
}

// The published blast-pair file as users have it: 100 lines with an empty
// first name (the first at line 8867) and many rows of other proteins.
TEST(BitscoreTableData, RealBlastOutputIsReadWithItsBadLinesCounted)
{
    const char* env = getenv("KESTAN_SHARED_DATA");
    const std::string data =
        (env && *env ? std::string(env) : std::string(KESTAN_SOURCE_DIR) + "/../shared/data") + "/blast-pair/";
    if (!fileExists(data + "bitscores.tsv"))
        GTEST_SKIP() << "no shared data in " << data << " (set KESTAN_SHARED_DATA)";
    PlainNetwork net1, net2;
    std::string error;
    ASSERT_TRUE(net1.read(data + "net1.el", NetworkFormat::EDGE_LIST, "", error)) << error;
    ASSERT_TRUE(net2.read(data + "net2.el", NetworkFormat::EDGE_LIST, "", error)) << error;
    BitscoreTable t;
    ASSERT_TRUE(t.read(data + "bitscores.tsv", net1, net2, error)) << error;
    EXPECT_EQ(t.unreadable, 100u);
    EXPECT_EQ(t.firstUnreadable, 8867u);
    EXPECT_EQ(t.outside, 41703u);
    EXPECT_EQ(t.scores.size(), 48851u);
    EXPECT_EQ(t.largest, 2526.0);
    for (const BitscoreTable::Pair& p : t.pairs())
    {
        const double s = t.similarity(p);
        ASSERT_TRUE(s > 0 && s <= 1) << net1.names[p.node1] << " " << net2.names[p.node2] << " " << s;
    }
}
