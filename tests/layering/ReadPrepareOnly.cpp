// Reads and prepares two networks with nothing but the lowest stages of the
// library linked in (base, settings, read, prepare): the build fails if reading
// or preparing ever comes to need the precalculation, the search or the run.
#include <cstdio>

#include "ProteinHolder.h"
#include "UserSettings.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s NET1.sif NET2.sif\n", argv[0]);
        return 2;
    }
    UserSettings settings;
    settings.noWorkfiles = 1;
    ProteinHolder store(settings);
    store.SetGroupNames("A", "B");
    if (!store.ReadNetworkSIF(argv[1], 0) || !store.ReadNetworkSIF(argv[2], 1) || !settings.CheckAndApply() ||
        !store.Prepare())
        return 1;
    printf("prepared %zu and %zu proteins\n", store.nodesById[0].size(), store.nodesById[1].size());
    return 0;
}
