// The memory left to the process, as read from the kernel's files.
#include "MemoryCheck.h"

#include <gtest/gtest.h>

// Without strict overcommit the result is available memory plus free swap, 8000000 + 2000000 kB.
// With it, the result is CommitLimit less Committed_AS, 12000000 - 11000000 kB.
TEST(MemoryCheck, MeminfoGivesAvailableMemoryAndSwap)
{
    const std::string meminfo =
        "MemTotal:       16000000 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:    8000000 kB\n"
        "SwapTotal:       4000000 kB\n"
        "SwapFree:        2000000 kB\n"
        "CommitLimit:    12000000 kB\n"
        "Committed_AS:   11000000 kB\n";
    // A kB in meminfo is 1024 bytes.
    const uint64_t k = 1024;
    struct Case
    {
        const char* name;
        std::string text;
        bool strict;
        // UINT64_MAX stands for no known limit, so a missing figure does not read as no memory.
        uint64_t bytes;
    } cases[] = {
        {"available plus free swap", meminfo, false, 10000000 * k},
        {"strict overcommit: what is left to commit", meminfo, true, 1000000 * k},
        {"older kernels: free memory", "MemFree: 300 kB\nSwapFree: 0 kB\n", false, 300 * k},
        {"nothing known", "", false, UINT64_MAX},
        {"no swap line", "MemAvailable: 5 kB\n", false, 5 * k},
        {"a field name inside another's is not it", "XMemAvailable: 9 kB\nMemFree: 2 kB\n", false, 2 * k},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryCheck::_FromMeminfo(c.text, c.strict), c.bytes);
    }
}

// The first case is 1073741824 - 73741824 = 1000000000. Use above the limit must give 0, as an
// unsigned difference would wrap to a huge amount.
TEST(MemoryCheck, CgroupLimitLessUse)
{
    struct Case
    {
        const char* limit;
        const char* usage;
        uint64_t bytes;
    } cases[] = {
        {"1073741824\n", "73741824\n", 1000000000},
        {"max\n", "5000\n", UINT64_MAX},
        {"", "", UINT64_MAX},                               // no such file
        {"9223372036854771712\n", "1000\n", UINT64_MAX},  // cgroup v1 without a limit
        {"1000\n", "2000\n", 0},                            // over the limit already
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(MemoryCheck::_FromCgroupLimit(c.limit, c.usage), c.bytes);
    }
}

TEST(MemoryCheck, ThisProcessHasSomeMemoryButNotAnAbsurdAmount)
{
    const uint64_t left = MemoryCheck::availableBytes();
    EXPECT_GT(left, uint64_t(1) << 20);
    EXPECT_TRUE(MemoryCheck::fits(1 << 20));
    // One below the value for no known limit, so this fails on a system where no figure could be
    // read.
    EXPECT_FALSE(MemoryCheck::fits(UINT64_MAX - 1)) << "nothing known about this system's memory";
    EXPECT_EQ(MemoryCheck::formatBytes(512ull << 20), "512 MB");
    EXPECT_EQ(MemoryCheck::formatBytes(3ull << 30), "3.0 GB");
}

TEST(MemoryCheck, ProcessesSharingTheMachineEachCountTheirShare)
{
    const uint64_t whole = MemoryCheck::availableBytes();
    ASSERT_GT(whole, uint64_t(1) << 30) << "the test needs a machine with more than 1 GB left";
    // The divisor stays in force for later calls in this process, which is why the test ends by
    // setting it back to 1.
    MemoryCheck::shareAmong(1000);
    const uint64_t share = MemoryCheck::availableBytes();
    MemoryCheck::shareAmong(0);  // taken as 1
    const uint64_t again = MemoryCheck::availableBytes();
    MemoryCheck::shareAmong(1);
    // The machine's free memory moves between the calls; a factor of 1000 does not.
    EXPECT_LT(share, whole / 100);
    // Together the two bounds allow a factor of ten either way around the expected thousandth.
    EXPECT_GT(share, whole / 10000);
    EXPECT_GT(again, whole / 2);
}
