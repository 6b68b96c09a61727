#pragma once
// The memory and time plan of one align run, the budget's single home: made
// from the sizes of the two networks before any long work, it says what the
// run may hold (kestan's tables and population by kestan's own estimate), and
// how the time budget is split between the phases: the seeded start, kestan's
// search (when it runs) and the local search, less reserves for kestan's save
// and for the writing. Every tuned share and constant is here, beside the
// measurement it came from. Times are seconds on the monotonic clock.
#include <cstdint>
#include <string>

#include "AlignOptions.h"

class AlignPlan
{
  public:
    struct Pair
    {
        uint64_t proteins[2] = {0, 0}; // with interactions, as kestan reads them
        uint64_t edges = 0;            // of both networks
        bool graphlets = true;
        bool blast = false;
        bool seqsim = false;
        bool workfiles = false; // kestan writes and reads its cache files
    };

    // kestan's population size for a pair when the user sets none: the
    // default up to 20,000 positions; above, smaller with the square of the
    // positions (a round costs more and the seeds carry the search), at
    // least 50.
    static unsigned populationFor(const Pair& pair, unsigned defaultPop);
    // Seed alignments when the user sets none: the default up to 20,000
    // positions; above, one draw per worker (the draws run side by side, and
    // a second turn of them would not fit into a budget of minutes).
    static unsigned seedsFor(const Pair& pair, unsigned defaultSeeds, unsigned threads);
    // The most kestan will hold, in bytes: its pair tables and population,
    // as kestan itself estimates them before it starts.
    static uint64_t kestanBytes(const Pair& pair, unsigned pop);
    // The most the seeded start holds in this process while it prepares.
    static uint64_t seedStartBytes(const Pair& pair);
    // "" when the run fits into `available` bytes; otherwise the line that
    // refuses it, naming the memory needed and the memory available. kestan's
    // tables count only `withKestan` (its search is to run).
    static std::string refusal(const Pair& pair, unsigned pop, uint64_t available, bool withKestan = true);
    // Seconds kestan spends preparing its tables before the search begins,
    // roughly, on `threads` workers (at least 1).
    static double kestanPrepareSeconds(const Pair& pair, unsigned threads);

    // The plan of a run that began at `started`, on `threads` workers (the
    // resolved count, at least 1), with `pop` agents.
    AlignPlan(const Pair& pair, const AlignOptions& options, unsigned threads, unsigned pop, double started);

    bool timed() const { return _maxSecs > 0; }
    // The hard end of the run: not even kestan's preparation may pass it (0: none).
    double end() const { return _end; }
    // The end of the local search, before the writing (0: none).
    double refineUntil() const { return _refineUntil; }
    // By when counting the graphlet signatures must have ended (0: no limit);
    // past it the run goes on without them.
    double countUntil() const { return _maxSecs > 0 ? _started + kCountShare * _maxSecs : 0; }
    static const double kCountShare;
    // By when the seeded start must have ended, asked at `now` (0: no limit):
    // the local search improves the seeds even when kestan gets no round in,
    // so the seeds may take all but a fifth of what is left.
    double seedsUntil(double now) const;
    // When the draws of the seeded start must stop for its state to be saved
    // by `until`, for a start that began at `began`.
    static double drawsUntil(double began, double until);

    // What follows the start, decided at `now` with or without seed alignments.
    struct Search
    {
        bool kestan = false;     // kestan's search runs
        std::string why;         // when it does not although asked: the line that says so
        double deadline = 0;     // kestan is interrupted then, once its search has begun (0: none)
        unsigned kestanSecs = 0; // kestan's own --maxsecs (0: none)
    };
    Search afterStart(double now, bool haveStarts) const;

    // Proposals per protein of S of the local search when there is no time
    // limit, or when kestan's search ended by a limit of its own.
    static const uint64_t kProposalsPerNode;

  private:
    Pair _pair;
    unsigned _threads;
    unsigned _maxSecs;
    bool _kestanAsked;
    bool _resume;
    double _refineShare;
    double _started = 0;
    double _end = 0;
    double _refineUntil = 0;
    double _saveBy = 0;
};
