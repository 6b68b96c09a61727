// GO annotation files as users have them: GAF rows by id or symbol, two
// columns, gzipped or not; NOT rows, bad lines and outside proteins counted,
// not fatal; the shared terms of a pair without the roots and protein binding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "GoAnnotations.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
// Gives each test a three-protein network to attach annotations to, next to the temporary
// directory in which go.txt is written. The terms that read() collects are indexed by node number,
// so the order of the nodes here decides which entry of an expected list belongs to which protein.
class GoAnnotationsTest : public TempDirTest
{
  protected:
    // Nodes are numbered in the order they are added: S000000001 is 0, TFC3 is 1 and sc1 is 2. sc1
    // has no interaction, yet its annotations are still expected to be kept.
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* n : {"S000000001", "TFC3", "sc1"})
            net.addNode(n);
        net.addInteraction(0, 1, false);
        net.finish();
    }
    PlainNetwork net;
};

// One GAF row of 17 columns. The tests vary the id in column 2, the symbol in 3, the qualifier in
// 4, the GO id in 5 and the synonyms in 11, where several names are joined by a bar.
std::string gaf(const std::string& id, const std::string& symbol, const std::string& qualifier, const std::string& go,
                const std::string& synonyms = "syn")
{
    return "SGD\t" + id + "\t" + symbol + "\t" + qualifier + "\t" + go + "\tPMID:1\tIDA\t\tP\tsome name\t" +
           synonyms + "\tprotein\ttaxon:559292\t20200101\tSGD\t\t\n";
}

// Packs the text as one complete gzip member, so two results put one after the other form a valid
// file of two members.
std::string gzipped(const std::string& text)
{
    // compressBound allows for the zlib wrapper; the extra 32 bytes leave room for the larger gzip
    // header and trailer, because the single deflate call must fit its whole output.
    uLongf size = compressBound(uLong(text.size())) + 32;
    std::string out(size, '\0');
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = (Bytef*)text.data();
    z.avail_in = uInt(text.size());
    z.next_out = (Bytef*)&out[0];
    z.avail_out = uInt(size);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
} // namespace

TEST_F(GoAnnotationsTest, ReadsGafAndTwoColumnsPlainOrGzipped)
{
    // Protein 0 by its id, protein 1 by its symbol (its id is unknown),
    // protein 2 by the last of its synonyms, a NOT
    // row left out, a repeated term kept once, a protein outside the network,
    // one line of neither layout and one with a GO id of six digits.
    const std::string gafText = "!gaf-version: 2.2\n!\n" + gaf("S000000001", "AAA1", "", "GO:0006412") +
                                gaf("S000000001", "AAA1", "enables", "GO:0003735") +
                                gaf("S000000001", "AAA1", "enables", "GO:0003735") +
                                gaf("S009999999", "TFC3", "", "GO:0006412") +
                                gaf("S000000001", "AAA1", "NOT|enables", "GO:0005515") +
                                gaf("S000000077", "ZZZ9", "", "GO:0005634") +
                                gaf("S000000078", "YYY1", "", "GO:0005739", "YBL001C|sc1") + "just some words here\n" +
                                gaf("S000000001", "AAA1", "", "GO:000641") + "\r\n";
    // Blank and tab both separate the columns. The empty line is not counted as unreadable, the
    // repeated sc1 row adds no second term, and nobody is the one outside protein.
    const std::string twoText = "S000000001 GO:0006412\nsc1\tGO:0005634\n\nsc1 GO:0005634\nnobody GO:0000001\n";
    struct Case
    {
        const char* what;
        std::string text;
        // One list per node number, holding GO ids as plain numbers in ascending order: protein 0
        // reads 6412 before 3735 but is expected as 3735, 6412.
        std::vector<std::vector<uint32_t>> terms;
        uint64_t unreadable, firstUnreadable, outside, negated, bySymbol, bySynonym;
    } cases[] = {
        {"GAF", gafText, {{3735, 6412}, {6412}, {5739}}, 2, 10, 1, 1, 1, 1},
        {"GAF gzipped", gzipped(gafText), {{3735, 6412}, {6412}, {5739}}, 2, 10, 1, 1, 1, 1},
        {"two columns", twoText, {{6412}, {}, {5634}}, 0, 0, 1, 0, 0, 0},
        {"two columns, two gzip members", gzipped("sc1 GO:0005634\n") + gzipped("TFC3 GO:0000002\n"),
         {{}, {2}, {5634}}, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("go.txt", c.text);
        GoAnnotations go;
        std::string error;
        ASSERT_TRUE(go.read("go.txt", net, error)) << error;
        EXPECT_EQ(go.terms, c.terms);
        EXPECT_EQ(go.unreadable, c.unreadable);
        EXPECT_EQ(go.firstUnreadable, c.firstUnreadable);
        EXPECT_EQ(go.outside, c.outside);
        EXPECT_EQ(go.negated, c.negated);
        EXPECT_EQ(go.bySymbol, c.bySymbol);
        EXPECT_EQ(go.bySynonym, c.bySynonym);
        const std::string note = go.skippedNote("go.txt");
        // The note speaks up only for skipped input; matches by symbol or synonym alone leave it
        // empty.
        EXPECT_EQ(note.empty(), c.unreadable + c.outside + c.negated == 0) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos);
    }
    GoAnnotations go;
    std::string error;
    writeFile("go.txt", gafText);
    ASSERT_TRUE(go.read("go.txt", net, error));
    // Pins the full wording, including the plural for 2 lines beside the singular for 1 annotation
    // and 1 row.
    EXPECT_EQ(go.skippedNote("go.txt"), "\"go.txt\": skipped 2 lines that are not an annotation (the first: line 10), "
                                        "1 annotation of a protein outside the network, 1 row qualified NOT");
}

TEST_F(GoAnnotationsTest, FilesWithNothingToUseAreOneLineErrors)
{
    // Twelve bytes hold the 10-byte gzip header and only 2 bytes of packed data, so the file is
    // recognised as gzip but its stream breaks off.
    const std::string damaged = gzipped("sc1 GO:0005634\n").substr(0, 12);
    struct Case
    {
        const char* what;
        std::string text;
        // A part of the message that must appear somewhere in it, so the rest of the wording may
        // change.
        const char* says;
    } cases[] = {
        {"empty", "", "holds no GO annotation of a protein of the network"},
        {"comments only", "!gaf-version: 2.2\n", "holds no GO annotation"},
        {"no layout", "a b c\n", "(line 1 is neither a GAF row nor"},
        {"only outside proteins", "nobody GO:0005634\n", "(1 name proteins outside it)"},
        {"cut-off gzip", damaged, "cannot unpack \"go.txt\" (gzip)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("go.txt", c.text);
        GoAnnotations go;
        std::string error;
        EXPECT_FALSE(go.read("go.txt", net, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    GoAnnotations go;
    std::string error;
    EXPECT_FALSE(go.read("missing.txt", net, error));
    EXPECT_NE(error.find("cannot read \"missing.txt\""), std::string::npos);
}

TEST(GoAnnotations, SharedTermsLeaveOutTheRootsAndProteinBinding)
{
    // 3674, 5575 and 8150 are the roots and 5515 is protein binding; both lists have them, yet
    // they are dropped. 16020 and 9999 each stand in one list only, which leaves 6412.
    EXPECT_EQ(GoAnnotations::shared({3674, 5515, 5575, 6412, 8150, 16020}, {3674, 5515, 5575, 6412, 8150, 9999}),
              std::vector<uint32_t>({6412}));
    EXPECT_TRUE(GoAnnotations::shared({8150}, {8150}).empty());
    EXPECT_TRUE(GoAnnotations::shared({}, {6412}).empty());
    // The number is padded with zeros to the seven digits of a GO id.
    EXPECT_EQ(GoAnnotations::name(6412), "GO:0006412");
}

TEST_F(GoAnnotationsTest, ExcludedEvidenceCodesLeaveOutTheirGafRowsOnly)
{
    // A 15-column row without the last two columns that gaf() writes; the evidence code is column
    // 7.
    auto row = [](const std::string& id, const std::string& go, const std::string& evidence) {
        return "SGD\t" + id + "\tX\t\t" + go + "\tPMID:1\t" + evidence + "\t\tP\tname\tsyn\tprotein\ttaxon:1\t20200101\tSGD\n";
    };
    const std::string gafText = row("S000000001", "GO:0006412", "IEA") + row("S000000001", "GO:0003735", "IDA") +
                                row("TFC3", "GO:0005634", "ISS") + row("sc1", "GO:0005739", "IEA");
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> excluded;
        std::vector<std::vector<uint32_t>> terms;
        // Counts rows, not codes: excluding IEA drops two rows, and adding ISS drops a third.
        uint64_t byEvidence;
    } cases[] = {
        {"none excluded", gafText, {}, {{3735, 6412}, {5634}, {5739}}, 0},
        {"IEA", gafText, {"IEA"}, {{3735}, {5634}, {}}, 2},
        {"IEA and ISS", gafText, {"IEA", "ISS"}, {{3735}, {}, {}}, 3},
        {"two columns carry no evidence", "sc1 GO:0005739\n", {"IEA"}, {{}, {}, {5739}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("go.txt", c.text);
        GoAnnotations go;
        // Has to be set before read(), which leaves the rows out while it collects the terms.
        go.excludedEvidence = c.excluded;
        std::string error;
        ASSERT_TRUE(go.read("go.txt", net, error)) << error;
        EXPECT_EQ(go.terms, c.terms);
        EXPECT_EQ(go.byEvidence, c.byEvidence);
        EXPECT_EQ(go.skippedNote("go.txt").find("excluded evidence") != std::string::npos, c.byEvidence > 0);
    }
    // Every row excluded: nothing left to use, and the message says why.
    writeFile("go.txt", row("sc1", "GO:0005739", "IEA"));
    GoAnnotations go;
    go.excludedEvidence = {"IEA"};
    std::string error;
    EXPECT_FALSE(go.read("go.txt", net, error));
    EXPECT_NE(error.find("1 rows of excluded evidence codes"), std::string::npos) << error;

    std::vector<std::string> codes;
    // Blanks around the commas are dropped and the order of the codes is kept.
    EXPECT_TRUE(GoAnnotations::evidenceCodes("IEA, ISS,ND", codes, error));
    EXPECT_EQ(codes, std::vector<std::string>({"IEA", "ISS", "ND"}));
    // Refused are a list without any code, lower case, and codes of five letters or one.
    for (const char* bad : {"", " , ", "iea", "IEAXX", "I"})
    {
        SCOPED_TRACE(bad);
        // Emptied on each round, since a message left from an earlier one would satisfy the check
        // that a refusal gives a reason.
        error.clear();
        EXPECT_FALSE(GoAnnotations::evidenceCodes(bad, codes, error));
        EXPECT_FALSE(error.empty());
    }
}
