#include "Adler32.h"

namespace
{

const uint32_t kBase = 65521; // largest prime below 65536
const size_t kNMax = 5552;    // zlib's block length; with signed bytes the reduction points shape the result

// Bytes are added as signed values; the low sum wraps as 32-bit.
inline uint32_t _Signed(unsigned char b)
{
    return uint32_t(int32_t(static_cast<signed char>(b)));
}

} // namespace

uint32_t adler32(uint32_t adler, const unsigned char* bytes, size_t length)
{
    uint32_t low = adler & 0xffff;
    uint64_t high = adler >> 16;

    if (!bytes)
        return 1;
    if (length == 1)
    {
        low += _Signed(bytes[0]);
        if (low >= kBase)
            low -= kBase;
        high += low;
        if (high >= kBase)
            high -= kBase;
        return uint32_t(low | (high << 16));
    }
    if (length < 16)
    {
        while (length--)
        {
            low += _Signed(*bytes++);
            high += low;
        }
        if (low >= kBase)
            low -= kBase;
        high %= kBase;
        return uint32_t(low | (high << 16));
    }

#define KESTAN_DO1(i)                                                                                                  \
    low += _Signed(bytes[i]);                                                                                          \
    high += low;
#define KESTAN_DO4(i) KESTAN_DO1(i) KESTAN_DO1(i + 1) KESTAN_DO1(i + 2) KESTAN_DO1(i + 3)
#define KESTAN_DO16 KESTAN_DO4(0) KESTAN_DO4(4) KESTAN_DO4(8) KESTAN_DO4(12)

    while (length >= kNMax)
    {
        length -= kNMax;
        for (size_t n = kNMax / 16; n; --n)
        {
            KESTAN_DO16
            bytes += 16;
        }
        low %= kBase;
        high %= kBase;
    }
    if (length)
    {
        while (length >= 16)
        {
            length -= 16;
            KESTAN_DO16
            bytes += 16;
        }
        while (length--)
        {
            low += _Signed(*bytes++);
            high += low;
        }
        low %= kBase;
        high %= kBase;
    }
#undef KESTAN_DO16
#undef KESTAN_DO4
#undef KESTAN_DO1
    return uint32_t(low | (high << 16));
}

uint32_t adler32ZeroPadded(uint32_t adler, const unsigned char* bytes, size_t length, uint64_t totalLength)
{
    if (totalLength < 16)
    {
        // The short paths reduce differently; let adler32 itself handle them.
        unsigned char buf[16] = {};
        for (size_t i = 0; i < length; ++i)
            buf[i] = bytes[i];
        return adler32(adler, buf, size_t(totalLength));
    }
    uint32_t low = adler & 0xffff;
    uint64_t high = adler >> 16;
    uint64_t pos = 0;
    while (pos < totalLength)
    {
        // Same reduction points as adler32: after every kNMax bytes and at the end.
        uint64_t end = totalLength - pos > kNMax ? pos + kNMax : totalLength;
        for (; pos < end && pos < length; ++pos)
        {
            low += _Signed(bytes[pos]);
            high += low;
        }
        high += uint64_t(low) * (end - pos); // zeros leave low alone
        pos = end;
        low %= kBase;
        high %= kBase;
    }
    return uint32_t(low | (high << 16));
}
