#pragma once
// The multi-start driver of the local search: several annealings side by
// side on worker threads, each from a start of its own kind and with a start
// temperature of its own, the best kept. Against the clock every run chains
// annealings from its best so far, the first ending by half the time: a stop
// (the flag) at any moment returns the best seen so far, the annealer's
// progress included. On a proposal budget the runs are a fixed number, so the
// result does not depend on the number of threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LocalSearch.h"

class MultiStartSearch
{
  public:
    struct Start
    {
        std::vector<uint32_t> map; // partner in g2 per node of g1, or LocalSearch::kNone
        double value = 0;          // by the objective
        bool bySequence = false;   // led by the sequence
    };

    struct Settings
    {
        LocalSearch::Options options;
        unsigned threads = 1;
        uint32_t seedBase = 1;
        double until = 0;       // monotonic seconds (KestanProcess::monotonicNow's clock); 0: none
        uint64_t proposals = 0; // per run, when not against the clock
        const std::atomic<bool>* stop = nullptr;
        std::vector<uint32_t> fixed; // nodes of g1 that keep their partner
        // Against the clock, the time of a run is cut into annealings from its
        // best so far: with D doublings, of 1/2^D, 1/2^D, 1/2^(D-1), ... 1/2 of
        // it (0: one annealing of all of it). Fewer are cut where an annealing
        // would have fewer than kMinProposalsPerNode proposals per protein of
        // the smaller network at kProposalsPerSecond. A stop keeps what the
        // annealings ended by then gained.
        unsigned doublings = kDefaultDoublings;
        // Against the clock, the start temperatures are scaled by the
        // proposals per protein the time allows at kProposalsPerSecond over
        // this many (at most 1; 0: no scaling): with few steps a protein, a hot
        // start cannot be cooled back in time.
        double coolBelowProposalsPerNode = kCoolBelowProposalsPerNode;
        // Sets up each run's search (its sequence term, say); false with `error` refuses the run.
        std::function<bool(LocalSearch&, std::string&)> configure;
    };

    struct Outcome
    {
        std::vector<uint32_t> map;
        double value = 0;
        bool bySequence = false;
        bool gained = false; // better than the best start
        bool stopped = false;
        size_t runs = 0;
        uint64_t proposals = 0;
        double seconds = 0; // of the best run
        std::vector<std::string> errors;
        // Per run: the start it began from (an index into the starts in the
        // order given) and the value it reached.
        std::vector<size_t> runStart;
        std::vector<double> runValue;
    };

    // Progress of the runs while they go, for a live line and the course of a
    // run: the best value so far, with the EC of the alignment that has it,
    // and the current value of a run. Safe to use from any thread.
    class Progress
    {
      public:
        void start(double value, double ec);
        void tell(double value, double ec);
        void count(uint64_t proposals);
        double best() const;
        double bestEC() const;
        double current() const;
        uint64_t proposals() const;

      private:
        mutable std::mutex _lock;
        double _best = 0, _bestEC = 0, _current = 0;
        uint64_t _proposals = 0;
    };

    // Start temperatures of the runs, from kCoolest to kHottest: on small,
    // dense pairs the hotter runs did best in trials, on larger ones (fewer
    // proposals per protein in the same time) the cooler ones.
    static const double kCoolest, kHottest;
    // The longest annealing against the clock, in proposals per protein of S,
    // so that on small pairs the clock is not spent on one that has long
    // settled (about a minute on the 1,000-protein pairs at 60 s).
    static const uint64_t kMaxProposalsPerNode;
    // Runs on a proposal budget.
    static const size_t kFixedRuns;
    static const unsigned kDefaultDoublings;
    static const double kProposalsPerSecond;
    static const double kMinProposalsPerNode;
    static const double kCoolBelowProposalsPerNode;

    // The runs begin from the best of `starts` by value (the first of equals);
    // every odd run from the best start of the other kind (led by the
    // sequence or not) when there is one: the two lead to different optima,
    // and which is higher depends on the pair. `clock` gives the time on the
    // scale of `until`. Never worse than the best start.
    static Outcome run(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<Start>& starts,
                       const Settings& settings, const std::function<double()>& clock, Progress* progress = nullptr);
};
