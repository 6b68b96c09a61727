#include "Adler32.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

const uint64_t kBase = 65521;

// The checksum written out the plain way, one byte at a time: signed bytes, a
// wrapping 32-bit low sum, reductions after every 5552 bytes and at the end,
// and the two short paths that reduce only once.
uint32_t referenceAdler(uint32_t adler, const unsigned char* p, size_t n)
{
    uint32_t low = adler & 0xffff;
    uint64_t high = adler >> 16;
    if (!p)
        return 1;
    if (n == 1)
    {
        low += uint32_t(int32_t(int8_t(p[0])));
        if (low >= kBase)
            low -= kBase;
        high += low;
        if (high >= kBase)
            high -= kBase;
        return uint32_t(low | (high << 16));
    }
    for (size_t i = 0; i < n; ++i)
    {
        low += uint32_t(int32_t(int8_t(p[i])));
        high += low;
        if (n >= 16 && (i + 1) % 5552 == 0)
        {
            low %= kBase;
            high %= kBase;
        }
    }
    if (n < 16)
    {
        if (low >= kBase)
            low -= kBase;
        high %= kBase;
    }
    else if (n % 5552 != 0)
    {
        low %= kBase;
        high %= kBase;
    }
    return uint32_t(low | (high << 16));
}

// RFC 1950 Adler-32, which ours must equal on bytes below 0x80.
uint32_t standardAdler(uint32_t adler, const unsigned char* p, size_t n)
{
    uint64_t a = adler & 0xffff, b = adler >> 16;
    for (size_t i = 0; i < n; ++i)
    {
        a = (a + p[i]) % kBase;
        b = (b + a) % kBase;
    }
    return uint32_t(a | (b << 16));
}

std::vector<unsigned char> randomBytes(size_t n, uint32_t seed, unsigned char mask)
{
    uint32_t x = seed * 2654435761u + 1; // xorshift32
    std::vector<unsigned char> v(n);
    for (unsigned char& c : v)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x >> 24) & mask;
    }
    return v;
}

const unsigned char* bytesOf(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

} // namespace

TEST(Adler32, KnownValues)
{
    struct Case
    {
        const char* name;
        uint32_t start;
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"abc", 1, "abc", 0x024D0127},
        {"Wikipedia", 1, "Wikipedia", 0x11E60398},
        // -1 takes low from 1 to 0; the standard checksum would be 0x01000100.
        {"single 0xFF", 1, "\xFF", 0},
        {"nothing", 1, "", 1},
        // 0x80 adds -128: low wraps to 0xFFFFFF81, and one subtraction of 65521
        // leaves 0xFFFEFF90, whose upper half hides the high sum 196.
        {"0x80 on the short path", 1, std::string("\x80\x00", 2), 0xFFFEFF90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adler32(c.start, bytesOf(c.bytes.data()), c.bytes.size()), c.expected);
    }
    EXPECT_EQ(adler32(1, nullptr, 0), 1u);
    EXPECT_EQ(adler32(0x12345678, nullptr, 7), 1u);
}

TEST(Adler32, MatchesReferenceAcrossBlockBoundaries)
{
    const size_t lengths[] = {0, 1, 2, 15, 16, 17, 31, 5551, 5552, 5553, 11104, 11105, 20011};
    const uint32_t starts[] = {1, 0x024D0127, 0xFFF0FFF0};
    for (size_t n : lengths)
        for (uint32_t start : starts)
        {
            SCOPED_TRACE("length " + std::to_string(n) + " start " + std::to_string(start));
            // One spare byte, so that even length 0 passes a real buffer.
            std::vector<unsigned char> any = randomBytes(n + 1, uint32_t(n) + 7, 0xff);
            std::vector<unsigned char> ascii = randomBytes(n + 1, uint32_t(n) + 11, 0x7f);
            EXPECT_EQ(adler32(start, any.data(), n), referenceAdler(start, any.data(), n));
            if (start != 0xFFF0FFF0) // the standard form assumes reduced sums
            {
                EXPECT_EQ(adler32(start, ascii.data(), n), standardAdler(start, ascii.data(), n));
            }
        }
    // All 0xFF: low falls by one per byte. From 5539 it wraps at byte 5540; the
    // reduction after byte 5552 leaves it small, so it soon wraps a second time.
    // How often it wraps, and so the result, depends on where the reductions fall.
    std::vector<unsigned char> ff(100000, 0xff);
    for (uint32_t start : {1u, 5539u})
    {
        SCOPED_TRACE(start);
        EXPECT_EQ(adler32(start, ff.data(), ff.size()), referenceAdler(start, ff.data(), ff.size()));
    }
}

TEST(Adler32, ChainedCallsJoinOnlyBelow0x80)
{
    std::vector<unsigned char> ascii = randomBytes(9000, 3, 0x7f);
    const size_t cuts[] = {1, 10, 16, 5552, 6000};
    for (size_t cut : cuts)
    {
        SCOPED_TRACE(cut);
        uint32_t chained = adler32(adler32(1, ascii.data(), cut), ascii.data() + cut, ascii.size() - cut);
        EXPECT_EQ(chained, adler32(1, ascii.data(), ascii.size()));
    }
    // With bytes of 0x80 and above each call's own reduction shows: in one
    // call -128 + 127 brings low back to exactly 0 while high keeps 0xFFFFFF81.
    const unsigned char two[] = {0x80, 0x7f};
    EXPECT_EQ(adler32(1, two, 2), 0x00620000u);
    EXPECT_EQ(adler32(adler32(1, two, 1), two + 1, 1), 0x002C001Eu);
}

TEST(Adler32, ZeroPaddedEqualsPaddedBuffer)
{
    struct Case
    {
        size_t length;
        uint64_t total;
    } cases[] = {
        {0, 0},   {0, 1},      {1, 1},       {3, 15},       {0, 16},    {5, 16},
        {16, 16}, {100, 5552}, {5552, 5553}, {5553, 20000}, {0, 20000},
    };
    const uint32_t starts[] = {1, 0xFFF0FFF0};
    for (const Case& c : cases)
        for (uint32_t start : starts)
        {
            SCOPED_TRACE(std::to_string(c.length) + " of " + std::to_string(c.total));
            std::vector<unsigned char> padded = randomBytes(size_t(c.total) + 1, uint32_t(c.total) + 5, 0xff);
            std::fill(padded.begin() + long(c.length), padded.end(), 0);
            EXPECT_EQ(adler32ZeroPadded(start, padded.data(), c.length, c.total),
                      adler32(start, padded.data(), size_t(c.total)));
        }
}
