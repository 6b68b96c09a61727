// Arbitrary bytes as a BLAST matrix text (no cache file), then preparation.
#include "StoreFuzzCheck.h"

// Drives the BLAST matrix reader through the shared harness, on a store seeded with two linked
// names per group.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return storefuzz::setUp("blast");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return storefuzz::runReader("blast", data, size, [&](ProteinHolder& ph, const std::string& path) {
        ph._AddPairByName(0, "a", "b");
        ph._AddPairByName(1, "x", "y");
        bool ok = ph.ReadBLASTMatrix(path, false);
        // Must hold even when the read fails.
        storefuzz::check(ph.blastLoaded);
        // Accepted cells are limited by input length: 10 bytes allow at most 5.
        if (ok)
            storefuzz::check(ph.blastMatrix.width > 0 && ph.blastMatrix.height > 0 &&
                             uint64_t(ph.blastMatrix.width) * ph.blastMatrix.height <= size / 2);
    });
}
