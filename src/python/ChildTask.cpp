/*
 * Forks the work and then loops in the parent: wait a short slice without the GIL, take it back,
 * and let Python handle its signals. An interrupt either kills the child and is raised, or is set
 * aside while the child gets a SIGINT and carries on. The child's final status decides whether an
 * interrupt set aside is raised after all or dropped.
 */
#include "ChildTask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include "ChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace py = pybind11;

namespace
{
const int kPollMs = 50;
} // namespace


int ChildTask::run(const std::function<int()>& work, const std::string& logPath, OnInterrupt mode,
                   unsigned& interrupts)
{
    interrupts = 0;
    ChildProcess child;
    ChildProcess::Options options;
    options.ownGroup = true;
    options.deathSignal = SIGKILL;
    options.outFile = logPath;
    options.mergeErr = true;
    std::string error;
    const bool started = child.fork(
        [&](int) {
            try
            {
                // Exceptions must end here, as a log line and status 1, rather than unwind into
                // the parent's code copied by the fork.
                return work();
            }
            catch (const std::exception& e)
            {
                fprintf(stderr, "kestan: %s\n", e.what());
                return 1;
            }
        },
        options, error);
    if (!started)
        throw std::runtime_error(error.rfind("cannot write", 0) == 0 ? error : "cannot start the work: " + error);
    // The read in the loop only looks for the end of the pipe; it must not block while the child
    // lives.
    fcntl(child.out(), F_SETFL, O_NONBLOCK);

    // A KeyboardInterrupt kept while the child finishes its work.
    py::object kbType, kbValue, kbTrace;
    bool kept = false;
    for (;;)
    {
        bool ended;
        {
            py::gil_scoped_release released;
            ended = child.waitSome(kPollMs);
            // The child's end of the pipe closes when it ends: seen as readable.
            if (!ended && child.out() >= 0)
            {
                char c;
                if (read(child.out(), &c, 1) == 0)
                    child.closeOut();
            }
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
            // This takes the error out of the interpreter while the GIL is still held; only then
            // may the GIL be released for the kill.
            py::error_already_set raised;
            {
                py::gil_scoped_release released;
                child.killNow();
            }
            throw raised;
        }
        PyObject *t, *v, *tb;
        // Fetching clears the pending error, so the loop can check signals again. A later
        // interrupt replaces the one kept.
        PyErr_Fetch(&t, &v, &tb);
        kbType = py::reinterpret_steal<py::object>(t);
        kbValue = py::reinterpret_steal<py::object>(v);
        kbTrace = py::reinterpret_steal<py::object>(tb);
        kept = true;
        child.signal(SIGINT);
    }
    // A child ended by SIGKILL gives 128 + 9 = 137.
    const int rc = child.exited() ? child.exitStatus() : 128 + child.termSignal();
    if (kept && rc != 0)
    {
        // PyErr_Restore takes over the references, hence release().
        PyErr_Restore(kbType.release().ptr(), kbValue.release().ptr(), kbTrace.release().ptr());
        throw py::error_already_set();
    }
    return rc;
}
