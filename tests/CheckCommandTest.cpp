// kestan-tools check: the findings on files with every kind of oddity, the
// warning for an edge list named .sif, and a file it cannot read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CheckCommand.h"
#include "TestUtil.h"

namespace
{
class CheckRun : public TempDirTest
{
};

// Findings by file, name to value.
std::map<std::string, std::map<std::string, std::string>> findings(const std::string& out)
{
    // Rows come as a line holding just the file's name, then lines of name, tab, value, which
    // belong to the last file named. A file enters the map only with its first such row. A name
    // given twice for one file keeps the last value, since each row is assigned by key. A line of
    // three or more fields fails the test but the loop goes on.
    std::map<std::string, std::map<std::string, std::string>> m;
    std::string file;
    for (const std::string& line : splitLines(out))
    {
        std::vector<std::string> f = splitFields(line, '\t');
        if (f.size() == 1)
            file = f[0];
        else if (f.size() == 2)
            m[file][f[0]] = f[1];
        else
            ADD_FAILURE() << line;
    }
    return m;
}
} // namespace

// Five files in one run: two of them cannot be read, which makes the status 1, yet the files after
// them are still read and reported.
TEST_F(CheckRun, FindingsOfOddFiles)
{
    // Two components (a-b-c with a self-loop and a repeat, d|x->e one way),
    // and an isolated protein f that only LEDA can hold.
    writeFile("odd.sif", "a u b\nb u c\nb u a\nc u c\nd|x d e\n");
    // Three nodes and a single edge from node 1 to node 2, so f has degree 0 and is a component of
    // its own beside p-q.
    writeFile("odd.gw", "LEDA.GRAPH\nstring\nvoid\n-2\n3\n|{p|1}|\n|{q}|\n|{f}|\n1\n1 2 0 |{}|\n");
    // With two fields a line, b would be the interaction type and no target is left, so this file
    // gives an error and no findings.
    writeFile("pairs.sif", "a b\nb c\nc d\n");
    writeFile("fly.sif", "group protA protB\nfly a b\nfly b c\nfly c a\n");
    RunResult r = runTools({"check", "odd.sif", "odd.gw", "pairs.sif", "fly.sif", "missing.el"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools check: \"pairs.sif\" line 1: a protein and an interaction type but no target (an "
                     "edge list? then give --format el)\n"
                     "kestan-tools check: \"fly.sif\" is read as sif but looks like ntw: give --format ntw if it is "
                     "one\n"
                     "kestan-tools check: cannot read \"missing.el\": No such file or directory\n");
    auto m = findings(r.out);
    // Checked before any lookup below, because operator[] on a missing file would insert an empty
    // entry and change the count.
    ASSERT_EQ(m.size(), 3u) << r.out;
    // Of the five lines, c-c is the self-loop and b-a repeats a-b, which leaves a-b, b-c and d-e.
    // The map is compared whole, so a finding added to or dropped from the output fails here too.
    const std::map<std::string, std::string> sif = {
        {"format", "sif"},        {"proteins", "5"},      {"interactions", "3"},  {"lines_of_interactions", "5"},
        {"self_loops", "1"},      {"repeated_or_reversed", "1"}, {"one_way", "1"}, {"unknown_sif_types", "0"},
        {"isolated", "0"},        {"components", "2"},    {"largest_component", "3"}, {"degree_min", "1"},
        {"degree_max", "2"},      {"names_cut_at_bar", "1"}, {"read_as", "SIF"}, {"skipped", "nothing"}};
    EXPECT_EQ(m["odd.sif"], sif);
    EXPECT_EQ(m["odd.gw"]["isolated"], "1");
    EXPECT_EQ(m["odd.gw"]["components"], "2");
    EXPECT_EQ(m["odd.gw"]["degree_min"], "0");
    EXPECT_EQ(m["odd.gw"]["names_cut_at_bar"], "1");
    EXPECT_EQ(m["fly.sif"]["format"], "sif (looks like ntw)");
}

TEST_F(CheckRun, SaysWhenKestanWouldReadASifOtherwise)
{
    // A protein alone and a source with three targets: the companion reads
    // them by lines, kestan itself as triples whatever the lines.
    writeFile("users.sif", "a pp b c d\ne\nb pp c\n");
    writeFile("triples.sif", "a pp b\na pp c\n");
    RunResult r = runTools({"check", "users.sif", "triples.sif"});
    EXPECT_EQ(r.status, 0);
    // Only a warning, so the status stays 0. One triple on each line reads the same both ways, so
    // triples.sif is not mentioned.
    EXPECT_EQ(r.err, "kestan-tools check: \"users.sif\": kestan itself reads SIF as triples whatever the lines and "
                     "would read this file otherwise (1 line with a protein alone, 1 line with several targets); "
                     "kestan-tools align passes kestan one interaction per line\n");
    auto m = findings(r.out);
    EXPECT_EQ(m["users.sif"]["proteins"], "5");
    EXPECT_EQ(m["users.sif"]["interactions"], "4");
    EXPECT_EQ(m["users.sif"]["isolated"], "1");
    EXPECT_EQ(m["users.sif"]["format"], "sif");
    EXPECT_EQ(m["triples.sif"]["interactions"], "2");
}

TEST(CheckLooksLike, TellsTheFormatsApart)
{
    // Column counts alone do not settle it: "a pp b" and "fly a b" both have three, but the first
    // has an interaction type in the middle and the second a protein.
    struct Case
    {
        const char* text;
        const char* want;
    } cases[] = {
        {"LEDA.GRAPH\nstring\n", "gw"},
        {"# comment\nLEDA.GRAPH\n", "gw"},
        {"a pp b\nb pp c\n", "sif"},
        {"a interacts b\nb directed c\nc u d\n", "sif"},
        {"a pp b c\nb pp c d e\nf\n", "sif"},
        {"group protA protB\nfly a b\nfly b c\nfly c a\n", "ntw"},
        {"a b\nb c\nc a\n", "el"},
        {"a\tb\n", "el"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckCommand::looksLike(c.text), c.want);
    }
}

// What each file was read as and what was skipped, for the files users have
// from databases; and the files that are no network.
TEST_F(CheckRun, SaysWhatEachFileWasReadAsAndWhatWasSkipped)
{
    // The score limit of 400 drops the last link; the two kept are one pair in both directions,
    // hence one interaction.
    writeFile("links.txt", "protein1 protein2 combined_score\n9.A 9.B 800\n9.B 9.A 800\n9.A 9.C 100\n");
    writeFile("mac.csv", "\xEF\xBB\xBFsource,target\rA,B\rB,C\r");
    // The names contain blanks, so only splitting at tabs gives two proteins.
    writeFile("cy.sif", "A 1\tpp\tB 2\n");
    writeFile("page.txt", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n");
    // The length is given because the zero byte would otherwise end the string: 4 bytes and 12
    // letters. The gzip header takes ten bytes, so the compressed data starts at "nk", where the
    // low bits of "n" select the reserved block type.
    writeFile("junk.el", std::string("\x1F\x8B\x08\x00junkjunkjunk", 16));
    RunResult r = runTools({"check", "links.txt", "mac.csv", "cy.sif", "page.txt", "junk.el", "--min-score", "400"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools check: --min-score keeps the links of STRING files above a combined score; "
                     "\"mac.csv\" is read as CSV\n"
                     "kestan-tools check: --min-score keeps the links of STRING files above a combined score; "
                     "\"cy.sif\" is read as SIF\n"
                     "kestan-tools check: \"page.txt\" is an HTML page, not a network file (a download that "
                     "failed?)\n"
                     "kestan-tools check: \"junk.el\" holds damaged gzip data (invalid block type)\n");
    auto m = findings(r.out);
    EXPECT_EQ(m["links.txt"]["read_as"], "STRING links");
    EXPECT_EQ(m["links.txt"]["skipped"], "1 link below combined score 400 (kept 2 of 3)");
    EXPECT_EQ(m["links.txt"]["interactions"], "1");

    // Run again without --min-score, which was refused for these two files above.
    r = runTools({"check", "mac.csv", "cy.sif"});
    EXPECT_EQ(r.status, 0) << r.err;
    m = findings(r.out);
    EXPECT_EQ(m["mac.csv"]["read_as"], "CSV");
    EXPECT_EQ(m["mac.csv"]["note"], "3 lines ended by CR alone (old Mac line ends)");
    EXPECT_EQ(m["mac.csv"]["skipped"], "a UTF-8 byte-order mark") << "the last of two skipped rows";
    EXPECT_EQ(m["mac.csv"]["proteins"], "3");
    EXPECT_EQ(m["mac.csv"]["interactions"], "2");
    EXPECT_EQ(m["cy.sif"]["read_as"], "SIF (tab-separated)");
    EXPECT_EQ(m["cy.sif"]["unknown_sif_types"], "0");
    EXPECT_EQ(m["cy.sif"]["proteins"], "2");
}
