// Arbitrary bytes, gzipped or not, as a GO annotation file of a small network:
// a read either fails with a one-line message, or keeps terms of the network's
// proteins only, ascending and each once, and the counts add up.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GoAnnotations.h"
#include "PlainFuzzCheck.h"
#include "PlainNetwork.h"

using plainfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const PlainNetwork net = [] {
        PlainNetwork n;
        for (const char* name : {"YAL001C", "TFC3", "p"})
            n.addNode(name);
        n.addInteraction(0, 1, false);
        n.finish();
        return n;
    }();
    const std::string& path = plainfuzz::writeInput(data, size, "go");
    GoAnnotations go;
    std::string error;
    if (go.read(path, net, error))
    {
        check(go.terms.size() == 3 && go.annotations > 0 && go.annotated > 0 && go.annotated <= 3);
        check(go.firstUnreadable == 0 || go.unreadable > 0);
        for (const auto& t : go.terms)
            check(std::adjacent_find(t.begin(), t.end(), [](uint32_t a, uint32_t b) { return a >= b; }) == t.end() &&
                  std::all_of(t.begin(), t.end(), [](uint32_t x) { return x < 10000000u; }));
    }
    else
        check(!error.empty() && error.find('\n') == std::string::npos);
    unlink(path.c_str());
    return 0;
}
