#pragma once
// Runs a piece of work in a forked child process while the interpreter waits
// without holding the GIL. The child has a process group of its own, so a
// Ctrl-C at the terminal reaches the interpreter alone; the waiting thread
// checks for Python signals every few hundredths of a second and, on a
// KeyboardInterrupt, either hands the child one SIGINT per interrupt (the
// align pipeline then stops its search and finishes, as at a terminal) or
// ends it at once. Nothing the work does (signal handlers, threads, memory,
// standard output) reaches the interpreter's process.
#include <functional>
#include <string>

class ChildTask
{
  public:
    enum class OnInterrupt
    {
        Forward, // pass each interrupt on as a SIGINT
        Kill     // end the child at once and raise
    };

    // `work` returns the child's exit status; its standard output and error
    // go to `logPath` (appended). Returns the exit status, or 128 + signal
    // when the child was ended by one. Throws pybind11::error_already_set
    // when a signal handler raised: at once for anything but a
    // KeyboardInterrupt, and for a KeyboardInterrupt (with Forward) when the
    // child then failed. Throws std::runtime_error when no child can be made.
    static int run(const std::function<int()>& work, const std::string& logPath, OnInterrupt mode,
                   unsigned& interrupts);
};
