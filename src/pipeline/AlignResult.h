#pragma once
// What one run of the align pipeline gives: the alignment in memory (S into
// L, S the smaller network, NET1 on a tie), its measures, and the course of
// the run phase by phase. The caller writes the files a user sees.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AlignmentMeasures.h"

struct AlignResult
{
    enum class Outcome
    {
        Done,    // the run went to its end
        Stopped, // a stop request ended it early; the best so far is here
        Failed   // no alignment: `error` says why (already said on standard error)
    };
    Outcome outcome = Outcome::Failed;
    std::string error;

    bool sIsNet1 = true;
    std::vector<uint32_t> map; // per protein of S its partner in L
    AlignmentMeasures measures;
    bool withSequence = false;
    double sequence = 0;       // the aligned pairs' mean sequence similarity
    std::string objectiveName; // "S3", or "0.565 EC + 0.435 SEQ"
    double objectiveValue = 0;

    bool kestanRan = false; // kestan's search ran (its files are written)
    size_t fromSearch = 0;  // pairs from kestan's search
    uint32_t completed = 0; // pairs added by the completion
    bool ledBySequence = false;
    std::string fromWhat; // "from the seed alignments", "12 from the search", ...

    // The course of the run: one entry per phase, with the objective at its
    // end where it has one (else negative).
    struct Phase
    {
        std::string name;
        double seconds = 0;
        double startValue = -1;
        double endValue = -1;
    };
    std::vector<Phase> course;
    // EC over the run, seconds from its start: "start" (the seed alignments),
    // "search" (kestan's rounds) and "local" (the best of the local search);
    // the last point is the alignment's own.
    struct Point
    {
        std::string phase;
        double secs = 0;
        double ec = 0;
    };
    std::vector<Point> points;

    std::string workDir, statePath, logPath, reportPath; // absolute
    bool ok() const { return outcome != Outcome::Failed; }
};
