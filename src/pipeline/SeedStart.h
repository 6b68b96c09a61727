#pragma once
// A search that begins from seed-and-extend alignments. kestan's own program
// state is built here on the arguments of a fresh kestan run and prepared as
// kestan prepares it; the alignments become its first agents, and kestan's own
// code saves the state, which kestan then resumes (filling the rest of its
// population at random, as on any start). The alignments respect kestan's
// prematched pairs, so every one of them passes kestan's agent check.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedExtendAligner.h"

class SeedStart
{
  public:
    // `kestanArgs`: the arguments of the fresh kestan run (without the program
    // name), with file names as seen from `workDir`, where kestan will run.
    // Writes the state to `statePath`; the console of the preparation goes to
    // `consoleFile`. `seeds` alignments, drawn with the random seeds base,
    // base + 1, ...
    SeedStart(const std::vector<std::string>& kestanArgs, const std::string& workDir, const std::string& statePath,
              const std::string& consoleFile);

    // Share of the sequence similarity (kestan's --seqsim) in the node
    // similarity of the seed alignments; 0 leaves it out.
    void setSequenceWeight(double weight);

    // False, with one line in `error`, when no state was written. The draws
    // run one per worker at a time; with `until` (monotonic seconds, as
    // KestanProcess::monotonicNow; 0: none) no further turn of them begins
    // that would not end by then, and the state holds the seeds drawn so far.
    bool write(unsigned seeds, uint32_t base, unsigned threads, std::string& error, double until = 0);

    // After write().
    unsigned agents = 0; // seed alignments in the state
    double bestEC = 0;   // of the seed alignments, on kestan's view of the networks
    double bestS3 = 0;
    // The seed alignments by protein names: per group (0 NET1, 1 NET2) the names
    // by kestan's numbering, and per alignment the partner of each protein of
    // group `varGroup` in the other (its index there, or 0xffffffff).
    std::vector<std::string> names[2];
    uint32_t varGroup = 0;
    std::vector<std::vector<uint32_t>> alignments;
    size_t sequencePairs = 0; // pairs of sequence similarity the seed alignments saw

  private:
    bool _Build(unsigned seeds, uint32_t base, unsigned threads, std::string& error, double until);

    std::vector<std::string> _args;
    std::string _workDir;
    std::string _statePath;
    std::string _consoleFile;
    double _sequenceWeight = SeedExtendAligner::Options().sequenceWeight;
};
