// Arbitrary bytes as a graphlet signature file for both groups of a small
// network, then preparation (which needs a signature for every node).
#include "StoreFuzzCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return storefuzz::setUp("grsig");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return storefuzz::runReader("grsig", data, size, [&](ProteinHolder& ph, const std::string& path) {
        for (uint32_t g = 0; g < 2; ++g)
        {
            ph._AddPairByName(g, "P1", "P2");
            ph._AddPairByName(g, "P2", "P3");
        }
        bool ok0 = ph.ReadGraphletSigs(path, 0);
        bool ok1 = ph.ReadGraphletSigs(path, 1);
        storefuzz::check(ok0 == ok1 && ph.graphletsLoaded);
        // Both groups read the same text, so they must agree name by name.
        storefuzz::check(ph.protos[0].size() == ph.protos[1].size());
        for (const auto& kv : ph.protos[0])
        {
            const NodePrototype* other = ph.protos[1].at(kv.first);
            storefuzz::check(kv.second->hasGraphlets == other->hasGraphlets);
            if (kv.second->hasGraphlets)
                for (int i = 0; i < GRAPHLET_ORBITS; ++i)
                    storefuzz::check(kv.second->graphletCounts[i] == other->graphletCounts[i]);
        }
    });
}
