// Whole runs of the real program on tiny networks: a perfect alignment, the
// state file across a stop and a resume, interrupts and stop signals, the
// work-file caches, and saves that meet a full disk, a read-only directory,
// long names, left-over temporary files and sizes that cannot fit.
#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The same A, and B with the chord 4-7 moved to 4-6: B has a triangle and A
// none, so no alignment conserves every interaction and a run ends only when
// told to. A run on writePair's networks may end by itself, perfect, before a
// signal sent to it arrives.
void writeImperfectPair()
{
    writePair();
    std::string b;
    for (const auto& e : kEdges)
    {
        const int to = (e[0] == 4 && e[1] == 7) ? 6 : e[1];
        b += bName(e[0]) + " u " + bName(to) + "\n";
    }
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

// The real program with its output on a pipe, for tests that signal it while
// it runs. Waits only for output, never for a fixed time.
class RunningKestan
{
public:
    explicit RunningKestan(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv{const_cast<char*>(KESTAN_BINARY)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KESTAN_BINARY, argv.data());
            _exit(127);
        }
        close(fds[1]);
        _out = fdopen(fds[0], "r");
    }
    ~RunningKestan()
    {
        if (_out)
            finish();
    }
    // True once the output holds `text` (at `from` or later); false if the
    // program ended first.
    bool waitFor(const std::string& text, size_t from = 0)
    {
        char line[4096];
        while (out.find(text, from) == std::string::npos)
        {
            if (!_out || !fgets(line, sizeof(line), _out))
                return false;
            out += line;
        }
        return true;
    }
    // Reads the rest of the output; the exit status, or 128 + the signal.
    int finish()
    {
        waitFor(std::string(1, '\0'));  // never printed: reads to the end
        if (_out)
            fclose(_out);
        _out = nullptr;
        int st = 0;
        if (pid > 0)
            waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    pid_t pid = -1;
    std::string out;

private:
    FILE* _out = nullptr;
};

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool hasTemporaryFiles(const std::string& dir)
{
    for (const std::string& f : filesIn(dir))
        if (f.find(".tmp-") != std::string::npos)
            return true;
    return false;
}

void ageFile(const std::string& path, int seconds)
{
    timeval t[2];
    gettimeofday(&t[0], nullptr);
    t[0].tv_sec -= seconds;
    t[1] = t[0];
    utimes(path.c_str(), t);
}

// A state resumes cleanly: it loads, every line executes and a round runs.
void expectResumes(const std::string& state)
{
    RunResult r = runKestan({"--resume", state, "--maxiter", "1", "--threads", "1", "--no-save", "--no-workfiles"});
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_NE(r.out.find("=== Loaded state ===\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Failed to exec"), std::string::npos);
    EXPECT_EQ(r.out.find("WARNING: Failed to load Agent"), std::string::npos);
}

const char* const kSaveFailed = "ERROR: The final save failed, the results or the state were not written.\n";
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
    writeImperfectPair();  // a round limit, not a perfect alignment, ends each run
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

// A batch system stops a job with SIGTERM, a closed terminal sends SIGHUP:
// both end the run like the first Ctrl-C, with results and state saved.
TEST_F(EndToEnd, StopSignalsSaveAndTheStateResumes)
{
    writeImperfectPair();
    for (int sig : {SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(sig));
        RunningKestan run(withArgs(pairArgs(), {"--pop", "20", "--save", "sig.state", "--no-workfiles"}));
        ASSERT_TRUE(run.waitFor("Done round #3,")) << run.out;
        kill(run.pid, sig);
        EXPECT_EQ(run.finish(), 0) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
        const size_t caught = run.out.find("Caught exit signal... going to save state.\n");
        const size_t results = run.out.find("Writing results to 'sig.state.txt' ...\n");
        const size_t state = run.out.find("ProgramState: Saving state to 'sig.state' ...\n");
        EXPECT_NE(caught, std::string::npos);
        EXPECT_NE(results, std::string::npos);
        EXPECT_NE(state, std::string::npos);
        EXPECT_TRUE(caught < results && results < state) << run.out;
        EXPECT_EQ(run.out.find("Exit forced"), std::string::npos);
        EXPECT_EQ(run.out.find("Done! Found perfect solution"), std::string::npos);
        EXPECT_EQ(filesIn("."), (std::vector<std::string>{"a.sif", "b.sif", "sig.state", "sig.state.txt"}));
        expectResumes("sig.state");
        remove("sig.state");
        remove("sig.state.txt");
    }
}

// A second Ctrl-C right after the first ends the program without saving if it
// comes before the save; once the save has begun it waits for both files.
// Never one file without the other, never a half-written one.
TEST_F(EndToEnd, TwoQuickInterruptsLeaveBothFilesWholeOrNone)
{
    writeImperfectPair();
    const std::vector<std::string> args =
        withArgs(pairArgs(), {"--pop", "20", "--save", "q.state", "--no-workfiles"});

    int saved = 0, forced = 0;
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE(i);
        RunningKestan run(args);
        ASSERT_TRUE(run.waitFor("Done round #2,")) << run.out;
        kill(run.pid, SIGINT);
        usleep(1000);
        kill(run.pid, SIGINT);
        const int status = run.finish();
        EXPECT_FALSE(hasTemporaryFiles("."));
        if (status == 128 + SIGTERM)
        {
            ++forced;
            EXPECT_NE(run.out.find("Exit forced, state not saved, bye!\n"), std::string::npos);
            // Forced before the save began: no files. Forced during the save:
            // the exit waited for both, which must then be whole.
            if (!fileExists("q.state") && !fileExists("q.state.txt"))
                continue;
        }
        else
        {
            ++saved;
            ASSERT_EQ(status, 0) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
        }
        // A whole report: the 27 header lines, then every protein of both
        // networks once, in lines of nine fields.
        const std::string report = readFile("q.state.txt");
        const std::vector<std::string> lines = splitLines(report);
        ASSERT_GT(lines.size(), 27u);
        EXPECT_EQ(report.back(), '\n');
        EXPECT_EQ(lines[26], "");
        std::multiset<std::string> names;
        for (size_t k = 27; k < lines.size(); ++k)
        {
            const std::vector<std::string> fields = splitFields(lines[k], '\t');
            ASSERT_EQ(fields.size(), 9u) << lines[k];
            for (int f = 0; f < 2; ++f)
                if (fields[f] != "-")
                    names.insert(fields[f]);
        }
        EXPECT_EQ(names.size(), size_t(2 * kNodes));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), size_t(2 * kNodes));
        expectResumes("q.state");
        remove("q.state");
        remove("q.state.txt");
    }
    EXPECT_EQ(saved + forced, 20);
}

// The final save fails on a full file system: the run says so and exits with
// status 3, and the state saved before stays as it was.
TEST_F(EndToEnd, FullDiskFailsTheRunAndKeepsTheEarlierState)
{
    writePair();
    // The target a full device: fails wherever the test runs.
    ASSERT_EQ(symlink("/dev/full", "full.state"), 0);
    ASSERT_EQ(symlink("/dev/full", "full.state.txt"), 0);
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "6", "--maxiter", "1", "--save", "full.state"}));
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("Failed to write 'full.state.txt'!\n"), std::string::npos);
    EXPECT_NE(r.out.find("ProgramState: FAILED to write file: full.state\n"), std::string::npos);
    EXPECT_NE(r.out.find(kSaveFailed), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A small file system of its own, where the test may mount one.
    ASSERT_EQ(mkdir("mnt", 0755), 0);
    if (mount("tmpfs", "mnt", "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir + "/mnt"};
    r = runKestan(withArgs(pairArgs(), {"--pop", "6", "--maxiter", "1", "--save", "mnt/f.state"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string earlier = readFile("mnt/f.state");
    const std::string earlierReport = readFile("mnt/f.state.txt");
    {
        FILE* fill = fopen("mnt/fill", "wb");
        ASSERT_NE(fill, nullptr);
        const std::string block(4096, 'x');
        while (fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0)
        {
        }
        fclose(fill);
    }
    r = runKestan({"--resume", "mnt/f.state", "--maxiter", "1", "--threads", "1"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("Failed to write 'mnt/f.state.txt'!\n"), std::string::npos);
    EXPECT_NE(r.out.find("ProgramState: FAILED to write file: mnt/f.state\n"), std::string::npos);
    EXPECT_NE(r.out.find(kSaveFailed), std::string::npos);
    EXPECT_EQ(readFile("mnt/f.state"), earlier);
    EXPECT_EQ(readFile("mnt/f.state.txt"), earlierReport);
    EXPECT_EQ(filesIn("mnt"), (std::vector<std::string>{"f.state", "f.state.txt", "fill"}));
}

// An autosave that fails is reported and the run goes on; the run's status
// tells of the final save only.
TEST_F(EndToEnd, FailedAutosaveLetsTheRunGoOn)
{
    // Networks that take long to align perfectly, so the run outlasts the first autosave.
    const std::string src = std::string(KESTAN_SOURCE_DIR) + "/examples/";
    const std::string failed = "ProgramState: FAILED to open file for writing: nodir/a.state\n";
    RunningKestan run({"--groups", "A", "B", "--sif", src + "netA.sif", "A", "--sif", src + "netB.sif", "B", "--pop",
                       "10", "--threads", "2", "--autosave", "1", "--save", "nodir/a.state", "--no-workfiles"});
    ASSERT_TRUE(run.waitFor(failed)) << run.out;
    const size_t autosave = run.out.find(failed);
    ASSERT_TRUE(run.waitFor("Done round #", autosave)) << run.out;
    kill(run.pid, SIGINT);
    EXPECT_EQ(run.finish(), 3);
    EXPECT_LT(autosave, run.out.find("Caught exit signal... going to save state.\n"));
    EXPECT_NE(run.out.find(failed, run.out.find("Caught exit signal")), std::string::npos);
    EXPECT_NE(run.out.find(kSaveFailed), std::string::npos);
}

// A state name of more than 244 bytes is legal; it is saved and resumes.
TEST_F(EndToEnd, LongStateNamesAreSaved)
{
    writePair();
    const std::string name = std::string(245, 's') + ".state";  // and the results file name 255
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "6", "--maxiter", "1", "--save", name}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fileExists(name));
    EXPECT_TRUE(fileExists(name + ".txt"));
    EXPECT_FALSE(hasTemporaryFiles("."));
    expectResumes(name);
}

// Temporary files that a killed run left behind (state, results, work files)
// go with the next run that writes the same files; the real files are used.
TEST_F(EndToEnd, LeftOverTemporaryFilesAreRemoved)
{
    writePair();
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "6", "--maxiter", "1", "--save", "k.state"}));
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> caches;
    for (const std::string& f : filesIn("."))
        if (f.rfind("conn-matrix-", 0) == 0)
            caches.push_back(f);
    ASSERT_EQ(caches.size(), 2u);
    for (const std::string& c : caches)
        remove(c.c_str());
    const std::vector<std::string> leftovers = {"k.state.tmp-a1B2c3", "k.state.txt.tmp-Q9w8E7",
                                                caches[0] + ".tmp-4242-0", caches[1] + ".tmp-xY7zz0"};
    for (const std::string& f : leftovers)
    {
        writeFile(f, "half a file");
        ageFile(f, 600);
    }
    r = runKestan({"--resume", "k.state", "--maxiter", "1", "--threads", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("=== Loaded state ===\n"), std::string::npos);
    for (const std::string& f : leftovers)
        EXPECT_FALSE(fileExists(f)) << f;
    for (const std::string& c : caches)
        EXPECT_TRUE(fileExists(c)) << c;
    EXPECT_FALSE(hasTemporaryFiles("."));
}

// In a directory where no file may be created, state and results files that
// may be written are written in place, rather than not at all.
TEST_F(EndToEnd, ReadOnlyDirectorySavesInPlace)
{
    const std::string why = unprivilegedSkipReason(true);
    if (!why.empty())
        GTEST_SKIP() << why;
    writeImperfectPair();  // the round limits end the runs
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(mkdir("ro", 0777), 0);
    ASSERT_EQ(chmod("ro", 0777), 0);  // past the umask
    const std::vector<std::string> args = withArgs(pairArgs(), {"--pop", "6", "--save", "ro/r.state", "--no-workfiles"});
    RunResult r = runKestanUnprivileged(withArgs(args, {"--maxiter", "1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(chmod("ro", 0555), 0);
    r = runKestanUnprivileged({"--resume", "ro/r.state", "--maxiter", "2", "--threads", "1", "--no-workfiles"});
    ASSERT_EQ(chmod("ro", 0755), 0);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: Cannot create a temporary file next to 'ro/r.state.txt', writing it in place\n"
                         "Writing results to 'ro/r.state.txt' ...\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ProgramState: Saving state to 'ro/r.state' ...\n"
                         "WARNING: Cannot create a temporary file next to 'ro/r.state', writing it in place\n"),
              std::string::npos);
    EXPECT_EQ(splitLines(readFile("ro/r.state"))[0], "ITERATIONS 3");
    EXPECT_EQ(filesIn("ro"), (std::vector<std::string>{"r.state", "r.state.txt"}));
    expectResumes("ro/r.state");
}

// A population that cannot fit is refused at once, before any of it exists.
TEST_F(EndToEnd, PopulationThatCannotFitIsRefused)
{
    writePair();
    RunResult r = runKestan(withArgs(pairArgs(), {"--pop", "4294967295", "--maxiter", "1", "--save", "p.state"}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: Not enough memory: 12 and 12 proteins with 4294967295 agents need about "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Something isn't right, exiting. Re-check your settings.\n"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_FALSE(fileExists("p.state"));
}

// Peak resident memory of one run of kestan, in bytes: measured in a child of
// its own, whose children's usage covers that run alone.
uint64_t peakResidentBytes(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        std::string cmd = "unset KESTAN_SEED; exec '" + std::string(KESTAN_BINARY) + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const int status = system((cmd + " >/dev/null 2>&1").c_str());
        struct rusage ru;
        long kib = status == 0 && getrusage(RUSAGE_CHILDREN, &ru) == 0 ? ru.ru_maxrss : 0;
        (void)!write(fds[1], &kib, sizeof(kib));
        _exit(0);
    }
    close(fds[1]);
    long kib = 0;
    if (read(fds[0], &kib, sizeof(kib)) != ssize_t(sizeof(kib)))
        kib = 0;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return uint64_t(kib) * 1024;
}

// Random connected networks of n proteins and 3n interactions (names
// prefix0...), with random graphlet signatures when asked.
void writeRandomNetwork(const std::string& prefix, uint32_t n, uint32_t seed, bool signatures)
{
    std::set<std::pair<uint32_t, uint32_t>> edges;
    uint64_t x = seed * 2654435761ull + 1;
    auto next = [&x](uint32_t below) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((x >> 33) % below);
    };
    for (uint32_t i = 1; i < n; ++i)
        edges.insert({next(i), i});
    while (edges.size() < 3 * size_t(n))
    {
        const uint32_t a = next(n), b = next(n);
        if (a != b && !edges.count({b, a}))
            edges.insert({a, b});
    }
    std::string text;
    for (const auto& e : edges)
        text += prefix + std::to_string(e.first) + " u " + prefix + std::to_string(e.second) + "\n";
    writeFile(prefix + ".sif", text);
    if (!signatures)
        return;
    text.clear();
    for (uint32_t i = 0; i < n; ++i)
    {
        text += prefix + std::to_string(i);
        for (int o = 0; o < 73; ++o)
            text += " " + std::to_string(next(50));
        text += "\n";
    }
    writeFile(prefix + ".gdv", text);
}

// The memory a run is refused for is what it would take: the estimate in the
// refusal covers the peak a run of the same inputs reaches (beyond what a run
// on a tiny pair takes), and is not far above it. One case is mostly pair
// tables, the other mostly a population that has grown to its settled size.
TEST_F(EndToEnd, RefusalEstimateMatchesTheRealPeak)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory makes the peak another figure";
#endif
    writePair();
    const uint64_t baseline = peakResidentBytes(withArgs(pairArgs(), {"--pop", "4", "--maxiter", "1", "--no-save",
                                                                      "--no-workfiles"}));
    ASSERT_GT(baseline, 0u);
    struct Case
    {
        const char* what;
        bool signatures;
        const char* pop;
        const char* rounds;
    } cases[] = {
        {"pair tables", true, "4", "1"},
        {"population", false, "100", "30"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeRandomNetwork("a", 3000, 1, c.signatures);
        writeRandomNetwork("b", 3000, 2, c.signatures);
        std::vector<std::string> args = withArgs(pairArgs(), {"--pop", c.pop, "--maxiter", c.rounds, "--no-save",
                                                              "--no-workfiles"});
        if (c.signatures)
            args = withArgs(args, {"--grsig", "a.gdv", "A", "--grsig", "b.gdv", "B"});
        const RunResult refused = runKestanWithAddressLimit(args, 60 * 1024);
        const std::string prefix = "ERROR: Not enough memory: 3000 and 3000 proteins with " + std::string(c.pop) +
                                   " agents need about ";
        const size_t at = refused.out.find(prefix);
        ASSERT_NE(at, std::string::npos) << refused.out;
        double figure = 0;
        char unit[3] = {0};
        ASSERT_EQ(sscanf(refused.out.c_str() + at + prefix.size(), "%lf %2s", &figure, unit), 2);
        ASSERT_TRUE(strcmp(unit, "MB") == 0 || strcmp(unit, "GB") == 0) << unit;
        const double estimate = figure * (unit[0] == 'G' ? 1024.0 : 1.0) * 1024 * 1024;
        const uint64_t peak = peakResidentBytes(args);
        ASSERT_GT(peak, baseline);
        EXPECT_GE(estimate, double(peak - baseline)) << "peak " << peak << ", baseline " << baseline;
        EXPECT_LE(estimate, 2.0 * double(peak)) << "peak " << peak;
    }
}

// Tables that cannot fit are refused before they are allocated. Here the
// address space is limited, which the sanitizers' own reservations exceed.
TEST_F(EndToEnd, TablesThatCannotFitAreRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need far more address space than the limit";
#endif
    // Pair scores from degrees alone need no table of the pairs: what is too
    // big here is the store's connectivity matrices (a byte per pair of ids).
    std::string a, b;
    for (int i = 0; i < 13000; ++i)
    {
        a += "a" + std::to_string(i) + " u a" + std::to_string(i + 1) + "\n";
        b += "b" + std::to_string(i) + " u b" + std::to_string(i + 1) + "\n";
    }
    writeFile("a.sif", a);
    writeFile("b.sif", b);
    RunResult r = runKestanWithAddressLimit(
        withArgs(pairArgs(), {"--pop", "4", "--threads", "1", "--maxiter", "1", "--no-workfiles"}), 300 * 1024);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: Not enough memory: 13001 and 13001 proteins with 4 agents need about "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Setting up connectivity matrix"), std::string::npos);
    EXPECT_TRUE(r.err.empty()) << r.err;
}
