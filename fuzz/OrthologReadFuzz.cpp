// Arbitrary bytes, gzipped or not, as an ortholog list of two small networks:
// a read either fails with a one-line message, or holds groups that name a
// protein of each network, and the counts add up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrthologList.h"
#include "PlainFuzzCheck.h"
#include "PlainNetwork.h"

using plainfuzz::check;

namespace
{

PlainNetwork network(std::initializer_list<const char*> names)
{
    PlainNetwork n;
    for (const char* name : names)
        n.addNode(name);
    n.addInteraction(0, 1, false);
    n.finish();
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const PlainNetwork net1 = network({"a1", "a2", "x:"});
    static const PlainNetwork net2 = network({"b1", "b2", "b3"});
    const std::string& path = plainfuzz::writeInput(data, size, "orth");
    OrthologList list;
    std::string error;
    if (list.read(path, net1, net2, error))
    {
        check(list.groups > 0);
        check(list.firstUnreadable == 0 || list.unreadable > 0);
        bool any = false;
        for (uint32_t a = 0; a < net1.nodeCount(); ++a)
            for (uint32_t b = 0; b < net2.nodeCount(); ++b)
                if (list.orthologs(a, b))
                {
                    check(list.listed(0, a) && list.listed(1, b));
                    any = true;
                }
        check(any);
        check(list.skippedNote("f").find('\n') == std::string::npos);
    }
    else
        check(!error.empty() && error.find('\n') == std::string::npos);
    unlink(path.c_str());
    return 0;
}
