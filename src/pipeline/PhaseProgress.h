#pragma once
// The progress of one long phase of a subcommand. On a terminal it is a bar
// drawn over itself; anywhere else (a log file, a pipe) every frame of a bar
// would stay in the file, so nothing is written while the phase runs and one
// line with the phase's time closes it: "kestan-tools <command>: <done> in 1.2 s".
// Stepped by one thread at a time.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

class ProgressBar;

class PhaseProgress
{
  public:
    // A bar when `out` is a terminal.
    PhaseProgress(const char* command, const std::string& done, FILE* out = stderr);
    PhaseProgress(const char* command, const std::string& done, FILE* out, bool terminal);
    ~PhaseProgress();
    PhaseProgress(const PhaseProgress&) = delete;
    PhaseProgress& operator=(const PhaseProgress&) = delete;

    // `share` of the work done, in [0, 1].
    void at(double share);
    // Ends the phase (the bar at 100%, or the closing line); later calls do nothing.
    void end();

    static const unsigned kSteps = 1000;

  private:
    std::string _command;
    std::string _done;
    FILE* _out;
    std::unique_ptr<ProgressBar> _bar;
    std::chrono::steady_clock::time_point _began;
    bool _ended = false;
};
