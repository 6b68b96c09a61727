#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "AlignCommand.h"
#include "AlignmentMeasures.h"
#include "KestanProcess.h"
#include "LocalSearch.h"
#include "RunSeed.h"
#include "SeedStart.h"
#include "SimpleGraph.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "align";
const uint32_t kNone = LocalSearch::kNone;
// Proposals per protein of S when there is no time limit (--maxsecs 0).
const uint64_t kProposalsPerNode = 2000;
// The longest annealing against the clock, in proposals per protein of S, so
// that on small pairs the clock is not spent on one that has long settled
// (about a minute on the 1,000-protein pairs at 60 s; a minute's runs there
// make some 110,000 per protein).
const uint64_t kMaxProposalsPerNode = 200000;
// Start temperatures of the local search runs (see LocalSearch::Options).
const double kCoolest = 2.0, kHottest = 6.0;
const size_t kFixedRuns = 2;

std::atomic<bool> stopFlag(false);

void onInterrupt(int)
{
    stopFlag.store(true);
}

// While it lives, SIGINT, SIGTERM and SIGHUP end the local search, which
// then writes what it holds.
class StopOnInterrupt
{
  public:
    StopOnInterrupt()
    {
        stopFlag.store(false);
        struct sigaction sa;
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &sa, &_old[i]);
    }
    ~StopOnInterrupt()
    {
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &_old[i], nullptr);
    }

  private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction _old[3];
};
constexpr int StopOnInterrupt::kSignals[3];

SimpleGraph graphOf(const PlainNetwork& n)
{
    return SimpleGraph(uint32_t(n.nodeCount()), n.edges);
}
} // namespace

void AlignCommand::_KeepStarts(const SeedStart& start)
{
    _starts.clear();
    const int s = AlignmentMeasures::firstIsSmall(_side[0].net.nodeCount(), _side[1].net.nodeCount()) ? 0 : 1;
    const uint32_t var = start.varGroup, ref = 1 - var;
    // kestan's numbering to the sides' own.
    std::vector<int64_t> index[2];
    for (uint32_t g = 0; g < 2; ++g)
        for (const std::string& name : start.names[g])
            index[g].push_back(_side[g].net.find(name));
    for (const std::vector<uint32_t>& m : start.alignments)
    {
        std::vector<uint32_t> map(_side[s].net.nodeCount(), kNone);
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
            if (int(var) == s)
                map[size_t(a)] = uint32_t(b);
            else
                map[size_t(b)] = uint32_t(a);
        }
        if (ok)
            _starts.push_back(std::move(map));
    }
}

void AlignCommand::_Refine(const PlainNetwork& S, const PlainNetwork& L, std::vector<uint32_t>& map,
                           const AlignmentCompletion::PairScore& score, bool interrupted)
{
    const SimpleGraph gS = graphOf(S), gL = graphOf(L);
    LocalSearch::Options options;
    options.objective = _objective;
    const char* measure = LocalSearch::objectiveName(_objective);

    // The candidates, best first by the objective; kestan's first among equals.
    struct Start
    {
        std::vector<uint32_t> map;
        double value;
        bool fromSearch;
        bool bySequence;
    };
    std::vector<Start> starts;
    std::string error;
    _ledBySequence = false;
    // With sequence similarity the objective is (1 - w) * measure + w * the
    // pairs' mean similarity, at the user's --seq-weight.
    const bool withSequence = !_seqPairs.empty() && _seqWeight > 0;
    auto configure = [&](LocalSearch& search) {
        std::string e;
        return !withSequence || search.setSequenceSimilarity(_seqPairs, std::min(1.0, _seqWeight), e);
    };
    {
        LocalSearch judge(gS, gL, options);
        if (!configure(judge))
        {
            ToolCommon::say(kName, "the local search is skipped: the sequence similarities were refused");
            return;
        }
        double v = 0;
        if (!judge.evaluate(map, v, error))
        {
            ToolCommon::say(kName, "the local search is skipped: " + error);
            return;
        }
        starts.push_back({map, v, true, false});
        // Proteins kestan never saw (no interactions) are not in the seeds.
        for (std::vector<uint32_t>& m : _starts)
        {
            AlignmentCompletion::complete(S, L, m, score);
            if (judge.evaluate(m, v, error))
                starts.push_back({std::move(m), v, false, false});
        }
        _starts.clear();
        std::stable_sort(starts.begin(), starts.end(),
                         [](const Start& a, const Start& b) { return a.value > b.value; });
        // One led by the sequence: pairs by falling similarity, the rest kept
        // from the best start or placed by the interactions they conserve. At
        // high weights the search could not get there by single steps.
        if (withSequence)
        {
            if (!_noPrematch)
                for (uint32_t a = 0; a < map.size(); ++a)
                    if (S.names[a] == L.names[map[a]])
                        judge.fix(a);
            std::vector<uint32_t> m;
            if (judge.ledBySequence(starts[0].map, m, error) && judge.evaluate(m, v, error))
                starts.push_back({std::move(m), v, false, true});
        }
    }
    std::stable_sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.value > b.value; });
    _ledBySequence = starts[0].bySequence;
    // With a start led by the sequence, every other run begins from the best
    // start of the other kind: the two lead to different optima, and which
    // is higher depends on the pair and the weight.
    size_t other = 0;
    for (size_t k = 1; k < starts.size() && other == 0; ++k)
        if (starts[k].bySequence != starts[0].bySequence)
            other = k;
    const double searchValue = [&] {
        for (const Start& s : starts)
            if (s.fromSearch)
                return s.value;
        return 0.0;
    }();
    char line[256];
    if (!starts[0].fromSearch)
    {
        snprintf(line, sizeof(line), "a seed alignment has a higher %s (%.4f) than the search's (%.4f)", measure,
                 starts[0].value, searchValue);
        ToolCommon::say(kName, line);
    }

    LocalSearch::Limits limits;
    // Against the clock, unless kestan's search ended by a limit of its own
    // (rounds, say): the run was meant to be short, and the local search works
    // on a proposal budget, as without a time limit (never past the clock).
    if (_refineUntil > 0)
    {
        limits.seconds = _refineUntil - KestanProcess::monotonicNow();
        if (limits.seconds < 0.05 && !interrupted && starts[0].value < 1)
        {
            ToolCommon::say(kName, std::string("no time is left for the local search on ") + measure);
            interrupted = true;
        }
    }
    if (_refineUntil == 0 || _searchEndedEarly)
        limits.proposals = kProposalsPerNode * std::max<uint64_t>(1, S.nodeCount());
    if (interrupted || starts[0].value >= 1)
    {
        map = std::move(starts[0].map);
        return;
    }

    // Every run raises the best start with draws of its own (runs differ much
    // more by their draws than the starts differ) and a start temperature of
    // its own, from kCoolest to kHottest: on small, dense pairs the hotter runs
    // did best in trials, on larger ones (fewer proposals per protein in the
    // same time) the cooler ones. Against the clock there is one run per
    // thread; on a proposal budget always kFixedRuns, so that with --seed the
    // result does not depend on the number of threads.
    unsigned threads = _threads > 0 ? _threads : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, 64);
    uint64_t runSeed = 0;
    uint32_t base = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    if (!_seed.empty() && RunSeed::parse(_seed.c_str(), runSeed))
        base = uint32_t(RunSeed::mix(runSeed, 0x10ca1u));
    struct Job
    {
        std::vector<uint32_t> map;
        double value = 0;
        uint64_t proposals = 0;
        double seconds = 0;
        bool ok = false;
        bool bySequence = false;
        std::string error;
    };
    const bool onClock = limits.proposals == 0;
    std::vector<Job> jobs(onClock ? threads : kFixedRuns);
    limits.stop = &stopFlag;
    {
        StopOnInterrupt guard;
        std::atomic<size_t> next(0);
        auto work = [&] {
            for (size_t i; (i = next++) < jobs.size();)
            {
                LocalSearch::Options own = options;
                own.startTemperature = jobs.size() == 1
                                           ? std::sqrt(kCoolest * kHottest)
                                           : kCoolest * std::pow(kHottest / kCoolest, double(i) / (jobs.size() - 1));
                LocalSearch search(gS, gL, own);
                configure(search);
                Job& job = jobs[i];
                const Start& from = starts[i % 2 == 1 && other > 0 ? other : 0];
                job.map = from.map;
                job.value = from.value;
                job.bySequence = from.bySequence;
                // Prematched pairs stay as kestan keeps them.
                if (!_noPrematch)
                    for (uint32_t a = 0; a < job.map.size(); ++a)
                        if (job.map[a] != kNone && S.names[a] == L.names[job.map[a]])
                            search.fix(a);
                // Against the clock, annealings of at most kMaxProposalsPerNode
                // follow each other from the best so far while they gain.
                for (uint32_t round = 0;; ++round)
                {
                    LocalSearch::Limits own = limits;
                    if (onClock)
                    {
                        own.seconds = _refineUntil - KestanProcess::monotonicNow();
                        own.proposals = kMaxProposalsPerNode * std::max<uint64_t>(1, S.nodeCount());
                        if (own.seconds < 0.05)
                            break;
                    }
                    std::vector<uint32_t> m = job.map;
                    LocalSearch::Report report;
                    job.ok = search.run(m, base + uint32_t(i) + 7919u * round, own, report, job.error);
                    if (!job.ok)
                        break;
                    job.proposals += report.proposals;
                    job.seconds += report.seconds;
                    const bool gained = report.endValue > job.value;
                    if (gained)
                    {
                        job.map = std::move(m);
                        job.value = report.endValue;
                    }
                    if (!onClock || report.stopped || !gained)
                        break;
                }
            }
        };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::min<size_t>(threads, jobs.size()); ++t)
            workers.emplace_back(work);
        for (std::thread& t : workers)
            t.join();
    }
    size_t best = jobs.size();
    uint64_t proposals = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (!jobs[i].ok)
        {
            ToolCommon::say(kName, "local search: " + jobs[i].error);
            continue;
        }
        proposals += jobs[i].proposals;
        if (best == jobs.size() || jobs[i].value > jobs[best].value)
            best = i;
    }
    if (best == jobs.size() || jobs[best].value <= starts[0].value)
    {
        snprintf(line, sizeof(line), "local search on %s: no gain on %.4f (%zu run%s, %.1f M proposals)", measure,
                 starts[0].value, jobs.size(), jobs.size() == 1 ? "" : "s", double(proposals) / 1e6);
        ToolCommon::say(kName, line);
        map = std::move(starts[0].map);
        return;
    }
    snprintf(line, sizeof(line), "local search on %s: %.4f -> %.4f (%zu run%s, %.1f M proposals in %.1f s)",
             measure, starts[0].value, jobs[best].value, jobs.size(), jobs.size() == 1 ? "" : "s",
             double(proposals) / 1e6, jobs[best].seconds);
    ToolCommon::say(kName, line);
    map = std::move(jobs[best].map);
    _ledBySequence = jobs[best].bySequence;
}
