/*
 * Runs queued jobs on worker threads that share one lock and one condition variable. Jobs enter at
 * the back of the queue; a worker takes one from the front, raises the running count, runs it
 * unlocked and announces its end, while waitUntilEmpty waits for an empty queue and a zero count.
 * Workers, waiting submitters and joiners wait on the same variable, so changes are broadcast and
 * each waiter rechecks its own condition. After quit, new jobs are refused.
 */
#include "ThreadPool.h"

#include <cassert>
#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>

#include <SDL.h>
#include <unistd.h>

#include "WorkerThread.h"

unsigned countCPUCores()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 0u;
}

// Most threads the kernel runs at once (0: unknown).
static uint64_t systemThreadLimit()
{
    FILE* f = fopen("/proc/sys/kernel/threads-max", "r");
    if (!f)
        return 0;
    unsigned long long v = 0;
    if (fscanf(f, "%llu", &v) != 1)
        v = 0;
    fclose(f);
    return v;
}

ThreadPool::ThreadPool(FILE* console)
    : _quitting(false), _running(0), _spawned(0), _launched(0), _console(console)
{
}

ThreadPool::~ThreadPool()
{
    quit(true);
    for (WorkerThread* w : _detached)
        _joinWorker(w);
    _detached.clear();
    // A pool that never had a worker can still hold jobs here; they are freed without being run.
    for (Job* j : _jobs)
        delete j;
    _jobs.clear();
}

uint32_t ThreadPool::resolveWorkerCount(uint64_t n, unsigned cores)
{
    if (n == 0)
        n = cores;
    if (n == 0)
        return 1;
    // Saturate rather than wrap: a wrapped count could be 0 and leave queued
    // batches without anyone to run them.
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

void ThreadPool::start(uint64_t n)
{
    // Workers started after quit would never get a stop marker.
    if (_quitting)
        return;
    unsigned cores = 0;
    if (n == 0)
    {
        cores = countCPUCores();
        if (_console)
            fprintf(_console, "ThreadPool: Detected %u CPU cores\n", cores);
    }
    uint32_t count = resolveWorkerCount(n, cores);
    if (_console)
        fprintf(_console, "ThreadPool start: %u workers\n", count);
    _spawnWorkers(count);
}

void ThreadPool::seedWorkers(uint32_t seed)
{
    _seeded = true;
    _seed = seed;
}

void ThreadPool::_spawnWorkers(uint32_t n)
{
    // Such a count (e.g. --threads 4294967295) could never be started; fail as
    // the thread start would, before allocating a record per worker.
    const uint64_t limit = systemThreadLimit();
    if (limit != 0 && n > limit)
        WorkerThread::_StartFailed();
    MTRand seeder(_seeded ? _seed : MTRand::hash(uint64_t(time(nullptr)), uint64_t(clock())));
    // Records are made first, each pointing to the one before it, and only the last is started
    // here. With three workers this thread starts #2, #2 starts #1 and #1 starts #0.
    WorkerThread* prev = nullptr;
    for (uint32_t k = 0; k < n; ++k)
    {
        WorkerThread* w = new WorkerThread(*this, k, seeder.nextWord(), prev);
        _workers.push_back(w);
        prev = w;
    }
    // Counted before the first thread starts, so a joiner cannot take a partly started chain for a
    // complete one.
    _sync.lock();
    _spawned += n;
    _sync.unlock();
    if (prev)
        prev->start(_WorkerMain);
}

void ThreadPool::_RunJob(const Job& job, MTRand& rng)
{
    // An exception must not unwind into the thread library; a job that cannot
    // get its memory leaves its batch unfinished, so the run cannot go on.
    try
    {
        job.func(rng, job.item, job.context, job.extra);
        return;
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    puts("ERROR: Out of memory, giving up.");
    fflush(stdout);
    // _exit skips exit handlers and stdio flushing, as other workers may still be running jobs;
    // hence the fflush before it.
    _exit(1);
}

int ThreadPool::_WorkerMain(void* data)
{
    WorkerThread* self = static_cast<WorkerThread*>(data);
    ThreadPool& pool = self->_pool;
    Waitable& sync = pool._sync;

    if (pool._console)
        fprintf(pool._console, "Worker thread #%u started.\n", self->_id);
    if (self->_startNext)
        self->_startNext->start(_WorkerMain);

    // Counted after the successor's start has returned, so its _thread is set once _launched
    // covers this worker.
    sync.lock();
    ++pool._launched;
    sync.broadcast();
    sync.unlock();

    for (;;)
    {
        sync.lock();
        while (pool._jobs.empty())
            sync.wait();
        Job* rec = pool._jobs.front();
        pool._jobs.pop_front();
        Job job = *rec;
        delete rec;
        // Raised under the same hold that removed the job; otherwise waitUntilEmpty could see an
        // empty queue and nothing running while this job is still to run.
        ++pool._running;
        sync.unlock();

        if (job.func)
            _RunJob(job, self->_rng);

        sync.lock();
        --pool._running;
        sync.broadcast();
        sync.unlock();

        // A stop marker goes through the same counting and ends exactly one worker.
        if (!job.func)
            break;
    }

    if (pool._console)
        fprintf(pool._console, "Worker thread #%u exiting.\n", self->_id);
    return 0;
}

bool ThreadPool::addJobUnsafe(JobFunc func, void* item, void* context, void* extra)
{
    // A null function is refused too, since a worker would read it as a stop marker.
    if (_quitting || !func)
    {
        if (_console)
            fprintf(_console, "ThreadPool: AddJob %p -- IGNORED because quitting\n", reinterpret_cast<void*>(func));
        return false;
    }
    _jobs.push_back(new Job{func, item, context, extra});
    return true;
}

bool ThreadPool::addJob(JobFunc func, void* item, void* context, void* extra)
{
    _sync.lock();
    bool r = addJobUnsafe(func, item, context, extra);
    _sync.broadcast();
    _sync.unlock();
    return r;
}

void ThreadPool::waitUntilEmpty()
{
    _sync.lock();
    // addJobUnsafe wakes nobody, so jobs queued under the submitter's own hold are announced here.
    // A job must not call this function: its own running count would keep it waiting.
    _sync.broadcast();
    while (_running != 0 || !_jobs.empty())
        _sync.wait();
    _sync.unlock();
}

bool ThreadPool::isIdle()
{
    _sync.lock();
    bool idle = _jobs.empty() && _running == 0;
    _sync.unlock();
    return idle;
}

void ThreadPool::assertIdle()
{
    _sync.lock();
#ifndef NDEBUG
    assert(_jobs.empty() && _running == 0 && "ThreadPool busy before a new batch");
#endif
    _sync.unlock();
}

void ThreadPool::quit(bool join)
{
    _sync.lock();
    if (_quitting)
    {
        _sync.unlock();
        return;
    }
    _quitting = true;
    // One marker per worker, behind the jobs already queued, so these are still run before the
    // workers stop.
    for (size_t i = 0; i < _workers.size(); ++i)
        _jobs.push_back(new Job{nullptr, nullptr, nullptr, nullptr});
    _sync.broadcast();
    _sync.unlock();

    if (join)
    {
        for (size_t i = 0; i < _workers.size(); ++i)
        {
            if (_console)
                fprintf(_console, "ThreadPool: Join thread #%u\n", unsigned(i));
            _joinWorker(_workers[i]);
        }
    }
    else
        _detached.insert(_detached.end(), _workers.begin(), _workers.end());
    _workers.clear();
}

void ThreadPool::_joinWorker(WorkerThread* w)
{
    _sync.lock();
    while (_launched < _spawned)
        _sync.wait();
    _sync.unlock();
    if (w->_thread)
        SDL_WaitThread(w->_thread, nullptr);
    delete w;
}
