// kestan-tools' command line: help on every subcommand, the version, and the
// exact messages and exit statuses of bad command lines and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"

namespace
{
// Runs the kestan-tools program as a child process and compares what it prints and returns with
// fixed expectations. Both tests walk a local table of cases: one looks for fragments in help
// texts, the other demands the exact status and complete error text of refused runs. The fixture
// adds nothing to TempDirTest but gives the tests their name. Its temporary working directory
// matters, because the second test writes its input files there under relative names and then
// checks that the refused runs left no results beside them.
class ToolsCli : public TempDirTest
{
};

// Plain substring search, so help text can be reordered or extended without failing a test as long
// as the listed fragments stay intact. An empty part would match any text and check nothing.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ToolsCli, VersionAndHelp)
{
    // The version is compared as a whole, newline included, so this line and the program's version
    // string have to change together.
    RunResult r = runTools({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kestan-tools 0.1\n");

    struct Case
    {
        // Must hold at least one argument, because the loop below uses args[0] as the label of the
        // case.
        std::vector<std::string> args;
        std::vector<std::string> parts;
    } cases[] = {
        {{"--help"}, {"Usage: kestan-tools [OPTIONS] SUBCOMMAND", "graphlets", "align", "seed", "--version"}},
        {{"graphlets", "--help"},
         {"Usage: kestan-tools graphlets [OPTIONS] NET", "-o,--output FILE", "--threads N", "--format F",
          "--group NAME"}},
        {{"align", "-h"},
         {"Usage: kestan-tools align [OPTIONS] NET1 NET2", "-o,--output PREFIX", "--maxsecs S", "--threads N",
          "--pop N", "--prematch", "--no-prematch", "--no-graphlets", "--blast F", "--seqsim F", "--resume", "--format F",
          "--group1 NAME", "--group2 NAME", "--seeds N", "--no-seed", "--bitscores F", "--seq-weight A",
          "Arguments after -- go to kestan"}},
        {{"seed", "--help"},
         {"Usage: kestan-tools seed [OPTIONS] NET1 NET2", "-o,--output FILE", "--threads N", "--draws N", "--seed S",
          "--no-graphlets", "--prematch", "--no-prematch", "--seqsim F", "--bitscores F", "--seq-weight A",
          "--format F", "--group1 NAME", "--group2 NAME"}},
        {{"eval", "--help"},
         {"Usage: kestan-tools eval [OPTIONS] NET1 NET2 ALIGNMENT", "--truth MAPPING", "--truth-by-name", "--json",
          "EC = conserved / E(S)"}},
        {{"pairs", "--help"}, {"Usage: kestan-tools pairs [OPTIONS] RESULTS", "-o,--output FILE", "--complete NET1 NET2"}},
        {{"convert", "--help"},
         {"Usage: kestan-tools convert [OPTIONS] IN OUT", "--from F", "--to F", "--group NAME",
          "--networks NET1 NET2", "the 12 columns of -outfmt 6 (bitscore last)", "geometric mean of its two proteins'"}},
        {{"check", "--help"}, {"Usage: kestan-tools check [OPTIONS] NET...", "--format F", "--group NAME"}},
        {{"plot", "--help"}, {"Usage: kestan-tools plot [OPTIONS] LOG", "-o,--output FILE", "--time"}},
    };
    for (const Case& c : cases)
    {
        // The first argument is enough to tell these cases apart, since no two share it.
        SCOPED_TRACE(c.args[0]);
        r = runTools(c.args);
        EXPECT_EQ(r.status, 0);
        // Requested help belongs on standard output with status 0; a single warning on standard
        // error fails the case.
        EXPECT_EQ(r.err, "");
        // EXPECT rather than ASSERT lets the loop go on after a miss, so one run reports each
        // missing fragment along with the full help text.
        for (const std::string& part : c.parts)
            EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    }
}

TEST_F(ToolsCli, BadCommandLinesAndInputs)
{
    // A valid network of two edges, used where the error has to come from some other argument.
    writeFile("net.el", "A B\nB C\n");
    // Two groups in one file make the choice ambiguous. The expected hint depends on the position:
    // --group1 as the first network of align, --group2 as the second of eval, --group for
    // graphlets.
    writeFile("two.ntw", "group protA protB\nA a b\nB x y\n");
    // The length 16 (4 header bytes plus 12 of junk) is needed because the fourth byte is NUL,
    // where a plain C string would end after 3. A gzip header takes 10 bytes, so the compressed
    // data starts at the second "n", 0x6E: its bits 1 and 2 are both set, giving the reserved
    // block type 3 and thus "invalid block type".
    writeFile("gz.el", std::string("\x1F\x8B\x08\x00junkjunkjunk", 16));
    // Tabs separate the columns, so the blanks stay inside the names. P 2 occurs twice but counts
    // once, hence the 3 names in the expected message.
    writeFile("blank.el", "P 1\tP 2\nP 2\tP 3\n");
    // Ends the message of each status 2 case and of no status 1 case.
    const std::string more = "\nRun with --help for more information.\n";
    struct Case
    {
        std::vector<std::string> args;
        // Not every bad number gives 2: "--draws 0" is refused with 2 and the help hint, but
        // "--pop 0" with 1 and a message that names the subcommand.
        int status;
        std::string err;
    } cases[] = {
        {{}, 2, "A subcommand is required" + more},
        {{"frob"}, 2, "kestan-tools: unknown subcommand \"frob\" (known: graphlets, align, seed, eval, pairs, convert, check, plot, report, export)" + more},
        {{"graphlets"}, 2, "NET is required" + more},
        {{"graphlets", "net.el", "more.el"}, 2, "The following argument was not expected: more.el" + more},
        {{"graphlets", "net.el", "--threads", "many"},
         2,
         "--threads: must be a whole number from 0 to 4294967295, not \"many\"" + more},
        {{"seed", "net.el", "net.el", "--draws", "0"}, 2, "--draws: must be a whole number from 1 to 4294967295, not \"0\"" + more},
        {{"report", "net.el", "net.el", "x.aln", "--max-drawn", "-3"},
         2,
         "--max-drawn: must be a whole number from 1 to 100000, not \"-3\"" + more},
        {{"check", "net.el", "--min-score", "2000"}, 2, "--min-score: must be a whole number from 0 to 1000, not \"2000\"" + more},
        {{"align", "net.el"}, 2, "NET2 is required" + more},
        {{"align", "net.el", "net.el", "--maxsecs", "-1"}, 2, "--maxsecs: must be a whole number from 0 to 4294967295, not \"-1\"" + more},
        {{"align", "net.el", "net.el", "--seed", "7x"},
         2,
         "--seed: must be an unsigned decimal number, not \"7x\"" + more},
        {{"align", "net.el", "net.el", "--seed", "-1"},
         2,
         "--seed: must be an unsigned decimal number, not \"-1\"" + more},
        {{"graphlets", "missing.el"},
         1,
         "kestan-tools graphlets: cannot read \"missing.el\": No such file or directory\n"},
        {{"graphlets", "net.el", "--format", "xls"},
         1,
         "kestan-tools graphlets: unknown format \"xls\" (known: sif, ntw, gw, el, csv, mitab, string, graphml)\n"},
        {{"graphlets", "net.el", "--group", "fly"},
         1,
         "kestan-tools graphlets: \"net.el\" is not an NTW file: it has no groups to pick from\n"},
        {{"align", "net.el", "missing.sif"},
         1,
         "kestan-tools align: cannot read \"missing.sif\": No such file or directory\n"},
        {{"align", "net.el", "net.el", "--format", "xml"},
         1,
         "kestan-tools align: unknown format \"xml\" (known: sif, ntw, gw, el, csv, mitab, string, graphml)\n"},
        {{"align", "net.el", "net.el", "--pop", "0"}, 1, "kestan-tools align: --pop must be at least 1\n"},
        {{"align", "two.ntw", "net.el"},
         1,
         "kestan-tools align: \"two.ntw\" holds 2 groups (A, B): pick one with --group1\n"},
        {{"eval", "net.el", "two.ntw", "x.aln"},
         1,
         "kestan-tools eval: \"two.ntw\" holds 2 groups (A, B): pick one with --group2\n"},
        {{"graphlets", "two.ntw"}, 1, "kestan-tools graphlets: \"two.ntw\" holds 2 groups (A, B): pick one with --group\n"},
        {{"align", "gz.el", "net.el"}, 1, "kestan-tools align: \"gz.el\" holds damaged gzip data (invalid block type)\n"},
        {{"align", "net.el", "net.el", "--taxon", "9606"},
         1,
         "kestan-tools align: --taxon keeps the interactions of one species in PSI-MITAB and STRING files; "
         "\"net.el\" is read as an edge list\n"},
        {{"align", "blank.el", "net.el"},
         1,
         "kestan-tools align: blank.el: read as an edge list (tab-separated)\n"
         "kestan-tools align: blank.el: 3 protein names hold blanks (\"P 1\"), which the files kestan reads cannot "
         "hold; replace them (e.g. by '_')\n"},
        {{"align", "net.el", "net.el", "-o", "nowhere/run"},
         1,
         "kestan-tools align: cannot write \"nowhere/run.aln\": No such file or directory\n"},
        {{"align", "net.el", "net.el", "--seqsim", "missing.txt"},
         1,
         "kestan-tools align: cannot read \"missing.txt\": No such file or directory\n"},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        // The whole command line is the label here, as many cases share a subcommand. The case
        // without arguments gets an empty label.
        SCOPED_TRACE(line);
        RunResult r = runTools(c.args);
        EXPECT_EQ(r.status, c.status);
        // Compared in full, so rewording a message or adding a format or subcommand to a "known:"
        // list means updating this table.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // Nothing was made by the refused runs.
    EXPECT_FALSE(fileExists("net-net.work"));
    // Checked once after the loop, so a leftover from any of the cases fails the test, though
    // without telling which one made it.
    EXPECT_FALSE(fileExists("net-net.aln"));
}
