#pragma once
// The memory and time plan of one `kestan-tools align` run, made from the
// sizes of the two networks before any long work: the population that suits
// the pair, what kestan will need (by kestan's own estimate), whether that
// fits into what the machine has left, and how much of the time budget the
// search can have once the preparation is counted.
#include <cstdint>
#include <string>

class AlignBudget
{
  public:
    struct Pair
    {
        uint64_t proteins[2] = {0, 0};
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
    // refuses it, naming the memory needed and the memory available.
    static std::string refusal(const Pair& pair, unsigned pop, uint64_t available);

    // Seconds kestan spends preparing its tables before the search begins,
    // roughly, on `threads` workers (0: one per processor).
    static double kestanPrepareSeconds(const Pair& pair, unsigned threads);
};
