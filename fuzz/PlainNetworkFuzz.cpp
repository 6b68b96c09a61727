// Arbitrary bytes as a network file in each of the four formats (and as an NTW
// file with a group picked): a read either fails with a message and leaves the
// network empty, or gives a simple graph whose tallies add up.
#include <string>

#include "PlainFuzzCheck.h"

using plainfuzz::check;
using plainfuzz::checkNetwork;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "plain");
    struct Case
    {
        NetworkFormat::Kind kind;
        const char* group;
    } cases[] = {{NetworkFormat::SIF, ""},
                 {NetworkFormat::NTW, ""},
                 {NetworkFormat::NTW, "A"},
                 {NetworkFormat::LEDA, ""},
                 {NetworkFormat::EDGE_LIST, ""}};
    for (const Case& c : cases)
    {
        PlainNetwork n;
        std::string error;
        if (n.read(path, c.kind, c.group, error))
        {
            check(error.empty());
            checkNetwork(n);
        }
        else
            check(!error.empty() && error.find('\n') == std::string::npos && n.nodeCount() == 0 && n.edges.empty());
    }
    unlink(path.c_str());
    return 0;
}
