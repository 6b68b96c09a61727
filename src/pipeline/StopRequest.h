#pragma once
// A stop asked of a whole run: SIGINT, SIGTERM or SIGHUP, to this process
// alone, to its process group or to every process of the run at once. While a
// Scope lives, the signals are caught here: each one raises the flag that the
// phases poll (the local search reads it as its stop), counts, and makes
// fd() readable so that a waiting poll() wakes. A second stop ends the
// process at once (status 1), writing nothing more; so does a first one while
// an exit line is set, for phases that cannot stop half-way and have nothing
// to keep. The handlers touch only atomics and write(2).
#include <atomic>

class StopRequest
{
  public:
    class Scope
    {
      public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool requested();
    static const std::atomic<bool>* flag();
    static unsigned count();
    // The last signal caught (0: none).
    static int lastSignal();
    // Readable after every stop; drain() empties it.
    static int fd();
    static void drain();
    // While set (a string that outlives the setting), a stop writes this
    // line to standard error and ends the process with status 1.
    static void setExitLine(const char* line);
    // In a child forked from a process with a Scope: every stop only raises
    // the flag (the parent decides what ends when), and fd() is closed.
    static void becomeChild();
    // The status of a process ended by a second stop.
    static const int kForcedStatus = 1;
};
