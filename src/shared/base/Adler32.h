#pragma once
// Checksum of the matrix cache files and of the cache file names. Follows zlib's
// adler32 step by step, except that bytes are added as signed values and the low
// sum wraps as 32-bit: equal to standard Adler-32 only for bytes below 0x80.
#include <cstddef>
#include <cstdint>

uint32_t adler32(uint32_t adler, const unsigned char* bytes, size_t length);

// adler32(adler, buffer, totalLength) for a buffer made of the `length` given
// bytes followed by zeros up to totalLength, without materialising the zeros
// (checksum of a partly read table). Needs length <= totalLength.
uint32_t adler32ZeroPadded(uint32_t adler, const unsigned char* bytes, size_t length, uint64_t totalLength);
