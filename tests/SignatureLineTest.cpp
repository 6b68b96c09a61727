// The signature line layout, written by the counter and read by the store.
#include <gtest/gtest.h>

#include <string>

#include "SignatureLine.h"

// Writes a line, compares it with one built by hand, then parses it back. The counts sit at the
// first orbit, in the middle and at the last one, 72: a small number, 2^40 (too wide for 32 bits)
// and the largest 64-bit value.
TEST(SignatureLine, WrittenLinesReadBackExactly)
{
    uint64_t counts[GRAPHLET_ORBITS] = {};
    counts[0] = 7;
    counts[14] = uint64_t(1) << 40;
    counts[72] = 18446744073709551615u;
    std::string line = SignatureLine::format("YAL001C", counts);
    std::string expected = "YAL001C 7";
    for (int i = 1; i < GRAPHLET_ORBITS; ++i)
        expected += i == 14 ? " 1099511627776" : i == 72 ? " 18446744073709551615" : " 0";
    EXPECT_EQ(line, expected + "\n");

    // format ends the line with a newline; it is taken off because parse gets the bare line.
    line.pop_back();
    std::string name;
    uint64_t back[GRAPHLET_ORBITS];
    // Start values that differ from the expected 73 and false, so a result that parse never sets
    // is noticed.
    unsigned index = 99;
    bool excess = true;
    ASSERT_EQ(SignatureLine::parse(line, name, back, index, excess), SignatureLine::OK);
    EXPECT_EQ(name, "YAL001C");
    EXPECT_EQ(index, unsigned(GRAPHLET_ORBITS));
    EXPECT_FALSE(excess);
    for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        EXPECT_EQ(back[i], counts[i]) << i;
}

TEST(SignatureLine, WhereParsingStops)
{
    // Starts with a tab before each zero, so substr(2) drops exactly one count and leaves 72;
    // parsing then stops at index 72.
    std::string zeros;
    for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        zeros += "\t0";
    struct Case
    {
        const char* what;
        std::string line;
        SignatureLine::Result result;
        unsigned index;
        bool excess;
    } cases[] = {
        {"blanks only", " \t ", SignatureLine::NO_NAME, 0, false},
        {"tabs and an extra column", "P" + zeros + "\tx", SignatureLine::OK, 73, true},
        {"72 counts", "P" + zeros.substr(2), SignatureLine::BAD_COUNT, 72, false},
        {"beyond 64 bits at 5", "P 0 0 0 0 0 18446744073709551616" + zeros, SignatureLine::BAD_COUNT, 5, false},
        {"sign", "P -1" + zeros, SignatureLine::BAD_COUNT, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string name;
        uint64_t counts[GRAPHLET_ORBITS];
        unsigned index = 99;
        bool excess = false;
        EXPECT_EQ(SignatureLine::parse(c.line, name, counts, index, excess), c.result);
        // Without a name only the result and the excess flag are compared; that row's index is not
        // checked.
        if (c.result != SignatureLine::NO_NAME)
        {
            EXPECT_EQ(name, "P");
            EXPECT_EQ(index, c.index);
        }
        EXPECT_EQ(excess, c.excess);
    }
}
