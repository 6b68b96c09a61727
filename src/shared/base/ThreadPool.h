#pragma once
// Fork-and-join pool: the submitter queues a whole batch under the pool lock,
// releases it and waits in waitUntilEmpty. One recursive mutex and one condition
// variable; _jobs and _running are touched only under that lock, and job
// functions always run without it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    // The pool's messages go to `console`; none when it is null (for tools
    // whose standard output carries data).
    explicit ThreadPool(FILE* console = stdout);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // 0: one worker per online processor (at least one).
    void start(uint64_t n);
    // Workers started from now on draw their generators' seeds from this
    // instead of the clock (several processes of one run must not share them).
    void seedWorkers(uint32_t seed);
    // Caller holds the lock; wakes nobody.
    bool addJobUnsafe(JobFunc func, void* item, void* context, void* extra);
    bool addJob(JobFunc func, void* item, void* context, void* extra);
    // Caller must not hold the lock.
    void waitUntilEmpty();
    bool isIdle();
    void assertIdle();
    void quit(bool join);

    size_t numWorkers() const { return _workers.size(); }
    // Worker i in creation order (ids 0 .. numWorkers()-1).
    WorkerThread* worker(size_t i) const { return _workers[i]; }

    // Worker count that start(n) uses when the operating system reports
    // `cores` online processors (0: unknown). Never below 1.
    static uint32_t resolveWorkerCount(uint64_t n, unsigned cores);

    // Submitters lock this directly to queue a batch under one hold.
    Waitable _sync;

private:
    void _spawnWorkers(uint32_t n);
    // A worker thread's body: takes jobs until it meets a stop marker.
    static int _WorkerMain(void* worker);
    static void _RunJob(const Job& job, MTRand& rng);
    void _joinWorker(WorkerThread* w);

    std::deque<Job*> _jobs;
    bool _quitting;
    int32_t _running;
    std::vector<WorkerThread*> _workers;
    // Left behind by quit(false); joined by the destructor so that no thread
    // outlives the pool.
    std::vector<WorkerThread*> _detached;
    // Worker records created / threads that have started their successor.
    // A worker's _thread is set by another worker's thread, so joining waits
    // until every thread is up (both under the lock).
    uint32_t _spawned;
    uint32_t _launched;
    FILE* _console;
    bool _seeded = false;
    uint32_t _seed = 0;
};
