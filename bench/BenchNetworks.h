#pragma once
// Two real networks from ../shared/data loaded into a store and precalculated
// without prematching or work files, as the benchmarks measure them.
#include <memory>
#include <string>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

struct BenchNetworks
{
    UserSettings settings;
    std::unique_ptr<ProteinHolder> proteins;
    std::unique_ptr<DataHolder> data;
    bool ok = false;

    // Paths relative to the shared data folder, e.g. "syeast/syeast0.sif".
    BenchNetworks(const std::string& file0, const std::string& file1)
    {
        settings.matchSameNames = 0;
        settings.noWorkfiles = 1;
        proteins.reset(new ProteinHolder(settings));
        data.reset(new DataHolder(settings));
        const std::string dir = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/";
        ok = proteins->ReadNetworkSIF(dir + file0, 0) && proteins->ReadNetworkSIF(dir + file1, 1) &&
             settings.CheckAndApply() && proteins->Prepare();
        data->proteins = proteins.get();
        ok = ok && data->Precalc();
    }
};
