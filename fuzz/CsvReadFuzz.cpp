// Arbitrary bytes read as CSV rows (quotes, headers), with and without the
// options that filter them: a read fails with a one-line message and leaves
// the network empty, or gives a sound simple graph.
#include <string>

#include "PlainFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "csv");
    PlainNetwork::Options options;
    plainfuzz::readAndCheck(path, "csv", options);
    options.taxon = "9606,4932";
    if ("csv" == std::string("string"))
        options.minScore = 400;
    if ("csv" == std::string("mitab") || "csv" == std::string("string"))
        plainfuzz::readAndCheck(path, "csv", options);
    unlink(path.c_str());
    return 0;
}
