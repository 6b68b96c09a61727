#pragma once
// Names work files after what they hold: 32 hex digits of the 128-bit
// MurmurHash3 of the bytes, so equal content finds the same file again.
#include <string>

class ContentHash
{
  public:
    static std::string hex(const std::string& bytes);
};
