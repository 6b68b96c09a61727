/*
 * Checks how a 64-bit run seed is read from text and how the seeds of single generators are
 * derived from it. parse() gives the number, a RunSeed carries it along with whether seeding is
 * on, and jobSeed(), mainSeed() and forStream() mix it with further parts. Equal parts must give
 * equal seeds, and the tests look for collisions over ranges of small inputs.
 */
#include "RunSeed.h"

#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

TEST(RunSeed, ParseTakesDecimalDigitsOnly)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"007", true, 7},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+7", false, 0},
        {" 7", false, 0},
        {"7 ", false, 0},
        {"7\n", false, 0},
        {"7x", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // A value that no case expects, to show that a refused text leaves the output variable as
        // it was.
        uint64_t v = 12345;
        EXPECT_EQ(RunSeed::parse(c.text, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345u);
    }
    uint64_t v = 1;
    EXPECT_FALSE(RunSeed::parse(nullptr, v));
}

TEST(RunSeed, OffUnlessGivenASeed)
{
    EXPECT_FALSE(RunSeed().on());
    // Seed 0 is on, so on() cannot be worked out from the value being nonzero.
    EXPECT_TRUE(RunSeed(0).on());
    EXPECT_EQ(RunSeed(42).value(), 42u);
}

// Every job of a batch, the same job in other rounds and batches, and the same
// job under other seeds get generators of their own.
TEST(RunSeed, JobSeedsDifferByEveryPart)
{
    const RunSeed seed(7);
    // Each set varies one part and holds the other two fixed. A set drops duplicates, so a size of
    // 2000 means no two seeds met. With 32-bit results even ideal random values would collide in
    // about 1 of 2000 such sets, so a change to the mixing can fail here by chance, and then does
    // so on every run.
    std::set<uint32_t> byIndex, byRound, bySeed;
    for (uint32_t i = 0; i < 2000; ++i)
    {
        byIndex.insert(seed.jobSeed(3, RunSeed::BATCH_OFFSPRING, i));
        byRound.insert(seed.jobSeed(i, RunSeed::BATCH_OFFSPRING, 5));
        bySeed.insert(RunSeed(i).jobSeed(3, RunSeed::BATCH_OFFSPRING, 5));
    }
    EXPECT_EQ(byIndex.size(), 2000u);
    EXPECT_EQ(byRound.size(), 2000u);
    EXPECT_EQ(bySeed.size(), 2000u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_NE(seed.jobSeed(0, RunSeed::BATCH_INITIAL, i), seed.jobSeed(0, RunSeed::BATCH_OFFSPRING, i)) << i;
    // Round and index are not interchangeable.
    EXPECT_NE(seed.jobSeed(1, RunSeed::BATCH_OFFSPRING, 2), seed.jobSeed(2, RunSeed::BATCH_OFFSPRING, 1));
    // A second object with the same seed gives the same result, so a job's seed does not depend on
    // earlier calls.
    EXPECT_EQ(seed.jobSeed(3, RunSeed::BATCH_OFFSPRING, 5), RunSeed(7).jobSeed(3, RunSeed::BATCH_OFFSPRING, 5));

    EXPECT_NE(seed.mainSeed(RunSeed::MAIN_WORKERS), seed.mainSeed(RunSeed::MAIN_SOLVER));
    EXPECT_NE(seed.mainSeed(RunSeed::MAIN_WORKERS), RunSeed(8).mainSeed(RunSeed::MAIN_WORKERS));
    EXPECT_EQ(byIndex.count(seed.mainSeed(RunSeed::MAIN_WORKERS)), 0u);
}

// One seed per island: the same for the same island, different for every
// other island and from the run's own seed.
TEST(RunSeed, StreamsGetSeedsOfTheirOwn)
{
    const RunSeed seed(7);
    // The set starts with the run's own seed, so an island that repeats it fails the insert below
    // just as one that repeats another island does.
    std::set<uint64_t> seen{seed.value()};
    for (uint64_t k = 0; k < 1000; ++k)
    {
        const RunSeed island = seed.forStream(k);
        EXPECT_TRUE(island.on());
        EXPECT_EQ(island.value(), RunSeed(7).forStream(k).value());
        EXPECT_TRUE(seen.insert(island.value()).second) << k;
    }
    EXPECT_NE(RunSeed(7).forStream(1).value(), RunSeed(8).forStream(1).value());
    EXPECT_NE(seed.forStream(1).jobSeed(3, RunSeed::BATCH_OFFSPRING, 5), seed.jobSeed(3, RunSeed::BATCH_OFFSPRING, 5));
    // mix() keeps distinct parts apart for any seed.
    for (uint64_t s : {uint64_t(0), uint64_t(1), UINT64_MAX})
    {
        std::set<uint64_t> parts;
        for (uint64_t p = 0; p < 1000; ++p)
            parts.insert(RunSeed::mix(s, p));
        // The far end of the range joins the parts 0 to 999, which makes 1001 distinct results.
        parts.insert(RunSeed::mix(s, UINT64_MAX));
        EXPECT_EQ(parts.size(), 1001u) << s;
    }
}
