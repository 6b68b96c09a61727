// PSI-MITAB files: the identifier columns without their database, the
// version by the column count, missing interactors and the taxon filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MitabReader.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
class MitabReaderTest : public TempDirTest
{
};

// A row of `columns` columns: the two ids and taxa, the rest "-".
std::string row(const std::string& a, const std::string& b, const std::string& ta, const std::string& tb,
                int columns = 15)
{
    std::string r = a + "\t" + b;
    // Columns count from 0 here, so k == 9 and k == 10 are the tenth and eleventh columns, where
    // the taxa go; the loop starts at 2 because the two ids are already in place.
    for (int k = 2; k < columns; ++k)
        r += "\t" + std::string(k == 9 ? ta : k == 10 ? tb : "-");
    return r + "\n";
}

const char* kHeader = "#ID(s) interactor A\tID(s) interactor B\tAlt. ID(s) interactor A\n";
} // namespace

TEST_F(MitabReaderTest, NamesVersionsAndWhatIsSkipped)
{
    const std::string human = "taxid:9606(human)|taxid:9606(Homo sapiens)", yeast = "taxid:4932(yeast)";
    // Row 1 is human-human, row 2 lacks its second interactor, row 3 is yeast-yeast and row 4
    // joins human to yeast. The expectations below count on this mix.
    const std::string rows = row("uniprotkb:P12345", "uniprotkb:P67890|intact:EBI-1", human, human) +
                             row("uniprotkb:P67890", "-", human, "-") + row("intact:EBI-9", "uniprotkb:Q1", yeast, yeast) +
                             row("uniprotkb:P12345", "uniprotkb:Q1", human, yeast);
    writeFile("all.txt", kHeader + rows);
    PlainNetwork n;
    std::string error;
    ASSERT_TRUE(n.read("all.txt", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.readAs, "PSI-MITAB 2.5");
    // Names come in order of first appearance. Of "uniprotkb:P67890|intact:EBI-1" only the first
    // identifier is used, so intact counts one protein, EBI-9.
    EXPECT_EQ(n.names, (std::vector<std::string>{"P12345", "P67890", "EBI-9", "Q1"}));
    EXPECT_EQ(n.edges.size(), 3u);
    EXPECT_EQ(n.notes, (std::vector<std::string>{
                           "names from columns 1 and 2 without their database: uniprotkb (3 proteins), intact (1 protein)"}));
    EXPECT_EQ(n.skipped,
              (std::vector<std::string>{"the header line", "1 of 4 rows with a missing interactor (\"-\")"}));

    PlainNetwork::Options human9606;
    human9606.taxon = "9606";
    ASSERT_TRUE(n.read("all.txt", "", human9606, error)) << error;
    // Only row 1 passes: rows 3 and 4 make up the "2 of 4", while row 2 counts as a missing
    // interactor. Proteins seen only in dropped rows must not become nodes, and nothing may remain
    // from the previous read into n.
    EXPECT_EQ(n.names, (std::vector<std::string>{"P12345", "P67890"}));
    EXPECT_EQ(n.skipped.back(), "2 of 4 rows not within taxon 9606");
    // Both taxa are listed, yet row 4 still fails because its two interactors differ in species;
    // rows 1 and 3 give the two edges.
    human9606.taxon = "9606,4932";
    ASSERT_TRUE(n.read("all.txt", "", human9606, error)) << error;
    EXPECT_EQ(n.edges.size(), 2u) << "the row between species stays out";

    for (int columns : {36, 42})
    {
        // The quotes around B are part of the field and must be gone from the name.
        writeFile("v.txt", row("uniprotkb:A", "uniprotkb:\"B\"", human, human, columns));
        ASSERT_TRUE(n.read("v.txt", "", PlainNetwork::Options(), error)) << error;
        EXPECT_EQ(n.readAs, columns == 36 ? "PSI-MITAB 2.6" : "PSI-MITAB 2.7");
        EXPECT_EQ(n.names, (std::vector<std::string>{"A", "B"}));
    }
}

TEST_F(MitabReaderTest, RefusedFilesAndOptions)
{
    writeFile("short.mitab", std::string(kHeader) + "uniprotkb:A\tuniprotkb:B\t-\n");
    PlainNetwork n;
    std::string error;
    EXPECT_FALSE(n.read("short.mitab", "", PlainNetwork::Options(), error));
    EXPECT_EQ(error, "\"short.mitab\" line 2: 3 columns where PSI-MITAB has at least 15 (tab-separated)");
    // A taxon filter on a file without taxa is an error, not silently ignored.
    writeFile("net.el", "A B\n");
    PlainNetwork::Options o;
    o.taxon = "9606";
    EXPECT_FALSE(n.read("net.el", "", o, error));
    EXPECT_EQ(error, "--taxon keeps the interactions of one species in PSI-MITAB and STRING files; \"net.el\" is read "
                     "as an edge list");
}
