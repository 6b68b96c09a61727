#include "AlignPlan.h"

#include <algorithm>
#include <cstdio>

#include "DataHolder.h"
#include "MemoryCheck.h"
#include "ProgramState.h"
#include "UserSettings.h"

const uint64_t AlignPlan::kProposalsPerNode = 2000;
// The signatures may take half the budget: the seeds and the local search
// need the rest, and by degrees they still make an alignment.
const double AlignPlan::kCountShare = 0.5;

namespace
{
// kestan's settings for a run of the pipeline on this pair, as far as the
// estimates read them.
void settingsFor(const AlignPlan::Pair& pair, unsigned pop, UserSettings& s)
{
    s.maxAgents = pop;
    s.noWorkfiles = pair.workfiles ? 0 : 1;
    if (pair.seqsim)
        s.seqSimFile = "seqsim";
    s.CheckAndApply();
}

// Above this many positions (proteins of both networks) the population
// shrinks and the seeds are one per worker.
const double kLargePositions = 20000;
// Share of what is left after the counting that the seeded start may never
// take: the local search (and kestan's preparation) need it.
const double kSeedsLeave = 0.2;
// kestan's preparation is skipped on a pair where it would take over this
// many seconds and over this share of what is left after the start.
const double kPrepareSkipSecs = 20, kPrepareSkipShare = 0.5;
} // namespace

unsigned AlignPlan::populationFor(const Pair& pair, unsigned defaultPop)
{
    const double positions = double(pair.proteins[0] + pair.proteins[1]);
    if (positions <= kLargePositions)
        return defaultPop;
    const double scaled = double(defaultPop) * (kLargePositions / positions) * (kLargePositions / positions);
    return std::min(defaultPop, std::max(50u, unsigned(scaled)));
}

unsigned AlignPlan::seedsFor(const Pair& pair, unsigned defaultSeeds, unsigned threads)
{
    if (double(pair.proteins[0] + pair.proteins[1]) <= kLargePositions)
        return defaultSeeds;
    return std::min(defaultSeeds, std::max(1u, threads));
}

uint64_t AlignPlan::kestanBytes(const Pair& pair, unsigned pop)
{
    UserSettings s;
    settingsFor(pair, pop, s);
    const uint64_t tables =
        DataHolder::EstimateTableBytes(pair.proteins[0], pair.proteins[1], pair.blast, pair.graphlets, false, s);
    const uint64_t population = ProgramState::EstimatePopulationBytes(pair.proteins[0], pair.proteins[1], s);
    return tables > UINT64_MAX - population ? UINT64_MAX : tables + population;
}

uint64_t AlignPlan::seedStartBytes(const Pair& pair)
{
    UserSettings s;
    settingsFor(pair, 1, s);
    return DataHolder::EstimateTableBytes(pair.proteins[0], pair.proteins[1], pair.blast, pair.graphlets, true, s);
}

std::string AlignPlan::refusal(const Pair& pair, unsigned pop, uint64_t available, bool withKestan)
{
    const uint64_t need = std::max(withKestan ? kestanBytes(pair, pop) : 0, seedStartBytes(pair));
    if (need <= available)
        return "";
    char text[320];
    snprintf(text, sizeof(text),
             "not enough memory: %llu and %llu proteins with %u agents need about %s, this machine has %s available",
             (unsigned long long)pair.proteins[0], (unsigned long long)pair.proteins[1], pop,
             MemoryCheck::formatBytes(need).c_str(), MemoryCheck::formatBytes(available).c_str());
    return text;
}

double AlignPlan::kestanPrepareSeconds(const Pair& pair, unsigned threads)
{
    threads = std::max(1u, threads);
    // Measured at 20,000 against 20,000 proteins on 4 threads of a loaded
    // machine (so rather more than less): the store's connectivity matrices,
    // some 15 ns a byte; the graphlet table, some 600 ns a cell on one
    // thread, spread over the workers; the passes over the combined table,
    // some 10 ns a cell.
    const double cells = double(pair.proteins[0] + 1) * double(pair.proteins[1] + 1);
    const double conn = double(pair.proteins[0] + 1) * double(pair.proteins[0] + 1) +
                        double(pair.proteins[1] + 1) * double(pair.proteins[1] + 1);
    double secs = 2.0 + conn * 15e-9;
    if (pair.graphlets || pair.blast || pair.seqsim)
        secs += cells * 10e-9;
    if (pair.graphlets)
        secs += cells * 600e-9 / double(threads);
    return secs;
}

AlignPlan::AlignPlan(const Pair& pair, const AlignOptions& options, unsigned threads, unsigned pop, double started)
    : _pair(pair), _threads(std::max(1u, threads)), _maxSecs(options.maxSecs), _kestanAsked(options.kestanSearch),
      _resume(options.resume), _refineShare(options.refineShare), _started(started)
{
    if (_maxSecs == 0)
        return;
    // kestan's state file holds some 4 * pop agents of all positions, and is
    // written at about 20 MB/s (2.5 bytes per position).
    const double positions = double(pair.proteins[0] + pair.proteins[1]);
    const double saveReserve = 0.75 + double(pop) * positions / 2e6;
    // Completing, measuring and writing the alignment and its page.
    const double writeReserve = 0.25 + double(pair.edges) / 2e6;
    _end = started + _maxSecs;
    _refineUntil = _end - writeReserve;
    _saveBy = _refineUntil - saveReserve;
}

double AlignPlan::seedsUntil(double now) const
{
    if (_maxSecs == 0)
        return 0;
    // kestan's save must fit after the start only when kestan may run.
    const double base = _kestanAsked ? _saveBy : _refineUntil;
    return base - kSeedsLeave * std::max(0.0, base - now);
}

double AlignPlan::drawsUntil(double began, double until)
{
    return until > 0 ? until - std::max(1.0, 0.05 * (until - began)) : 0;
}

AlignPlan::Search AlignPlan::afterStart(double now, bool haveStarts) const
{
    Search s;
    // A resumed search goes on; without seed alignments kestan's search is
    // the only start there is.
    s.kestan = _resume || !haveStarts || _kestanAsked;
    if (!s.kestan || _maxSecs == 0)
        return s;
    // kestan counts its --maxsecs from the end of its preparation; the
    // interrupt at the deadline ends a search whose preparation took longer.
    const double left = std::max(0.0, _saveBy - now);
    s.deadline = now + left * (1 - _refineShare);
    s.kestanSecs = s.deadline - now < 1 ? 1 : unsigned(s.deadline - now);
    // On large pairs kestan's preparation alone would take more than half of
    // what is left: the seed alignments get all of it instead. (Small pairs
    // prepare in seconds: kestan's run and files stay.)
    const double prepare = kestanPrepareSeconds(_pair, _threads);
    if (haveStarts && !_resume && prepare > kPrepareSkipSecs && prepare > kPrepareSkipShare * left)
    {
        char text[200];
        snprintf(text, sizeof(text),
                 "kestan's preparation would take about %.0f s of the %.0f s left: the local search on the "
                 "seed alignments takes the time instead",
                 prepare, left);
        s = Search();
        s.why = text;
    }
    return s;
}
