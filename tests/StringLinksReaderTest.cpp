// STRING links: the header, --min-score and --taxon, links listed both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlainNetwork.h"
#include "StringLinksReader.h"
#include "TestUtil.h"

namespace
{
class StringLinksReaderTest : public TempDirTest
{
};
} // namespace

TEST_F(StringLinksReaderTest, LinksScoresAndTaxa)
{
    // Five rows make three interactions: A-B and A-C are listed both ways, C-D only once, so C-D
    // alone counts as one-way below.
    writeFile("9606.protein.links.v12.txt", "protein1 protein2 combined_score\n"
                                            "9606.A 9606.B 900\n9606.B 9606.A 900\n"
                                            "9606.A 9606.C 150\n9606.C 9606.A 150\n"
                                            "9606.C 10090.D 700\n");
    // The same object takes all three reads, so each read has to replace the names, edges and
    // notes of the one before.
    PlainNetwork n;
    std::string error;
    ASSERT_TRUE(n.read("9606.protein.links.v12.txt", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.readAs, "STRING links");
    EXPECT_EQ(n.names, (std::vector<std::string>{"9606.A", "9606.B", "9606.C", "10090.D"}));
    EXPECT_EQ(n.edges.size(), 3u);
    EXPECT_EQ(n.repeated, 0u) << "a link listed both ways is one interaction";
    EXPECT_EQ(n.droppedSummary(), "ignored the direction of 1 one-way interaction");
    EXPECT_EQ(n.skipped, (std::vector<std::string>{"the header line"}));

    PlainNetwork::Options o;
    // The bound is inclusive: C-D at exactly 700 stays with the two A-B rows, 3 of 5, while both
    // A-C rows at 150 go.
    o.minScore = 700;
    ASSERT_TRUE(n.read("9606.protein.links.v12.txt", "", o, error)) << error;
    EXPECT_EQ(n.edges.size(), 2u);
    EXPECT_EQ(n.skipped.back(), "2 links below combined score 700 (kept 3 of 5)");
    // Both ends must belong to the taxon, so C-D falls out through D. C then has no link left and
    // disappears from the names too.
    o.taxon = "9606";
    ASSERT_TRUE(n.read("9606.protein.links.v12.txt", "", o, error)) << error;
    EXPECT_EQ(n.names, (std::vector<std::string>{"9606.A", "9606.B"}));
    EXPECT_EQ(n.skipped.back(), "1 link not within taxon 9606");
}

TEST_F(StringLinksReaderTest, DetailedFilesAndBadRows)
{
    const std::string head = "protein1 protein2 neighborhood fusion cooccurence coexpression experimental database "
                             "textmining combined_score\n";
    writeFile("d.txt", head + "1.A 1.B 0 0 0 50 0 0 600 640\n");
    PlainNetwork n;
    std::string error;
    ASSERT_TRUE(n.read("d.txt", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.readAs, "STRING links (detailed)");
    // Without its last field the row has nine columns; the 600 now at its end must not pass for
    // the combined score.
    writeFile("d.txt", head + "1.A 1.B 0 0 0 50 0 0 600\n");
    EXPECT_FALSE(n.read("d.txt", "", PlainNetwork::Options(), error));
    EXPECT_EQ(error, "\"d.txt\" line 2: expected two proteins and the scores, the combined score as whole number in "
                     "column 10");
    // With no header and no format given, this reads as an edge list, where a minimum score is
    // refused instead of silently ignored.
    writeFile("e.txt", "A B\n");
    PlainNetwork::Options o;
    o.minScore = 400;
    EXPECT_FALSE(n.read("e.txt", "", o, error));
    EXPECT_EQ(error, "--min-score keeps the links of STRING files above a combined score; \"e.txt\" is read as an "
                     "edge list");
    // Naming the format turns off that fallback, so a first line that is not the header becomes an
    // error.
    EXPECT_FALSE(n.read("e.txt", "string", PlainNetwork::Options(), error));
    EXPECT_EQ(error, "\"e.txt\" line 1: not the header of STRING links (protein1 protein2 ... combined_score)");
}
