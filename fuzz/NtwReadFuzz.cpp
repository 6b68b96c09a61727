// Arbitrary bytes as an NTW file with the groups A and B, then preparation.
#include "StoreFuzzCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return storefuzz::setUp("ntw");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return storefuzz::runReader("ntw", data, size, [&](ProteinHolder& ph, const std::string& path) {
        storefuzz::check(ph.ReadNetwork(path));
    });
}
