// Arbitrary bytes as a SIF file for group 1 (and again for group 0), then preparation.
#include <cstdio>
#include <cstdlib>

#include "StoreFuzzCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    atexit([] { remove(storefuzz::tempPath("sif").c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = storefuzz::tempPath("sif");
    if (!storefuzz::writeInput(path, data, size))
        return 0;
    UserSettings s;
    storefuzz::varySettings(s, size);
    ProteinHolder ph(s);
    ph.SetGroupNames("A", "B");
    storefuzz::check(ph.ReadNetworkSIF(path, 1));
    storefuzz::check(ph.ReadNetworkSIF(path, 0));
    storefuzz::checkStore(ph);
    storefuzz::prepareAndCheck(ph);
    return 0;
}
