#pragma once
// Every choice of one run of the align pipeline, typed, with its default. The
// command line (kestan-tools align) and the Python module fill it; the
// pipeline only reads it. A field holds what the user asked for, never a
// decision made from it: those are in AlignPlan and the run's own state.
#include <cstdint>
#include <string>
#include <vector>

struct AlignOptions
{
    // kestan's own population size: no other setting did better in trials.
    static const unsigned kDefaultPop;
    // Seed alignments, chosen by trial (8 and 32 did no better).
    static const unsigned kDefaultSeeds;
    // Share of the time after the start for the local search when kestan's
    // search runs too.
    static const double kDefaultRefineShare;
    // Share of the sequence similarity beside the topology (see the README).
    static const double kDefaultSeqWeight;

    enum class Prematch
    {
        Auto, // when at least half the smaller network's proteins have a namesake
        Yes,
        No
    };

    // The network files, as the user named them (for messages and the page).
    std::string netPath[2];
    // PREFIX of the files written; empty: the two file names, NET1-NET2.
    std::string prefix;
    unsigned maxSecs = 600; // budget of the whole run; 0: none
    unsigned threads = 0;   // 0: the processors this process may run on
    unsigned pop = 0;       // kestan's population; 0: chosen for the pair
    int seeds = -1;         // seed alignments; -1: chosen for the pair
    bool seeded = true;     // false: kestan's plain random start
    Prematch prematch = Prematch::Auto;
    bool graphlets = true;
    std::string blast;     // kestan's BLAST matrix
    std::string seqsim;    // kestan's sequence-similarity file
    std::string bitscores; // BLAST tabular output
    double seqWeight = kDefaultSeqWeight;
    bool resume = false;
    std::string seed; // KESTAN_SEED for kestan; empty: the environment's
    bool kestanSearch = false;
    std::string objective; // "s3", "ec", "ics"; empty: by the inputs
    double refineShare = kDefaultRefineShare;
    std::vector<std::string> kestanOptions; // after the pipeline's own
    std::string kestanBinary;               // empty: beside this program
    bool showProgress = true;               // live lines when standard error is a terminal
    // The seed alignments alone (AlignPipeline::seedOnly): this many draws,
    // with the random seeds drawSeed, drawSeed + 1, ...
    unsigned draws = 1;
    uint32_t drawSeed = 1;

    // "" when the options can make a run; else what is wrong with them.
    std::string problem() const;
    bool withSequence() const { return !bitscores.empty() || !seqsim.empty(); }
};
