/*
 * Drives a ProgressBar with captured output and compares what it draws, control characters
 * included. Each bar lives in an inner block because its destructor writes the closing newline, so
 * the capture is read only after the block ends. Together the tests fix when a redraw happens, how
 * a total of zero behaves and which stream receives the text.
 */
#include "ProgressBar.h"

#include <gtest/gtest.h>

#include <string>

// Counts by the "\r[" that opens a drawing; the bare "\r" that closes one is not followed by "["
// and so is not counted.
static size_t countDrawings(const std::string& out)
{
    size_t n = 0;
    for (size_t p = out.find("\r["); p != std::string::npos; p = out.find("\r[", p + 1))
        ++n;
    return n;
}

TEST(ProgressBar, SevenStepsDrawEachPercentageOnOneLine)
{
    testing::internal::CaptureStdout();
    {
        ProgressBar bar(7);
        for (int i = 0; i < 7; ++i)
            bar.Step(false);
    }
    std::string out = testing::internal::GetCapturedStdout();
    const char* expected[] = {"  0% (0/7)", " 14% (1/7)", " 28% (2/7)", " 42% (3/7)",
                              " 57% (4/7)", " 71% (5/7)", " 85% (6/7)", "100% (7/7)"};
    size_t pos = 0;
    for (const char* e : expected)
    {
        SCOPED_TRACE(e);
        size_t p = out.find(e, pos);
        ASSERT_NE(p, std::string::npos);
        // The next search starts at this match, so the texts must appear in the listed order.
        pos = p;
    }
    // One drawing at 0% plus one for each of the 7 steps.
    EXPECT_EQ(countDrawings(out), 8u);
    EXPECT_NE(out.find("\r[" + std::string(50, '=') + "] 100% (7/7)\r\n"), std::string::npos);
    EXPECT_EQ(out.find('\n'), out.size() - 1);  // one line, ended by the destructor
}

TEST(ProgressBar, EmptyTotalStaysAtZero)
{
    testing::internal::CaptureStdout();
    {
        ProgressBar bar(0);
        bar.Step(false);
        // The forced step redraws although the percentage is still 0; the unforced one before it
        // only raised the count, hence 0/0 followed by 2/0.
        bar.Step(true);
        EXPECT_EQ(bar.percent, 0u);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\r[" + std::string(50, ' ') + "]   0% (0/0)\r" + "\r[" + std::string(50, ' ') +
                       "]   0% (2/0)\r\n");
}

TEST(ProgressBar, RedrawsOnlyWhenThePercentageChanges)
{
    testing::internal::CaptureStdout();
    {
        ProgressBar bar(1000);
        for (int i = 0; i < 1000; ++i)
            bar.Step(false);
    }
    // Ten steps make one percent, so the 1000 steps give the values 0 to 100, 101 drawings.
    EXPECT_EQ(countDrawings(testing::internal::GetCapturedStdout()), 101u);
}

TEST(ProgressBar, DrawnOnTheStreamItIsGiven)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        ProgressBar bar(2, stderr);
        bar.Step(false);
        bar.Step(false);
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "\r[" + std::string(50, ' ') + "]   0% (0/2)\r" + "\r[" + std::string(25, '=') +
                       std::string(25, ' ') + "]  50% (1/2)\r" + "\r[" + std::string(50, '=') + "] 100% (2/2)\r\n");
}
