/*
 * Runs kestan as a child in its own process group, copies its console output to a file and a short
 * tail, and picks the progress of the search from its lines. run() opens the file and pipes,
 * forks, learns from one pipe whether exec worked, then polls for output, signals and deadlines
 * until the output closes. Signals reach that loop through the file-wide selfPipe, so only one run
 * can be active at a time. The line parser sets searchBegan, which the loop needs before it stops
 * kestan at the deadline. Environment changes must be made before run().
 */
#include "KestanProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ConsoleLines.h"

namespace
{
const int kForwarded[] = {SIGINT, SIGTERM, SIGHUP};
const size_t kTailLines = 30;

int selfPipe[2] = {-1, -1};

// Only calls write(), which is async-signal-safe, and restores errno because it can interrupt code
// that is about to read it. The pipe is non-blocking, so a full one cannot hang the handler.
void onSignal(int)
{
    const int saved = errno;
    const char c = 1;
    (void)!write(selfPipe[1], &c, 1);
    errno = saved;
}

// Installs the forwarding handlers for the life of one run.
class SignalGuard
{
  public:
    SignalGuard()
    {
        struct sigaction sa;
        // Zeroed flags mean no SA_RESTART: a signal makes poll() and waitpid() return with EINTR,
        // so run() gets to read selfPipe.
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < 3; ++i)
            sigaction(kForwarded[i], &sa, &_old[i]);
        // A write to a pipe without a reader then returns an error instead of ending this process.
        signal(SIGPIPE, SIG_IGN);
    }
    ~SignalGuard()
    {
        for (size_t i = 0; i < 3; ++i)
            sigaction(kForwarded[i], &_old[i], nullptr);
    }

  private:
    struct sigaction _old[3];
};

// Resets the descriptor to -1, so a second call does nothing. run() relies on this when it closes
// out[0] again after the loop.
void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
} // namespace

KestanProcess::KestanProcess(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& workDir, const std::string& consoleFile)
    : _binary(binary), _args(args), _workDir(workDir), _consoleFile(consoleFile)
{
}

void KestanProcess::setEnvironment(const std::string& name, const std::string& value)
{
    _setEnv.emplace_back(name, value);
}

// Deadlines given to run() must be times of this clock, which changes of the system date do not
// move.
double KestanProcess::monotonicNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Text after the last newline reaches the file but not _Line(), so run() passes an unfinished last
// line on itself.
void KestanProcess::_Lines(int console, const std::string& text)
{
    (void)!write(console, text.data(), text.size());
    size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos)
    {
        _Line(text.substr(start, nl - start));
        start = nl + 1;
    }
}

void KestanProcess::_Line(const std::string& line)
{
    // Must match kestan's line exactly. Without it searchBegan stays false, and a passed deadline
    // stops kestan only once hardDeadline is reached too.
    if (line == "Doing some evolution...")
        searchBegan = true;
    unsigned round = 0, alive = 0;
    double ged = 0, ec = 0;
    // "Done round #12, 40 agents alive" sets rounds to 12. The count of 2 asks for both numbers,
    // so a line cut off before the second is ignored.
    if (sscanf(line.c_str(), "Done round #%u, %u agents alive", &round, &alive) == 2)
        rounds = round;
    else if (sscanf(line.c_str(), " 0  GED: %lf, EC: %lf,", &ged, &ec) == 2)
        bestEC = ec;
    tail.push_back(line);
    if (tail.size() > kTailLines)
        tail.erase(tail.begin());
}

// A deadline of 0 or less means none. True says that kestan was started, not that it succeeded:
// how it ended is in exited, exitStatus and termSignal. False comes with `error` set.
bool KestanProcess::run(double deadline, bool showStatus, std::string& error)
{
    int console = open(_consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (console < 0)
    {
        error = "cannot write \"" + _consoleFile + "\": " + strerror(errno);
        return false;
    }
    int out[2] = {-1, -1}, failed[2] = {-1, -1};
    // `out` carries kestan's output and `failed` the errno of a failed start. Close-on-exec makes
    // a successful exec close the write end of `failed`, which the parent sees as end of file.
    // selfPipe is non-blocking so that the loop can drain it until empty.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(failed, O_CLOEXEC) != 0 || pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        error = std::string("cannot start kestan: ") + strerror(errno);
        closeFd(console);
        closeFd(out[0]), closeFd(out[1]), closeFd(failed[0]), closeFd(failed[1]);
        closeFd(selfPipe[0]), closeFd(selfPipe[1]);
        return false;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(_binary.c_str()));
    for (const std::string& a : _args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Made before fork: the child may only make async-signal-safe calls.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        bool replaced = false;
        // The comparison includes the "=", so setting PATH drops "PATH=/bin" but keeps
        // "PATHEXT=x".
        for (const auto& v : _setEnv)
            replaced = replaced || strncmp(*e, (v.first + "=").c_str(), v.first.size() + 1) == 0;
        if (!replaced)
            envText.push_back(*e);
    }
    for (const auto& v : _setEnv)
        envText.push_back(v.first + "=" + v.second);
    // Pointers are taken only once envText is complete, since a further push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    // Installed before fork, so a signal during the start waits in selfPipe and is forwarded once
    // the loop runs.
    SignalGuard guard;
    // Blocked across fork, so the child cannot run our handlers.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kForwarded)
        sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &old);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        // The kernel sends this signal only for a parent that dies after the call; the getppid()
        // test catches one that died before it.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != parent)
            _exit(127);
        for (int s : kForwarded)
            ::signal(s, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // The signal mask survives exec, so kestan would otherwise start with these signals
        // blocked.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        // The copy made by dup2 does not carry close-on-exec, so it stays open in kestan while the
        // pipe's own descriptors close.
        dup2(out[1], STDOUT_FILENO);
        int err = 0;
        // Comes before execve, so a relative path to the binary is resolved from _workDir.
        if (chdir(_workDir.c_str()) != 0)
            err = errno;
        else
        {
            execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        (void)!write(failed[1], &err, sizeof(err));
        // Unlike exit(), this does not flush the stdio buffers copied from the parent, which would
        // print their text twice.
        _exit(127);
    }
    // Saved at once, as the calls below can overwrite errno.
    const int forkErrno = errno;
    // Both processes set the group, as either may run first. In a group of its own kestan does not
    // get the terminal's Ctrl-C directly, only the SIGINT forwarded by the loop.
    if (pid > 0)
        setpgid(pid, pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // The parent must drop its write ends, or its reads would never see end of file.
    closeFd(out[1]);
    closeFd(failed[1]);
    if (pid < 0)
    {
        error = std::string("cannot start kestan: ") + strerror(forkErrno);
        closeFd(console), closeFd(out[0]), closeFd(failed[0]), closeFd(selfPipe[0]), closeFd(selfPipe[1]);
        return false;
    }
    int childErr = 0;
    ssize_t got;
    while ((got = read(failed[0], &childErr, sizeof(childErr))) < 0 && errno == EINTR)
    {
    }
    closeFd(failed[0]);
    // A whole int is the errno of chdir or execve; end of file means that exec worked. The failed
    // child is still waited for, so that no zombie remains.
    if (got == ssize_t(sizeof(childErr)))
    {
        waitpid(pid, nullptr, 0);
        error = "cannot run \"" + _binary + "\" in \"" + _workDir + "\": " + strerror(childErr);
        closeFd(console), closeFd(out[0]), closeFd(selfPipe[0]), closeFd(selfPipe[1]);
        return false;
    }

    bool stopPending = false, outOpen = true;
    double lastStatus = 0;
    // kestan draws every frame of its bars when its console is no terminal;
    // the file and the tail keep the last frame of each.
    ConsoleLines lines;
    std::string done;
    int status = 0;
    char buf[65536];
    for (;;)
    {
        const double now = monotonicNow();
        // Reaching the deadline only marks the stop as pending. With a deadline of 100 and a
        // search that begins at 103, SIGINT goes out on the first pass after 103, or earlier if
        // hardDeadline comes first.
        if (deadline > 0 && now >= deadline && !stoppedAtDeadline)
            stopPending = true;
        if (stopPending && (searchBegan || (hardDeadline > 0 && now >= hardDeadline)) && !stoppedAtDeadline)
        {
            kill(pid, SIGINT);
            stoppedAtDeadline = true;
        }
        if (showStatus && (now - lastStatus >= 0.5))
        {
            lastStatus = now;
            if (searchBegan)
            {
                const double left = deadline > 0 ? deadline - now : 0;
                fprintf(stderr, "\rsearch: round %u, EC %.4f", rounds, bestEC);
                if (deadline > 0)
                    fprintf(stderr, ", %.0f s left  ", left > 0 ? left : 0);
                fflush(stderr);
            }
        }

        // Half a second at most, so that the status line keeps moving. Near a deadline the wait is
        // shortened; the added 1 offsets truncation, so 0.0123 s left waits 13 ms and does not
        // wake early.
        int timeout = 500;
        if (deadline > 0 && !stopPending && deadline - now < 0.5)
            timeout = int((deadline - now) * 1000) + 1;
        if (hardDeadline > 0 && !stoppedAtDeadline && hardDeadline > now && hardDeadline - now < 0.5)
            timeout = std::min(timeout, int((hardDeadline - now) * 1000) + 1);
        // poll() skips an entry whose descriptor is negative, which takes the closed output out of
        // the wait.
        struct pollfd fds[2] = {{selfPipe[0], POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
        {
            waitpid(pid, &status, 0);
            break;
        }
        char c;
        // One byte stands for one signal. Whichever signal arrived, kestan gets SIGINT.
        while (read(selfPipe[0], &c, 1) == 1)
        {
            ++interrupts;
            kill(pid, SIGINT);
        }
        // A hang-up can be reported while data is still in the pipe, so it leads to a read as
        // well; only a read of 0 bytes or a real error ends the output.
        if (outOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            ssize_t n = read(out[0], buf, sizeof(buf));
            if (n > 0)
            {
                done.clear();
                lines.feed(buf, size_t(n), done);
                _Lines(console, done);
            }
            else if (n == 0 || errno != EINTR)
            {
                outOpen = false;
                closeFd(out[0]);
            }
        }
        if (!outOpen)
        {
            // The console is closed: kestan is ending. Wait for it; an
            // interrupt still reaches it (the wait returns early for it).
            for (;;)
            {
                if (waitpid(pid, &status, 0) == pid)
                    break;
                if (errno != EINTR)
                    break;
                while (read(selfPipe[0], &c, 1) == 1)
                {
                    ++interrupts;
                    kill(pid, SIGINT);
                }
            }
            break;
        }
    }
    // What is left has no closing newline, so it goes to _Line() directly: _Lines() would not pass
    // it on.
    done.clear();
    lines.finish(done);
    if (!done.empty())
    {
        (void)!write(console, done.data(), done.size());
        _Line(done);
    }
    if (showStatus && searchBegan)
        fputs("\n", stderr);
    closeFd(out[0]);
    closeFd(console);
    closeFd(selfPipe[0]);
    closeFd(selfPipe[1]);

    exited = WIFEXITED(status);
    // Also 0 when a signal ended kestan, so `exited` has to be checked before this value is used.
    exitStatus = exited ? WEXITSTATUS(status) : 0;
    termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}
