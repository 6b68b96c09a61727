#pragma once
// One line of a graphlet signature file: a protein name and its 73 orbit
// counts, blank-separated. Read by the store's signature reader and written by
// the signature counter of the companion program, so both agree on the layout.
#include <cstdint>
#include <string>

#include "NodePrototype.h"

class SignatureLine
{
  public:
    enum Result
    {
        OK,
        NO_NAME,   // the line holds only blanks
        BAD_COUNT, // count `index` is missing or not a decimal of at most 64 bits
    };

    // Splits a line without its line feed. Counts are stored one by one as they
    // are read, so on BAD_COUNT the ones before `index` are kept. `excess` is set
    // when more follows the 73rd count.
    static Result parse(const std::string& line, std::string& name, uint64_t* counts, unsigned& index, bool& excess);

    // The name and the counts, blank-separated, with a line feed.
    static std::string format(const std::string& name, const uint64_t* counts);
};
