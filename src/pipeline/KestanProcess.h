#pragma once
// Runs kestan as a child process (ChildProcess: an argument vector, no
// shell, a process group of its own) and watches it. kestan ignores SIGTERM
// and SIGHUP that it inherits ignored, so a stop delivered to every process of
// the run reaches it only through this program, which hands it exactly one
// SIGINT per stop: the first ends kestan's search with a save, a second ends
// it at once, as at kestan's own console. A SIGINT that reached kestan directly
// too (kestan says at once that it caught it) is not passed on a second time.
// If this program dies, kestan gets a SIGINT and saves.
//
// The course of the search (rounds, best EC) comes from kestan's statistics
// log, a format meant for programs; the console is kept in a file, and read
// only for the moments kestan's search begins and a stop is caught.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class KestanProcess
{
  public:
    // `args` without the program name; the console goes to `consoleFile`,
    // kestan runs in `workDir` and logs its rounds to `logFile`.
    KestanProcess(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                  const std::string& consoleFile, const std::string& logFile);

    // Runs kestan to its end. At `deadline` (monotonic seconds; 0 for none)
    // the search is asked to stop with a SIGINT, but never before it has
    // begun: before that an interrupt would end kestan's preparation without
    // a search. `onTick` is called about twice a second while kestan runs.
    // False with `error` set when kestan cannot be started.
    bool run(double deadline, const std::function<void()>& onTick, std::string& error);
    // Before run(): at this time (0: never) kestan is interrupted even before
    // its search began; it then ends its preparation without a search.
    double hardDeadline = 0;
    // Before run(): a stop of the user before kestan's search has begun ends
    // kestan at once (the run has starts of its own to finish from).
    bool killBeforeSearch = false;
    // Before run(): kestan gets `name` set to `value` in its environment.
    void setEnvironment(const std::string& name, const std::string& value);

    static double monotonicNow();
    // Seconds a SIGINT may take to reach kestan directly before it is passed on.
    static const double kDirectStopWait;
    // Seconds past the hard deadline after which a preparation is ended.
    static const double kHardGrace;

    // During and after run().
    bool exited = false; // else ended by `termSignal`
    int exitStatus = 0;
    int termSignal = 0;
    bool searchBegan = false; // the console said "Doing some evolution..."
    bool stoppedAtDeadline = false;
    unsigned stops = 0;  // 1 once the user asked the run to stop
    unsigned caught = 0; // stops kestan said it caught
    bool killedBeforeSearch = false;
    uint32_t rounds = 0;
    double bestEC = 0;
    // Per log row read: when it was read (monotonic seconds) and its EC.
    std::vector<std::pair<double, double>> course;
    // The last lines of the console, for reports of a failed run.
    std::vector<std::string> tail;

  private:
    void _Lines(int console, const std::string& text);
    void _Line(const std::string& line);
    void _ReadLog();

    std::string _binary;
    std::vector<std::string> _args;
    std::string _workDir;
    std::string _consoleFile;
    std::string _logFile;
    long long _logOffset = -1; // where this run's rows begin; -1: not yet known
    std::string _logRest;
    std::vector<std::pair<std::string, std::string>> _setEnv;
};
