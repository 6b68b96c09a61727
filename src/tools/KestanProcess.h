#pragma once
// Runs kestan as a child process (an argument vector, no shell) and watches
// its console. The child has a process group of its own, so a Ctrl-C at the
// terminal reaches this program alone, which hands kestan exactly one SIGINT
// for each SIGINT, SIGTERM or SIGHUP it gets: the first ends kestan's search
// with a save, a second ends it at once, as at kestan's own console. If this
// program dies, kestan gets a SIGINT too and saves.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KestanProcess
{
  public:
    // `args` without the program name; the console output goes to
    // `consoleFile`, kestan runs in `workDir`.
    KestanProcess(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                  const std::string& consoleFile);

    // Runs kestan to its end. At `deadline` (seconds on the monotonic clock
    // of monotonicNow(); 0 for none) the search is asked to stop with a SIGINT,
    // but never before it has begun: before that an interrupt would end kestan
    // without a save. `showStatus` draws a status line on standard error.
    // False with `error` set when kestan cannot be started.
    bool run(double deadline, bool showStatus, std::string& error);
    // Before run(): at this time (0: never) kestan is interrupted even before
    // its search began; it then ends its preparation without writing anything.
    double hardDeadline = 0;
    // Before run(): kestan gets `name` set to `value` in its environment,
    // which is otherwise this program's.
    void setEnvironment(const std::string& name, const std::string& value);

    static double monotonicNow();

    // After run().
    bool exited = false; // else ended by `termSignal`
    int exitStatus = 0;
    int termSignal = 0;
    bool searchBegan = false; // the console said "Doing some evolution..."
    bool stoppedAtDeadline = false;
    unsigned interrupts = 0; // signals passed on from the user
    uint32_t rounds = 0;
    double bestEC = 0;
    // The last lines of the console, for reports of a failed run.
    std::vector<std::string> tail;

  private:
    // Writes whole lines to the console file and reads them.
    void _Lines(int console, const std::string& text);
    void _Line(const std::string& line);

    std::string _binary;
    std::vector<std::string> _args;
    std::string _workDir;
    std::string _consoleFile;
    std::vector<std::pair<std::string, std::string>> _setEnv;
};
