#include "AlignBudget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "DataHolder.h"
#include "MemoryCheck.h"
#include "ProgramState.h"
#include "UserSettings.h"

namespace
{
// kestan's settings for a run of the pipeline on this pair, as far as the
// estimates read them.
void settingsFor(const AlignBudget::Pair& pair, unsigned pop, UserSettings& s)
{
    s.maxAgents = pop;
    s.noWorkfiles = pair.workfiles ? 0 : 1;
    if (pair.seqsim)
        s.seqSimFile = "seqsim";
    s.CheckAndApply();
}
} // namespace

unsigned AlignBudget::populationFor(const Pair& pair, unsigned defaultPop)
{
    const double positions = double(pair.proteins[0] + pair.proteins[1]);
    const double limit = 20000;
    if (positions <= limit)
        return defaultPop;
    const double scaled = double(defaultPop) * (limit / positions) * (limit / positions);
    return std::min(defaultPop, std::max(50u, unsigned(scaled)));
}

unsigned AlignBudget::seedsFor(const Pair& pair, unsigned defaultSeeds, unsigned threads)
{
    if (pair.proteins[0] + pair.proteins[1] <= 20000)
        return defaultSeeds;
    if (threads == 0)
    {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        threads = n > 0 ? unsigned(n) : 1;
    }
    return std::min(defaultSeeds, threads);
}

uint64_t AlignBudget::kestanBytes(const Pair& pair, unsigned pop)
{
    UserSettings s;
    settingsFor(pair, pop, s);
    const uint64_t tables =
        DataHolder::EstimateTableBytes(pair.proteins[0], pair.proteins[1], pair.blast, pair.graphlets, false, s);
    const uint64_t population = ProgramState::EstimatePopulationBytes(pair.proteins[0], pair.proteins[1], s);
    return tables > UINT64_MAX - population ? UINT64_MAX : tables + population;
}

uint64_t AlignBudget::seedStartBytes(const Pair& pair)
{
    UserSettings s;
    settingsFor(pair, 1, s);
    return DataHolder::EstimateTableBytes(pair.proteins[0], pair.proteins[1], pair.blast, pair.graphlets, true, s);
}

std::string AlignBudget::refusal(const Pair& pair, unsigned pop, uint64_t available)
{
    const uint64_t need = std::max(kestanBytes(pair, pop), seedStartBytes(pair));
    if (need <= available)
        return "";
    char text[320];
    snprintf(text, sizeof(text),
             "not enough memory: %llu and %llu proteins with %u agents need about %s, this machine has %s available",
             (unsigned long long)pair.proteins[0], (unsigned long long)pair.proteins[1], pop,
             MemoryCheck::formatBytes(need).c_str(), MemoryCheck::formatBytes(available).c_str());
    return text;
}

double AlignBudget::kestanPrepareSeconds(const Pair& pair, unsigned threads)
{
    if (threads == 0)
    {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        threads = n > 0 ? unsigned(n) : 1;
    }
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
