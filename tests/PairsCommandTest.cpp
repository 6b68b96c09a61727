// kestan-tools pairs on kestan's own reports, whichever group the search
// moved: group 0 first, name order, the free positions completed on request,
// and its messages for reports it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace
{
class PairsCommand : public TempDirTest
{
};

// The tests' own files have relative names in the temporary directory, so the example networks
// need their path in the source tree.
const std::string kExamples = std::string(KESTAN_SOURCE_DIR) + "/examples/";
// A set ignores order and repeats, so tests that care about these check them separately.
typedef std::set<std::pair<std::string, std::string>> PairSet;

// The report's pairs, group 0 (netA, "PA" names) first.
PairSet reportPairs(const std::string& path)
{
    PairSet s;
    bool header = true;
    for (const std::string& line : splitLines(readFile(path)))
    {
        // The header ends at the first empty line, which is skipped as well; pairs start on the
        // line after it.
        if (header)
        {
            header = !line.empty();
            continue;
        }
        std::vector<std::string> f = splitFields(line, '\t');
        // A "-" in either column marks a position without a partner. Otherwise the name starting
        // with P goes first, whichever column it was in, so reports of both search directions give
        // the same set.
        if (f[0] != "-" && f[1] != "-")
            s.emplace(f[0][0] == 'P' ? f[0] : f[1], f[0][0] == 'P' ? f[1] : f[0]);
    }
    return s;
}

// Parses the tool's output and checks its form on the way: two columns, a netA name first, lines
// in sorted order. It uses EXPECT because ASSERT cannot be used in a function that returns a
// value; a malformed line is reported and left out.
std::vector<std::pair<std::string, std::string>> parsePairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> v;
    for (const std::string& line : splitLines(text))
    {
        std::vector<std::string> f = splitFields(line, '\t');
        EXPECT_EQ(f.size(), 2u) << line;
        if (f.size() == 2)
        {
            EXPECT_EQ(f[0][0], 'P') << line;
            v.emplace_back(f[0], f[1]);
        }
    }
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    return v;
}

// Produces r.state and its report r.state.txt with a short search. A failure in here ends this
// helper but not the calling test.
void runKestanOnExamples(const std::string& varGroup)
{
    // netB is named first on the command line; group 0 is still A.
    RunResult k = runKestan({"--groups", "A", "B", "--sif", kExamples + "netB.sif", "B", "--sif",
                             kExamples + "netA.sif", "A", "--maxiter", "3", "--pop", "20", "--threads", "2",
                             "--save", "r.state", "--no-workfiles", "-c", "varGroup=" + varGroup});
    // On failure, shows at most the last 2000 characters of the output.
    ASSERT_EQ(k.status, 0) << k.out.substr(k.out.size() > 2000 ? k.out.size() - 2000 : 0);
}
} // namespace

TEST_F(PairsCommand, GroupZeroFirstWhicheverGroupMoved)
{
    for (const char* varGroup : {"0", "1"})
    {
        SCOPED_TRACE(std::string("varGroup ") + varGroup);
        runKestanOnExamples(varGroup);
        const PairSet want = reportPairs("r.state.txt");
        ASSERT_FALSE(want.empty());

        RunResult r = runTools({"pairs", "r.state.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto got = parsePairs(r.out);
        EXPECT_EQ(PairSet(got.begin(), got.end()), want);
        // The comparison of sets would hide a pair printed twice; the count does not.
        EXPECT_EQ(got.size(), want.size());

        // With -o the pairs go to the file and stdout stays empty.
        r = runTools({"pairs", "r.state.txt", "-o", "out.tsv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const auto written = parsePairs(readFile("out.tsv"));
        EXPECT_EQ(written, got);
    }
}

TEST_F(PairsCommand, CompleteFillsTheFreePositions)
{
    runKestanOnExamples("1");
    // Kept to check that completing adds pairs without changing those the search found.
    const PairSet fromReport = reportPairs("r.state.txt");
    RunResult r = runTools({"pairs", "r.state.txt", "--complete", kExamples + "netA.sif", kExamples + "netB.sif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = parsePairs(r.out);
    // netB has 299 proteins, netA 300: every one of netB is paired, once.
    EXPECT_EQ(got.size(), 299u);
    // insert reports false for a name already present, so a protein used twice on either side
    // fails.
    std::set<std::string> a, b;
    for (const auto& p : got)
    {
        EXPECT_TRUE(a.insert(p.first).second) << p.first;
        EXPECT_TRUE(b.insert(p.second).second) << p.second;
    }
    for (const auto& p : fromReport)
        EXPECT_TRUE(std::find(got.begin(), got.end(), p) != got.end()) << p.first << " " << p.second;
    // The two counts must add up to 299: a report with 290 pairs would leave 9 to complete.
    EXPECT_EQ(r.err, "kestan-tools pairs: 299 pairs (" + std::to_string(fromReport.size()) + " from the report, " +
                         std::to_string(299 - fromReport.size()) + " completed)\n");
}

TEST_F(PairsCommand, ReportsItCannotUse)
{
    const std::string header = "## Group 1:                A\n##\n\n";
    // Each network has three proteins, so b9 in a report is unknown to b.el.
    writeFile("a.el", "a1 a2\na2 a3\n");
    writeFile("b.el", "b1 b2\nb2 b3\n");
    const std::string p = "kestan-tools pairs: ";
    // Expected when the report can be used but has no state file to tell the groups apart. It is
    // absent where the arguments or a report line are rejected.
    const std::string noState = p + "no state file beside \"r.txt\": its first column is taken for group 0\n";
    // The first case also shows the sorting and the dropped "-" row: a2 comes first in the report
    // but second in the output. Wrong arguments end with status 2, an unusable report with 1.
    struct Case
    {
        std::string report;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {header + "a2\tb1\t0.5\n-\tb3\t0\na1\tb2\t0.1\n", {}, 0, "a1\tb2\na2\tb1\n", noState},
        {header + "a1\tb2\t0.1\n", {"--complete", "a.el"}, 2, "",
         "--complete: At least 2 required but received 1\nRun with --help for more information.\n"},
        {header + "a1\tb9\t0.1\n", {"--complete", "a.el", "b.el"}, 1, "",
         noState + p + "the report pairs a1 with b9, but b9 is not a protein of \"b.el\"\n"},
        {header + "a1\tb1\t0.1\na2\tb1\t0.1\n", {"--complete", "a.el", "b.el"}, 1, "",
         noState + p + "the report aligns b1 twice\n"},
        {header + "a1\n", {}, 1, "", p + "\"r.txt\" line 4: not a pair of proteins\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report);
        writeFile("r.txt", c.report);
        std::vector<std::string> args = {"pairs", "r.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    RunResult r = runTools({"pairs", "none.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p + "cannot read \"none.txt\": No such file or directory\n");
    // The loop left a malformed report in r.txt; a good one is needed to get as far as opening the
    // output file.
    writeFile("r.txt", header + "a1\tb2\t0.1\n");
    r = runTools({"pairs", "r.txt", "-o", "nowhere/out.tsv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, noState + p + "cannot write \"nowhere/out.tsv\": No such file or directory\n");
}
