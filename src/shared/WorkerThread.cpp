/*
 * Runs pool jobs on an SDL thread. Threads start in a chain, each launching its successor before
 * it takes work, then loop until they pop a job without a function.
 */
#include "WorkerThread.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "ThreadPool.h"

WorkerThread::WorkerThread(ThreadPool& pool, uint32_t id, uint32_t seed, WorkerThread* startNext)
    : _rng(seed), _id(id), _pool(pool), _thread(nullptr), _startNext(startNext)
{
}

void WorkerThread::start()
{
    char name[32];
    snprintf(name, sizeof(name), "W#%u", _id);
    _thread = SDL_CreateThread(_Launch, name, this);
    if (!_thread)
        _StartFailed();
}

void WorkerThread::_StartFailed()
{
    puts("ThreadPool ERROR: Failed to start thread!");
    exit(1);
}

int WorkerThread::_Launch(void* data)
{
    WorkerThread* self = static_cast<WorkerThread*>(data);
    ThreadPool& pool = self->_pool;
    Waitable& sync = pool._sync;

    printf("Worker thread #%u started.\n", self->_id);
    if (self->_startNext)
        self->_startNext->start();

    sync.lock();
    ++pool._launched;
    sync.broadcast();
    sync.unlock();

    for (;;)
    {
        sync.lock();
        // Broadcasts wake waiters for other reasons too, so the queue is checked again after each
        // wait.
        while (pool._jobs.empty())
            sync.wait();
        Job* rec = pool._jobs.front();
        pool._jobs.pop_front();
        Job job = *rec;
        delete rec;
        // Raised under the same lock hold as the pop, so no one sees an empty queue with this job
        // uncounted.
        ++pool._running;
        sync.unlock();

        if (job.func)
            job.func(self->_rng, job.item, job.context, job.extra);

        sync.lock();
        --pool._running;
        sync.broadcast();
        sync.unlock();

        // One stop marker ends one worker, so each worker needs its own.
        if (!job.func)
            break;
    }

    printf("Worker thread #%u exiting.\n", self->_id);
    return 0;
}
