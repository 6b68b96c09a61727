// Arbitrary bytes as BLAST tabular output against two small networks: a read
// either fails with a one-line message, or keeps pairs of the two networks
// with finite scores of 0 or more whose similarities lie in [0, 1].
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BitscoreTable.h"
#include "PlainNetwork.h"

namespace
{
void check(bool ok)
{
    if (!ok)
        abort();
}

PlainNetwork network(const char* const* names, int count)
{
    PlainNetwork n;
    for (int i = 0; i < count; ++i)
        n.addNode(names[i]);
    n.addInteraction(0, 1, false);
    n.finish();
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names1[] = {"a", "b", "c"};
    static const char* const names2[] = {"p", "q", "a"};
    static const PlainNetwork net1 = network(names1, 3), net2 = network(names2, 3);
    const char* dir = getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kestan-bitscore-fuzz-" +
                             std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    BitscoreTable t;
    std::string error;
    if (t.read(path, net1, net2, error))
    {
        check(t.firstUnreadable == 0 || t.unreadable > 0);
        for (const BitscoreTable::Pair& p : t.pairs())
        {
            check(p.node1 < 3 && p.node2 < 3 && std::isfinite(p.bitscore) && p.bitscore >= 0);
            const double s = t.similarity(p);
            check(s >= 0 && s <= 1);
        }
    }
    else
        check(!error.empty() && error.find('\n') == std::string::npos);
    unlink(path.c_str());
    return 0;
}
