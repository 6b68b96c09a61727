// kestan-tools plot on a real log of a few hundred rounds: an SVG that an XML
// parser accepts, with a line per series and its legend; and the messages for
// logs it cannot draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunPlot.h"
#include "TestUtil.h"

namespace
{
// Exercises plotting at two levels. The first two tests run the programs themselves: a short
// kestan run supplies a real log, kestan-tools turns it into an SVG, and broken logs must give
// exact messages and exit codes. The last one calls RunPlot directly, writing a course record,
// reading it back, drawing it and then feeding it malformed records.
class PlotCommand : public TempDirTest
{
};

// Moves on by one character after each hit, so overlapping matches count as well: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(PlotCommand, RealLogGivesWellFormedSvg)
{
    const std::string ex = std::string(KESTAN_SOURCE_DIR) + "/examples/";
    RunResult k = runKestan({"--groups", "A", "B", "--sif", ex + "netA.sif", "A", "--sif", ex + "netB.sif", "B",
                             "--maxiter", "300", "--pop", "20", "--threads", "2", "--logfile", "run.log",
                             "--logiter", "1", "--no-save", "--no-workfiles"});
    // On failure only the last 2000 characters of the run's output are shown.
    ASSERT_EQ(k.status, 0) << k.out.substr(k.out.size() > 2000 ? k.out.size() - 2000 : 0);
    // Counts the data rows independently of the plotter, leaving out blank lines and '#' comments;
    // the caption of the picture must state the same number further down.
    size_t rows = 0;
    for (const std::string& line : splitLines(readFile("run.log")))
        rows += !line.empty() && line[0] != '#';
    ASSERT_GE(rows, 200u);
    // The empty string stands for the default axis, counted in rounds, and is not passed on as an
    // argument.
    for (const char* axis : {"", "--time"})
    {
        SCOPED_TRACE(axis);
        std::vector<std::string> args = {"plot", "run.log", "-o", "run.svg"};
        if (*axis)
            args.push_back(axis);
        RunResult r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string svg = readFile("run.svg");
        // The trailing space matches the start of an element with attributes. The parser below
        // must find the same three polylines.
        EXPECT_EQ(count(svg, "<polyline "), 3u);
        EXPECT_NE(svg.find("Edge correctness (higher is better)"), std::string::npos);
        EXPECT_NE(svg.find(*axis ? ">seconds of the run</text>" : ">round</text>"), std::string::npos);
        EXPECT_NE(svg.find("(" + std::to_string(rows) + " logged rounds)"), std::string::npos);
        // A real XML parser takes it.
        RunResult x = runProgram("/bin/sh", {"-c", "python3 -c \"import sys, xml.dom.minidom as m; "
                                                   "d = m.parse('run.svg'); "
                                                   "print(d.documentElement.tagName, "
                                                   "len(d.getElementsByTagName('polyline')))\""});
        EXPECT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(x.out, "svg 3\n");
    }
}

TEST_F(PlotCommand, LogsItCannotDraw)
{
    const std::string p = "kestan-tools plot: ";
    struct Case
    {
        std::string log;
        std::string err;
    } cases[] = {
        {"# Log opened: now\n", p + "\"run.log\" holds no log rows\n"},
        {"# Iteration\n0\t1.0\t0.5\t0.2\t3\t0\t0\n1\t0.9\t0.6\n",
         p + "\"run.log\" line 3: expected a log row of 7 numbers (Iteration GEDScore EC PairSumScore RawGED "
             "RawGEDPartial TimeSecs)\n"},
        {"0\t1.0\tnan\t0.2\t3\t0\t0\n",
         p + "\"run.log\" line 1: expected a log row of 7 numbers (Iteration GEDScore EC PairSumScore RawGED "
             "RawGEDPartial TimeSecs)\n"},
    };
    // A picture from before must survive every failed run, so the output may be touched only once
    // the log has been read successfully.
    writeFile("run.svg", "earlier picture");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.log);
        writeFile("run.log", c.log);
        RunResult r = runTools({"plot", "run.log", "-o", "run.svg"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile("run.svg"), "earlier picture");
    }
    RunResult r = runTools({"plot", "none.log", "-o", "run.svg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, p + "cannot read \"none.log\": No such file or directory\n");
    // Status 2 marks wrong usage, 1 a log that cannot be drawn. The missing option is reported
    // before the missing file, as this log does not exist either.
    r = runTools({"plot", "none.log"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "--output is required\nRun with --help for more information.\n");
}

TEST_F(PlotCommand, CourseRecordReadsBackAndBadRecordsAreNamedByLine)
{
    // Search ends and local begins at the same second, 20: equal times are allowed, only going
    // back is an error.
    const std::vector<RunPlot::CoursePoint> points = {
        {"start", 0, 0.25}, {"search", 1.5, 0.3}, {"search", 20, 0.38}, {"local", 20, 0.4}, {"local", 61.25, 0.4526}};
    writeFile("run.course", RunPlot::courseText(points));
    std::vector<RunPlot::CoursePoint> back;
    std::string error;
    ASSERT_TRUE(RunPlot::readCourse("run.course", back, error)) << error;
    // Must stop the test on a mismatch, because the loop indexes both vectors by the same k.
    ASSERT_EQ(back.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k)
    {
        EXPECT_EQ(back[k].phase, points[k].phase);
        EXPECT_DOUBLE_EQ(back[k].secs, points[k].secs);
        EXPECT_DOUBLE_EQ(back[k].ec, points[k].ec);
    }
    // One line per run of a phase, the last point's EC written out.
    const std::string svg = RunPlot::courseSvg(back, "run");
    // Five points form three runs: start, search and local. A phase with a single point, as start
    // has, still gets its own line.
    EXPECT_EQ(count(svg, "<polyline class=\"phase\""), 3u);
    EXPECT_NE(svg.find(">EC 0.4526</text>"), std::string::npos);
    for (const char* phase : {">start</text>", ">search</text>", ">local</text>"})
        EXPECT_NE(svg.find(phase), std::string::npos) << phase;

    struct Case
    {
        const char* what;
        const char* text;
        const char* line;
    } cases[] = {
        {"too few columns", "start 0 0.2\nsearch 1\n", "line 2"},
        {"EC above 1", "# phase secs ec\nstart 0 1.2\n", "line 2"},
        {"time going back", "start 0 0.2\nsearch 5 0.3\nlocal 4 0.4\n", "line 3"},
        {"not a number", "start zero 0.2\n", "line 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("bad.course", c.text);
        EXPECT_FALSE(RunPlot::readCourse("bad.course", back, error));
        EXPECT_NE(error.find(std::string("\"bad.course\" ") + c.line + ": expected PHASE SECONDS EC"), std::string::npos)
            << error;
    }
    EXPECT_FALSE(RunPlot::readCourse("missing.course", back, error));
    EXPECT_NE(error.find("cannot read \"missing.course\""), std::string::npos);
}
