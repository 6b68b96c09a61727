#pragma once
// The one supervisor of the pipeline's child processes: kestan (a program,
// run by exec with an argument vector, no shell) and work forked from this
// process (the seeded start, the Python module's runs). A child ends with
// its parent (a signal chosen per child), may have a process group of its
// own (so that a Ctrl-C at the terminal reaches the parent alone, which
// decides what the child gets), and hands its standard output, or a pipe of
// its own, to the parent. The parent polls: for the child's output, for a stop
// request (StopRequest::fd) and for its own deadlines.
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ChildProcess
{
  public:
    struct Options
    {
        bool ownGroup = true;
        int deathSignal = 0; // sent to the child when this process dies (0: SIGKILL)
        // Set to be ignored in the child; an exec'd program that keeps
        // ignored signals ignored (kestan does) then never sees them directly.
        std::vector<int> ignore;
        // Standard output (and with `mergeErr` standard error) of the child to
        // `outFile` (opened for appending) instead of to the pipe out().
        std::string outFile;
        bool mergeErr = false;
        std::string workDir;                                  // exec only
        std::vector<std::pair<std::string, std::string>> env; // exec only: set over this environment
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs `binary` with `args`; false with `error` when it cannot be started.
    bool exec(const std::string& binary, const std::vector<std::string>& args, const Options& options,
              std::string& error);
    // Runs `work` in a forked child; its return value is the exit status. The
    // child's end of the pipe out() is `fd` (its standard output unless
    // `outFile` is set).
    bool fork(const std::function<int(int fd)>& work, const Options& options, std::string& error);

    pid_t pid() const { return _pid; }
    // The read end of the child's pipe (-1 once it was closed).
    int out() const { return _out; }
    void closeOut();
    // Waits up to `ms` (negative: no limit) for the pipe, a stop request or
    // the end of the child; true once the child has ended (reaped).
    bool waitSome(int ms);
    // Blocks until the child has ended.
    void wait();
    void signal(int sig);
    // Ends the child and everything in its group at once, and reaps it.
    void killNow();

    bool running() const { return _pid > 0 && !_reaped; }
    bool exited() const { return _exited; }
    int exitStatus() const { return _status; }
    int termSignal() const { return _signal; }

  private:
    bool _Start(const std::function<int(int fd)>& work, const std::string* binary, const std::vector<std::string>* args,
                const Options& options, std::string& error);
    bool _Reap(bool block);

    pid_t _pid = -1;
    int _out = -1;
    bool _reaped = false;
    bool _exited = false;
    int _status = 0;
    int _signal = 0;
};
