// Arbitrary bytes as a sequence-similarity file, read against a small prepared
// store in both variable-group roles and with either group named first.
#include <cmath>

#include "DataHolder.h"
#include "StoreFuzzCheck.h"

namespace
{
UserSettings settings;
ProteinHolder* store = nullptr;

// Group A: a - b - c - d; group B: x - y - z - a, so that one name is in both.
void buildStore()
{
    settings.noWorkfiles = 1;
    store = new ProteinHolder(settings);
    store->SetGroupNames("A", "B");
    store->_AddPairByName(0, "a", "b");
    store->_AddPairByName(0, "b", "c");
    store->_AddPairByName(0, "c", "d");
    store->_AddPairByName(1, "x", "y");
    store->_AddPairByName(1, "y", "z");
    store->_AddPairByName(1, "z", "a");
    storefuzz::check(store->Prepare());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    storefuzz::setUp("seqsim");
    buildStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = storefuzz::tempPath("seqsim");
    if (!storefuzz::writeInput(path, data, size))
        return 0;
    settings.varGroup = size & 1;
    settings.pairNullValue = (size & 2) ? 1.0 : 0.5;
    const uint32_t group = (size >> 2) & 1;

    DataHolder holder(settings);
    holder.proteins = store;
    Matrix<double> m;
    holder._ReadSEQSIMMatrixText(path, group, m);

    // Rows are reference ids, columns variable ids; every cell is either the
    // null value or a dissimilarity in [0, 1].
    const size_t w = store->nodesByName[settings.varGroup].size() + 1;
    const size_t h = store->nodesByName[1 - settings.varGroup].size() + 1;
    storefuzz::check(m.width == w && m.height == h && m.data.size() == w * h);
    for (double d : m.data)
        storefuzz::check(d == settings.pairNullValue || (d >= 0 && d <= 1));
    return 0;
}
