// The progress of a phase: a bar on a terminal, one line with the time elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PhaseProgress.h"

namespace
{
// What `run` wrote to a temporary stream.
template <class F> std::string written(F run)
{
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    run(f);
    fflush(f);
    std::string text;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}
} // namespace

TEST(PhaseProgress, ALineWithTheTimeWhenNotOnATerminal)
{
    const std::string text = written(
        [](FILE* f)
        {
            PhaseProgress p("graphlets", "counted the graphlet signatures of a.el", f, false);
            for (int i = 0; i <= 100; ++i)
                p.at(i / 100.0);
        });
    const std::string head = "kestan-tools graphlets: counted the graphlet signatures of a.el in ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    double secs = -1;
    char unit[3] = {0};
    EXPECT_EQ(sscanf(text.c_str() + head.size(), "%lf %2s", &secs, unit), 2) << text;
    EXPECT_GE(secs, 0.0);
    EXPECT_STREQ(unit, "s");
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text; // one line
    // The same with the stream a file, found out by the program itself.
    EXPECT_EQ(written([](FILE* f) { PhaseProgress p("x", "done", f); }).rfind("kestan-tools x: done in ", 0), 0u);
}

TEST(PhaseProgress, ABarOnATerminalEndedOnce)
{
    const std::string text = written(
        [](FILE* f)
        {
            PhaseProgress p("graphlets", "counted", f, true);
            p.at(0.5);
            p.at(2.0); // beyond the end: the bar stops at 100%
            p.end();
            p.end();
            p.at(0.1);
        });
    EXPECT_NE(text.find("]  50% (500/1000)\r"), std::string::npos) << text;
    EXPECT_NE(text.find("] 100% (1000/1000)\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("counted"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.find("(100/1000)"), std::string::npos) << text;
}
