// Peak-memory probe for the precalculation: run under /usr/bin/time -v.
//   PrecalcMemory <group 0 .sif> <group 1 .sif> [varGroup] [grsig file of group 0] [grsig file of group 1]
// Writes no work files.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "ThreadPool.h"
#include "UserSettings.h"

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s <group0.sif> <group1.sif> [varGroup] [grsig0 grsig1]\n", argv[0]);
        return 2;
    }
    UserSettings settings;
    settings.noWorkfiles = 1;
    if (argc > 3)
        settings.varGroup = uint32_t(strtoul(argv[3], nullptr, 10));
    ThreadPool pool;
    ProteinHolder store(settings);
    DataHolder data(settings);
    store.SetGroupNames("G0", "G1");
    if (!store.ReadNetworkSIF(argv[1], 0) || !store.ReadNetworkSIF(argv[2], 1))
        return 1;
    if (argc > 5)
    {
        if (!store.ReadGraphletSigs(argv[4], 0) || !store.ReadGraphletSigs(argv[5], 1))
            return 1;
        pool.start(0);
        data.pool = &pool;
    }
    if (!settings.CheckAndApply())
        return 1;
    data.proteins = &store;
    const time_t t0 = time(nullptr);
    if (!store.Prepare() || !data.Precalc())
        return 1;
    printf("PrecalcMemory: varGroup %u, %u variable and %u reference nodes, %u edges, %ld s\n", data.varGroup(),
           data.nVar(), data.nRef(), data.totalEdges, long(time(nullptr) - t0));
    return 0;
}
