/*
 * Starts a child that either executes a program or runs a function in a forked copy, and follows
 * it to its end. Both ways go through one start routine, which keeps the pid and the read end of
 * the child's pipe. Polling, blocking and killing all collect the status through one reaping step,
 * which stores it once. Destroying the object kills a child that still runs.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "StopRequest.h"

namespace
{
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Resetting to -1 makes a second close harmless, so error paths can close every descriptor, opened
// or not.
void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
} // namespace

ChildProcess::~ChildProcess()
{
    if (running())
        killNow();
    closeFd(_out);
}

bool ChildProcess::exec(const std::string& binary, const std::vector<std::string>& args, const Options& options,
                        std::string& error)
{
    return _Start(nullptr, &binary, &args, options, error);
}

bool ChildProcess::fork(const std::function<int(int fd)>& work, const Options& options, std::string& error)
{
    return _Start(work, nullptr, nullptr, options, error);
}

bool ChildProcess::_Start(const std::function<int(int fd)>& work, const std::string* binary,
                          const std::vector<std::string>* args, const Options& options, std::string& error)
{
    int out[2] = {-1, -1}, failed[2] = {-1, -1};
    int file = -1;
    if (!options.outFile.empty())
    {
        file = open(options.outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (file < 0)
        {
            error = "cannot write \"" + options.outFile + "\": " + strerror(errno);
            return false;
        }
    }
    if (pipe2(out, O_CLOEXEC) != 0 || (binary && pipe2(failed, O_CLOEXEC) != 0))
    {
        error = std::string("cannot start a process: ") + strerror(errno);
        closeFd(out[0]), closeFd(out[1]), closeFd(failed[0]), closeFd(failed[1]), closeFd(file);
        return false;
    }
    // Made before fork: after it, an exec'd child may only make
    // async-signal-safe calls.
    std::vector<char*> argv;
    std::vector<std::string> envText;
    std::vector<char*> envp;
    if (binary)
    {
        argv.push_back(const_cast<char*>(binary->c_str()));
        for (const std::string& a : *args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
        {
            bool replaced = false;
            // The "=" is part of the match: an override of HOME replaces "HOME=/a" but keeps
            // "HOMEPAGE=b".
            for (const auto& v : options.env)
                replaced = replaced || strncmp(*e, (v.first + "=").c_str(), v.first.size() + 1) == 0;
            if (!replaced)
                envText.push_back(*e);
        }
        for (const auto& v : options.env)
            envText.push_back(v.first + "=" + v.second);
        // Pointers are taken only once envText is complete, since growing it could move the
        // strings.
        for (std::string& e : envText)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
    }
    // Text still buffered here would be copied by fork and printed twice.
    fflush(nullptr);
    // Blocked across fork, so that the child never runs this process's
    // handlers before it has its own.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kStopSignals)
        sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &old);
    const pid_t parent = getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Parent and child both set the group, so it exists whichever runs first.
        if (options.ownGroup)
            setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, options.deathSignal ? options.deathSignal : SIGKILL);
        // A parent that died before prctl sends no death signal; the changed parent pid reveals
        // it.
        if (getppid() != parent)
            _exit(127);
        if (binary)
        {
            // execve keeps ignored signals ignored, so they are reset by hand, before
            // options.ignore is applied.
            for (int s : kStopSignals)
                ::signal(s, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
        }
        else
            StopRequest::becomeChild();
        for (int s : options.ignore)
            ::signal(s, SIG_IGN);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        // The dup2 copies lack close-on-exec and survive execve, while the originals close.
        if (file >= 0)
        {
            dup2(file, STDOUT_FILENO);
            if (options.mergeErr)
                dup2(file, STDERR_FILENO);
        }
        else if (binary)
            dup2(out[1], STDOUT_FILENO);
        if (!binary)
        {
            // The pipe's write end is the work's, and stays with this child
            // alone: programs it runs do not inherit it.
            const int rc = work(out[1]);
            // _exit does not flush stdio buffers.
            fflush(nullptr);
            _exit(rc);
        }
        int err = 0;
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
            err = errno;
        else
        {
            execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        (void)!write(failed[1], &err, sizeof(err));
        _exit(127);
    }
    // Saved because the calls below may overwrite errno.
    const int forkErrno = errno;
    if (pid > 0 && options.ownGroup)
        setpgid(pid, pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // While the parent held a write end, reading the pipe would never reach its end.
    closeFd(out[1]);
    closeFd(failed[1]);
    closeFd(file);
    if (pid < 0)
    {
        error = std::string("cannot start a process: ") + strerror(forkErrno);
        closeFd(out[0]), closeFd(failed[0]);
        return false;
    }
    _pid = pid;
    _reaped = _exited = false;
    _status = _signal = 0;
    _out = out[0];
    if (binary)
    {
        int childErr = 0;
        ssize_t got;
        // Blocks until execve succeeds, which closes the pipe and gives 0 bytes, or fails, which
        // delivers its errno.
        while ((got = read(failed[0], &childErr, sizeof(childErr))) < 0 && errno == EINTR)
        {
        }
        closeFd(failed[0]);
        if (got == ssize_t(sizeof(childErr)))
        {
            wait();
            closeFd(_out);
            error = "cannot run \"" + *binary + "\"" +
                    (options.workDir.empty() ? std::string() : " in \"" + options.workDir + "\"") + ": " +
                    strerror(childErr);
            return false;
        }
    }
    return true;
}

void ChildProcess::closeOut()
{
    closeFd(_out);
}

// Returns true when nothing is left to wait for. Exit code 3 gives _exited true, _status 3,
// _signal 0; death by SIGKILL gives false, 0, 9.
bool ChildProcess::_Reap(bool block)
{
    if (_pid <= 0 || _reaped)
        return true;
    int status = 0;
    for (;;)
    {
        const pid_t r = waitpid(_pid, &status, block ? 0 : WNOHANG);
        if (r == _pid)
            break;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
        {
            _reaped = true; // not ours to wait for any more
            return true;
        }
        return false;
    }
    _reaped = true;
    _exited = WIFEXITED(status);
    _status = _exited ? WEXITSTATUS(status) : 0;
    _signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

// False does not mean that ms has passed: pipe data or a stop request also ends the wait. Unread
// data makes each call return at once, so the caller must read it.
bool ChildProcess::waitSome(int ms)
{
    // Without a pipe, 500 or -1 becomes 50, while 20 stays.
    if (_Reap(false))
        return true;
    // Without the pipe the child's end is seen by polling its status.
    if (_out < 0 && (ms < 0 || ms > 50))
        ms = 50;
    struct pollfd fds[2] = {{_out, POLLIN, 0}, {StopRequest::fd(), POLLIN, 0}};
    poll(fds, 2, ms); // an interrupted or failed wait is seen as a timeout
    return _Reap(false);
}

// A child blocked on a full pipe would never end, so read the pipe or call closeOut first.
void ChildProcess::wait()
{
    _Reap(true);
}

void ChildProcess::signal(int sig)
{
    if (running())
        kill(_pid, sig);
}

void ChildProcess::killNow()
{
    if (!running())
        return;
    // The group kill reaches the child's own descendants too; without a group of its own it
    // normally finds none, and the second kill ends the child.
    kill(-_pid, SIGKILL);
    kill(_pid, SIGKILL);
    _Reap(true);
}
