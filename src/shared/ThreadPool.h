#pragma once
// Fork-and-join pool: the submitter queues a whole batch under the pool lock,
// releases it and waits in waitUntilEmpty. One recursive mutex and one condition
// variable; _jobs and _running are touched only under that lock, and job
// functions always run without it.
#include <cstdint>
#include <deque>
#include <vector>

#include "Lockable.h"
#include "MTRand.h"

class WorkerThread;

typedef void (*JobFunc)(MTRand& rng, void* item, void* context, void* extra);

struct Job
{
    JobFunc func;  // null: stop marker
    void* item;
    void* context;
    void* extra;
};

unsigned countCPUCores();

class ThreadPool
{
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // 0: one worker per online processor (at least one).
    void start(uint64_t n);
    // Caller holds the lock; wakes nobody.
    bool addJobUnsafe(JobFunc func, void* item, void* context, void* extra);
    bool addJob(JobFunc func, void* item, void* context, void* extra);
    // Caller must not hold the lock.
    void waitUntilEmpty();
    bool isIdle();
    void assertIdle();
    void quit(bool join);

    size_t numWorkers() const { return _workers.size(); }

    // Submitters lock this directly to queue a batch under one hold.
    Waitable _sync;

private:
    friend class WorkerThread;
    void _spawnWorkers(uint32_t n);

    std::deque<Job*> _jobs;
    bool _quitting;
    int32_t _running;
    std::vector<WorkerThread*> _workers;
};
