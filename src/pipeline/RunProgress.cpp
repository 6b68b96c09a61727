/*
 * Keeps one live line on standard error and takes it away before the closing line of the phase is
 * printed. begin() sets the name and start time that update() and end() use, and _drawn records
 * whether a line stands there, so clear() writes nothing otherwise.
 */
#include "RunProgress.h"

#include <unistd.h>

#include <cstdio>

#include "KestanProcess.h"

RunProgress::RunProgress(const char* command, bool live) : _command(command), _live(live && isatty(STDERR_FILENO) != 0)
{
}

RunProgress::~RunProgress()
{
    clear();
}

void RunProgress::say(const char* command, const std::string& text)
{
    fprintf(stderr, "kestan-tools %s: %s\n", command, text.c_str());
}

void RunProgress::begin(const std::string& phase)
{
    clear();
    _phase = phase;
    _began = KestanProcess::monotonicNow();
    // Lets the first update of a phase draw without waiting out the half second since the previous
    // phase's last draw.
    _lastDraw = 0;
}

double RunProgress::elapsed() const
{
    return KestanProcess::monotonicNow() - _began;
}

void RunProgress::update(const std::string& text, bool force)
{
    if (!_live)
        return;
    const double now = KestanProcess::monotonicNow();
    if (!force && now - _lastDraw < 0.5)
        return;
    _lastDraw = now;
    // Returns to the line's start and erases it, so a shorter text leaves no remains of a longer
    // one.
    fprintf(stderr, "\r\033[K%s: %s", _phase.c_str(), text.c_str());
    fflush(stderr);
    _drawn = true;
}

void RunProgress::clear()
{
    if (!_drawn)
        return;
    fputs("\r\033[K", stderr);
    fflush(stderr);
    _drawn = false;
}

void RunProgress::end(const std::string& what)
{
    clear();
    char secs[32];
    snprintf(secs, sizeof(secs), " in %.1f s", elapsed());
    say(_command.c_str(), what + secs);
}
