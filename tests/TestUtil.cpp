/*
 * Gives the tests a scratch directory, small file and text helpers, and several ways to run a
 * child program and collect its output and status. Runs with the caller's rights are built as one
 * shell line for runCommand, which reads standard output from a pipe and standard error from a
 * file in the current directory, so two such runs must not share a directory at the same time. The
 * unprivileged run forks by itself, because the rights have to be dropped between fork and exec.
 * The binary it uses is worked out once per process and then remembered.
 */
#include "TestUtil.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

void TempDirTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    _oldCwd = cwd;
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kestan-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// Googletest calls TearDown even after a failed ASSERT in SetUp, so either path may still be empty
// here. The process leaves the directory before deleting it.
void TempDirTest::TearDown()
{
    if (!_oldCwd.empty())
        (void)!chdir(_oldCwd.c_str());
    if (!dir.empty())
    {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// True for directories too; a symbolic link whose target is gone counts as missing.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitFields(const std::string& text, char sep)
{
    // Starting with one field means the result is never empty: "" gives one empty field, and
    // "a,,b" split at ',' gives "a", "" and "b".
    std::vector<std::string> out(1);
    for (char c : text)
    {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines = splitFields(text, '\n');
    // Only one empty piece goes: "a\n\n" still gives "a" and "", while an empty text gives no
    // lines at all.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

static std::string shellQuote(const std::string& s)
{
    std::string r = "'";
    for (char c : s)
    {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

static RunResult runCommand(const std::string& cmd)
{
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    // Read to the end before pclose, or a program with much output would block on a full pipe.
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    // A program killed by signal 9 is reported as 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // The file is complete only once pclose has waited for the program; removing it keeps it out
    // of the test's directory.
    r.err = readFile("kestan-stderr.txt");
    std::remove("kestan-stderr.txt");
    return r;
}

static std::string kestanCommand(const std::vector<std::string>& args)
{
    std::string cmd = shellQuote(KESTAN_BINARY);
    for (const std::string& a : args)
        cmd += " " + shellQuote(a);
    return cmd;
}

// A seed in the caller's environment would change what every run prints.
static std::string environment(const std::vector<std::pair<std::string, std::string>>& env)
{
    std::string cmd = "unset KESTAN_SEED; ";
    // Only the value is quoted, so each name must be a plain shell variable name. The unset comes
    // first, so an entry for KESTAN_SEED still takes effect.
    for (const auto& v : env)
        cmd += v.first + "=" + shellQuote(v.second) + " ";
    return cmd;
}

RunResult runKestan(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    return runCommand(environment(env) + "exec " + kestanCommand(args) + " 2>kestan-stderr.txt");
}

RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env)
{
    std::string cmd = shellQuote(binary);
    for (const std::string& a : args)
        cmd += " " + shellQuote(a);
    // With /dev/null as input, a program that reads standard input sees its end at once instead of
    // waiting for a terminal.
    return runCommand(environment(env) + "exec " + cmd + " 2>kestan-stderr.txt </dev/null");
}

RunResult runTools(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    return runProgram(KESTAN_TOOLS_BINARY, args, env);
}

RunResult runKestanWithAddressLimit(const std::vector<std::string>& args, unsigned long kib)
{
    // The limit is set in the shell and survives exec; with && the program does not run at all if
    // the limit cannot be set.
    return runCommand("unset KESTAN_SEED; ulimit -v " + std::to_string(kib) + " && exec " + kestanCommand(args) +
                      " 2>kestan-stderr.txt");
}

bool becomeUnprivileged()
{
    // The user id goes last, since changing the groups needs the root rights that setuid gives
    // away for good.
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}

namespace
{
// 0 when a child that gave up its rights may execute `binary` (or, with an
// empty path, just gave them up); 126 when it could not give them up, 127
// when it cannot reach the binary.
int unprivilegedCheck(const std::string& binary)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        // _exit skips the exit handlers and the buffered output inherited from the parent.
        if (!becomeUnprivileged())
            _exit(126);
        _exit(binary.empty() || access(binary.c_str(), X_OK) == 0 ? 0 : 127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st))
        return 126;
    return WEXITSTATUS(st);
}

std::string copyDir;
pid_t copyOwner = 0;

// Only by the process that made it: a forked child that exits must leave it.
void removeCopy()
{
    if (!copyDir.empty() && getpid() == copyOwner)
        (void)!system(("rm -rf '" + copyDir + "'").c_str());
}

// A copy of kestan that nobody may execute, in a folder of its own; empty if
// none can be made.
std::string reachableCopy(std::string& why)
{
    char tmpl[] = "/tmp/kestan-unprivileged-XXXXXX";
    // mkdtemp creates the folder for its owner only, so it must be opened before another user can
    // reach the copy inside.
    if (!mkdtemp(tmpl) || chmod(tmpl, 0755) != 0)
    {
        why = std::string("cannot make a folder for a copy of kestan: ") + strerror(errno);
        return "";
    }
    copyDir = tmpl;
    copyOwner = getpid();
    atexit(removeCopy);
    const std::string copy = copyDir + "/kestan";
    std::ifstream in(KESTAN_BINARY, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    // Closing here writes out the last buffered bytes, so that the check below also sees a late
    // write error.
    out.close();
    if (!in || !out || chmod(copy.c_str(), 0755) != 0)
    {
        why = "cannot copy " + std::string(KESTAN_BINARY) + " to " + copy;
        return "";
    }
    return copy;
}
}  // namespace

std::string unprivilegedSkipReason(bool runsKestan)
{
    // Kept in a static, so the fork happens once per process.
    static const bool canDrop = unprivilegedCheck("") == 0;
    if (!canDrop)
        return "this process cannot give up its rights (root without the right to change its user)";
    if (runsKestan && unprivilegedKestan().empty())
        return "there is no copy of kestan that a user without special rights may run";
    return "";
}

const std::string& unprivilegedKestan()
{
    // A build in a private folder (a clone in root's home) is out of reach of
    // nobody: then a copy of the binary runs, which is the same program.
    static const std::string path = [] {
        if (unprivilegedCheck(KESTAN_BINARY) == 0)
            return std::string(KESTAN_BINARY);
        std::string why;
        const std::string copy = reachableCopy(why);
        if (!copy.empty() && unprivilegedCheck(copy) == 0)
            return copy;
        fprintf(stderr, "%s\n", why.c_str());
        return std::string();
    }();
    return path;
}

RunResult runKestanUnprivileged(const std::vector<std::string>& args)
{
    // -1 cannot be mistaken for an exit status, so it marks a run that never started. err stays
    // empty, as only standard output is piped.
    RunResult r{-1, "", ""};
    const std::string binary = unprivilegedKestan();
    if (binary.empty())
        return r;
    int out[2];
    if (pipe(out) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (!becomeUnprivileged())
            _exit(126);
        unsetenv("KESTAN_SEED");
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // While the parent holds a write end open, read would never report the end of the output.
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof(buf))) > 0)
        r.out.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Copies the stretches between worker lines. A worker line is also found in the middle of another
// line: "ab", then "Worker thread #1 started.\n", then "c" comes back as "abc".
std::string withoutWorkerLines(const std::string& out)
{
    static const std::string kPrefix = "Worker thread #";
    auto at = [&](size_t i, const char* text) { return out.compare(i, strlen(text), text) == 0; };
    std::string kept;
    size_t from = 0;
    for (size_t start = out.find(kPrefix); start != std::string::npos; start = out.find(kPrefix, start + 1))
    {
        size_t i = start + kPrefix.size();
        const size_t digits = i;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9')
            ++i;
        if (i == digits || !(at(i, " started.\n") || at(i, " exiting.\n")))
            continue;
        kept.append(out, from, start - from);
        // " started.\n" and " exiting.\n" are both ten characters long, so one length serves for
        // either.
        from = i + strlen(" started.\n");
    }
    kept.append(out, from, std::string::npos);
    return kept;
}
