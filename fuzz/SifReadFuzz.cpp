// Arbitrary bytes as a SIF file for group 1 (and again for group 0), then preparation.
#include "StoreFuzzCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return storefuzz::setUp("sif");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return storefuzz::runReader("sif", data, size, [&](ProteinHolder& ph, const std::string& path) {
        storefuzz::check(ph.ReadNetworkSIF(path, 1));
        storefuzz::check(ph.ReadNetworkSIF(path, 0));
    });
}
