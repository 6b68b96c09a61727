// Console output as lines for a file: the frames of a progress bar leave their
// last one, a message drawn over a bar replaces the frame, lines stay as they
// are, and output cut anywhere reads the same.
#include <gtest/gtest.h>

#include <string>

#include "ConsoleLines.h"
#include "ProgressBar.h"
#include "TestUtil.h"

namespace
{
std::string whole(const std::string& text)
{
    ConsoleLines lines;
    std::string out;
    lines.feed(text, out);
    lines.finish(out);
    return out;
}

std::string byteByByte(const std::string& text)
{
    ConsoleLines lines;
    std::string out;
    for (char c : text)
        lines.feed(&c, 1, out);
    lines.finish(out);
    return out;
}
} // namespace

TEST(ConsoleLines, ACarriageReturnStartsTheLineOver)
{
    struct Case
    {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain lines", "Reading...\nDone.\n", "Reading...\nDone.\n"},
        {"bar frames", "go\n\r[  ] 0%\r\r[= ] 50%\r\r[==] 100%\r\nnext\n", "go\n[==] 100%\nnext\n"},
        {"a shorter frame replaces the longer", "abcdef\rxy\n", "xy\n"},
        // A worker's message while a bar is at 0%, then the rest of the bar.
        {"message over a bar", "\r[ ] 0%\rWorker thread #0 started.\n\r[=] 100%\r\n",
         "Worker thread #0 started.\n[=] 100%\n"},
        {"carriage return before the line feed", "a b c\r\n", "a b c\n"},
        {"empty lines", "\n\r\n\n", "\n\n\n"},
        {"unfinished last line", "a\nb\rc", "a\nc"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whole(c.in), c.out);
        EXPECT_EQ(byteByByte(c.in), c.out);
    }
}

TEST(ConsoleLines, AProgressBarLeavesItsLastFrame)
{
    testing::internal::CaptureStdout();
    {
        ProgressBar bar(20001);
        for (int i = 0; i < 20001; ++i)
            bar.Step(false);
    }
    const std::string drawn = testing::internal::GetCapturedStdout();
    ASSERT_GT(drawn.size(), 100 * 70u); // a frame per percent
    EXPECT_EQ(whole(drawn), "[" + std::string(50, '=') + "] 100% (20001/20001)\n");
}

class ConsoleLinesFile : public TempDirTest
{
};

TEST_F(ConsoleLinesFile, TidiesAFileInPlace)
{
    writeFile("console.txt", "Preparing\n\r[ ] 0% (0/2)\r\r[=] 100% (2/2)\r\nDone\n");
    ASSERT_TRUE(ConsoleLines::tidyFile("console.txt"));
    EXPECT_EQ(readFile("console.txt"), "Preparing\n[=] 100% (2/2)\nDone\n");
    writeFile("plain.txt", "one\ntwo");
    ASSERT_TRUE(ConsoleLines::tidyFile("plain.txt"));
    EXPECT_EQ(readFile("plain.txt"), "one\ntwo");
    EXPECT_FALSE(ConsoleLines::tidyFile("missing.txt"));
    EXPECT_FALSE(fileExists("missing.txt"));
}
