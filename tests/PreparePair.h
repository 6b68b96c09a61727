#pragma once
// Reads an NTW file with the groups A and B and runs the whole preparation
// (settings check, store, precalculation) quietly; the pipeline's output is
// shown only when it fails.
#include <string>

#include <gtest/gtest.h>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

inline bool preparePair(UserSettings& settings, ProteinHolder& holder, DataHolder& data, const std::string& ntwPath)
{
    testing::internal::CaptureStdout();
    bool ok = settings.CheckAndApply();
    holder.SetGroupNames("A", "B");
    ok = ok && holder.ReadNetwork(ntwPath);
    data.proteins = &holder;
    ok = ok && holder.Prepare() && data.Precalc();
    const std::string out = testing::internal::GetCapturedStdout();
    if (!ok)
        ADD_FAILURE() << "network preparation failed:\n" << out;
    return ok;
}
