// The seeded start of a search: a state written by kestan's own code whose
// agents are seed alignments, that plain kestan loads and resumes; prematched
// pairs kept; what is refused and why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KestanResults.h"
#include "PlainNetwork.h"
#include "SeedStart.h"
#include "SignatureMaker.h"
#include "TestUtil.h"

namespace
{
class SeedStart_ : public TempDirTest
{
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A ring of 16 with chords, as SIF in work/a.sif; the same ring renamed in
// work/b.sif, where nodes 0 and 1 keep their names (kestan prematches them);
// their signatures beside them.
void writeRings()
{
    const int edges[][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},  {5, 6},  {6, 7},  {7, 8},
                            {8, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 0},
                            {0, 8},   {2, 11},  {4, 7},   {5, 13},  {1, 3}};
    auto renamed = [](int v) { return v < 2 ? "n" + std::to_string(v) : "b" + std::to_string((7 * v + 5) % 16); };
    std::string a, b;
    for (const auto& e : edges)
    {
        a += "n" + std::to_string(e[0]) + " u n" + std::to_string(e[1]) + "\n";
        b += renamed(e[0]) + " u " + renamed(e[1]) + "\n";
    }
    ASSERT_EQ(system("mkdir work"), 0);
    writeFile("work/a.sif", a);
    writeFile("work/b.sif", b);
    for (const char* n : {"a", "b"})
    {
        PlainNetwork net;
        std::string error;
        const std::string path = std::string("work/") + n + ".sif";
        ASSERT_TRUE(net.read(path, NetworkFormat::SIF, "", error)) << error;
        writeFile(std::string("work/") + n + ".gdv73", SignatureMaker::text(net, SignatureMaker::count(net, 1), true));
    }
}

std::vector<std::string> freshArgs(const std::string& state)
{
    return {"--groups", "NET1", "NET2", "--sif", "a.sif", "NET1", "--sif", "b.sif", "NET2", "--grsig", "a.gdv73",
            "NET1", "--grsig", "b.gdv73", "NET2", "--save", state, "--pop", "20", "--no-workfiles"};
}
} // namespace

TEST_F(SeedStart_, PlainKestanLoadsAndResumesTheSeeds)
{
    writeRings();
    const std::string state = dir + "/s.state";
    SeedStart start(freshArgs(state), "work", state, dir + "/seed-console.txt");
    std::string error;
    ASSERT_TRUE(start.write(5, 1, 2, error)) << error;
    EXPECT_EQ(start.agents, 5u);
    EXPECT_DOUBLE_EQ(start.bestEC, 1.0);
    EXPECT_DOUBLE_EQ(start.bestS3, 1.0);
    // kestan's preparation spoke into the console file, not here.
    EXPECT_TRUE(contains(readFile("seed-console.txt"), "DataHolder: Done!")) << readFile("seed-console.txt");

    // kestan's own layout: run counters, 36 settings, the inputs as recorded
    // (names as seen from the work folder), then three lines per agent. The
    // two prematched pairs hold the first two positions (ids 1 and 2).
    std::vector<std::string> lines = splitLines(readFile(state));
    ASSERT_EQ(lines.size(), 2u + 36 + 6 + 15);
    EXPECT_EQ(lines[0], "ITERATIONS 0");
    for (size_t i = 2; i < 38; ++i)
        EXPECT_EQ(lines[i].rfind("V ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[38], "GRPN NET1 NET2");
    EXPECT_EQ(lines[39], "NTWSIF 0 a.sif");
    EXPECT_EQ(lines[40], "NTWSIF 1 b.sif");
    EXPECT_EQ(lines[41], "GRSIGS 0 a.gdv73");
    EXPECT_EQ(lines[42], "GRSIGS 1 b.gdv73");
    EXPECT_EQ(lines[43], "PREPARE");
    for (size_t i = 44; i < lines.size(); i += 3)
    {
        EXPECT_EQ(lines[i].rfind("AGENT 1 2 ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i + 1], "AGENT_LIFE 0");
        EXPECT_EQ(lines[i + 2], "AGENT_HEALTH 100");
    }

    // Run from the work folder, as the pipeline runs kestan.
    ASSERT_EQ(chdir("work"), 0);
    RunResult r = runKestan({"--resume", state, "--maxiter", "3", "--threads", "1", "--no-workfiles"});
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "=== Loaded state ===\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "WARNING: Failed to load Agent")) << r.out;
    EXPECT_FALSE(contains(r.out, "Failed to exec")) << r.out;
    // The seeds are perfect, so the first round already has one.
    EXPECT_TRUE(contains(r.out, "Done! Found perfect solution after 1 iterations.\n")) << r.out;
}

TEST_F(SeedStart_, RefusesWhatItCannotStartFrom)
{
    writeRings();
    const std::string state = dir + "/s.state";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string workDir;
        std::string message;
    };
    std::vector<std::string> noSave = freshArgs(state);
    noSave.push_back("--no-save");
    std::vector<std::string> missing = freshArgs(state);
    missing[7] = "c.sif";
    const Case cases[] = {
        {"unknown option", {"--frob"}, "work", "kestan's arguments were refused (see " + dir + "/console.txt)"},
        {"missing network", missing, "work", "kestan's arguments were refused (see " + dir + "/console.txt)"},
        {"no work folder", freshArgs(state), "none", "cannot work in \"none\": No such file or directory"},
        {"state not saved", noSave, "work", "cannot save the seeded state \"" + state + "\" (see " + dir +
                                                "/console.txt)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SeedStart start(c.args, c.workDir, state, dir + "/console.txt");
        std::string error;
        EXPECT_FALSE(start.write(3, 1, 1, error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(fileExists(state));
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        EXPECT_EQ(std::string(here), dir) << "the working folder is restored";
    }
}

// kestan releases its sequence table after preparation unless its own final
// score uses it (weightSeqSim 0 by default); the seed alignments must still
// see it. On a ring every rotation conserves every interaction, so only the
// sequence can pick the rotation by three.
TEST_F(SeedStart_, SeedsFollowTheSequenceKestanReleases)
{
    ASSERT_EQ(system("mkdir work"), 0);
    std::string a, b, sim;
    for (int i = 0; i < 12; ++i)
    {
        a += "c" + std::to_string(i) + " u c" + std::to_string((i + 1) % 12) + "\n";
        b += "d" + std::to_string(i) + " u d" + std::to_string((i + 1) % 12) + "\n";
        sim += "c" + std::to_string(i) + " d" + std::to_string((i + 3) % 12) + " 1\n";
    }
    writeFile("work/a.sif", a);
    writeFile("work/b.sif", b);
    writeFile("work/s.txt", sim);
    const std::string state = dir + "/s.state";
    SeedStart start({"--groups", "NET1", "NET2", "--sif", "a.sif", "NET1", "--sif", "b.sif", "NET2", "--seqsim",
                     "s.txt", "NET1", "--save", state, "--pop", "20", "--no-workfiles"},
                    "work", state, dir + "/console.txt");
    start.setSequenceWeight(1);
    std::string error;
    ASSERT_TRUE(start.write(4, 1, 1, error)) << error;
    EXPECT_EQ(start.sequencePairs, 12u);

    // The best of the first round is a seed: the only perfect agents are rotations.
    ASSERT_EQ(chdir("work"), 0);
    RunResult r = runKestan({"--resume", state, "--maxiter", "1", "--threads", "1", "--no-workfiles"});
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(r.status, 0) << r.out;
    KestanResults report;
    ASSERT_TRUE(report.readReport(state + ".txt", error)) << error;
    ASSERT_EQ(report.pairs.size(), 12u);
    for (const auto& p : report.pairs)
    {
        const std::string& c = report.varGroup == 0 ? p.first : p.second;
        const std::string& d = report.varGroup == 0 ? p.second : p.first;
        EXPECT_EQ(d, "d" + std::to_string((std::stoi(c.substr(1)) + 3) % 12)) << c;
    }
}
