#pragma once
// One worker of the ThreadPool with its own generator: the record and its
// thread. The pool supplies the thread's body. Each worker's thread starts the
// worker created before it, so threads come up in descending id order.
#include <cstdint>

#include "MTRand.h"

struct SDL_Thread;
class ThreadPool;

class WorkerThread
{
public:
    WorkerThread(ThreadPool& pool, uint32_t id, uint32_t seed, WorkerThread* startNext);
    // Runs main(this) on a new thread.
    void start(int (*main)(void* worker));
    // Reports a thread that cannot be created and ends the process (status 1).
    [[noreturn]] static void _StartFailed();

    MTRand _rng;
    // Reseeded for every seeded job (ThreadPool::addSeededJobUnsafe).
    MTRand _jobRng;
    uint32_t _id;
    ThreadPool& _pool;
    SDL_Thread* _thread;
    WorkerThread* _startNext;
};
