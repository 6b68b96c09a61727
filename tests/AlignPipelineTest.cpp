// A stop to a run of the align pipeline, by SIGINT, SIGTERM or SIGHUP, to
// align alone, to its process group or to every process of the run at once,
// in each phase: before any start exists it says so and writes nothing; once
// one exists the best alignment so far is written and the run exits 0; when
// kestan's search had begun, kestan got exactly one interrupt and saved. A
// second stop ends the run at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "AlignPipeline.h"
#include "KestanProcess.h"
#include "MTRand.h"
#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
class AlignPipelineStop : public TempDirTest
{
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A random network of n proteins with about n * degree / 2 interactions, and
// a renamed copy with a tenth of them moved: the local search has long work.
void writePair(uint32_t n, uint32_t degree, uint32_t seed)
{
    MTRand rng(seed);
    std::vector<uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    for (uint32_t i = n; i > 1; --i)
        std::swap(perm[i - 1], perm[rng.uniformInt(i - 1)]);
    std::string a, b;
    for (uint32_t k = 0; k < n * degree / 2; ++k)
    {
        const uint32_t u = rng.uniformInt(n - 1), v = rng.uniformInt(n - 1);
        if (u == v)
            continue;
        a += "a" + std::to_string(u) + "\ta" + std::to_string(v) + "\n";
        const bool moved = rng.uniformInt(9) == 0;
        const uint32_t x = moved ? rng.uniformInt(n - 1) : perm[u], y = moved ? rng.uniformInt(n - 1) : perm[v];
        if (x != y)
            b += "b" + std::to_string(x) + "\tb" + std::to_string(y) + "\n";
    }
    writeFile("a.el", a);
    writeFile("b.el", b);
}

// Starts kestan-tools with `args` as the leader of a process group of its own;
// standard output and error to PREFIX.out and PREFIX.err.
pid_t spawn(const std::vector<std::string>& args, const std::string& prefix)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        const int out = open((prefix + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((prefix + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(KESTAN_TOOLS_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KESTAN_TOOLS_BINARY, argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

bool waitFor(const std::string& file, const std::string& text, double secs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (contains(readFile(file), text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool waitForFile(const std::string& file, double secs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (fileExists(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The process and all its descendants, from /proc.
std::vector<pid_t> processTree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
    if (DIR* d = opendir("/proc"))
    {
        while (dirent* e = readdir(d))
        {
            const pid_t pid = pid_t(atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            char state;
            int parent = 0;
            if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2)
                all.emplace_back(pid, pid_t(parent));
        }
        closedir(d);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& p : all)
            if (p.second == tree[i])
                tree.push_back(p.first);
    return tree;
}

enum class Target
{
    Alone,
    Group,
    Everyone
};

const struct
{
    Target target;
    int sig;
    const char* name;
} kStops[] = {
    {Target::Alone, SIGINT, "SIGINT to align alone"},
    {Target::Group, SIGTERM, "SIGTERM to align's process group"},
    {Target::Everyone, SIGINT, "SIGINT to every process of the run"},
    {Target::Everyone, SIGTERM, "SIGTERM to every process of the run"},
    {Target::Everyone, SIGHUP, "SIGHUP to every process of the run"},
};

void stop(pid_t pid, Target target, int sig)
{
    if (target == Target::Alone)
        kill(pid, sig);
    else if (target == Target::Group)
        kill(-pid, sig);
    else
        for (pid_t p : processTree(pid))
            kill(p, sig);
}

int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double measure(const std::string& out, const std::string& name)
{
    const size_t at = out.find(name + "\t");
    return at == std::string::npos ? -1 : std::stod(out.substr(at + name.size() + 1));
}

double bestSeedS3(const std::string& err)
{
    const size_t at = err.find("seed alignments (best EC ");
    const size_t s3 = at == std::string::npos ? at : err.find("S3 ", at);
    return s3 == std::string::npos ? -1 : std::stod(err.substr(s3 + 3));
}
} // namespace

// In the local search: the best so far, never worse than the best seed, at once.
TEST_F(AlignPipelineStop, InTheLocalSearchTheBestSoFarIsWritten)
{
    writePair(1500, 8, 1);
    for (const auto& c : kStops)
    {
        SCOPED_TRACE(c.name);
        const std::string p = "ls" + std::to_string(&c - kStops);
        const pid_t pid = spawn({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "200", "-o", p}, p);
        ASSERT_TRUE(waitFor(p + ".err", "the search starts from", 60)) << readFile(p + ".err");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto t0 = std::chrono::steady_clock::now();
        stop(pid, c.target, c.sig);
        EXPECT_EQ(exitStatus(pid), 0) << readFile(p + ".err");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
        const std::string err = readFile(p + ".err"), out = readFile(p + ".out");
        EXPECT_TRUE(contains(err, "), stopped in ")) << err;
        EXPECT_TRUE(contains(err, "; stopped early: the best so far")) << err;
        EXPECT_GE(measure(out, "S3"), bestSeedS3(err)) << err << out;
        EXPECT_GT(splitLines(readFile(p + ".aln")).size(), 1400u) << err;
        EXPECT_TRUE(fileExists(p + ".html"));
    }
}

// In kestan's search: kestan saves once, and its result takes part.
TEST_F(AlignPipelineStop, InKestansSearchKestanSavesOnce)
{
    writePair(600, 6, 2);
    for (const auto& c : kStops)
    {
        SCOPED_TRACE(c.name);
        const std::string p = "ks" + std::to_string(&c - kStops);
        const pid_t pid = spawn({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "300", "--kestan-search",
                                 "--refine-share", "0.1", "-o", p},
                                p);
        const std::string console = p + ".work/kestan-console.txt";
        ASSERT_TRUE(waitFor(console, "Done round #3,", 90)) << readFile(p + ".err");
        stop(pid, c.target, c.sig);
        EXPECT_EQ(exitStatus(pid), 0) << readFile(p + ".err");
        const std::string text = readFile(console), err = readFile(p + ".err");
        EXPECT_TRUE(contains(text, "Caught exit signal... going to save state.\n")) << text;
        EXPECT_EQ(text.find("Caught exit signal"), text.rfind("Caught exit signal")) << text;
        EXPECT_FALSE(contains(text, "Exit forced")) << text;
        EXPECT_TRUE(contains(text, "ProgramState: Saving state to '")) << text;
        EXPECT_TRUE(contains(err, " from the search, ")) << err;
        EXPECT_FALSE(contains(err, "local search on S3:")) << err;
        EXPECT_TRUE(fileExists(p + ".aln"));
    }
}

// During the seeding the drawn seeds are the result; before any start
// exists nothing is written.
TEST_F(AlignPipelineStop, BeforeTheLocalSearch)
{
    writePair(3000, 30, 3);
    for (const auto& c : {kStops[0], kStops[2], kStops[3]})
    {
        SCOPED_TRACE(c.name);
        const std::string p = "s" + std::to_string(c.sig) + std::to_string(int(c.target));
        const pid_t pid = spawn({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "300", "-o", p}, p);
        // Once the seeded start's process has begun (its console is there).
        ASSERT_TRUE(waitForFile(p + ".work/kestan-seed-console.txt", 120)) << readFile(p + ".err");
        stop(pid, c.target, c.sig);
        EXPECT_EQ(exitStatus(pid), 0) << readFile(p + ".err");
        const std::string err = readFile(p + ".err");
        EXPECT_TRUE(contains(err, "the search starts from")) << err;
        EXPECT_FALSE(contains(err, "local search on")) << err;
        EXPECT_TRUE(fileExists(p + ".aln")) << err;
    }
    // A stop while the first network's signatures are counted.
    const pid_t pid = spawn({"align", "a.el", "b.el", "--threads", "1", "--maxsecs", "300", "-o", "none"}, "none");
    ASSERT_TRUE(waitFor("none.err", "counting the graphlet signatures of NET1", 60));
    stop(pid, Target::Everyone, SIGTERM);
    EXPECT_EQ(exitStatus(pid), 1);
    EXPECT_TRUE(contains(readFile("none.err"), "stopped before any alignment existed; nothing was written"))
        << readFile("none.err");
    EXPECT_FALSE(fileExists("none.aln"));
    EXPECT_FALSE(fileExists("none.html"));
}

// A second stop ends the run at once, without writing: here while the first
// waits for the seeded start's turn of draws.
TEST_F(AlignPipelineStop, ASecondStopEndsTheRunAtOnce)
{
    writePair(3000, 30, 4);
    const pid_t pid = spawn({"align", "a.el", "b.el", "--threads", "2", "--maxsecs", "300", "-o", "two"}, "two");
    ASSERT_TRUE(waitForFile("two.work/kestan-seed-console.txt", 120)) << readFile("two.err");
    kill(pid, SIGINT);
    // The second once the first is taken (two at once are one to the kernel).
    ASSERT_TRUE(waitFor("two.err", "kestan-tools align: stopping: the run ends with the best alignment so far", 30))
        << readFile("two.err");
    kill(pid, SIGINT);
    EXPECT_EQ(exitStatus(pid), 1);
    EXPECT_TRUE(contains(readFile("two.err"), "a second stop: ending at once, nothing more is written"))
        << readFile("two.err");
    EXPECT_FALSE(fileExists("two.aln"));
}

// --threads 0: the processors this process may run on, not all the machine has.
TEST(AlignPipeline, UsableProcessorsFollowTheAffinity)
{
    cpu_set_t old;
    ASSERT_EQ(sched_getaffinity(0, sizeof(old), &old), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &old))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const unsigned n = AlignPipeline::usableProcessors();
    sched_setaffinity(0, sizeof(old), &old);
    EXPECT_EQ(n, 1u);
    EXPECT_LE(AlignPipeline::usableProcessors(), unsigned(CPU_COUNT(&old)));
}

// A kestan whose preparation never ends is interrupted at the end of the
// budget, and the run ends then with the seed alignments' best.
TEST_F(AlignPipelineStop, KestansPreparationNeverOutlastsTheBudget)
{
    writePair(300, 6, 5);
    writeFile("slow-kestan", "#!/bin/sh\nexec sleep 120\n");
    chmod("slow-kestan", 0755);
    PlainNetwork net[2];
    std::string error;
    ASSERT_TRUE(net[0].read("a.el", NetworkFormat::fromPath("a.el"), "", error)) << error;
    ASSERT_TRUE(net[1].read("b.el", NetworkFormat::fromPath("b.el"), "", error)) << error;
    AlignOptions o;
    o.netPath[0] = "a.el";
    o.netPath[1] = "b.el";
    o.prefix = "slow";
    o.maxSecs = 6;
    o.threads = 1;
    o.kestanSearch = true;
    o.kestanBinary = dir + "/slow-kestan";
    const auto t0 = std::chrono::steady_clock::now();
    const AlignResult r = AlignPipeline::run(net[0], net[1], o);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.kestanRan);
    EXPECT_EQ(r.map.size(), std::min(net[0].nodeCount(), net[1].nodeCount()));
    EXPECT_LT(secs, 6 + KestanProcess::kHardGrace + 5);
}

// Signatures that would not be counted within half the budget are given up:
// the run aligns by degrees and writes its alignment, instead of ending with
// nothing.
TEST_F(AlignPipelineStop, CountingThatDoesNotFitTheBudgetIsGivenUp)
{
    // Dense: counting grows with the cube of the degree, the seeds with the interactions.
    writePair(1200, 150, 6);
    const RunResult r = runTools({"align", "a.el", "b.el", "--threads", "1", "--maxsecs", "20", "-o", "late"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: counting the graphlet signatures of NET1 did not end within "
                                "50% of the time budget (--maxsecs): aligning without them, by degrees"))
        << r.err;
    EXPECT_TRUE(fileExists("late.aln")) << r.err;
}
