#pragma once
// Appends one tab-separated row per logged round (best agent of the
// population) to the statistics file. Main thread only.
#include <cstdint>
#include <cstdio>
#include <string>

class ProgramState;

class Logger
{
public:
    explicit Logger(const ProgramState& state);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool open(const std::string& path, bool append);
    void log();
    void close();
    bool isOpen() const { return file != nullptr; }

    FILE* file = nullptr;
    uint32_t rowsSinceFlush = 0;
    uint32_t every = 1;
    const ProgramState& state;

private:
    void _WriteFailed();

    char _buffer[4096];  // full buffering of the log file
};
