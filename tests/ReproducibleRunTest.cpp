// Runs of the real program with KESTAN_SEED: the same search whatever the
// number of workers, across a stop and a resume, and a clear refusal of a
// value that is not a seed.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace
{
class ReproducibleRun : public TempDirTest
{
};

const std::string kExamples = std::string(KESTAN_SOURCE_DIR) + "/examples/";

// The runs compared with each other share everything listed here and differ only in worker count,
// rounds and state file. The rounds go to --maxiter.
std::vector<std::string> runArgs(unsigned threads, unsigned rounds, const std::string& save)
{
    return {"--groups", "A", "B", "--sif", kExamples + "netA.sif", "A", "--sif", kExamples + "netB.sif", "B",
            "--no-prematch", "--pop", "60", "--no-workfiles", "--threads", std::to_string(threads), "--maxiter",
            std::to_string(rounds), "--save", save};
}

// The seed stays text so that values which are no numbers, or too large for one, reach the program
// unchanged.
RunResult seeded(const std::string& seed, const std::vector<std::string>& args)
{
    return runKestan(args, {{"KESTAN_SEED", seed}});
}

// The state file without its run time, the one line that depends on the clock.
std::string withoutTime(const std::string& state)
{
    std::string out;
    // 12 is the length of "RUNTIMESECS " with its final space. A shorter line cannot compare
    // equal, so it is kept.
    for (const std::string& line : splitLines(state))
        if (line.compare(0, 12, "RUNTIMESECS ") != 0)
            out += line + "\n";
    return out;
}

// The round lines and the agent lines under them.
std::string rounds(const std::string& out)
{
    std::string r;
    // The space after "Done" lets "Done round #16, " through but not the closing "Done, abort
    // criterion" line. An agent line counts only if "  GED: " is first found at column 2, after
    // two leading characters.
    for (const std::string& line : splitLines(out))
        if (line.compare(0, 5, "Done ") == 0 || line.find("  GED: ") == 2)
            r += line + "\n";
    return r;
}

std::vector<std::string> agentLines(const std::string& state)
{
    std::vector<std::string> agents;
    for (const std::string& line : splitLines(state))
        if (line.compare(0, 6, "AGENT ") == 0)
            agents.push_back(line);
    return agents;
}
}  // namespace

TEST_F(ReproducibleRun, SameSearchOnOneAndOnFourWorkers)
{
    // Only the worker count and the state file name differ between these two runs, so a difference
    // in the results would come from the scheduling of the workers.
    RunResult one = seeded("7", runArgs(1, 30, "one.state"));
    RunResult four = seeded("7", runArgs(4, 30, "four.state"));
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_EQ(four.status, 0) << four.out;
    EXPECT_EQ(splitLines(one.out)[0], "Deterministic run, seed 7");
    EXPECT_NE(one.out.find("Done, abort criterion reached after 30 iterations.\n"), std::string::npos);

    const std::string state = readFile("one.state");
    EXPECT_EQ(withoutTime(readFile("four.state")), withoutTime(state));
    EXPECT_EQ(readFile("four.state.txt"), readFile("one.state.txt"));
    EXPECT_EQ(rounds(four.out), rounds(one.out));
    // More agent lines than the 60 given to --pop must be present, so the comparisons above cannot
    // pass on states without agents.
    EXPECT_GT(agentLines(state).size(), 60u);

    // The counter-check: another seed must change the agents and the report, otherwise the
    // equalities above would hold even if the seed had no effect.
    RunResult other = seeded("8", runArgs(4, 30, "other.state"));
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(splitLines(other.out)[0], "Deterministic run, seed 8");
    EXPECT_NE(agentLines(readFile("other.state"))[0], agentLines(state)[0]);
    EXPECT_NE(readFile("other.state.txt"), readFile("one.state.txt"));
}

TEST_F(ReproducibleRun, StopAndResumeGiveTheRunThatNeverStopped)
{
    // Rounds 20 and 30 remove duplicates after the resume, as in the whole run.
    RunResult whole = seeded("7", runArgs(2, 30, "whole.state"));
    ASSERT_EQ(whole.status, 0) << whole.out;
    // The three runs use 2, 4 and 3 workers, so the worker count may also change between the stop
    // and the resume.
    RunResult first = seeded("7", runArgs(4, 15, "half.state"));
    ASSERT_EQ(first.status, 0) << first.out;
    // --maxiter counts the rounds added by this call: 15 loaded plus 15 more end at 30. Groups,
    // networks and population are not given again, but the seed is. No --save is given either; the
    // check of half.state below expects the resumed run to write back to the file it loaded.
    RunResult second = seeded("7", {"--resume", "half.state", "--maxiter", "15", "--threads", "3", "--no-workfiles"});
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("=== Loaded state ===\n"), std::string::npos);
    EXPECT_NE(second.out.find("Done round #16, "), std::string::npos);
    EXPECT_NE(second.out.find("Done, abort criterion reached after 30 iterations.\n"), std::string::npos);

    EXPECT_EQ(withoutTime(readFile("half.state")), withoutTime(readFile("whole.state")));
    EXPECT_EQ(readFile("half.state.txt"), readFile("whole.state.txt"));
    const std::string tail = rounds(whole.out);
    // The resumed output must equal the whole run's from round 16 on. If that round were absent
    // from the whole run, find() would give npos and substr() would throw.
    EXPECT_EQ(rounds(second.out), tail.substr(tail.find("Done round #16, ")));
}

TEST_F(ReproducibleRun, UnseededRunPrintsNoSeed)
{
    RunResult r = runKestan(runArgs(2, 2, "plain.state"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Deterministic run"), std::string::npos);
    // The first line is now the option listing, in the place where a seeded run announces its
    // seed.
    EXPECT_EQ(splitLines(r.out)[0], "Option: groups");
}

TEST_F(ReproducibleRun, SeedMustBeAnUnsignedNumber)
{
    // A variable that is set but empty is refused too, unlike one that is not set. The last value
    // is 2^64, one more than an unsigned 64-bit number can hold.
    const char* bad[] = {"", "abc", "-1", "+7", " 7", "7 ", "7x", "0x10", "1.5", "18446744073709551616"};
    for (const char* text : bad)
    {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        RunResult r = seeded(text, runArgs(1, 1, "bad.state"));
        EXPECT_EQ(r.status, 1);
        // Comparing the whole output shows that the refusal comes before anything else is printed,
        // and the missing files below show that no state was saved.
        EXPECT_EQ(r.out, std::string("Error: KESTAN_SEED must be an unsigned decimal number, not \"") + text + "\"\n");
        EXPECT_FALSE(fileExists("bad.state"));
        EXPECT_FALSE(fileExists("bad.state.txt"));
    }
    RunResult largest = seeded("18446744073709551615", runArgs(1, 1, "max.state"));
    EXPECT_EQ(largest.status, 0) << largest.out;
    EXPECT_EQ(splitLines(largest.out)[0], "Deterministic run, seed 18446744073709551615");
    // Zero is a seed like the others and does not mean an unseeded run.
    RunResult zero = seeded("0", runArgs(1, 1, "zero.state"));
    EXPECT_EQ(zero.status, 0) << zero.out;
    EXPECT_EQ(splitLines(zero.out)[0], "Deterministic run, seed 0");
}
