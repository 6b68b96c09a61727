#pragma once
// A program's console output as lines for a file. A carriage return starts
// its line over: the frames of a progress bar, each drawn over the last,
// leave only the last one, and a message printed over a bar (a worker saying
// it started) replaces the frame instead of mixing with it, so the file holds
// whole frames and whole messages. Output may be fed in pieces as it arrives,
// cut anywhere.
#include <cstddef>
#include <string>

class ConsoleLines
{
  public:
    // Appends to `out` the lines that `data` completes, each with its '\n'.
    void feed(const char* data, size_t size, std::string& out);
    void feed(const std::string& data, std::string& out) { feed(data.data(), data.size(), out); }
    // Appends the unfinished last line, if any, without a '\n'.
    void finish(std::string& out);

    // Rewrites a whole file so, through the atomic writer. False, with the
    // file as it was, when it cannot be read or replaced.
    static bool tidyFile(const std::string& path);

  private:
    std::string _line;
    bool _over = false; // a carriage return came: the next character starts the line over
};
