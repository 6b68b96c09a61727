// CSV files of interactions: quoting, extra columns, the header row, and the
// rows refused with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CsvReader.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
class CsvReaderTest : public TempDirTest
{
};

std::vector<std::string> edgeNames(const PlainNetwork& n)
{
    std::vector<std::string> out;
    for (const auto& e : n.edges)
        out.push_back(n.names[e.first] + "-" + n.names[e.second]);
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST_F(CsvReaderTest, RowsHeadersAndRefusals)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> names, edges, skipped;
        std::string error;
    } cases[] = {
        {"header, weights, quotes", "source,target,weight\nA,B,0.5\n\"P, 1\",\"say \"\"hi\"\"\",1\n", {"A", "B", "P, 1", "say \"hi\""},
         {"A-B", "P, 1-say \"hi\""}, {"the header line (source, target)"}, ""},
        {"blanks around fields, CRLF, comments", "# net\r\n A , B \r\nB,C\r\n", {"A", "B", "C"}, {"A-B", "B-C"}, {}, ""},
        // ID1 and ID2 are genes: a first row whose names occur again is data
        // (its names come last, as it is settled at the end).
        {"header words that are proteins", "ID1,ID2\nID2,ID3\n", {"ID2", "ID3", "ID1"}, {"ID2-ID1", "ID2-ID3"}, {}, ""},
        {"one field", "A,B\nC\n", {}, {}, {}, "\"net.csv\" line 2: a row needs two names, comma-separated, as its first fields"},
        {"open quote", "A,\"B\n", {}, {}, {}, "\"net.csv\" line 1: a quoted field is not closed on its line"},
        {"empty name", "A,B\n,C\n", {}, {}, {}, "\"net.csv\" line 2: a row needs two names, comma-separated, as its first fields"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("net.csv", c.text);
        PlainNetwork n;
        std::string error;
        const bool ok = n.read("net.csv", "", PlainNetwork::Options(), error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(n.names, c.names);
        EXPECT_EQ(edgeNames(n), c.edges);
        EXPECT_EQ(n.skipped, c.skipped);
        if (ok)
        {
            EXPECT_EQ(n.readAs, "CSV");
        }
    }
}

// The file: 300 proteins in a CSV with a header give 300 proteins.
TEST_F(CsvReaderTest, ACsvFileWithAHeaderHasItsOwnProteinsOnly)
{
    std::string text = "source,target\n";
    for (int i = 0; i < 300; ++i)
        text += "P" + std::to_string(i) + ",P" + std::to_string((i + 1) % 300) + "\n";
    writeFile("ring.txt", text);
    PlainNetwork n;
    std::string error;
    ASSERT_TRUE(n.read("ring.txt", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.nodeCount(), 300u);
    EXPECT_EQ(n.edges.size(), 300u);
    EXPECT_EQ(n.kind, NetworkFormat::CSV);
}
