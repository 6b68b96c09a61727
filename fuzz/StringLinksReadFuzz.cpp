// Arbitrary bytes read as STRING links (header, scores), with and without the
// options that filter them: a read fails with a one-line message and leaves
// the network empty, or gives a sound simple graph.
#include <string>

#include "PlainFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "string");
    PlainNetwork::Options options;
    plainfuzz::readAndCheck(path, "string", options);
    options.taxon = "9606,4932";
    if ("string" == std::string("string"))
        options.minScore = 400;
    if ("string" == std::string("mitab") || "string" == std::string("string"))
        plainfuzz::readAndCheck(path, "string", options);
    unlink(path.c_str());
    return 0;
}
