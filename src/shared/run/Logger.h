#pragma once
// Appends one tab-separated row per logged round (best agent of the
// population) to the statistics file. Rows are collected and written in whole
// rows only: a write that fails half-way (a full disk) is cut back, so the
// file never ends in a partial row. Main thread only.
#include <cstdint>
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
    bool isOpen() const { return _fd >= 0; }

    uint32_t rowsSinceFlush = 0;
    uint32_t every = 1;
    const ProgramState& state;

    // Rows are held back until this many bytes would be exceeded (or the
    // 21st row since the last flush).
    static const size_t kBufferSize = 4096;

private:
    static bool _EndsWithNewline(const std::string& path);
    bool _Flush();
    void _Append(const std::string& row);
    void _WriteFailed();

    int _fd = -1;
    std::string _pending;  // whole lines not yet written
    bool _pendingFailed = false;  // a flush for room failed since the last report
};
