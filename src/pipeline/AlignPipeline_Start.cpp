#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "AlignPipeline.h"
#include "ChildProcess.h"
#include "KestanProcess.h"
#include "RunProgress.h"
#include "RunSeed.h"
#include "SeedStart.h"
#include "StopRequest.h"

namespace
{
const char* kName = "align";

// What the child that makes the seeds reports through its pipe.
struct SeedReport
{
    unsigned agents = 0;
    double bestEC = 0, bestS3 = 0;
    char error[400] = {};
};

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

void AlignPipeline::_KeepStarts(const SeedStart& start)
{
    _starts.clear();
    const uint32_t var = start.varGroup, ref = 1 - var;
    // kestan's numbering to the sides' own.
    std::vector<int64_t> index[2];
    for (uint32_t g = 0; g < 2; ++g)
        for (const std::string& name : start.names[g])
            index[g].push_back(_side[g].net->find(name));
    for (const std::vector<uint32_t>& m : start.alignments)
    {
        std::vector<uint32_t> map(_side[_s].net->nodeCount(), LocalSearch::kNone);
        bool ok = m.size() == index[var].size();
        for (uint32_t v = 0; ok && v < m.size(); ++v)
        {
            if (m[v] == SeedExtendAligner::kNone)
                continue;
            ok = m[v] < index[ref].size();
            const int64_t a = index[var][v], b = ok ? index[ref][m[v]] : -1;
            if (!ok || a < 0 || b < 0)
            {
                ok = false;
                break;
            }
            if (int(var) == _s)
                map[size_t(a)] = uint32_t(b);
            else
                map[size_t(b)] = uint32_t(a);
        }
        if (ok)
            _starts.push_back(std::move(map));
    }
}

void AlignPipeline::_SeedTheSearch(double until)
{
    const double began = KestanProcess::monotonicNow();
    const std::string console = _workDir + "/kestan-seed-console.txt";
    // Different draws on every run, as kestan's own start differs; with --seed
    // the draws come from it, so that the whole run repeats.
    uint32_t base = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    uint64_t runSeed = 0;
    if (!_o.seed.empty() && RunSeed::parse(_o.seed.c_str(), runSeed))
        base = uint32_t(RunSeed::mix(runSeed, 0x5eedu));

    // In a child process: its tables go with it, the budget can end it at any
    // moment, and the state file it writes is either whole or not there. A
    // stop ends its draws after the turn that runs; the seeds drawn so far
    // are saved and come back.
    RunProgress progress(kName, _o.showProgress);
    progress.begin("seeding");
    ChildProcess child;
    ChildProcess::Options options;
    options.ownGroup = false;
    auto work = [&](int fd) -> int
    {
        SeedReport report;
        SeedStart start(_KestanArgs(0), _workDir, _statePath, console);
        start.setSequenceWeight(_o.seqWeight);
        std::string error;
        // The draws stop early enough for the state to be saved by `until`.
        if (start.write(_seeds, base, _threads, error, AlignPlan::drawsUntil(began, until)))
        {
            report.agents = start.agents;
            report.bestEC = start.bestEC;
            report.bestS3 = start.bestS3;
        }
        else
            snprintf(report.error, sizeof(report.error), "%s", error.empty() ? "failed" : error.c_str());
        bool sent = writeAll(fd, &report, sizeof(report));
        // The seed alignments follow, for the local search at the end.
        if (sent && report.error[0] == 0)
        {
            _KeepStarts(start);
            const uint64_t head[2] = {_starts.size(), _starts.empty() ? 0 : _starts[0].size()};
            sent = writeAll(fd, head, sizeof(head));
            for (size_t k = 0; sent && k < _starts.size(); ++k)
                sent = writeAll(fd, _starts[k].data(), _starts[k].size() * sizeof(uint32_t));
        }
        return sent ? 0 : 1;
    };
    std::string error;
    if (!child.fork(work, options, error))
    {
        progress.end("no seeded start (" + error + ")");
        RunProgress::say(kName, "no seeded start, the search starts at random: " + error);
        return;
    }
    SeedReport report;
    bool got = false, late = false, told = false;
    for (;;)
    {
        const double now = KestanProcess::monotonicNow();
        if (until > 0 && now >= until)
        {
            late = true;
            break;
        }
        // The child stops its draws on a stop; one sent to every process of
        // the run has reached it already, and a second does no harm.
        StopRequest::drain();
        if (StopRequest::requested() && !told)
        {
            child.signal(SIGINT);
            told = true;
            _SayStopping(progress);
        }
        char line[96];
        snprintf(line, sizeof(line), "%.0f s%s", now - began, told ? " (stopping after this turn of draws)" : "");
        progress.update(line);
        int wait = 500;
        if (until > 0)
            wait = std::min(wait, int((until - now) * 1000) + 1);
        const bool ended = child.waitSome(wait);
        if (child.out() >= 0)
        {
            // Readable: the report has come (or the child ended without one).
            pollfd p{child.out(), POLLIN, 0};
            if (poll(&p, 1, 0) > 0)
            {
                got = readAll(child.out(), &report, sizeof(report));
                uint64_t head[2] = {0, 0};
                if (got && report.error[0] == 0 && readAll(child.out(), head, sizeof(head)) && head[0] <= report.agents)
                {
                    _starts.assign(size_t(head[0]), std::vector<uint32_t>(size_t(head[1])));
                    for (std::vector<uint32_t>& m : _starts)
                        if (!readAll(child.out(), m.data(), m.size() * sizeof(uint32_t)))
                        {
                            _starts.clear();
                            break;
                        }
                }
                break;
            }
        }
        if (ended)
            break;
    }
    child.closeOut();
    if (late)
        child.killNow();
    else
        child.wait();
    if (late)
    {
        char text[120];
        snprintf(text, sizeof(text), "the seeds were not ready within the time budget's share for them (%.0f s)",
                 until - began);
        error = text;
    }
    else if (!got)
        error = "the seeded start ended without a word (see " + console + ")";
    else if (report.error[0])
        error = report.error;
    if (!error.empty())
    {
        _starts.clear();
        progress.end("no seeded start");
        RunProgress::say(kName, "no seeded start, the search starts at random: " + error);
        return;
    }
    _seeded = true;
    char figures[160];
    snprintf(figures, sizeof(figures), "%u seed alignments (best EC %.4f, S3 %.4f)", report.agents, report.bestEC,
             report.bestS3);
    progress.end(std::string("the search starts from ") + figures);
    _Phase("seed alignments", began, -1, report.bestS3);
    _Point("start", KestanProcess::monotonicNow(), report.bestEC);
}
