#include <algorithm>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

uint64_t DataHolder::EstimateTableBytes() const
{
    // Before the store is prepared: the group sizes.
    return EstimateTableBytes(proteins->nodesByName[0].size(), proteins->nodesByName[1].size(), proteins->blastLoaded,
                              proteins->graphletsLoaded, structureOnly, settings);
}

uint64_t DataHolder::EstimateTableBytes(uint64_t proteins0, uint64_t proteins1, bool blast, bool graphletsLoaded,
                                        bool structureOnly, const UserSettings& settings)
{
    // The reserved id 0 on each side.
    const uint64_t n[2] = {proteins0 + 1, proteins1 + 1};
    const uint64_t nv = n[settings.varGroup ? 1 : 0], nr = n[settings.varGroup ? 0 : 1];
    const bool seqSim = !settings.seqSimFile.empty() && (settings.usePairSeqSim || settings.useSeqSim);
    const bool graphlets = graphletsLoaded && !structureOnly;
    const bool stored = !structureOnly && (blast || graphlets || seqSim);
    // Stored pair tables hold one double per cell; tables by classes cost next
    // to nothing. The peak is the largest of three stages of the preparation.
    const long double cells = (long double)nr * nv * sizeof(double);
    // The store's connectivity matrices, beside the BLAST and sequence tables
    // until the pair tables are built.
    long double conn = 0;
    for (uint64_t side : n)
        conn += (long double)side * side;
    const long double early = conn + cells * ((blast ? 1 : 0) + (seqSim ? 1 : 0));
    // The graphlet table (its cache file, as written here, is read in place).
    const long double graphletStage = cells * ((blast ? 1 : 0) + (seqSim ? 1 : 0) + (graphlets ? 1 : 0));
    // The combined table takes over the BLAST table, or the graphlet table when
    // only the search reads it; its copy by variable node only while small.
    long double combinedStage = 0;
    if (stored)
    {
        const bool graphletsApart = graphlets && (blast || settings.useGraphlets);
        const bool byVar = _WithByVarCopy(nv, nr);
        combinedStage = cells * (1 + (graphletsApart ? 1 : 0) + (seqSim ? 1 : 0) + (byVar ? 1 : 0));
    }
    long double bytes = std::max({early, graphletStage, combinedStage});
    // The graphlet rows are computed from per-protein copies of the
    // signatures' logarithms (some 2.4 KB a protein), whose heap may stay
    // with the process after.
    if (graphlets)
        bytes += (long double)(nr + nv) * 4096;
    // The lists of the greedy initialisation: for each variable node (by
    // classes: each class, a few hundred at most) the positions below the limit.
    if (!structureOnly && (settings.evo_greedyInitOnInit || settings.evo_greedyInitPerRound > 0))
        bytes += (long double)nr * (stored ? nv : std::min<uint64_t>(nv, 1024)) * sizeof(uint32_t);
    // The reference edges as bits, kept only while they are small.
    bytes += std::min<long double>((long double)nr * ((nr + 63) / 64) * 8, 1 << 20);
    // By node id: the classes of the three pair tables, and the degrees, list
    // starts and finished scores the search keeps.
    bytes += (long double)(nr + nv) * (3 * sizeof(uint32_t) + 32);
    return bytes >= (long double)UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
}
