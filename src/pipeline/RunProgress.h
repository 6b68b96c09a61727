#pragma once
// The progress of the pipeline's phases. On a terminal (standard error) the
// phase that runs has a live line, redrawn at most twice a second; anywhere
// else nothing is written while it runs. Each phase ends with one line that
// says what it did and its time: "kestan-tools align: <what> in 1.2 s".
#include <string>

class RunProgress
{
  public:
    // Live lines only when `live` and standard error is a terminal.
    RunProgress(const char* command, bool live);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void begin(const std::string& phase);
    // Redraws the live line as "<phase>: <text>" when due (or `force`).
    void update(const std::string& text, bool force = false);
    // Ends the phase: clears the live line and says `what` with the phase's time.
    void end(const std::string& what);
    double elapsed() const;
    bool live() const { return _live; }

    // "kestan-tools <command>: <text>" on standard error.
    static void say(const char* command, const std::string& text);

    // Takes the live line away (before a line of its own).
    void clear();

  private:
    std::string _command;
    std::string _phase;
    bool _live;
    bool _drawn = false;
    double _began = 0;
    double _lastDraw = 0;
};
