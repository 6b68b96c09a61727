/*
 * Starts one child and loops in run() until it has ended and its pipe is closed. Console bytes
 * pass through ConsoleLines to _Lines() and _Line(), which set searchBegan and caught; the loop
 * reads both to decide whether a SIGINT is due. _ReadLog() fills rounds, bestEC and course at each
 * tick and once more after the child's end. run() does not clear these fields, so a second run on
 * one object would begin with the first one's values.
 */
#include "KestanProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"
#include "ConsoleLines.h"
#include "StopRequest.h"

const double KestanProcess::kDirectStopWait = 0.5;
const double KestanProcess::kHardGrace = 5;

namespace
{
const size_t kTailLines = 30;
const int kTickMs = 500;

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A missing file counts as 0 bytes, so a log that kestan creates itself is read from its start.
long long fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}
} // namespace

KestanProcess::KestanProcess(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& workDir, const std::string& consoleFile, const std::string& logFile)
    : _binary(binary), _args(args), _workDir(workDir), _consoleFile(consoleFile), _logFile(logFile)
{
}

void KestanProcess::setEnvironment(const std::string& name, const std::string& value)
{
    _setEnv.emplace_back(name, value);
}

double KestanProcess::monotonicNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Expects whole lines, as feed() gives them: text after the last '\n' would reach the file but not
// _Line(). run() handles the unfinished last line itself.
void KestanProcess::_Lines(int console, const std::string& text)
{
    (void)!write(console, text.data(), text.size());
    size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos)
    {
        _Line(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Both messages must match the whole line. If the first were worded otherwise, searchBegan would
// stay false and the deadline would send no SIGINT before the hard deadline.
void KestanProcess::_Line(const std::string& line)
{
    if (line == "Doing some evolution...")
        searchBegan = true;
    else if (line == "Caught exit signal... going to save state.")
        ++caught;
    tail.push_back(line);
    if (tail.size() > kTailLines)
        tail.erase(tail.begin());
}

void KestanProcess::_ReadLog()
{
    if (_logFile.empty() || _logOffset < 0)
        return;
    // Opened anew at each call and read from the offset kept, so a log that does not exist yet is
    // tried again at the next tick.
    const int fd = open(_logFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buf[65536];
    ssize_t n;
    while ((n = pread(fd, buf, sizeof(buf), _logOffset)) > 0)
    {
        _logOffset += n;
        _logRest.append(buf, size_t(n));
    }
    close(fd);
    size_t start = 0, nl;
    // Only rows that have their '\n' are parsed; a row caught half written stays in _logRest until
    // the rest of it arrives.
    while ((nl = _logRest.find('\n', start)) != std::string::npos)
    {
        const char* row = _logRest.c_str() + start;
        start = nl + 1;
        if (*row == '#')
            continue;
        // Iteration, GEDScore, EC, ... tab-separated.
        char* end = nullptr;
        const unsigned long it = strtoul(row, &end, 10);
        // A number must have been read and a tab must follow it: "120\t0.5\t0.83" gives rounds 120
        // and EC 0.83, while a row of column names is skipped.
        if (end == row || *end != '\t')
            continue;
        const char* ged = end + 1;
        strtod(ged, &end);
        if (end == ged || *end != '\t')
            continue;
        const char* ecText = end + 1;
        const double ec = strtod(ecText, &end);
        if (end == ecText)
            continue;
        rounds = uint32_t(it);
        bestEC = ec;
        course.emplace_back(monotonicNow(), ec);
    }
    _logRest.erase(0, start);
}

bool KestanProcess::run(double deadline, const std::function<void()>& onTick, std::string& error)
{
    int console = open(_consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (console < 0)
    {
        error = "cannot write \"" + _consoleFile + "\": " + strerror(errno);
        return false;
    }
    // Only the rows this run appends.
    _logOffset = _logFile.empty() ? -1 : fileSize(_logFile);
    ChildProcess child;
    ChildProcess::Options options;
    options.ownGroup = true;
    options.deathSignal = SIGINT;
    options.ignore = {SIGTERM, SIGHUP};
    options.workDir = _workDir;
    options.env = _setEnv;
    if (!child.exec(_binary, _args, options, error))
    {
        closeFd(console);
        return false;
    }

    // A read that fills the buffer is followed by another one, which on a blocking pipe could wait
    // for kestan and hold up the deadline and stop checks.
    fcntl(child.out(), F_SETFL, O_NONBLOCK);
    const unsigned stopsBefore = StopRequest::count();
    bool told = false;   // kestan has had its one SIGINT (from here or directly)
    double stopSeen = 0; // when the user's stop came
    double lastTick = 0;
    ConsoleLines lines; // kestan draws every frame of its bars into a pipe
    std::string done;
    char buf[65536];
    for (;;)
    {
        const double now = monotonicNow();
        StopRequest::drain();
        const bool userStop = StopRequest::count() > stopsBefore;
        if (userStop && stopSeen == 0)
            stopSeen = now;
        stops = userStop ? 1 : 0;
        // kestan needs exactly one SIGINT to end its search with a save; a
        // second would end it without one.
        const bool atDeadline =
            deadline > 0 && now >= deadline && (searchBegan || (hardDeadline > 0 && now >= hardDeadline));
        // kestan's own message proves that a SIGINT reached it, even one not sent from here, so
        // none may follow.
        if (caught > 0)
            told = true;
        if (userStop && !searchBegan && killBeforeSearch && child.running())
        {
            // Its preparation holds nothing the run needs.
            child.killNow();
            killedBeforeSearch = true;
        }
        else if (!told && (atDeadline || userStop))
        {
            // A SIGINT sent to every process of the run reaches kestan
            // directly too: it says so at once, and then gets no second.
            const bool mayBeDirect = userStop && !atDeadline && StopRequest::lastSignal() == SIGINT;
            // A SIGINT stop seen at 100.0 s is passed on at 100.5 s, unless kestan's message has
            // set `told` by then. After a SIGTERM, which the child ignores, it is passed on at
            // once.
            if (!mayBeDirect || now - stopSeen >= kDirectStopWait)
            {
                child.signal(SIGINT);
                told = true;
                // When the deadline and a stop of the user fall together, the stop counts as the
                // user's.
                stoppedAtDeadline = !userStop;
            }
        }
        // A preparation that outlasts the whole budget is ended: nothing of
        // it is kept (the search had not begun).
        if (hardDeadline > 0 && now >= hardDeadline + kHardGrace && !searchBegan && child.running())
        {
            // With a hard deadline at 600 s this happens from 605 s on, which leaves the SIGINT
            // sent at 600 s five seconds to work.
            child.killNow();
            stoppedAtDeadline = true;
        }
        // waitSome() also returns early when output arrives, so the tick goes by the time passed
        // and not by the turns of the loop.
        if (now - lastTick >= kTickMs / 1000.0)
        {
            lastTick = now;
            _ReadLog();
            if (onTick)
                onTick();
        }

        int timeout = kTickMs;
        // The cast drops the fraction of a millisecond, and the 1 added keeps the wait from ending
        // just short of the deadline: 0.2004 s left gives 201 ms.
        if (deadline > 0 && !stoppedAtDeadline && deadline > now)
            timeout = std::min(timeout, int((deadline - now) * 1000) + 1);
        if (hardDeadline > 0 && !stoppedAtDeadline && hardDeadline > now)
            timeout = std::min(timeout, int((hardDeadline - now) * 1000) + 1);
        // While kestan may still report a direct SIGINT, the loop looks again at least every 50
        // ms, so the half second is not overrun by a whole tick.
        if (userStop && !told)
            timeout = std::min(timeout, 50);
        const bool ended = child.waitSome(timeout);
        if (child.out() >= 0)
        {
            ssize_t n;
            while ((n = read(child.out(), buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
            {
                if (n < 0)
                    continue;
                done.clear();
                lines.feed(buf, size_t(n), done);
                _Lines(console, done);
                if (size_t(n) < sizeof(buf))
                    break;
            }
            // Zero means that the writing end is closed; a pipe that is merely empty gives -1 and
            // stays open for the next turn.
            if (n == 0)
                child.closeOut();
        }
        if (ended && child.out() < 0)
            break;
        if (ended)
            continue; // to read what kestan wrote last
        // With the pipe closed there is no more output to poll for, so this blocks until the child
        // is reaped, which the exit fields below depend on.
        if (child.out() < 0)
        {
            child.wait();
            break;
        }
    }
    done.clear();
    lines.finish(done);
    if (!done.empty())
    {
        (void)!write(console, done.data(), done.size());
        _Line(done);
    }
    // Reads the rows written since the last tick, so that rounds and bestEC come from the last
    // complete row.
    _ReadLog();
    closeFd(console);
    exited = child.exited();
    exitStatus = child.exitStatus();
    termSignal = child.termSignal();
    return true;
}
