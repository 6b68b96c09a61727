#include "Logger.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include <gtest/gtest.h>

#include "PreparedRun.h"

namespace
{
const char* const kHeader = "# Iteration\tGEDScore\tEC\tPairSumScore\tRawGED\tRawGEDPartial\tTimeSecs";
const std::string kStampLine = std::string("# Log opened: ") + kTimestampPattern;

// Logs one row per round for the rounds first..last-1, as NextIteration would.
void logRounds(PreparedRun& run, uint32_t first, uint32_t last)
{
    for (uint32_t it = first; it < last; ++it)
    {
        run.state.iterations = it;
        run.state.logger.log();
    }
}

std::vector<uint32_t> loggedRounds(const std::vector<std::string>& lines)
{
    std::vector<uint32_t> rounds;
    for (const std::string& l : lines)
        if (!l.empty() && l[0] != '#')
            rounds.push_back(uint32_t(std::stoul(l)));
    return rounds;
}
}  // namespace

class LoggerTest : public TempDirTest
{
protected:
    // Unequal networks, so the raw GED columns are not zero:
    //   A: b - a - c        B: x - y - z       mapping 0 a~x, 1 b~y, 2 -~z, 3 c~-
    // Removed: a-c (counted at a and c), added: y-z (at y and z).
    void SetUp() override
    {
        TempDirTest::SetUp();
        PreparedRun::writeNtw("u.ntw", undirected({{"a", "b"}, {"a", "c"}}), undirected({{"x", "y"}, {"y", "z"}}));
        run.exec({"GRPN A B", "NTW u.ntw", "PREPARE"});
        agent = run.addAgent({1, 2, 0, 3, 0, 0});
    }
    PreparedRun run;
    Agent* agent = nullptr;
};

TEST_F(LoggerTest, RowsFollowTheTwoHundredRoundRule)
{
    run.state.settings.logIter = 10;
    run.state.runtimeBase = 1000;
    ASSERT_TRUE(run.state.logger.open("x.log", true));
    logRounds(run, 0, 250);
    run.state.logger.close();

    const std::vector<std::string> lines = splitLines(readFile("x.log"));
    ASSERT_EQ(lines.size(), 2u + 205u);
    EXPECT_TRUE(matchesDigits(lines[0], kStampLine)) << lines[0];
    EXPECT_EQ(lines[1], kHeader);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i <= 200; ++i)
        expected.push_back(i);
    for (uint32_t i : {210, 220, 230, 240})
        expected.push_back(i);
    EXPECT_EQ(loggedRounds(lines), expected);

    // Edge correctness 1 of 2 edges; raw GED (2 removed + 2 added counts) / 2.
    char row[256];
    snprintf(row, sizeof(row), "240\t%f\t0.500000\t%f\t2\t0\t", agent->getGEDScore(), agent->getPairSumScore());
    const std::string prefix = row;
    ASSERT_EQ(lines.back().substr(0, prefix.size()), prefix);
    const std::string rest = lines.back().substr(prefix.size());
    ASSERT_FALSE(rest.empty());
    ASSERT_TRUE(matchesDigits(rest, std::string(rest.size(), 'N'))) << rest;
    const unsigned long secs = std::stoul(rest);
    EXPECT_LE(1000u, secs);
    EXPECT_GE(1002u, secs);
}

TEST_F(LoggerTest, EveryRoundAboveTwoHundredWithLogIterOneOrZero)
{
    for (uint32_t logIter : {1u, 0u})
    {
        SCOPED_TRACE(logIter);
        run.state.settings.logIter = logIter;
        ASSERT_TRUE(run.state.logger.open("y.log", false));
        EXPECT_EQ(run.state.logger.every, 1u);
        logRounds(run, 500, 505);
        run.state.logger.close();
        EXPECT_EQ(loggedRounds(splitLines(readFile("y.log"))), (std::vector<uint32_t>{500, 501, 502, 503, 504}));
    }
}

TEST_F(LoggerTest, AppendingAddsAHeaderPerOpen)
{
    run.state.settings.logIter = 10;
    for (uint32_t start : {0u, 500u})
    {
        ASSERT_TRUE(run.state.logger.open("z.log", true));
        logRounds(run, start, start + 11);
        run.state.logger.close();
    }
    const std::vector<std::string> lines = splitLines(readFile("z.log"));
    ASSERT_EQ(lines.size(), 2u + 11u + 2u + 2u);
    EXPECT_EQ(lines[1], kHeader);
    EXPECT_TRUE(matchesDigits(lines[13], kStampLine)) << lines[13];
    EXPECT_EQ(lines[14], kHeader);
    EXPECT_EQ(lines[15].substr(0, 4), "500\t");
    EXPECT_EQ(lines[16].substr(0, 4), "510\t");
}

// The file is fully buffered: nothing reaches it until the 21st row forces a
// flush (the rows are far smaller than the 4096-byte buffer).
TEST_F(LoggerTest, FlushesAfterEveryTwentyFirstRow)
{
    ASSERT_TRUE(run.state.logger.open("f.log", true));
    logRounds(run, 0, 20);
    EXPECT_EQ(readFile("f.log"), "");
    logRounds(run, 20, 21);
    EXPECT_EQ(splitLines(readFile("f.log")).size(), 2u + 21u);
    logRounds(run, 21, 41);
    EXPECT_EQ(splitLines(readFile("f.log")).size(), 2u + 21u);
    logRounds(run, 41, 42);
    EXPECT_EQ(splitLines(readFile("f.log")).size(), 2u + 42u);
}

TEST_F(LoggerTest, OpenFailsWithoutSolverOrFile)
{
    ProgramState bare(nullptr);
    bare.settings.logIter = 0;
    EXPECT_FALSE(bare.logger.open("nosolver.log", true));
    EXPECT_EQ(bare.logger.every, 1u);
    EXPECT_FALSE(fileExists("nosolver.log"));
    EXPECT_FALSE(bare.logger.isOpen());
    bare.logger.log();  // closed: nothing happens

    testing::internal::CaptureStdout();
    EXPECT_FALSE(run.state.logger.open("nodir/x.log", true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A full device: the 21st row's flush fails and is reported, and the logger
// keeps trying (and reporting) on later rows instead of going quiet.
TEST_F(LoggerTest, WriteFailuresAreReported)
{
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(run.state.logger.open("/dev/full", true));
    testing::internal::CaptureStdout();
    logRounds(run, 0, 20);
    const std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    logRounds(run, 20, 21);
    const std::string at21 = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    logRounds(run, 21, 42);
    const std::string later = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    run.state.logger.close();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(before, "");
    EXPECT_EQ(at21, "WARNING: Failed to write to log file\n");
    EXPECT_NE(later.find("WARNING: Failed to write to log file\n"), std::string::npos);
    EXPECT_FALSE(run.state.logger.isOpen());
}

// A full disk (here: the file size limit) in the middle of a flush takes back
// the part of the rows that was written, so the file never ends in half a
// row; once there is room again, rows are whole.
TEST_F(LoggerTest, RowsAreWrittenWholeOrNotAtAll)
{
    writeFile("w.log", "earlier run\n");
    ASSERT_TRUE(run.state.logger.open("w.log", true));
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 600;  // past the two opening lines, inside the rows
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    logRounds(run, 0, 21);
    const std::string out = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(out, "WARNING: Failed to write to log file\n");
    EXPECT_EQ(readFile("w.log"), "earlier run\n");

    logRounds(run, 21, 42);
    run.state.logger.close();
    const std::vector<std::string> lines = splitLines(readFile("w.log"));
    EXPECT_EQ(readFile("w.log").back(), '\n');
    ASSERT_EQ(lines.size(), 1u + 21u);
    EXPECT_EQ(lines[0], "earlier run");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(splitFields(lines[i], '\t').size(), 7u) << lines[i];
    EXPECT_EQ(loggedRounds({lines.begin() + 1, lines.end()}).front(), 21u);
}

// A file whose last row was cut short (a run killed while writing, or one
// that ran out of disk) gets its line ended before the new run's lines.
TEST_F(LoggerTest, AppendingStartsOnAFreshLine)
{
    struct Case
    {
        const char* before;
        const char* kept;  // the old text as it stands before the new lines
    } cases[] = {
        {"", ""},
        {"0\t0.5\n", "0\t0.5\n"},
        {"0\t0.5\n1\t0.4", "0\t0.5\n1\t0.4\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        writeFile("a.log", c.before);
        ASSERT_TRUE(run.state.logger.open("a.log", true));
        logRounds(run, 7, 8);
        run.state.logger.close();
        const std::string text = readFile("a.log");
        const std::string kept = c.kept;
        ASSERT_EQ(text.substr(0, kept.size()), kept);
        const std::vector<std::string> added = splitLines(text.substr(kept.size()));
        ASSERT_EQ(added.size(), 3u) << text;
        EXPECT_TRUE(matchesDigits(added[0], kStampLine)) << added[0];
        EXPECT_EQ(added[1], kHeader);
        EXPECT_EQ(added[2].substr(0, 2), "7\t");
    }
}

class LoggerDirectedTest : public TempDirTest
{
};

// Directed networks aligned by identity (a~x, b~y, c~z):
//   A: a -> b, b -> c, a <-> c        B: x -> y, z -> y, x -> z
// a->b / x->y agree; b->c / z->y are flipped and a<->c / x->z is one direction
// against two: nothing is added or removed, two interactions are partly aligned.
TEST_F(LoggerDirectedTest, PartialColumnCountsFlippedAndHalfDirectedEdges)
{
    PreparedRun run;
    PreparedRun::writeNtw("d.ntw", {{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "a"}}, {{"x", "y"}, {"z", "y"}, {"x", "z"}});
    run.exec({"GRPN A B", "NTW d.ntw", "PREPARE"});
    ASSERT_TRUE(run.state.dataHolder.directed);
    Agent* agent = run.addIdentityAgent();
    ASSERT_TRUE(run.state.logger.open("d.log", true));
    logRounds(run, 0, 1);
    run.state.logger.close();

    const std::vector<std::string> lines = splitLines(readFile("d.log"));
    ASSERT_EQ(lines.size(), 3u);
    char row[256];
    snprintf(row, sizeof(row), "0\t%f\t0.333333\t%f\t0\t2\t", agent->getGEDScore(), agent->getPairSumScore());
    EXPECT_EQ(lines[2].substr(0, strlen(row)), row);
}
