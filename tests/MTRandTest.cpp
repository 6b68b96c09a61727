/*
 * Checks the MTRand generator word for word against std::mt19937, then the bounded draws, seed
 * hash and list shuffle built on it. Two generators start from the same seed, one drives the code
 * under test and the other a plain model of the expected result. Several tests end by comparing
 * the next word from both, which shows that the same number of words was consumed.
 */
#include "MTRand.h"
#include "RandomFunctor.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

// More than two regenerations of the 624-word state.
static const int kLongRun = 624 * 3 + 7;

TEST(MTRand, MatchesReferenceGeneratorAcrossTwists)
{
    const uint32_t seeds[] = {0u, 1u, 5489u, 19650218u, 0xFFFFFFFFu};
    for (uint32_t s : seeds)
    {
        SCOPED_TRACE(s);
        std::mt19937 ref(s);
        MTRand fresh(s);
        MTRand reseeded(12345u);
        // Moves the generator partway into its state, so the seed() call below must reset the read
        // position as well as the words.
        for (int i = 0; i < 100; ++i)
            reseeded.nextWord();
        reseeded.seed(s);
        for (int i = 0; i < kLongRun; ++i)
        {
            uint32_t want = uint32_t(ref());
            ASSERT_EQ(fresh.nextWord(), want) << "output " << i;
            ASSERT_EQ(reseeded.nextWord(), want) << "output " << i;
        }
    }
}

TEST(MTRand, DefaultSeedIsTheReferenceDefault)
{
    std::mt19937 ref;
    MTRand r;
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(r.nextWord(), uint32_t(ref())) << "output " << i;
}

TEST(MTRand, CopyContinuesIndependently)
{
    MTRand a(77u);
    for (int i = 0; i < 623; ++i)  // stop one word before the regeneration
        a.nextWord();
    MTRand b = a;
    std::vector<uint32_t> fromA, fromB;
    // All of a's draws come before b's, so state shared between the two would make b's sequence
    // differ.
    for (int i = 0; i < 1300; ++i)
        fromA.push_back(a.nextWord());
    for (int i = 0; i < 1300; ++i)
        fromB.push_back(b.nextWord());
    EXPECT_EQ(fromA, fromB);
}

// Smallest all-ones mask covering n, built differently from the shift cascade.
static uint32_t coveringMask(uint32_t n)
{
    uint64_t m = 0;
    // For n = 5, m goes 0, 1, 3, 7; for n = 0 the loop is skipped and the mask is 0.
    while (m < n)
        m = m * 2 + 1;
    return uint32_t(m);
}

TEST(MTRand, UniformIntUsesMaskedRejection)
{
    // Covers both extremes of rejection: 0x7FFFFFFF equals its own mask and rejects nothing, while
    // 0x80000000 needs a full 32-bit mask and rejects nearly half of the words.
    const uint32_t bounds[] = {0u, 1u, 2u, 3u, 5u, 8u, 100u, 1000003u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t n : bounds)
    {
        SCOPED_TRACE(n);
        std::mt19937 ref(2024u);
        MTRand r(2024u);
        const uint32_t mask = coveringMask(n);
        for (int i = 0; i < 2000; ++i)
        {
            uint32_t want;
            do
                want = uint32_t(ref()) & mask;
            while (want > n);
            uint32_t got = r.uniformInt(n);
            ASSERT_LE(got, n);
            ASSERT_EQ(got, want) << "draw " << i;
        }
        // Same number of words consumed as the reference.
        EXPECT_EQ(r.nextWord(), uint32_t(ref()));
    }
}

TEST(MTRand, UniformIntZeroConsumesOneWord)
{
    std::mt19937 ref(9u);
    MTRand r(9u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(r.uniformInt(0), 0u);
        ref();
    }
    EXPECT_EQ(r.nextWord(), uint32_t(ref()));
}

TEST(MTRand, UniformIntReachesBothEnds)
{
    MTRand r(3u);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 2000; ++i)
        ++seen.at(r.uniformInt(6));
    // A bound of 6 gives mask 7 with 7 rejected, so each value is expected about 285 times in 2000
    // draws.
    for (int v = 0; v <= 6; ++v)
        EXPECT_GT(seen[v], 200) << "value " << v;
}

// Sum of byte_i * 257^(7-i) over the 8 bytes, least significant byte first.
static uint32_t byteHash(uint64_t v)
{
    uint32_t h = 0;
    for (int i = 0; i < 8; ++i)
    {
        uint32_t term = uint32_t((v >> (8 * i)) & 0xFF);
        // Byte i is multiplied 7-i times, wrapping modulo 2^32; 0x0102 gives 2 * 257^7 + 1 *
        // 257^6.
        for (int k = i; k < 7; ++k)
            term *= 257u;
        h += term;
    }
    return h;
}

TEST(MTRand, HashCombinesTimeClockAndCounter)
{
    const uint64_t values[] = {1u, 0x0102u, 1700000000u, 0x8070605040302010ull, ~0ull};
    for (uint64_t v : values)
    {
        SCOPED_TRACE(v);
        // With both inputs 0 the result is the counter itself.
        uint32_t d = MTRand::hash(0, 0);
        // The counter rises by one per call, so the offsets 1, 2 and 3 depend on these calls
        // staying in this order.
        EXPECT_EQ(MTRand::hash(v, 0), byteHash(v) + d + 1);
        EXPECT_EQ(MTRand::hash(0, v), (d + 2) ^ byteHash(v));
        EXPECT_EQ(MTRand::hash(v, v), (byteHash(v) + d + 3) ^ byteHash(v));
    }
    // Same second, same clock tick: still different seeds.
    uint32_t a = MTRand::hash(1700000000u, 4242u);
    uint32_t b = MTRand::hash(1700000000u, 4242u);
    EXPECT_NE(a, b);
}

TEST(RandomFunctor, DrawsBelowCount)
{
    std::mt19937 ref(11u);
    MTRand r(11u);
    RandomFunctor rf(r);
    // Starts at 1 because the inclusive bound n - 1 would wrap around for 0.
    for (uint32_t n = 1; n < 40; ++n)
    {
        uint32_t mask = coveringMask(n - 1), want;
        do
            want = uint32_t(ref()) & mask;
        while (want > n - 1);
        EXPECT_EQ(rf(n), want) << "n " << n;
    }
}

TEST(RandomFunctor, ShuffleExchangesFrontToBack)
{
    const size_t lengths[] = {0, 1, 2, 3, 10, 257};
    for (size_t len : lengths)
    {
        SCOPED_TRACE(len);
        std::vector<int> list(len);
        for (size_t i = 0; i < len; ++i)
            list[i] = int(i) * 10;
        std::vector<int> want = list;
        MTRand r(31u), expectRng(31u);
        for (size_t i = 1; i < len; ++i)
            std::swap(want[i], want[expectRng.uniformInt(uint32_t(i))]);

        shuffleList(list.begin(), list.end(), r);
        EXPECT_EQ(list, want);
        // Exactly the draws above were consumed (none for length 0 or 1).
        EXPECT_EQ(r.nextWord(), expectRng.nextWord());
    }
}
