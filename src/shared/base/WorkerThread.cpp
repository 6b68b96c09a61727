/*
 * Keeps a worker's data and creates its SDL thread, ending the process when that fails.
 */
#include "WorkerThread.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

WorkerThread::WorkerThread(ThreadPool& pool, uint32_t id, uint32_t seed, WorkerThread* startNext)
    : _rng(seed), _id(id), _pool(pool), _thread(nullptr), _startNext(startNext)
{
}

void WorkerThread::start(int (*main)(void* worker))
{
    char name[32];
    snprintf(name, sizeof(name), "W#%u", _id);
    // The body may run before _thread is assigned, so it must not rely on its own _thread.
    _thread = SDL_CreateThread(main, name, this);
    if (!_thread)
        _StartFailed();
}

void WorkerThread::_StartFailed()
{
    puts("ThreadPool ERROR: Failed to start thread!");
    exit(1);
}
