// Whole runs of kestan-islands under mpirun on small pairs: every island
// takes part and migrates, the result is the best over the islands, the one
// state file resumes in plain kestan and on islands again, stop signals end
// every island with a saved state, and bad input is reported once with the
// same status everywhere.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IslandDeal.h"
#include "TestUtil.h"

namespace
{
const std::string kExamples = std::string(KESTAN_SOURCE_DIR) + "/examples/";

std::vector<std::string> examplePair()
{
    return {"--groups", "A", "B", "--sif", kExamples + "netA.sif", "A", "--sif", kExamples + "netB.sif", "B",
            "--threads", "1", "--no-workfiles"};
}

std::vector<std::string> with(std::vector<std::string> v, const std::vector<std::string>& more)
{
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// mpirun with `np` islands running these arguments; a second group of
// islands with other arguments after a ':' when `others` is not empty.
std::vector<std::string> mpirun(int np, const std::vector<std::string>& args, int npOthers = 0,
                                const std::vector<std::string>& others = {})
{
    std::vector<std::string> cmd = {MPIEXEC, "--oversubscribe", "-np", std::to_string(np), KESTAN_ISLANDS_BINARY};
    cmd.insert(cmd.end(), args.begin(), args.end());
    if (npOthers > 0)
    {
        cmd.insert(cmd.end(), {":", "-np", std::to_string(npOthers), KESTAN_ISLANDS_BINARY});
        cmd.insert(cmd.end(), others.begin(), others.end());
    }
    return cmd;
}

// A program with its output on a pipe; waits only for output, never for a
// fixed time. Standard error goes to a file.
class Running
{
public:
    explicit Running(const std::vector<std::string>& cmd)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(fds[1], STDOUT_FILENO);
            FILE* err = fopen("stderr.txt", "w");
            if (err)
                dup2(fileno(err), STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (const std::string& a : cmd)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        _out = fdopen(fds[0], "r");
    }
    ~Running()
    {
        if (_out)
            finish();
    }
    // True once the output holds `text` at `from` or later; false if it ended first.
    bool waitFor(const std::string& text, size_t from = 0)
    {
        char line[8192];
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
        waitFor(std::string(1, '\0'));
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

RunResult runAll(const std::vector<std::string>& cmd)
{
    Running r(cmd);
    const int status = r.finish();
    return RunResult{status, r.out, readFile("stderr.txt")};
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string tail(const std::string& text)
{
    return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
}

// The number after `key` in the first line that holds it.
double numberAfter(const std::string& text, const std::string& key, size_t from = 0)
{
    const size_t at = text.find(key, from);
    return at == std::string::npos ? -1.0 : atof(text.c_str() + at + key.size());
}

struct IslandLine
{
    double ged;
    unsigned migrations, passedOn, takenIn;
};

// The closing line of each island: "Island k: best GED g, EC e, score s; m
// migrations, p agents passed on, t taken in, ...".
std::vector<IslandLine> islandLines(const std::string& out, unsigned islands)
{
    std::vector<IslandLine> lines;
    for (unsigned k = 0; k < islands; ++k)
    {
        const std::string key = "Island " + std::to_string(k) + ": best GED ";
        const size_t at = out.find(key);
        if (at == std::string::npos)
            return lines;
        IslandLine l = {};
        const std::string line = out.substr(at, out.find('\n', at) - at);
        l.ged = atof(line.c_str() + key.size());
        sscanf(line.c_str() + line.find("; ") + 2, "%u migrations, %u agents passed on, %u taken in", &l.migrations,
               &l.passedOn, &l.takenIn);
        lines.push_back(l);
    }
    return lines;
}

// Agents per island in a state file's layout line, checked against its AGENT lines.
std::vector<uint64_t> savedIslands(const std::string& path)
{
    std::vector<uint64_t> counts;
    uint64_t agents = 0;
    for (const std::string& line : splitLines(readFile(path)))
    {
        IslandDeal::parseLayout(line, counts);
        agents += line.compare(0, 6, "AGENT ") == 0;
    }
    uint64_t sum = 0;
    for (uint64_t c : counts)
        sum += c;
    EXPECT_EQ(sum, agents) << path;
    return counts;
}

// A state resumes in plain kestan: it loads whole and a round runs. With no
// damage dealt, the round ends with every loaded agent plus the offspring.
void expectResumesInKestan(const std::string& state, uint64_t agents, unsigned pop, unsigned round)
{
    RunResult r = runAll({KESTAN_BINARY, "--resume", state, "--maxiter", "1", "--threads", "1", "--no-save",
                          "--no-workfiles", "-c", "maxHealthDrop=0"});
    EXPECT_EQ(r.status, 0) << tail(r.out);
    EXPECT_NE(r.out.find("=== Loaded state ===\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Failed to exec"), std::string::npos);
    EXPECT_EQ(r.out.find("WARNING: Failed to load Agent"), std::string::npos);
    EXPECT_NE(r.out.find("Done round #" + std::to_string(round) + ", " + std::to_string(agents + pop) +
                         " agents alive\n"),
              std::string::npos)
        << tail(r.out);
}

void appendEnv(const char* name, const std::string& option)
{
    const char* old = getenv(name);
    setenv(name, ((old && *old ? std::string(old) + ":" : std::string()) + option).c_str(), 1);
}

class IslandsRun : public TempDirTest
{
protected:
    static void SetUpTestSuite()
    {
        // Open MPI refuses to start as root without these (containers, CI).
        setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
        setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
        // In a sanitizer build: what Open MPI keeps to the end is no leak of
        // ours (its stacks are only seen whole when unwound slowly), and its
        // own threads and locks are not ours to check.
        const std::string tests = std::string(KESTAN_SOURCE_DIR) + "/tests/";
        appendEnv("LSAN_OPTIONS", "suppressions=" + tests + "islands-lsan.supp");
        appendEnv("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
        appendEnv("TSAN_OPTIONS", "suppressions=" + tests + "islands-tsan.supp");
    }
    void SetUp() override
    {
        TempDirTest::SetUp();
        unsetenv("KESTAN_ISLANDS_MIGRANTS");
    }
};
}  // namespace

TEST_F(IslandsRun, ThreeIslandsMigrateAndTheBestOfThemIsSavedAndResumed)
{
    RunResult r = runAll(mpirun(3, with(examplePair(), {"--pop", "30", "--maxiter", "7", "--save", "r.state",
                                                        "--logfile", "r.log", "-c",
                                                        "islands_algoIterations[ALGO_EVO]=2"})));
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
    EXPECT_EQ(count(r.out, "Option: groups\n"), 1u);
    EXPECT_NE(r.out.find("Islands: 3 islands on 1 host, 1 worker threads each\n"), std::string::npos);
    EXPECT_NE(r.out.find("Islands: every 2 rounds each island passes copies of its 4 best agents on to the next "
                         "one\n"),
              std::string::npos);
    for (unsigned round = 1; round <= 7; ++round)
        EXPECT_EQ(count(r.out, "Done round #" + std::to_string(round) + ", "), 1u) << round;
    // Migrations after rounds 2, 4 and 6, not after the last round.
    for (unsigned round : {2, 4, 6})
        EXPECT_EQ(count(r.out, "Islands: migration after round #" + std::to_string(round) +
                                   ": 12 agents passed on, "),
                  1u)
            << round;
    EXPECT_EQ(count(r.out, "Islands: migration after round #"), 3u);
    EXPECT_EQ(count(r.out, "Done, abort criterion reached after 7 iterations.\n"), 1u);

    // Every island took part: its migrations are counted.
    const std::vector<IslandLine> islands = islandLines(r.out, 3);
    ASSERT_EQ(islands.size(), 3u) << tail(r.out);
    double best = islands[0].ged;
    for (unsigned k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(islands[k].migrations, 3u);
        EXPECT_EQ(islands[k].passedOn, 12u);
        EXPECT_GT(islands[k].takenIn, 0u);
        EXPECT_LE(islands[k].takenIn, 12u);
        best = std::min(best, islands[k].ged);
    }
    // The last round's lines, the results and the log show the best island.
    const size_t last = r.out.find("Done round #7, ");
    EXPECT_DOUBLE_EQ(numberAfter(r.out, " 0  GED: ", last), best);
    const std::string results = readFile("r.state.txt");
    EXPECT_DOUBLE_EQ(numberAfter(results, "## GED score:              "), best) << results.substr(0, 900);
    EXPECT_NE(results.find("## Iterations:             7\n"), std::string::npos);
    const std::vector<std::string> log = splitLines(readFile("r.log"));
    ASSERT_EQ(log.size(), 2u + 7);  // the two head lines, then rounds 0 to 6
    EXPECT_EQ(log.back().rfind("6\t", 0), 0u);

    // One state file of all three islands.
    const std::vector<std::string> state = splitLines(readFile("r.state"));
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state[0], "ITERATIONS 7");
    const std::vector<uint64_t> saved = savedIslands("r.state");
    ASSERT_EQ(saved.size(), 3u);
    expectResumesInKestan("r.state", saved[0] + saved[1] + saved[2], 30, 8);

    // Dealt out again over two islands: the first takes saved islands 0 and 2.
    r = runAll(mpirun(2, {"--resume", "r.state", "--maxiter", "1", "--threads", "1", "--no-workfiles"}));
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
    EXPECT_EQ(r.out.find("Failed to exec"), std::string::npos);
    EXPECT_NE(r.out.find("Islands: agents resumed per island: " + std::to_string(saved[0] + saved[2]) + " " +
                         std::to_string(saved[1]) + "\n"),
              std::string::npos)
        << tail(r.out);
    EXPECT_NE(r.out.find("Done, abort criterion reached after 8 iterations.\n"), std::string::npos);
    EXPECT_EQ(savedIslands("r.state").size(), 2u);
}

TEST_F(IslandsRun, PerfectAlignmentEndsAllIslandsTogether)
{
    // A ring of 12 with chords and the same graph renamed: no name is shared.
    const int edges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6},  {6, 7}, {7, 8},
                            {8, 9}, {9, 10}, {10, 11}, {11, 0}, {0, 6}, {2, 9}, {4, 7}};
    std::string a, b;
    for (const auto& e : edges)
    {
        a += "a" + std::to_string(e[0]) + " u a" + std::to_string(e[1]) + "\n";
        b += "b" + std::to_string((5 * e[0] + 3) % 12) + " u b" + std::to_string((5 * e[1] + 3) % 12) + "\n";
    }
    writeFile("a.sif", a);
    writeFile("b.sif", b);
    RunResult r = runAll(mpirun(3, {"--groups", "A", "B", "--sif", "a.sif", "A", "--sif", "b.sif", "B", "--pop",
                                    "30", "--threads", "1", "--maxiter", "400", "--save", "p.state"}));
    ASSERT_EQ(r.status, 0) << tail(r.out) << r.err;
    EXPECT_EQ(count(r.out, "Done! Found perfect solution after "), 1u) << tail(r.out);
    EXPECT_EQ(r.out.find("Done, abort criterion"), std::string::npos);
    EXPECT_EQ(islandLines(r.out, 3).size(), 3u);
    EXPECT_NE(readFile("p.state.txt").find("## Edge correctness:       100%\n"), std::string::npos);
    EXPECT_EQ(savedIslands("p.state").size(), 3u);
}

TEST_F(IslandsRun, StopSignalsToMpirunEndEveryIslandWithASavedState)
{
    struct Case
    {
        int sig;
        const char* name;
    };
    // SIGINT makes mpirun pass SIGTERM on and end the job (SIGKILL a little
    // later); SIGUSR1 is passed on and the job ends by itself.
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGUSR1, "SIGUSR1"}})
    {
        SCOPED_TRACE(c.name);
        std::remove("s.state");
        Running run(mpirun(3, with(examplePair(), {"--pop", "30", "--save", "s.state", "--autosave", "1"})));
        // An autosave first: it holds all islands too.
        ASSERT_TRUE(run.waitFor("ProgramState: Saving state to 's.state' ...\n")) << tail(run.out);
        const size_t autosaved = run.out.size();
        ASSERT_TRUE(run.waitFor("Done round #", autosaved)) << tail(run.out);
        const std::vector<std::string> autosave = splitLines(readFile("s.state"));
        ASSERT_FALSE(autosave.empty());
        const double autosaveRound = numberAfter(autosave[0], "ITERATIONS ");
        EXPECT_EQ(savedIslands("s.state").size(), 3u);
        ASSERT_TRUE(run.waitFor("Done round #" + std::to_string(int(autosaveRound) + 2) + ", ")) << tail(run.out);

        kill(run.pid, c.sig);
        const int status = run.finish();
        if (c.sig == SIGUSR1)
        {
            EXPECT_EQ(status, 0) << tail(run.out);
            EXPECT_NE(run.out.find("Caught exit signal... going to save state.\n"), std::string::npos);
            EXPECT_EQ(islandLines(run.out, 3).size(), 3u) << tail(run.out);
        }
        else
            EXPECT_LT(status, 128) << "mpirun itself died of a signal";
        // The final save came after the signal and holds every island.
        const std::vector<std::string> state = splitLines(readFile("s.state"));
        ASSERT_FALSE(state.empty());
        EXPECT_GT(numberAfter(state[0], "ITERATIONS "), autosaveRound + 1);
        const std::vector<uint64_t> saved = savedIslands("s.state");
        ASSERT_EQ(saved.size(), 3u);
        EXPECT_NE(readFile("s.state.txt").find("## Iterations:             " + state[0].substr(11) + "\n"),
                  std::string::npos);
        expectResumesInKestan("s.state", saved[0] + saved[1] + saved[2], 30,
                              unsigned(numberAfter(state[0], "ITERATIONS ")) + 1);
    }
}

TEST_F(IslandsRun, BadInputIsReportedOnceAndEveryIslandExitsWithTheSameStatus)
{
    writeFile("other.sif", "x1 u x2\nx2 u x3\n");
    const std::vector<std::string> good = with(examplePair(), {"--pop", "10", "--maxiter", "1", "--no-save"});
    const std::vector<std::string> missing = {"--groups", "A", "B", "--sif", "missing.sif", "A"};
    std::vector<std::string> otherData = good;
    otherData[4] = "other.sif";
    struct Case
    {
        const char* name;
        std::vector<std::string> cmd;
        const char* migrants;
        int status;
        std::vector<std::string> once;  // each printed exactly once
        bool ran;                       // the rounds began
    };
    const Case cases[] = {
        {"a missing network everywhere",
         mpirun(3, missing),
         nullptr,
         2,
         {"There were command line errors, bailing out...\n",
          "Run the program with no parameters for a quick help.\n\n"},
         false},
        {"a missing network on two islands",
         mpirun(1, good, 2, missing),
         nullptr,
         2,
         {"ERROR: Island 1 of 3 could not start; its last lines:\n",
          "[island 1] There were command line errors, bailing out...\n"},
         false},
        {"other data on two islands",
         mpirun(1, good, 2, otherData),
         nullptr,
         1,
         {"ERROR: Island 1 prepared other data than island 0: every island must read the same input files (a "
          "shared file system, the same working directory).\n"},
         false},
        {"a state that cannot be loaded",
         mpirun(3, {"--resume", "none.state", "--threads", "1"}),
         nullptr,
         1,
         {"Error: --resume specified, but failed to load state (use --create to override)\n",
          "Something isn't right, exiting. Re-check your settings.\n"},
         false},
        {"a number of migrants that is none",
         mpirun(3, good),
         "4x",
         2,
         {"ERROR: KESTAN_ISLANDS_MIGRANTS must be a number of agents, not \"4x\"\n"},
         false},
        {"a state that cannot be written",
         mpirun(3, with(examplePair(), {"--pop", "10", "--maxiter", "1", "--save", "nodir/x.state"})),
         nullptr,
         3,
         {"ERROR: The final save failed, the results or the state were not written.\n",
          "Done, abort criterion reached after 1 iterations.\n"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.migrants)
            setenv("KESTAN_ISLANDS_MIGRANTS", c.migrants, 1);
        else
            unsetenv("KESTAN_ISLANDS_MIGRANTS");
        RunResult r = runAll(c.cmd);
        EXPECT_EQ(r.status, c.status) << tail(r.out) << r.err;
        for (const std::string& text : c.once)
            EXPECT_EQ(count(r.out, text), 1u) << text << "\n" << tail(r.out);
        EXPECT_EQ(count(r.out, "Doing some evolution...\n"), c.ran ? 1u : 0u);
    }
}

TEST_F(IslandsRun, HelpIsPrintedOnce)
{
    RunResult r = runAll(mpirun(2, {}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("KESTAN v0.1 -- Builtin help:\n", 0), 0u) << r.out.substr(0, 300);
    EXPECT_EQ(count(r.out, "KESTAN v0.1 -- Builtin help:\n"), 1u);
    EXPECT_EQ(count(r.out, "kestan-islands: start it as mpirun -np <N> kestan-islands <options>"), 1u);
}
