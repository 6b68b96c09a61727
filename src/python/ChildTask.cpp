#include "ChildTask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace py = pybind11;

namespace
{
const int kPollMs = 50;

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// In the child: the dispositions a fresh program would have, so that the
// pipeline's own handlers work as in kestan-tools.
void resetSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Waits up to kPollMs for the child to end; true with `status` once it has.
bool waitSome(pid_t pid, int doneFd, int& status)
{
    struct pollfd fd = {doneFd, POLLIN, 0};
    if (doneFd >= 0)
        poll(&fd, 1, kPollMs);
    else
        usleep(kPollMs * 1000);
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}
} // namespace

int ChildTask::run(const std::function<int()>& work, const std::string& logPath, OnInterrupt mode,
                   unsigned& interrupts)
{
    interrupts = 0;
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log < 0)
        throw std::runtime_error("cannot write \"" + logPath + "\": " + strerror(errno));
    // The child holds the write end until it ends; kestan, which it runs,
    // does not inherit it.
    int done[2] = {-1, -1};
    if (pipe2(done, O_CLOEXEC) != 0)
    {
        closeFd(log);
        throw std::runtime_error(std::string("cannot start the work: ") + strerror(errno));
    }
    fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        resetSignals();
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(done[0]);
        int rc = 1;
        try
        {
            rc = work();
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "kestan: %s\n", e.what());
            rc = 1;
        }
        fflush(nullptr);
        _exit(rc);
    }
    const int forkErrno = errno;
    closeFd(log);
    closeFd(done[1]);
    if (pid < 0)
    {
        closeFd(done[0]);
        throw std::runtime_error(std::string("cannot start the work: ") + strerror(forkErrno));
    }
    setpgid(pid, pid);

    int status = 0;
    // A KeyboardInterrupt kept while the child finishes its work.
    py::object kbType, kbValue, kbTrace;
    bool kept = false;
    for (;;)
    {
        bool ended;
        {
            py::gil_scoped_release released;
            ended = waitSome(pid, done[0], status);
        }
        if (ended)
            break;
        if (PyErr_CheckSignals() == 0)
            continue;
        const bool keyboard = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) != 0;
        if (keyboard)
            ++interrupts;
        // Some other handler raised, or a Ctrl-C ends this kind of work at
        // once: the work is abandoned.
        if (!keyboard || mode == OnInterrupt::Kill)
        {
            py::error_already_set raised;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            {
                py::gil_scoped_release released;
                waitpid(pid, &status, 0);
            }
            closeFd(done[0]);
            throw raised;
        }
        PyObject *t, *v, *tb;
        PyErr_Fetch(&t, &v, &tb);
        kbType = py::reinterpret_steal<py::object>(t);
        kbValue = py::reinterpret_steal<py::object>(v);
        kbTrace = py::reinterpret_steal<py::object>(tb);
        kept = true;
        kill(pid, SIGINT);
    }
    closeFd(done[0]);
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (kept && rc != 0)
    {
        PyErr_Restore(kbType.release().ptr(), kbValue.release().ptr(), kbTrace.release().ptr());
        throw py::error_already_set();
    }
    return rc;
}
