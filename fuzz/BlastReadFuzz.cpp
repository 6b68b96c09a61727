// Arbitrary bytes as a BLAST matrix text (no cache file), then preparation.
#include <cstdio>
#include <cstdlib>

#include "StoreFuzzCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    atexit([] { remove(storefuzz::tempPath("blast").c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = storefuzz::tempPath("blast");
    if (!storefuzz::writeInput(path, data, size))
        return 0;
    UserSettings s;
    storefuzz::varySettings(s, size);
    ProteinHolder ph(s);
    ph.SetGroupNames("A", "B");
    ph._AddPairByName(0, "a", "b");
    ph._AddPairByName(1, "x", "y");
    bool ok = ph.ReadBLASTMatrix(path, false);
    storefuzz::check(ph.blastLoaded);
    if (ok)
        storefuzz::check(ph.blastMatrix.width > 0 && ph.blastMatrix.height > 0 &&
                         uint64_t(ph.blastMatrix.width) * ph.blastMatrix.height <= size / 2);
    storefuzz::checkStore(ph);
    storefuzz::prepareAndCheck(ph);
    return 0;
}
