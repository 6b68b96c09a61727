/*
 * Shows a phase as a bar if the constructor made one, and otherwise as a single closing line timed
 * from construction. _ended lets end() act once, so the destructor closes a phase that its owner
 * left open and adds nothing to one already ended.
 */
#include "PhaseProgress.h"

#include <unistd.h>

#include "ProgressBar.h"

PhaseProgress::PhaseProgress(const char* command, const std::string& done, FILE* out)
    : PhaseProgress(command, done, out, isatty(fileno(out)) != 0)
{
}

PhaseProgress::PhaseProgress(const char* command, const std::string& done, FILE* out, bool terminal)
    : _command(command), _done(done), _out(out), _began(std::chrono::steady_clock::now())
{
    if (terminal)
        _bar.reset(new ProgressBar(kSteps, out));
}

PhaseProgress::~PhaseProgress()
{
    end();
}

void PhaseProgress::at(double share)
{
    if (!_bar || _ended)
        return;
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    // Rounds to the nearest step: 0.1234 gives 123.9, which is cut to 123 of 1000.
    _bar->current = unsigned(share * kSteps + 0.5);
    _bar->Update(false);
}

void PhaseProgress::end()
{
    if (_ended)
        return;
    _ended = true;
    if (_bar)
    {
        _bar->current = kSteps;
        _bar->Update(false);
        _bar.reset();
        return;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - _began).count();
    fprintf(_out, "kestan-tools %s: %s in %.1f s\n", _command.c_str(), _done.c_str(), secs);
    fflush(_out);
}
