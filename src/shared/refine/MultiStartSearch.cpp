#include "MultiStartSearch.h"

#include <algorithm>
#include <cmath>
#include <thread>

const double MultiStartSearch::kCoolest = 2.0;
const double MultiStartSearch::kHottest = 6.0;
const uint64_t MultiStartSearch::kMaxProposalsPerNode = 200000;
const size_t MultiStartSearch::kFixedRuns = 2;
// Two doublings (a quarter, a quarter, a half) did as well as one annealing
// of all the time on yeast-human and held most of the gain at a quarter of it;
// on pairs of 8,000 proteins at 60 s annealings of some 12,000 proposals per
// protein gained nothing in 5 of 6 runs, where one of all the time (about
// 30,000) mostly gains. The rate is one run's on a loaded machine of the
// workplace (5.6 million a second), rounded down.
const unsigned MultiStartSearch::kDefaultDoublings = 2;
const double MultiStartSearch::kProposalsPerSecond = 4e6;
const double MultiStartSearch::kMinProposalsPerNode = 20000;
// On pairs of 7,000 and 8,000 proteins at 50 s (about 30,000 steps a protein)
// the runs from the start temperatures of 2 and 6 gained nothing in 3 of 4
// trials, scaled by 0.3 they gained every time (S3 0.584 -> 0.606, 0.797 ->
// 0.822); yeast-human (87,000 a protein) was the same either way.
const double MultiStartSearch::kCoolBelowProposalsPerNode = 100000;

namespace
{
struct Job
{
    std::vector<uint32_t> map;
    double value = 0;
    uint64_t proposals = 0;
    double seconds = 0;
    bool ok = false;
    bool stopped = false;
    bool bySequence = false;
    size_t from = 0;
    std::string error;
};

} // namespace

void MultiStartSearch::Progress::start(double value, double ec)
{
    std::lock_guard<std::mutex> hold(_lock);
    _best = _current = value;
    _bestEC = ec;
}

void MultiStartSearch::Progress::tell(double value, double ec)
{
    std::lock_guard<std::mutex> hold(_lock);
    _current = value;
    if (value > _best)
    {
        _best = value;
        _bestEC = ec;
    }
}

void MultiStartSearch::Progress::count(uint64_t proposals)
{
    std::lock_guard<std::mutex> hold(_lock);
    _proposals += proposals;
}

double MultiStartSearch::Progress::best() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _best;
}

double MultiStartSearch::Progress::bestEC() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _bestEC;
}

double MultiStartSearch::Progress::current() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _current;
}

uint64_t MultiStartSearch::Progress::proposals() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _proposals;
}

MultiStartSearch::Outcome MultiStartSearch::run(const SimpleGraph& g1, const SimpleGraph& g2,
                                                const std::vector<Start>& starts, const Settings& settings,
                                                const std::function<double()>& clock, Progress* progress)
{
    Outcome out;
    if (starts.empty())
        return out;
    // The best start, and the best of the other kind.
    size_t best = 0;
    for (size_t k = 1; k < starts.size(); ++k)
        if (starts[k].value > starts[best].value)
            best = k;
    size_t other = starts.size();
    for (size_t k = 0; k < starts.size(); ++k)
        if (starts[k].bySequence != starts[best].bySequence &&
            (other == starts.size() || starts[k].value > starts[other].value))
            other = k;
    out.map = starts[best].map;
    out.value = starts[best].value;
    out.bySequence = starts[best].bySequence;

    const bool onClock = settings.until > 0 && settings.proposals == 0;
    const unsigned threads = std::max(1u, std::min(settings.threads, 64u));
    std::vector<Job> jobs(onClock ? threads : kFixedRuns);
    const uint64_t nodes = std::max<uint64_t>(1, std::min(g1.nodeCount(), g2.nodeCount()));
    const double edgesS = double(g1.nodeCount() <= g2.nodeCount() ? g1.edgeCount() : g2.edgeCount());
    std::atomic<size_t> next(0);
    auto work = [&]
    {
        for (size_t i; (i = next++) < jobs.size();)
        {
            LocalSearch::Options own = settings.options;
            own.startTemperature = jobs.size() == 1
                                       ? std::sqrt(kCoolest * kHottest)
                                       : kCoolest * std::pow(kHottest / kCoolest, double(i) / (jobs.size() - 1));
            if (onClock && settings.coolBelowProposalsPerNode > 0)
            {
                const double perNode = (settings.until - clock()) * kProposalsPerSecond / double(nodes);
                own.startTemperature *= std::min(1.0, perNode / settings.coolBelowProposalsPerNode);
                own.startTemperature = std::max(own.startTemperature, 10 * own.endTemperature);
            }
            LocalSearch search(g1, g2, own);
            Job& job = jobs[i];
            if (settings.configure && !settings.configure(search, job.error))
                continue;
            for (uint32_t x : settings.fixed)
                search.fix(x);
            job.from = i % 2 == 1 && other < starts.size() ? other : best;
            const Start& from = starts[job.from];
            job.map = from.map;
            job.value = from.value;
            job.bySequence = from.bySequence;
            job.ok = true;
            // Against the clock, annealings follow each other from the best
            // so far: first the doublings' growing ones, then, while they
            // gain, the rest of the time.
            const double total = onClock ? settings.until - clock() : 0;
            unsigned cuts = settings.doublings;
            while (cuts > 0 && total / double(1u << cuts) * kProposalsPerSecond < kMinProposalsPerNode * double(nodes))
                --cuts;
            for (uint32_t round = 0;; ++round)
            {
                LocalSearch::Limits limits;
                limits.stop = settings.stop;
                if (progress)
                    limits.progress = [&](double value, uint64_t conserved)
                    { progress->tell(value, edgesS > 0 ? double(conserved) / edgesS : 0); };
                if (onClock)
                {
                    const double left = settings.until - clock();
                    if (left < 0.05)
                        break;
                    // Rounds 0 and 1 take 1/2^cuts of the time, round r > 1 1/2^(cuts - r + 1).
                    const unsigned shift = round == 0 ? cuts : cuts + 1 > round ? cuts + 1 - round : 0;
                    limits.seconds = shift > 0 ? std::min(left, total / double(1u << shift)) : left;
                    limits.proposals = kMaxProposalsPerNode * nodes;
                }
                else
                {
                    limits.proposals = settings.proposals;
                    if (settings.until > 0)
                        limits.seconds = std::max(0.05, settings.until - clock());
                }
                std::vector<uint32_t> m = job.map;
                LocalSearch::Report report;
                if (!search.run(m, settings.seedBase + uint32_t(i) + 7919u * round, limits, report, job.error))
                {
                    job.ok = false;
                    break;
                }
                job.proposals += report.proposals;
                job.seconds += report.seconds;
                if (progress)
                    progress->count(report.proposals);
                const bool gained = report.endValue > job.value;
                if (gained)
                {
                    job.map = std::move(m);
                    job.value = report.endValue;
                }
                job.stopped = report.stopped;
                // The cut annealings all run; after them, only while they gain.
                if (!onClock || report.stopped || (!gained && round >= cuts))
                    break;
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::min<size_t>(threads, jobs.size()); ++t)
        workers.emplace_back(work);
    for (std::thread& t : workers)
        t.join();

    out.runs = jobs.size();
    size_t top = jobs.size();
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        out.runStart.push_back(jobs[i].from);
        out.runValue.push_back(jobs[i].ok ? jobs[i].value : -1);
        if (!jobs[i].ok)
        {
            out.errors.push_back(jobs[i].error);
            continue;
        }
        out.proposals += jobs[i].proposals;
        out.stopped = out.stopped || jobs[i].stopped;
        if (top == jobs.size() || jobs[i].value > jobs[top].value)
            top = i;
    }
    if (top < jobs.size() && jobs[top].value > out.value)
    {
        out.map = std::move(jobs[top].map);
        out.value = jobs[top].value;
        out.bySequence = jobs[top].bySequence;
        out.seconds = jobs[top].seconds;
        out.gained = true;
    }
    return out;
}
