/*
 * Turns stop signals into process-wide state that ordinary code can poll: a flag, a count, the
 * last signal and a byte in a pipe. The outermost Scope resets the atomics and installs the
 * handlers, and its end puts the former ones back; nested Scopes only change the depth. A forked
 * child calls becomeChild() to swap in a handler that neither prints nor exits.
 */
#include "StopRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> stopFlag(false);
std::atomic<unsigned> stops(0);
std::atomic<int> last(0);
std::atomic<const char*> exitLine(nullptr);
int wake[2] = {-1, -1};
struct sigaction old[3];
int depth = 0;

void writeAll(int fd, const char* text)
{
    size_t n = strlen(text);
    while (n > 0)
    {
        const ssize_t w = write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}

void onStop(int sig)
{
    // The write below may change errno while the interrupted code is about to read its own error
    // from it.
    const int saved = errno;
    last.store(sig);
    const unsigned n = ++stops;
    stopFlag.store(true);
    if (const char* line = exitLine.load())
    {
        writeAll(STDERR_FILENO, line);
        _exit(StopRequest::kForcedStatus);
    }
    if (n >= 2)
    {
        writeAll(STDERR_FILENO, "\nkestan-tools align: a second stop: ending at once, nothing more is written\n");
        _exit(StopRequest::kForcedStatus);
    }
    // The pipe is non-blocking, so a full one drops the byte instead of hanging the handler; it is
    // readable by then anyway.
    const char c = 1;
    (void)!write(wake[1], &c, 1);
    errno = saved;
}
void onChildStop(int sig)
{
    last.store(sig);
    ++stops;
    stopFlag.store(true);
}
} // namespace

void StopRequest::becomeChild()
{
    exitLine.store(nullptr);
    stopFlag.store(false);
    stops.store(0);
    // The pipe is shared with the parent after the fork, so a read here would take the parent's
    // wake-up bytes.
    for (int& f : wake)
        if (f >= 0)
        {
            close(f);
            f = -1;
        }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onChildStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
}

StopRequest::Scope::Scope()
{
    if (depth++ > 0)
        return;
    stopFlag.store(false);
    stops.store(0);
    last.store(0);
    // The pipe outlives the Scope and serves the next one. On failure fd() gives -1, which poll()
    // ignores.
    if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    // Blocking all three keeps one stop signal from interrupting the handling of another in the
    // same thread.
    for (int s : kSignals)
        sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &sa, &old[i]);
    signal(SIGPIPE, SIG_IGN);
}

StopRequest::Scope::~Scope()
{
    if (--depth > 0)
        return;
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &old[i], nullptr);
    exitLine.store(nullptr);
}

bool StopRequest::requested()
{
    return stopFlag.load();
}

const std::atomic<bool>* StopRequest::flag()
{
    return &stopFlag;
}

unsigned StopRequest::count()
{
    return stops.load();
}

int StopRequest::lastSignal()
{
    return last.load();
}

int StopRequest::fd()
{
    return wake[0];
}

void StopRequest::drain()
{
    char buf[64];
    // The loop ends because a read of the empty non-blocking pipe fails with EAGAIN.
    while (wake[0] >= 0 && read(wake[0], buf, sizeof(buf)) > 0)
    {
    }
}

void StopRequest::setExitLine(const char* line)
{
    exitLine.store(line);
}
