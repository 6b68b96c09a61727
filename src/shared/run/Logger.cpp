/*
 * Keeps a tab-separated log of the solver's best agent, one row per logged iteration. Rows gather
 * in memory and reach the file in batches: open() queues the header, log() adds a row and writes
 * the batch out at every 21st, and close(), which the destructor also calls, writes the rest. A
 * failed write costs the rows held at that moment and prints a warning, but logging goes on.
 */
#include "Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Agent.h"
#include "IProblemSolver.h"
#include "ProgramState.h"
#include "TextUtils.h"

Logger::Logger(const ProgramState& s) : state(s) {}

Logger::~Logger() { close(); }

bool Logger::open(const std::string& path, bool append)
{
    // An interval of 0 becomes 1, since log() takes a remainder by it.
    every = state.settings.logIter ? state.settings.logIter : 1;
    if (!state.GetSolver())
        return false;
    // Must come before _fd and _pending are reset: it writes the rows still held for the former
    // file.
    close();
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (_fd < 0)
        return false;
    rowsSinceFlush = 0;
    _pending.clear();
    _pendingFailed = false;
    if (append && !_EndsWithNewline(path))
        _pending = "\n";
    _pending += "# Log opened: " + generateTimestampStr() + "\n";
    _pending += "# Iteration\tGEDScore\tEC\tPairSumScore\tRawGED\tRawGEDPartial\tTimeSecs\n";
    return true;
}

// A row cut short by an earlier run (killed, or a full disk with an older
// program) is ended, so that ours starts on a line of its own.
bool Logger::_EndsWithNewline(const std::string& path)
{
    // O_NONBLOCK keeps this from waiting on a pipe without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    char last = '\n';
    // An empty file, one that is not regular or a failed read counts as ended, so no newline is
    // added.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last == '\n';
}

void Logger::log()
{
    if (_fd < 0)
        return;
    const uint32_t it = state.iterations;
    // Iterations up to 200 are all logged, later ones only at multiples of the interval: with 50,
    // 201 to 249 are skipped and 250 is logged.
    if (it > 200 && it % every != 0)
        return;
    Agent* best = state.GetSolver()->getBestAgent();
    if (!best)
        return;  // empty population: nothing to describe
    if (best->_dirtyScore)
        best->_CalcFinalScore();

    const double ec = best->getEdgeCorrectness();  // brings _gedInfo up to date
    const double ged = best->getGEDScore();
    const double pairSum = best->getPairSumScore();
    const uint32_t raw = best->_gedInfo.rawEdits();
    const uint32_t rawPartial = best->_gedInfo.rawPartialEdits();
    const uint32_t secs = state.runtimeBase + state.GetRunningTime();

    const char* format = "%u\t%f\t%f\t%f\t%u\t%u\t%u\n";
    // The first call only measures the row; the second fills it, its closing zero landing on the
    // string's own terminator.
    std::string row(size_t(snprintf(nullptr, 0, format, it, ged, ec, pairSum, raw, rawPartial, secs)), '\0');
    snprintf(&row[0], row.size() + 1, format, it, ged, ec, pairSum, raw, rawPartial, secs);
    _Append(row);

    if (++rowsSinceFlush > 20)
    {
        rowsSinceFlush = 0;
        if (!_Flush())
        {
            _WriteFailed();
            // One warning covers both this failure and an earlier one in _Append().
            _pendingFailed = false;
            return;
        }
    }
    if (_pendingFailed)
    {
        _WriteFailed();
        _pendingFailed = false;
    }
}

void Logger::_Append(const std::string& row)
{
    // A row longer than the whole buffer is still accepted, once nothing else is pending.
    if (!_pending.empty() && _pending.size() + row.size() > kBufferSize && !_Flush())
        _pendingFailed = true;
    _pending += row;
}

bool Logger::_Flush()
{
    if (_pending.empty())
        return true;
    struct stat st;
    const bool regular = fstat(_fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t done = 0;
    bool ok = true;
    while (done < _pending.size())
    {
        const ssize_t n = ::write(_fd, _pending.data() + done, _pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // Rows that did not fit go; the part of them that did is taken back.
    if (!ok && done > 0 && regular)
        (void)!ftruncate(_fd, st.st_size);
    // Cleared after a failure too, so the buffer cannot grow while the disk stays full.
    _pending.clear();
    return ok;
}

void Logger::close()
{
    if (_fd < 0)
        return;
    if (!_Flush())
        _WriteFailed();
    ::close(_fd);
    _fd = -1;
}

void Logger::_WriteFailed()
{
    puts("WARNING: Failed to write to log file");
}
