// Arbitrary bytes read as PSI-MITAB rows (identifier columns, taxa), with and without the
// options that filter them: a read fails with a one-line message and leaves
// the network empty, or gives a sound simple graph.
#include <string>

#include "PlainFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "mitab");
    PlainNetwork::Options options;
    plainfuzz::readAndCheck(path, "mitab", options);
    options.taxon = "9606,4932";
    if ("mitab" == std::string("string"))
        options.minScore = 400;
    if ("mitab" == std::string("mitab") || "mitab" == std::string("string"))
        plainfuzz::readAndCheck(path, "mitab", options);
    unlink(path.c_str());
    return 0;
}
