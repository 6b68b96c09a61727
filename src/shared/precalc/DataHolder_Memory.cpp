#include <algorithm>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

uint64_t DataHolder::EstimateTableBytes() const
{
    // Before the store is prepared: the group sizes, plus the reserved id 0.
    const uint64_t n[2] = {proteins->nodesByName[0].size() + 1, proteins->nodesByName[1].size() + 1};
    const uint64_t nv = n[varGroup()], nr = n[refGroup()];
    // A lookup table row spans a power of two of cells, but only the pages
    // its width reaches are ever touched.
    const auto rowBytes = [](uint64_t w, uint64_t cell) {
        uint64_t stride = 1;
        while (stride < w)
            stride <<= 1;
        const uint64_t page = 4096;
        return std::min(stride * cell, (w * cell + page - 1) / page * page);
    };
    long double bytes = 0;
    for (uint64_t side : n)
        // The store's connectivity matrix, then the four edge lookup tables.
        bytes += (long double)side * side + 4.0L * side * rowBytes(side, 1);
    // Node distance, graphlet and combined pair tables (the combined one takes
    // over the BLAST table's storage), and the sequence table when it is used.
    const bool seqSim = !settings.seqSimFile.empty() && (settings.usePairSeqSim || settings.useSeqSim);
    bytes += (seqSim ? 4 : 3) * (long double)nr * rowBytes(nv, sizeof(double));
    // One plain pair table beside them: a cache file's table while it is read
    // or written, or the combined table by variable node.
    bytes += (long double)nr * nv * sizeof(double);
    // The reference edges as bits.
    bytes += (long double)nr * nr / 8;
    return bytes >= (long double)UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
}
