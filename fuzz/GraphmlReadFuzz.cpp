// Arbitrary bytes read as GraphML documents (keys, nested graphs, edges), with and without the
// options that filter them: a read fails with a one-line message and leaves
// the network empty, or gives a sound simple graph.
#include <string>

#include "PlainFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "graphml");
    PlainNetwork::Options options;
    plainfuzz::readAndCheck(path, "graphml", options);
    options.taxon = "9606,4932";
    if ("graphml" == std::string("string"))
        options.minScore = 400;
    if ("graphml" == std::string("mitab") || "graphml" == std::string("string"))
        plainfuzz::readAndCheck(path, "graphml", options);
    unlink(path.c_str());
    return 0;
}
