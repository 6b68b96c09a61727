#include <algorithm>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

uint64_t DataHolder::EstimateTableBytes() const
{
    // Before the store is prepared: the group sizes, plus the reserved id 0.
    const uint64_t n[2] = {proteins->nodesByName[0].size() + 1, proteins->nodesByName[1].size() + 1};
    const uint64_t nv = n[varGroup()], nr = n[refGroup()];
    long double bytes = 0;
    // The store's connectivity matrices, both there until the tables are built.
    for (uint64_t side : n)
        bytes += (long double)side * side;
    // Pair tables by classes cost next to nothing. Stored ones, one double per
    // cell: the BLAST table (which becomes the combined one) or the combined
    // one, its copy by variable node, the sequence table, and the graphlet
    // table together with the cache file's copy while it is read or written.
    const bool seqSim = !settings.seqSimFile.empty() && (settings.usePairSeqSim || settings.useSeqSim);
    const bool stored = proteins->blastLoaded || proteins->graphletsLoaded || seqSim;
    if (stored)
    {
        const long double cells = (long double)nr * nv * sizeof(double);
        bytes += cells * (2 + (seqSim ? 1 : 0) + (proteins->graphletsLoaded ? 2 : 0));
    }
    // The lists of the greedy initialisation: for each variable node (by
    // classes: each class, a few hundred at most) the positions below the limit.
    if (settings.evo_greedyInitOnInit || settings.evo_greedyInitPerRound > 0)
        bytes += (long double)nr * (stored ? nv : std::min<uint64_t>(nv, 1024)) * sizeof(uint32_t);
    // The reference edges as bits, kept only while they are small.
    bytes += std::min<long double>((long double)nr * ((nr + 63) / 64) * 8, 1 << 20);
    // By node id: the classes of the three pair tables, and the degrees, list
    // starts and finished scores the search keeps.
    bytes += (long double)(nr + nv) * (3 * sizeof(uint32_t) + 32);
    return bytes >= (long double)UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
}
