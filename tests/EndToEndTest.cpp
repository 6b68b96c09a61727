// Whole runs of the real program on tiny networks: a perfect alignment, the
// state file across a stop and a resume, an interrupt, and the work-file caches.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "TestUtil.h"

namespace
{
class EndToEnd : public TempDirTest
{
};

// A ring of 12 with three chords (group A, names a0..a11) and the same graph
// renamed (group B, node i is b<(5 * i + 3) % 12>), so no name is shared.
const int kNodes = 12;
const int kEdges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6},  {6, 7}, {7, 8},
                         {8, 9}, {9, 10}, {10, 11}, {11, 0}, {0, 6}, {2, 9}, {4, 7}};

std::string bName(int i)
{
    return "b" + std::to_string((5 * i + 3) % kNodes);
}

void writePair()
{
    std::string a, b;
    for (const auto& e : kEdges)
    {
        a += "a" + std::to_string(e[0]) + " u a" + std::to_string(e[1]) + "\n";
        b += bName(e[0]) + " u " + bName(e[1]) + "\n";
    }
    writeFile("a.sif", a);
    writeFile("b.sif", b);
}

std::vector<std::string> pairArgs()
{
    return {"--groups", "A", "B", "--sif", "a.sif", "A", "--sif", "b.sif", "B", "--threads", "2"};
}

std::vector<std::string> withArgs(std::vector<std::string> v, const std::vector<std::string>& more)
{
    v.insert(v.end(), more.begin(), more.end());
    return v;
}
}  // namespace

TEST_F(EndToEnd, RenamedCopyIsAlignedPerfectly)
{
    writePair();
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "50", "--maxiter", "300", "--save", "p.state"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Done round #1, "), std::string::npos);
    size_t done = r.out.find("Done! Found perfect solution after ");
    ASSERT_NE(done, std::string::npos) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_NE(r.out.find(" 0  GED: 0.000000, EC: 1.000000, PS: "), std::string::npos);
    std::string results = readFile("p.state.txt");
    EXPECT_NE(results.find("## Edge correctness:       100%\n"), std::string::npos);
    EXPECT_NE(results.find("## Fully aligned:          15\n"), std::string::npos);
    // Every line of the report pairs a<i> with its true partner.
    int pairs = 0;
    for (const std::string& line : splitLines(results))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::string p1 = line.substr(0, line.find('\t'));
        std::string rest = line.substr(line.find('\t') + 1);
        std::string p2 = rest.substr(0, rest.find('\t'));
        EXPECT_EQ(p2, bName(std::stoi(p1.substr(1)))) << line;
        ++pairs;
    }
    EXPECT_EQ(pairs, kNodes);
}

TEST_F(EndToEnd, StopAfterThreeRoundsThenResume)
{
    writePair();
    writeFile("a.ntw", "header\n");
    RunResult r = runKestan(withArgs(pairArgs(), {"--ntw", "a.ntw", "--pop", "6", "--maxiter", "3", "--save",
                                                  "r.state", "--config", "edgeSubstitutedGEDScore=1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = splitLines(readFile("r.state"));
    ASSERT_GT(lines.size(), 44u);
    EXPECT_EQ(lines[0], "ITERATIONS 3");
    EXPECT_EQ(lines[1].rfind("RUNTIMESECS ", 0), 0u);
    for (int i = 2; i < 38; ++i)
        EXPECT_EQ(lines[i].rfind("V ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[2], "V weightPairsum 0");
    EXPECT_EQ(lines[17], "V edgeSubstitutedGEDScore 1");
    std::vector<std::string> manual(lines.begin() + 38, lines.begin() + 43);
    std::vector<std::string> expected = {"GRPN A B", "NTWSIF 0 a.sif", "NTWSIF 1 b.sif", "NTW a.ntw", "PREPARE"};
    EXPECT_EQ(manual, expected);
    size_t agents = 0;
    for (size_t i = 43; i + 2 < lines.size(); i += 3)
    {
        EXPECT_EQ(lines[i].rfind("AGENT ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].back(), ' ');
        EXPECT_EQ(lines[i + 1].rfind("AGENT_LIFE ", 0), 0u);
        EXPECT_EQ(lines[i + 2].rfind("AGENT_HEALTH ", 0), 0u);
        ++agents;
    }
    EXPECT_EQ((lines.size() - 43) % 3, 0u);
    ASSERT_GT(agents, 0u);

    // Resume with nothing but the state file (and a round limit for the test).
    r = runKestan({"--resume", "r.state", "--maxiter", "1", "--threads", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ProgramState: Loading state 'r.state'\n"), std::string::npos);
    EXPECT_NE(r.out.find("ReadNetworkSIF: a.sif -> 15 connections (group 0)\n"), std::string::npos);
    EXPECT_NE(r.out.find("=== Loaded state ===\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Failed to exec"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING: Failed to load Agent"), std::string::npos);
    EXPECT_NE(r.out.find("Done round #4, "), std::string::npos);
    EXPECT_NE(r.out.find("Done, abort criterion reached after 4 iterations.\n"), std::string::npos);
    std::vector<std::string> again = splitLines(readFile("r.state"));
    EXPECT_EQ(again[0], "ITERATIONS 4");
    EXPECT_EQ(again[17], "V edgeSubstitutedGEDScore 1");
    EXPECT_EQ(std::vector<std::string>(again.begin() + 38, again.begin() + 43), expected);
    // The best loaded agent takes no damage, so its mapping is saved again.
    bool kept = false;
    for (size_t i = 43; i < again.size(); i += 3)
        kept = kept || again[i] == lines[43];
    EXPECT_TRUE(kept) << lines[43];
}

TEST_F(EndToEnd, InterruptSavesResultsAndState)
{
    std::string src = std::string(KESTAN_SOURCE_DIR) + "/examples/";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(KESTAN_BINARY, KESTAN_BINARY, "--groups", "A", "B", "--sif", (src + "netA.sif").c_str(), "A", "--sif",
              (src + "netB.sif").c_str(), "B", "--pop", "50", "--threads", "2", "--save", "int.state",
              (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    std::string text;
    char line[4096];
    bool signalled = false;
    while (fgets(line, sizeof(line), f))
    {
        text += line;
        if (!signalled && text.find("Done round #3,") != std::string::npos)
        {
            kill(pid, SIGINT);
            signalled = true;
        }
    }
    fclose(f);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(signalled) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("Caught exit signal... going to save state.\n"), std::string::npos);
    EXPECT_NE(text.find("Writing results to 'int.state.txt' ...\n"), std::string::npos);
    EXPECT_NE(text.find("ProgramState: Saving state to 'int.state' ...\n"), std::string::npos);
    EXPECT_EQ(text.find("Done, abort criterion"), std::string::npos);
    EXPECT_TRUE(fileExists("int.state.txt"));

    RunResult r = runKestan({"--resume", "int.state", "--maxiter", "1", "--threads", "1", "--no-save"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("=== Loaded state ===\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Failed to exec"), std::string::npos);
}

TEST_F(EndToEnd, PrecalcMessagesAndWorkFileReuse)
{
    writePair();
    // Graphlet signatures: orbit 0 is the degree, the rest 0.
    std::vector<int> degree(kNodes, 0);
    for (const auto& e : kEdges)
    {
        ++degree[e[0]];
        ++degree[e[1]];
    }
    std::string ga, gb;
    for (int i = 0; i < kNodes; ++i)
    {
        std::string counts = " " + std::to_string(degree[i]);
        for (int k = 1; k < 73; ++k)
            counts += " 0";
        ga += "a" + std::to_string(i) + counts + "\n";
        gb += bName(i) + counts + "\n";
    }
    writeFile("a.gdv", ga);
    writeFile("b.gdv", gb);
    std::vector<std::string> args =
        withArgs(pairArgs(), {"--grsig", "a.gdv", "A", "--grsig", "b.gdv", "B", "--pop", "4", "--maxiter", "1",
                              "--no-save", "--seqsim", "seq.txt", "A", "--config", "weightSeqSim=1"});
    writeFile("seq.txt", "a0 b3 0.9\na1 b8 1\n");

    RunResult first = runKestan(args);
    ASSERT_EQ(first.status, 0) << first.out;
    const char* order[] = {
        "Group sizes: {name->Node} = [12, 12]\n",
        "Prepare: Everything good!\n",
        "Setting up connectivity matrix for group 0 ...\n",
        "Setting up connectivity matrix for group 1 ...\n",
        "DataHolder: Loading sequence similarity matrix (seq.txt)\n",
        "DataHolder: Loading sequence similarity from text file (may take a while...)\n",
        "DataHolder: No BLAST data present, using dummy entries...\n",
        "DataHolder: Transferring connection lookup matrix, group 0 ...\n",
        "DataHolder: Transferring connection lookup matrix, group 1 ...\n",
        "DataHolder: Setting up node neighbors vector, group 0 ...\n",
        "DataHolder: Setting up node neighbors vector, group 1 ...\n",
        "DataHolder: First not prematched index: 0\n",
        "DataHolder: Graphs have only undirected edges, can use faster GED calculation.\n",
        "DataHolder: Total edge count: 30\n",
        "DataHolder: Worst GED score: 30.000000\n",
        "DataHolder: Precalculating node distance scores...\n",
        "DataHolder: Setting up graphlet score lookup matrix (file: grsigs-",
        "DataHolder: Precalculating graphlet scores...\n",
        "DataHolder: Dumped graphlet score lookup matrix to file grsigs-",
        "DataHolder: Max variable  node ID: 12\n",
        "DataHolder: Max reference node ID: 12\n",
        "DataHolder: Max variable  node degree: 3\n",
        "DataHolder: Max reference node degree: 3\n",
        "DataHolder: variable edge amount: 15\n",
        "DataHolder: reference edge amount: 15\n",
        "DataHolder: Generating default mappings...\n",
        "DataHolder: Precalculating BLAST & graphlets combined score...\n",
        "DataHolder: BLAST matrix cleared, no longer needed\n",
        "DataHolder: Done!\n",
        "State prepared and ready to go!\n",
        "Logging disabled.\n",
        "Doing some evolution...\n",
    };
    size_t pos = 0;
    for (const char* m : order)
    {
        SCOPED_TRACE(m);
        size_t p = first.out.find(m, pos);
        ASSERT_NE(p, std::string::npos) << first.out;
        pos = p;
    }
    EXPECT_EQ(system("ls conn-matrix-*.bin grsigs-*.bin seqsim-*.bin >/dev/null 2>&1"), 0);

    RunResult second = runKestan(args);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(second.out.find("DataHolder: Precalculating graphlet scores..."), std::string::npos);
    EXPECT_EQ(second.out.find("may take a while"), std::string::npos);
    EXPECT_NE(second.out.find("DataHolder: Loading sequence similarity matrix (seq.txt)\n"), std::string::npos);
    // Loaded connectivity matrices draw no progress bar.
    size_t g0 = second.out.find("Setting up connectivity matrix for group 0 ...\n");
    size_t g1 = second.out.find("Setting up connectivity matrix for group 1 ...\n");
    size_t end = second.out.find("DataHolder: ", g1);
    ASSERT_NE(g0, std::string::npos);
    ASSERT_NE(g1, std::string::npos);
    EXPECT_EQ(second.out.substr(g0, end - g0).find("\r["), std::string::npos);
}

TEST_F(EndToEnd, NoWorkfilesWritesNoCache)
{
    writePair();
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "4", "--maxiter", "1", "--no-save", "--no-workfiles"}));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(system("ls *.bin >/dev/null 2>&1"), 0);
}

TEST_F(EndToEnd, AgentsThatDoNotFitThePreparedDataAreDropped)
{
    writePair();
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "4", "--maxiter", "1", "--save", "ok.state"}));
    ASSERT_EQ(r.status, 0);
    std::string saved = readFile("ok.state");
    // An agent line before any preparation, and agents followed by a second
    // preparation on a grown network: none of them may reach the search.
    writeFile("early.state", "AGENT \nAGENT_LIFE 3\n" + saved);
    writeFile("c.sif", "a0 u zz\n");
    writeFile("grown.state", saved + "NTWSIF 0 c.sif\nPREPARE\n");
    struct Case
    {
        const char* file;
        int status;  // the early agent alone is dropped; after growing, all are
    } cases[] = {{"early.state", 0}, {"grown.state", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        r = runKestan({"--resume", c.file, "--maxiter", "1", "--threads", "1", "--no-save"});
        EXPECT_NE(r.out.find("WARNING: Failed to load Agent, mapping is incorrect or incompatible with current "
                             "settings!\n"),
                  std::string::npos);
        EXPECT_EQ(r.status, c.status) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    }
    EXPECT_NE(r.out.find("Error: Empty state (use --accept-empty to load it anyway if this is intended)\n"),
              std::string::npos);
    r = runKestan({"--resume", "grown.state", "--maxiter", "1", "--threads", "1", "--no-save", "--accept-empty"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Done round #2, "), std::string::npos);
}

TEST_F(EndToEnd, SignatureCountsBeyond32BitsTellTheProteinsApart)
{
    writePair();
    // Orbit 14 is the only difference between the proteins, and every count is
    // a multiple of 2^32: cut to 32 bits they would all look the same.
    std::string ga, gb;
    for (int i = 0; i < kNodes; ++i)
    {
        std::string counts;
        for (int k = 0; k < 73; ++k)
            counts += " " + std::to_string(k == 14 ? (uint64_t(i) + 1) << 32 : 0);
        ga += "a" + std::to_string(i) + counts + "\n";
        gb += bName(i) + counts + "\n";
    }
    writeFile("a.gdv", ga);
    writeFile("b.gdv", gb);
    RunResult r = runKestan(withArgs(pairArgs(), {"--grsig", "a.gdv", "A", "--grsig", "b.gdv", "B", "--pop", "4",
                                                  "--maxiter", "1", "--save", "s.state", "-c", "evo_greedyInitOnInit=1",
                                                  "-c", "weightGED=0", "-c", "weightPairsum=1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ReadGraphletSigs: a.gdv -> 12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ReadGraphletSigs: b.gdv -> 12\n"), std::string::npos);
    int pairs = 0;
    for (const std::string& line : splitLines(readFile("s.state.txt")))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = splitFields(line, '\t');
        ASSERT_GE(f.size(), 3u) << line;
        EXPECT_EQ(f[1], bName(std::stoi(f[0].substr(1)))) << line;
        EXPECT_EQ(f[2], "0") << line;
        ++pairs;
    }
    EXPECT_EQ(pairs, kNodes);
}
