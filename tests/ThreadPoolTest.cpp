/*
 * Tests what a user of the thread pool can observe: the messages and their order, that queued jobs
 * run once, which random generator a job draws from, and how waiting, quitting and refused jobs
 * behave. Batches are mostly queued while the test holds the pool's own lock; after waitUntilEmpty
 * or a joining quit, the test reads the results without a lock. Jobs report through the pointers
 * handed to them, so those objects must outlive the run. Messages are checked by capturing the
 * stream around the pool's life and comparing whole lines.
 */
#include "ThreadPool.h"
#include "WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "TestUtil.h"

namespace {

// Captures stdout for its lifetime; ends the capture even when an ASSERT
// leaves the test early, so the next test can capture again.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Text still sitting in the buffer would otherwise be flushed into the capture and counted
        // as output of the pool.
        fflush(stdout);
        testing::internal::CaptureStdout();
    }
    ~StdoutCapture()
    {
        if (!_taken)
            testing::internal::GetCapturedStdout();
    }
    // Call this at most once: it ends the capture, and _taken stops the destructor from ending it
    // again.
    std::string take()
    {
        _taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool _taken = false;
};

// The format must hold exactly one unsigned conversion; a result beyond 127 characters would be
// cut.
std::string fmt(const char* f, unsigned v)
{
    char buf[128];
    snprintf(buf, sizeof(buf), f, v);
    return buf;
}

// The text that %p gives, above all for null, differs between C libraries, so the expected line is
// formatted here instead of being written out.
std::string ignoredLine(JobFunc f)
{
    char buf[128];
    snprintf(buf, sizeof(buf), "ThreadPool: AddJob %p -- IGNORED because quitting\n", reinterpret_cast<void*>(f));
    return buf;
}

// Position of the first line equal to `line`, or -1.
int lineIndex(const std::vector<std::string>& lines, const std::string& line)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return int(i);
    return -1;
}

// Whole lines are compared, so worker 1 is not confused with worker 10. Each comparison adds 0 or
// 1.
int lineCount(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l == line;
    return n;
}

// The counter is atomic because several workers may run this job on the same item at once.
void countJob(MTRand&, void* item, void*, void*)
{
    static_cast<std::atomic<int>*>(item)->fetch_add(1);
}

// What one job saw when it ran. Each job has its own record, so plain fields do, provided they are
// read only after the pool has finished.
struct Record
{
    int runs = 0;
    const MTRand* rng = nullptr;
    uint32_t word = 0;
    std::string threadName;
    void* context = nullptr;
    void* extra = nullptr;
};

// Draws exactly one word per run. The batch test relies on this when it replays a worker's stream,
// one word for each job.
void recordJob(MTRand& rng, void* item, void* context, void* extra)
{
    Record* r = static_cast<Record*>(item);
    ++r->runs;
    r->rng = &rng;
    r->word = rng.nextWord();
    // Linux limits a thread name to 15 characters and a terminator, so this buffer is large
    // enough.
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof(name));
    r->threadName = name;
    r->context = context;
    r->extra = extra;
}

}  // namespace

// A request of 0 takes the number of cores, or 1 if that is unknown (0). A count of 2^32 does not
// fit in 32 bits and must become the largest value, not wrap round to 0.
TEST(ThreadPool, ResolveWorkerCount)
{
    struct Case { uint64_t n; unsigned cores; uint32_t want; } cases[] = {
        {0, 4, 4}, {0, 1, 1}, {0, 0, 1}, {3, 16, 3}, {3, 0, 3}, {1ull << 32, 8, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.n << " / " << c.cores);
        EXPECT_EQ(ThreadPool::resolveWorkerCount(c.n, c.cores), c.want);
    }
}

TEST(ThreadPool, StartAndJoinMessagesInOrder)
{
    StdoutCapture cap;
    {
        ThreadPool pool;
        pool.start(3);
        EXPECT_EQ(pool.numWorkers(), 3u);
        pool.quit(true);
        EXPECT_EQ(pool.numWorkers(), 0u);
    }
    std::vector<std::string> lines = splitLines(cap.take());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ThreadPool start: 3 workers");
    // The detection line belongs to start(0) only; a count given by the caller must not print it.
    EXPECT_EQ(lineIndex(lines, "ThreadPool: Detected 3 CPU cores"), -1);
    int prevStarted = 0, prevJoin = 0;
    // The test comes before the decrement, so the unsigned id runs through 2, 1, 0 and the loop
    // ends without using a wrapped value.
    for (unsigned id = 3; id-- > 0;)
    {
        SCOPED_TRACE(id);
        int started = lineIndex(lines, fmt("Worker thread #%u started.", id));
        // Index 0 is the start line, so comparing with 0 at first also fails for a missing
        // message, whose index is -1.
        EXPECT_GT(started, prevStarted);  // 2, then 1, then 0
        prevStarted = started;
        EXPECT_EQ(lineCount(lines, fmt("Worker thread #%u started.", id)), 1);
        EXPECT_EQ(lineCount(lines, fmt("Worker thread #%u exiting.", id)), 1);
        EXPECT_EQ(lineCount(lines, fmt("ThreadPool: Join thread #%u", id)), 1);
    }
    for (unsigned id = 0; id < 3; ++id)
    {
        SCOPED_TRACE(id);
        int join = lineIndex(lines, fmt("ThreadPool: Join thread #%u", id));
        EXPECT_GT(join, prevJoin);  // 0, then 1, then 2
        prevJoin = join;
        // A worker has exited before the next one is joined.
        if (id < 2)
        {
            EXPECT_LT(lineIndex(lines, fmt("Worker thread #%u exiting.", id)),
                      lineIndex(lines, fmt("ThreadPool: Join thread #%u", id + 1)));
        }
    }
    // The start line and three lines for each of three workers make 10, so an unexpected extra
    // message fails here.
    EXPECT_EQ(lines.size(), 1u + 3 * 3);
}

TEST(ThreadPool, MessagesGoToTheGivenStreamOrNowhere)
{
    // Start, three lines per worker, the refused job.
    struct Case
    {
        FILE* console;
        size_t stderrLines;
    } cases[] = {{stderr, 1 + 2 * 3 + 1}, {nullptr, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.console ? "stderr" : "none");
        StdoutCapture cap;
        // Both streams are captured, so a message sent to the wrong one shows up as a failure
        // instead of passing unseen.
        testing::internal::CaptureStderr();
        // A plain int is enough: a single job touches it, and it is read after the workers have
        // been joined.
        int ran = 0;
        {
            // The pool lives in an inner scope, so anything its destructor prints is captured as
            // well.
            ThreadPool pool(c.console);
            pool.start(2);
            pool.addJob([](MTRand&, void* item, void*, void*) { ++*static_cast<int*>(item); }, &ran, nullptr,
                        nullptr);
            pool.waitUntilEmpty();
            pool.quit(true);
            pool.addJob([](MTRand&, void*, void*, void*) {}, nullptr, nullptr, nullptr);  // refused, silently
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(cap.take(), "");
        std::vector<std::string> lines = splitLines(err);
        EXPECT_EQ(lines.size(), c.stderrLines) << err;
        if (c.console)
        {
            EXPECT_EQ(lines[0], "ThreadPool start: 2 workers");
        }
    }
}

TEST(ThreadPool, StartZeroUsesOnlineProcessors)
{
    // The standard allows 0 here when the count is unknown; the expected lines could not be built
    // from that.
    unsigned cores = std::thread::hardware_concurrency();
    ASSERT_GT(cores, 0u);
    StdoutCapture cap;
    {
        // quit is not called here, so the exit line checked below has to come from the
        // destructor's shutdown.
        ThreadPool pool;
        pool.start(0);
        EXPECT_EQ(pool.numWorkers(), cores);
    }
    std::vector<std::string> lines = splitLines(cap.take());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], fmt("ThreadPool: Detected %u CPU cores", cores));
    EXPECT_EQ(lines[1], fmt("ThreadPool start: %u workers", cores));
    EXPECT_EQ(lineCount(lines, "Worker thread #0 exiting."), 1);
}

TEST(ThreadPool, QuitRightAfterStartJoinsEveryThread)
{
    // Workers start each other, so some threads may not exist yet when quit runs.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        StdoutCapture cap;
        {
            ThreadPool pool;
            pool.start(6);
            pool.quit(true);
        }
        std::vector<std::string> lines = splitLines(cap.take());
        for (unsigned id = 0; id < 6; ++id)
        {
            EXPECT_EQ(lineCount(lines, fmt("Worker thread #%u started.", id)), 1) << id;
            EXPECT_EQ(lineCount(lines, fmt("Worker thread #%u exiting.", id)), 1) << id;
        }
    }
}

TEST(ThreadPool, BatchRunsEachJobOnceWithItsWorkersGenerator)
{
    const unsigned kWorkers = 4;
    const size_t kJobs = 600;
    StdoutCapture cap;
    ThreadPool pool;
    pool.start(kWorkers);
    int context = 0;
    for (int batch = 0; batch < 3; ++batch)
    {
        SCOPED_TRACE(batch);
        // Workers are idle: their generators can be copied to predict the draws.
        std::map<const MTRand*, unsigned> workerOf;
        std::vector<MTRand> before;
        for (unsigned i = 0; i < kWorkers; ++i)
        {
            // The address of a generator identifies its worker, which is how a job's record is
            // traced back to the thread that ran it.
            workerOf[&pool.worker(i)->_rng] = i;
            // Copied afresh in each batch, because the batch before has moved the workers'
            // generators on.
            before.push_back(pool.worker(i)->_rng);
        }

        // Sized up front: the jobs hold pointers to the elements, so the vector must not grow
        // while they run.
        std::vector<Record> recs(kJobs);
        pool.assertIdle();
        // Holding the lock over the whole loop keeps the workers from starting before the batch is
        // complete.
        pool._sync.lock();
        for (Record& r : recs)
            EXPECT_TRUE(pool.addJobUnsafe(recordJob, &r, &context, nullptr));
        pool._sync.unlock();
        pool.waitUntilEmpty();
        EXPECT_TRUE(pool.isIdle());

        // Records are visited in job order, but a worker drew its words in the order it ran the
        // jobs. Multisets compare the same words without regard to order and still count repeats.
        std::vector<std::multiset<uint32_t>> drawn(kWorkers);
        for (size_t j = 0; j < kJobs; ++j)
        {
            const Record& r = recs[j];
            ASSERT_EQ(r.runs, 1) << "job " << j;
            ASSERT_EQ(workerOf.count(r.rng), 1u) << "job " << j;
            unsigned w = workerOf[r.rng];
            EXPECT_EQ(r.threadName, fmt("W#%u", w)) << "job " << j;
            EXPECT_EQ(r.context, &context);
            EXPECT_EQ(r.extra, nullptr);
            drawn[w].insert(r.word);
        }
        // Each worker's jobs drew consecutive words of that worker's stream only.
        for (unsigned w = 0; w < kWorkers; ++w)
        {
            // A worker that ran 150 jobs must have drawn exactly the next 150 words of its copied
            // generator. A word taken from another worker's stream, or one skipped, makes the sets
            // differ.
            std::multiset<uint32_t> want;
            for (size_t k = 0; k < drawn[w].size(); ++k)
                want.insert(before[w].nextWord());
            EXPECT_EQ(drawn[w], want) << "worker " << w;
        }
    }
    // Worker generators are seeded differently.
    std::set<uint32_t> firstWords;
    for (unsigned i = 0; i < kWorkers; ++i)
    {
        // Drawing from a copy leaves the worker's own generator where it was.
        MTRand copy = pool.worker(i)->_rng;
        firstWords.insert(copy.nextWord());
    }
    EXPECT_EQ(firstWords.size(), size_t(kWorkers));
    pool.quit(true);
    cap.take();
}

namespace {
// Holds the result of one drawJob. The job never reads the seed; it is kept so that the test can
// rebuild the expected words.
struct Draws
{
    uint32_t seed = 0;
    uint32_t words[3] = {0, 0, 0};
    const MTRand* rng = nullptr;
};

// Takes several words, so the test also sees whether the generator carries on correctly after its
// first draw.
void drawJob(MTRand& rng, void* item, void*, void*)
{
    Draws* d = static_cast<Draws*>(item);
    d->rng = &rng;
    for (uint32_t& w : d->words)
        w = rng.nextWord();
}
}  // namespace

// A seeded job draws from a generator seeded with its own seed, whichever
// worker runs it and whatever that worker ran before; the jobs without a seed
// in the same batch still draw from their worker's generator alone.
TEST(ThreadPool, SeededJobsDrawFromTheirOwnSeed)
{
    const unsigned kWorkers = 4;
    const size_t kJobs = 900;
    StdoutCapture cap;
    ThreadPool pool;
    pool.start(kWorkers);
    std::map<const MTRand*, unsigned> workerOf;
    // Taken once for both batches, unlike in the test above: the checks advance these copies as
    // they go, so they stay level with the workers only if seeded jobs draw nothing from the
    // workers' generators.
    std::vector<MTRand> before;
    for (unsigned i = 0; i < kWorkers; ++i)
    {
        workerOf[&pool.worker(i)->_rng] = i;
        before.push_back(pool.worker(i)->_rng);
    }
    for (int batch = 0; batch < 2; ++batch)
    {
        SCOPED_TRACE(batch);
        // Every third job gets an unseeded companion: j = 0, 3, ... 897 fill plainJobs 0 to 299.
        std::vector<Draws> seededJobs(kJobs), plainJobs(kJobs / 3);
        pool._sync.lock();
        for (size_t j = 0; j < kJobs; ++j)
        {
            // An odd multiplier gives distinct values modulo 2^32, so no two jobs of a batch share
            // a seed. Adding the batch number gives the same job a different seed the second time.
            seededJobs[j].seed = uint32_t(j * 2654435761u + uint32_t(batch));
            EXPECT_TRUE(pool.addSeededJobUnsafe(drawJob, &seededJobs[j], nullptr, nullptr, seededJobs[j].seed));
            if (j % 3 == 0)
            {
                EXPECT_TRUE(pool.addJobUnsafe(drawJob, &plainJobs[j / 3], nullptr, nullptr));
            }
        }
        pool._sync.unlock();
        pool.waitUntilEmpty();

        for (size_t j = 0; j < kJobs; ++j)
        {
            MTRand want(seededJobs[j].seed);
            for (uint32_t w : seededJobs[j].words)
                ASSERT_EQ(w, want.nextWord()) << "job " << j;
            // A seeded job must not be handed a worker's own generator, not even one that was
            // seeded again for the occasion.
            EXPECT_EQ(workerOf.count(seededJobs[j].rng), 0u) << "job " << j;
        }
        std::vector<std::multiset<uint32_t>> drawn(kWorkers);
        for (const Draws& d : plainJobs)
        {
            ASSERT_EQ(workerOf.count(d.rng), 1u);
            // Each plain job adds three words, so the replay below draws three per job as well.
            drawn[workerOf[d.rng]].insert(std::begin(d.words), std::end(d.words));
        }
        for (unsigned w = 0; w < kWorkers; ++w)
        {
            std::multiset<uint32_t> want;
            for (size_t k = 0; k < drawn[w].size(); ++k)
                want.insert(before[w].nextWord());
            EXPECT_EQ(drawn[w], want) << "worker " << w;
        }
    }
    pool.quit(true);
    cap.take();
}

// With a worker seed, the workers' own generators are the same in every run.
TEST(ThreadPool, WorkerSeedReplacesTheClock)
{
    StdoutCapture cap;
    ThreadPool a, b, c;
    // The seed is set before start, and the workers' generators are read as soon as start returns.
    a.setWorkerSeed(99);
    b.setWorkerSeed(99);
    c.setWorkerSeed(100);
    a.start(3);
    b.start(3);
    c.start(3);
    // Expected chain: the seeder gives one word per worker, in id order, and that word seeds the
    // worker's generator. Drawing in another order would pair the words with the wrong workers.
    MTRand seeder(99);
    for (unsigned i = 0; i < 3; ++i)
    {
        MTRand wa = a.worker(i)->_rng, wb = b.worker(i)->_rng, wc = c.worker(i)->_rng;
        MTRand want(seeder.nextWord());
        const uint32_t first = wa.nextWord();
        EXPECT_EQ(first, want.nextWord()) << i;
        EXPECT_EQ(wb.nextWord(), first) << i;
        EXPECT_NE(wc.nextWord(), first) << i;
    }
    a.quit(true);
    b.quit(true);
    c.quit(true);
    cap.take();
}

namespace {
// The item pointer carries the number itself and is never dereferenced. The push has no lock, so
// this job is only fit for a pool with one worker.
void appendIndexJob(MTRand&, void* item, void* context, void*)
{
    static_cast<std::vector<int>*>(context)->push_back(int(reinterpret_cast<intptr_t>(item)));
}
}  // namespace

TEST(ThreadPool, SeededWorkersDrawTheSameGeneratorsAndOtherSeedsOthers)
{
    StdoutCapture cap;
    // First words of each worker's generator, worker by worker.
    auto firstWords = [](uint32_t seed, bool seeded) {
        ThreadPool pool;
        if (seeded)
            pool.setWorkerSeed(seed);
        pool.start(3);
        std::vector<uint32_t> words;
        for (size_t i = 0; i < pool.numWorkers(); ++i)
        {
            MTRand copy = pool.worker(i)->_rng;
            words.push_back(copy.nextWord());
        }
        return words;
    };
    const std::vector<uint32_t> a = firstWords(7, true);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(firstWords(7, true), a);
    EXPECT_NE(firstWords(8, true), a);
    EXPECT_NE(a[0], a[1]);
    EXPECT_NE(a[1], a[2]);
    // The seed is the first word of a seeder whose next words seed the workers.
    MTRand seeder(7);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(MTRand(seeder.nextWord()).nextWord(), a[i]) << i;
    // Without a worker seed the generators must not happen to follow the sequence of seed 7.
    EXPECT_NE(firstWords(0, false), a);
}

TEST(ThreadPool, JobsStartInQueueOrder)
{
    // One worker, so start order is run order and the vector needs no lock.
    StdoutCapture cap;
    ThreadPool pool;
    pool.start(1);
    std::vector<int> order, want;
    // The lone worker cannot take job 0 until all 50 are queued, so the test covers the order of a
    // full queue.
    pool._sync.lock();
    for (intptr_t i = 0; i < 50; ++i)
    {
        pool.addJobUnsafe(appendIndexJob, reinterpret_cast<void*>(i), &order, nullptr);
        want.push_back(int(i));
    }
    pool._sync.unlock();
    pool.waitUntilEmpty();
    EXPECT_EQ(order, want);
    pool.quit(true);
    cap.take();
}

TEST(ThreadPool, BatchWaitsForSubmitterToUnlock)
{
    // Both ways of adding must hold the jobs back until the submitter lets go of the lock, and
    // both must then wake the workers.
    struct Case { const char* name; bool viaAddJob; } cases[] = {
        {"addJobUnsafe", false},
        {"addJob under the held lock", true},
    };
    StdoutCapture cap;
    ThreadPool pool;
    pool.start(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran(0);
        // Let the workers fall asleep on the condition, so that only a wake-up
        // (not merely the unlock) can bring them to the batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pool._sync.lock();
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(c.viaAddJob ? pool.addJob(countJob, &ran, nullptr, nullptr)
                                    : pool.addJobUnsafe(countJob, &ran, nullptr, nullptr));
        // Gives a worker that ignored the lock time to run a job, which the zero count below would
        // reveal.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ran.load(), 0);
        EXPECT_FALSE(pool.isIdle());  // the lock is recursive
        pool._sync.unlock();
        pool.waitUntilEmpty();
        EXPECT_EQ(ran.load(), 8);
        EXPECT_TRUE(pool.isIdle());
    }
    pool.quit(true);
    cap.take();
}

TEST(ThreadPool, WaitOnIdlePoolReturns)
{
    StdoutCapture cap;
    ThreadPool unstarted;
    EXPECT_TRUE(unstarted.isIdle());
    // This pool has no workers that could signal anything, so the wait has to return simply
    // because nothing is queued.
    unstarted.waitUntilEmpty();
    unstarted.assertIdle();

    ThreadPool pool;
    pool.start(2);
    pool.waitUntilEmpty();
    pool.assertIdle();
    // assertIdle released the lock: a batch still runs.
    std::atomic<int> ran(0);
    EXPECT_TRUE(pool.addJob(countJob, &ran, nullptr, nullptr));
    pool.waitUntilEmpty();
    EXPECT_EQ(ran.load(), 1);
    pool.quit(true);
    cap.take();
}

TEST(ThreadPool, RejectedJobsAreReportedAndNotRun)
{
    struct Case { const char* name; bool quitFirst; bool nullFunc; bool unsafe; } cases[] = {
        {"null function before quit", false, true, false},
        {"null function, unsafe", false, true, true},
        {"after quit", true, false, false},
        {"after quit, unsafe", true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran(0);
        ThreadPool pool;  // no threads that could print while the call is captured
        if (c.quitFirst)
        {
            // This capture swallows the start and quit messages and ends with its block, since
            // googletest allows only one capture of a stream at a time.
            StdoutCapture cap;
            pool.start(2);
            pool.quit(true);
        }
        JobFunc f = c.nullFunc ? nullptr : countJob;
        StdoutCapture cap;
        pool._sync.lock();
        bool ok = c.unsafe ? pool.addJobUnsafe(f, &ran, nullptr, nullptr) : pool.addJob(f, &ran, nullptr, nullptr);
        pool._sync.unlock();
        // The whole captured text is compared, so the refusal must be reported once and nothing
        // else printed.
        EXPECT_EQ(cap.take(), ignoredLine(f));
        EXPECT_FALSE(ok);
        EXPECT_TRUE(pool.isIdle());  // nothing was queued
        pool.waitUntilEmpty();
        EXPECT_EQ(ran.load(), 0);
    }
}

namespace {
// Makes a job slow enough for a queue to build up. The volatile sink keeps the compiler from
// removing the loop, and the counter rises last, so it counts finished jobs only.
void slowCountJob(MTRand& rng, void* item, void*, void*)
{
    volatile uint32_t sink = 0;
    for (int i = 0; i < 20000; ++i)
        sink = sink + rng.nextWord();
    static_cast<std::atomic<int>*>(item)->fetch_add(1);
}
}  // namespace

TEST(ThreadPool, QuitRunsQueuedJobsFirstAndSecondQuitDoesNothing)
{
    std::atomic<int> ran(0);
    StdoutCapture cap;
    ThreadPool pool;
    pool.start(2);
    pool._sync.lock();
    for (int i = 0; i < 40; ++i)
        pool.addJobUnsafe(slowCountJob, &ran, nullptr, nullptr);
    pool._sync.unlock();
    // Called straight after queuing, with 40 slow jobs for two workers, so quit has to let the
    // queue drain before the workers leave.
    pool.quit(true);
    EXPECT_EQ(ran.load(), 40);
    std::vector<std::string> lines = splitLines(cap.take());
    EXPECT_LT(lineIndex(lines, "ThreadPool: Join thread #0"), lineIndex(lines, "ThreadPool: Join thread #1"));
    EXPECT_EQ(lineCount(lines, "Worker thread #0 exiting."), 1);
    EXPECT_EQ(lineCount(lines, "Worker thread #1 exiting."), 1);

    // Possible only because take has already ended the first capture. A repeated quit, joining or
    // not, must print nothing.
    StdoutCapture again;
    pool.quit(true);
    pool.quit(false);
    EXPECT_EQ(again.take(), "");
    EXPECT_EQ(pool.numWorkers(), 0u);
}

TEST(ThreadPool, QuitWithoutJoinLeavesNoThreadBehind)
{
    // Declared outside the pool's scope, because workers may still be counting on it after
    // quit(false) returns.
    std::atomic<int> ran(0);
    StdoutCapture cap;
    {
        ThreadPool pool;
        pool.start(3);
        pool._sync.lock();
        for (int i = 0; i < 12; ++i)
            pool.addJobUnsafe(slowCountJob, &ran, nullptr, nullptr);
        pool._sync.unlock();
        pool.quit(false);
        // The pool reports no workers at once, even though their threads may still be busy with
        // queued jobs.
        EXPECT_EQ(pool.numWorkers(), 0u);
    }
    // The destructor waited for the forgotten workers.
    std::vector<std::string> lines = splitLines(cap.take());
    EXPECT_EQ(ran.load(), 12);
    for (unsigned id = 0; id < 3; ++id)
        EXPECT_EQ(lineCount(lines, fmt("Worker thread #%u exiting.", id)), 1) << id;
    // -1 means the line is absent: waiting in the destructor must not print the join message of
    // quit(true).
    EXPECT_EQ(lineIndex(lines, "ThreadPool: Join thread #0"), -1);
}

TEST(ThreadPool, DestroyUnstartedPoolFreesQueuedJobs)
{
    // No workers: the queued record is freed by the destructor (checked by ASan).
    std::atomic<int> ran(0);
    {
        ThreadPool pool;
        EXPECT_TRUE(pool.addJob(countJob, &ran, nullptr, nullptr));
        EXPECT_FALSE(pool.isIdle());
    }
    // Destroying the pool must drop the queued job, not run it.
    EXPECT_EQ(ran.load(), 0);
}

#ifndef NDEBUG
TEST(ThreadPoolDeathTest, AssertIdleCatchesBusyPoolInDebugBuilds)
{
    // The threadsafe style starts the test program anew for the child, instead of going on in a
    // fork of a process that may have had other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::atomic<int> ran(0);
    ThreadPool pool;  // never started: the job stays queued
    pool.addJob(countJob, &ran, nullptr, nullptr);
    EXPECT_DEATH(pool.assertIdle(), "ThreadPool busy");
}
#endif

// A worker count no kernel can run (e.g. --threads 4294967295) fails like a
// thread that cannot be started, before a record is allocated per worker.
static void startBeyondThreadLimit()
{
    dup2(2, 1);  // the messages go to stdout; death tests match stderr
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Without the check the records would exhaust memory: fail fast instead.
    struct rlimit lim = {1ul << 30, 1ul << 30};
    // 1 << 30 bytes is 1 GiB. The limit binds only the death test's child process. Sanitizer
    // builds go without it, because they reserve far more address space than that for their own
    // bookkeeping.
    setrlimit(RLIMIT_AS, &lim);
#endif
    ThreadPool pool;
    pool.start(0xFFFFFFFFu);
}

TEST(ThreadPoolDeathTest, CountBeyondTheSystemThreadLimitFailsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must end by itself with status 1; death by a signal or a normal return fails the
    // test. The pattern has the error directly after the start line, so no worker message may come
    // between them.
    EXPECT_EXIT(startBeyondThreadLimit(), testing::ExitedWithCode(1),
                "ThreadPool start: 4294967295 workers\nThreadPool ERROR: Failed to start thread!\n");
}
