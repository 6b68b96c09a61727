#pragma once
// Pictures of the course of a run, as SVG: the panels of kestan's statistics
// log (its GED score, mean pair score and edge correctness per logged round),
// and the course of a whole run of `align` from one record, the edge
// correctness over the seconds of every phase (the start, kestan's search, the
// local search), so that its last point is the alignment the page shows.
#include <string>
#include <vector>

class RunPlot
{
  public:
    struct Row
    {
        double round, ged, ec, pairSum, secs;
    };
    // The rows of kestan's statistics log; false with `error` naming the line that is not one.
    static bool readLog(const std::string& path, std::vector<Row>& rows, std::string& error);
    // One panel per series over a shared round (or time) axis.
    static std::string svg(const std::vector<Row>& rows, bool byTime, const std::string& title);

    // A point of the record of a whole run: the phase it belongs to (one word:
    // start, search, local, ...), seconds since the run began, the EC then.
    struct CoursePoint
    {
        std::string phase;
        double secs, ec;
    };
    // The record as text: a header line, then "PHASE<TAB>SECS<TAB>EC" per point.
    static std::string courseText(const std::vector<CoursePoint>& points);
    // Reads that text ('#' lines and blank lines skipped); false with `error`
    // naming the first line that is not a point (seconds of 0 or more, never
    // going back; EC within [0, 1]).
    static bool readCourse(const std::string& path, std::vector<CoursePoint>& points, std::string& error);
    // EC over seconds, one colour per phase, the phases named along the top and
    // the last point's EC written beside it.
    static std::string courseSvg(const std::vector<CoursePoint>& points, const std::string& title);
};
