/*
 * Checks the TextUtils string helpers with small tables and direct calls; helpers that edit in
 * place get a fresh copy for each case.
 */
#include "TextUtils.h"

#include <gtest/gtest.h>

TEST(TextUtils, FixProteinNameCutsAtFirstBar)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"P1|extra|more", "P1"}, {"P1", "P1"}, {"|x", ""}, {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        fixProteinName(s);
        EXPECT_EQ(s, c.out);
    }
}

// The run of line ends at the tail goes in any mix, while a '\r' inside the text and a trailing
// blank stay.
TEST(TextUtils, ChompRemovesOnlyTrailingLineEnds)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"abc\r\n", "abc"}, {"abc\n\r\n\n", "abc"}, {"a\rb\n", "a\rb"}, {"abc ", "abc "}, {"\r\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        chompNewline(s);
        EXPECT_EQ(s, c.out);
    }
}

// The outputs start as "keep" to show that a failed split leaves them alone.
TEST(TextUtils, SplitStringAtFirstBlank)
{
    std::string a = "keep", b = "keep";
    EXPECT_FALSE(splitString("noblank", a, b));
    EXPECT_EQ(a, "keep");
    EXPECT_EQ(b, "keep");
    EXPECT_TRUE(splitString("1 my file.sif", a, b));
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "my file.sif");
    EXPECT_TRUE(splitString("x ", a, b));
    EXPECT_EQ(a, "x");
    EXPECT_EQ(b, "");
}

TEST(TextUtils, LowerAndTimestamp)
{
    std::string s = "UnDirectedEdge";
    strToLower(s);
    EXPECT_EQ(s, "undirectededge");
    std::string ts = generateTimestampStr();
    // The time itself varies, so only the length and three separators are checked.
    ASSERT_EQ(ts.size(), 19u);
    EXPECT_EQ(ts[4], '-');
    EXPECT_EQ(ts[10], '_');
    EXPECT_EQ(ts[13], '-');
}
