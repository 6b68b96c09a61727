/*
 * Reads the two text records of a run and draws each as an SVG string. readLog gives rows that svg
 * draws as three panels over a shared horizontal axis; courseText writes the points that
 * readCourse reads back and courseSvg draws as one line coloured by phase. Both readers empty
 * their output first and stop at the first bad line with false and a message naming it, so the
 * result counts only when they return true. The drawing methods find the range of the data first,
 * widen it where it would be zero, and then turn values into pixels with the small functions px
 * and py.
 */
#include "RunPlot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "NetworkFormat.h"
#include "TextUtils.h"

namespace
{
// In SVG units. The plot is 900 - 90 - 30 = 780 wide in both drawings; the left margin holds the
// tick labels and the turned axis name.
const int kWidth = 900, kPanelHeight = 190, kLeft = 90, kRight = 30, kTop = 60, kGap = 40, kBottom = 60;

// Used for coordinates as well as tick labels. Six significant digits hide the rounding of sums
// such as 0.1 + 0.2, which prints as 0.3. Large values turn to exponent form, which SVG
// coordinates accept.
std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// For text between tags and for attributes in double quotes; the apostrophe is left as it is.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s)
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    return out;
}

// About five round tick values covering [lo, hi].
std::vector<double> ticks(double lo, double hi)
{
    std::vector<double> t;
    const double span = hi - lo;
    // Written as a negation so that a NaN span ends here too. A zero span would otherwise reach
    // log10(0) below.
    if (!(span > 0))
        return {lo};
    // The step is 2, 5 or 10 times a power of ten, the first that exceeds a fifth of the range.
    // For 0 to 730, raw is 146 and mag 100; 1.46 is under 2, so the step is 200 and the ticks are
    // 0, 200, 400 and 600. As the step is at most 2.5 times raw, a range gets between two and five
    // ticks.
    const double raw = span / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / mag < 2 ? 2 * mag : raw / mag < 5 ? 5 * mag : 10 * mag;
    // Starts at the first multiple of the step not below lo. Repeated adding drifts a little, so
    // the tiny allowance keeps a tick that falls on hi, and a value that should be zero is set to
    // 0 instead of being labelled something like 1e-17.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    return t;
}
} // namespace

// Blank lines and lines that start with # are skipped but still counted, so the line number in a
// message is the one an editor shows. Rows read before a bad line stay in `rows`.
bool RunPlot::readLog(const std::string& path, std::vector<Row>& rows, std::string& error)
{
    rows.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    // One slot more than the 7 columns, so that a row with an extra column does not pass for a
    // full one.
    std::string line, tok[8];
    unsigned lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        const unsigned n = NetworkFormat::splitTokens(line, tok, 8);
        // The count is tested first: on a blank line there is no first token to look at.
        if (n == 0 || tok[0][0] == '#')
            continue;
        double v[7];
        bool ok = n == 7;
        for (unsigned i = 0; ok && i < 7; ++i)
        {
            char* end = nullptr;
            // The number must take up the whole token: for "12x" strtod stops at the x and the row
            // is refused. It also accepts "nan" and "inf", which isfinite turns away, as they
            // would spoil the ranges of the plot.
            v[i] = strtod(tok[i].c_str(), &end);
            ok = *end == '\0' && std::isfinite(v[i]);
        }
        if (!ok)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) +
                    ": expected a log row of 7 numbers (Iteration GEDScore EC PairSumScore RawGED "
                    "RawGEDPartial TimeSecs)";
            return false;
        }
        // Columns 5 and 6 had to be numbers but are not kept; the time is the seventh.
        rows.push_back({v[0], v[1], v[2], v[3], v[6]});
    }
    return true;
}

// Draws the same rows against the round or, with byTime, against the seconds. Without rows the
// frames and axes still appear, over 0 to 1 for the horizontal axis, but no line.
std::string RunPlot::svg(const std::vector<Row>& rows, bool byTime, const std::string& title)
{
    struct Series
    {
        const char* label;
        const char* colour;
        // A pointer to the member to plot lets one loop draw the three panels. The comparisons
        // with &Row::ec further down pick out the panel whose axis is treated differently.
        double Row::*field;
    } series[] = {{"GED score of the best agent (lower is better)", "#c0392b", &Row::ged},
                  {"Mean pair score of the best agent (lower is better)", "#2471a3", &Row::pairSum},
                  {"Edge correctness (higher is better)", "#1e8449", &Row::ec}};
    const int panels = 3;
    // Three panels and two gaps: 60 + 570 + 80 + 60 = 770.
    const int height = kTop + panels * kPanelHeight + (panels - 1) * kGap + kBottom;
    const int plotW = kWidth - kLeft - kRight;
    double xlo = 0, xhi = 1;
    if (!rows.empty())
    {
        xlo = xhi = byTime ? rows[0].secs : rows[0].round;
        for (const Row& r : rows)
        {
            const double x = byTime ? r.secs : r.round;
            xlo = std::min(xlo, x);
            xhi = std::max(xhi, x);
        }
    }
    // With one row, or the same x throughout, the range would be zero and px would divide by it;
    // the points then sit at the left edge.
    if (xhi <= xlo)
        xhi = xlo + 1;
    // Over a range of 0 to 200, x = 50 lands at 90 + 0.25 * 780 = 285.
    auto px = [&](double x) { return kLeft + (x - xlo) / (xhi - xlo) * plotW; };

    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + std::to_string(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
         escaped(title) + " (" + std::to_string(rows.size()) + " logged rounds)</text>\n";
    for (int p = 0; p < panels; ++p)
    {
        const Series& se = series[p];
        const int top = kTop + p * (kPanelHeight + kGap), bottom = top + kPanelHeight;
        double ylo = 0, yhi = 1;
        if (!rows.empty())
        {
            // Starts from the first row and not from 0, so that a score far from zero fills its
            // panel.
            ylo = yhi = rows[0].*se.field;
            for (const Row& r : rows)
            {
                ylo = std::min(ylo, r.*se.field);
                yhi = std::max(yhi, r.*se.field);
            }
        }
        // EC shows its full scale from 0 to 1, so plots of different runs can be compared by eye.
        // The other two panels fit their own data.
        if (se.field == &Row::ec)
            ylo = std::min(ylo, 0.0), yhi = std::max(yhi, 1.0);
        if (yhi <= ylo)
            yhi = ylo + 1;
        // Five percent of room keeps the line off the frame: 100 to 200 becomes 95 to 205. EC gets
        // none, so that its frame ends exactly at 0 and 1.
        const double pad = (yhi - ylo) * 0.05;
        ylo -= se.field == &Row::ec ? 0 : pad;
        yhi += se.field == &Row::ec ? 0 : pad;
        // SVG counts y downwards, so the height is taken off the bottom edge: ylo falls on
        // `bottom` and yhi on `top`.
        auto py = [&](double y) { return bottom - (y - ylo) / (yhi - ylo) * kPanelHeight; };

        s += "<g>\n<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
             std::to_string(plotW) + "\" height=\"" + std::to_string(kPanelHeight) +
             "\" fill=\"none\" stroke=\"#444\"/>\n";
        for (double t : ticks(ylo, yhi))
        {
            const std::string y = num(py(t));
            s += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + plotW) + "\" y1=\"" + y +
                 "\" y2=\"" + y + "\" stroke=\"#ddd\"/>\n";
            s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + y + "\" dy=\"4\" text-anchor=\"end\">" +
                 num(t) + "</text>\n";
        }
        for (double t : ticks(xlo, xhi))
        {
            const std::string x = num(px(t));
            s += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + std::to_string(top) + "\" y2=\"" +
                 std::to_string(bottom) + "\" stroke=\"#eee\"/>\n";
            s += "<text x=\"" + x + "\" y=\"" + std::to_string(bottom + 16) + "\" text-anchor=\"middle\">" + num(t) +
                 "</text>\n";
        }
        // Each row adds one "x,y " pair. The polyline is left out when there are no rows.
        std::string points;
        for (const Row& r : rows)
            points += num(px(byTime ? r.secs : r.round)) + "," + num(py(r.*se.field)) + " ";
        if (!points.empty())
            s += "<polyline fill=\"none\" stroke=\"" + std::string(se.colour) + "\" stroke-width=\"2\" points=\"" +
                 points + "\"/>\n";
        // Legend inside the panel's top right corner.
        // Room for the whole label: about 7 pixels a character at this size.
        const int boxW = 46 + 7 * int(strlen(se.label)), lx = kLeft + plotW - boxW - 8, ly = top + 8;
        // SVG paints in the order of the text, so the legend has to come after the line to lie
        // over it; its box is slightly transparent so that a curve behind it still shows.
        s += "<rect x=\"" + std::to_string(lx) + "\" y=\"" + std::to_string(ly) +
             "\" width=\"" + std::to_string(boxW) +
             "\" height=\"22\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n";
        s += "<line x1=\"" + std::to_string(lx + 8) + "\" x2=\"" + std::to_string(lx + 32) + "\" y1=\"" +
             std::to_string(ly + 11) + "\" y2=\"" + std::to_string(ly + 11) + "\" stroke=\"" + se.colour +
             "\" stroke-width=\"2\"/>\n";
        s += "<text x=\"" + std::to_string(lx + 38) + "\" y=\"" + std::to_string(ly + 15) + "\">" +
             escaped(se.label) + "</text>\n";
        // The text is moved to the middle of the panel first and turned there, so it reads
        // upwards; turning it first would send it elsewhere.
        s += "<text transform=\"translate(20," + std::to_string((top + bottom) / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">" + std::string(p == 0 ? "GED score" : p == 1 ? "pair score" : "EC") +
             "</text>\n</g>\n";
    }
    s += "<text x=\"" + std::to_string(kLeft + plotW / 2) + "\" y=\"" + std::to_string(height - 18) +
         "\" text-anchor=\"middle\">" + (byTime ? "seconds of the run" : "round") + "</text>\n";
    s += "</svg>\n";
    return s;
}


// The form readCourse takes back: it skips the first line for its #. A phase has to remain a
// single token, as a line must have exactly three. "start", 0 and 0.25 give the line start, 0.000,
// 0.250000 with tabs between.
std::string RunPlot::courseText(const std::vector<CoursePoint>& points)
{
    std::string t = "# phase\tsecs\tec\n";
    char buf[64];
    for (const CoursePoint& p : points)
    {
        snprintf(buf, sizeof buf, "\t%.3f\t%.6f\n", p.secs, p.ec);
        // The phase is joined outside the buffer, so its length is not bound by the 64 bytes.
        // Rounding the seconds to three decimals can make two times equal but cannot swap them,
        // and readCourse accepts equal ones.
        t += p.phase + buf;
    }
    return t;
}

bool RunPlot::readCourse(const std::string& path, std::vector<CoursePoint>& points, std::string& error)
{
    points.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    // As in readLog, one slot more than the three columns, to notice a fourth.
    std::string line, tok[4];
    unsigned lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        const unsigned n = NetworkFormat::splitTokens(line, tok, 4);
        if (n == 0 || tok[0][0] == '#')
            continue;
        double v[2] = {0, 0};
        bool ok = n == 3;
        for (unsigned i = 0; ok && i < 2; ++i)
        {
            char* end = nullptr;
            // Token 0 is the phase and remains text; the two numbers follow it.
            v[i] = strtod(tok[i + 1].c_str(), &end);
            ok = *end == '\0' && std::isfinite(v[i]);
        }
        // The values are judged only once both have been parsed. Equal times are allowed, so one
        // phase may begin in the second in which another ended. courseSvg relies on this order
        // when it takes the last point as the end of the run.
        ok = ok && v[0] >= 0 && v[1] >= 0 && v[1] <= 1 && (points.empty() || v[0] >= points.back().secs);
        if (!ok)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) +
                    ": expected PHASE SECONDS EC (seconds of 0 or more that never go back, EC within [0, 1])";
            return false;
        }
        points.push_back({tok[0], v[0], v[1]});
    }
    return true;
}

// Time and EC both start at 0 here, so px and py need no lower bound. Unlike svg it writes no XML
// declaration, and the page can paste the result in as it is.
std::string RunPlot::courseSvg(const std::vector<CoursePoint>& points, const std::string& title)
{
    // Given out in the order in which phases first appear, and used again from the start after the
    // sixth.
    static const char* colours[] = {"#7f7f7f", "#1e8449", "#2471a3", "#c0392b", "#8e44ad", "#d68910"};
    const int height = kTop + 2 * kPanelHeight + kBottom, plotW = kWidth - kLeft - kRight;
    const int top = kTop, bottom = kTop + 2 * kPanelHeight;
    // Starting xhi at 1 keeps px from dividing by zero when there are no points or the times are
    // all 0. The floor of 0.05 set below does the same for py when the EC stays at 0. A best EC of
    // 0.4 gives a top of 0.44, and one of 0.95 is held at 1.
    double xhi = 1, yhi = 0;
    for (const CoursePoint& p : points)
        xhi = std::max(xhi, p.secs), yhi = std::max(yhi, p.ec);
    // EC from 0, to a little above the best point so that the rise shows.
    yhi = std::min(1.0, std::max(0.05, yhi * 1.1));
    auto px = [&](double x) { return kLeft + x / xhi * plotW; };
    auto py = [&](double y) { return bottom - y / yhi * (bottom - top); };

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
                    std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                    std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + std::to_string(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" +
         escaped(title) + "</text>\n";
    s += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
         std::to_string(plotW) + "\" height=\"" + std::to_string(bottom - top) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (double t : ticks(0, yhi))
    {
        const std::string y = num(py(t));
        s += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + plotW) + "\" y1=\"" + y +
             "\" y2=\"" + y + "\" stroke=\"#ddd\"/>\n<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + y +
             "\" dy=\"4\" text-anchor=\"end\">" + num(t) + "</text>\n";
    }
    for (double t : ticks(0, xhi))
        s += "<text x=\"" + num(px(t)) + "\" y=\"" + std::to_string(bottom + 16) + "\" text-anchor=\"middle\">" +
             num(t) + "</text>\n";
    // One polyline per run of points of a phase, joined to the point before so the line is unbroken.
    std::vector<std::string> phases;
    // Takes one run of equal phases at a time, from i up to but not including j. Phases a, a, b, a
    // make the runs 0-1, 2 and 3. j always moves past i, since point i matches itself, so the loop
    // ends.
    for (size_t i = 0; i < points.size();)
    {
        size_t j = i;
        while (j < points.size() && points[j].phase == points[i].phase)
            ++j;
        // A phase that comes back later is found again and keeps its first colour: in a, a, b, a
        // the third run gets the colour of the first.
        size_t k = std::find(phases.begin(), phases.end(), points[i].phase) - phases.begin();
        if (k == phases.size())
            phases.push_back(points[i].phase);
        const char* colour = colours[k % (sizeof colours / sizeof *colours)];
        std::string pts;
        // Starting one point early draws the step between two phases in the colour of the later
        // one. The first run has no point before it.
        for (size_t q = i ? i - 1 : 0; q < j; ++q)
            pts += num(px(points[q].secs)) + "," + num(py(points[q].ec)) + " ";
        s += "<polyline class=\"phase\" fill=\"none\" stroke=\"" + std::string(colour) +
             "\" stroke-width=\"2.5\" points=\"" + pts + "\"/>\n";
        // A polyline with a single point shows nothing, so a phase of one point, such as the
        // start, gets a dot.
        if (j - i == 1)
            s += "<circle cx=\"" + num(px(points[i].secs)) + "\" cy=\"" + num(py(points[i].ec)) + "\" r=\"4\" fill=\"" +
                 colour + "\"/>\n";
        // The phase's name where it begins.
        s += "<line x1=\"" + num(px(points[i].secs)) + "\" x2=\"" + num(px(points[i].secs)) + "\" y1=\"" +
             std::to_string(top) + "\" y2=\"" + std::to_string(bottom) + "\" stroke=\"" + colour +
             "\" stroke-dasharray=\"3 3\"/>\n<text x=\"" + num(px(points[i].secs) + 4) + "\" y=\"" +
             std::to_string(top + 14 + 14 * int(k % 3)) + "\" fill=\"" + colour + "\">" + escaped(points[i].phase) +
             "</text>\n";
        i = j;
    }
    if (!points.empty())
    {
        // The text ends at the last point and sits a little to its left and above, so it does not
        // run out over the right edge, where the latest time lies.
        const CoursePoint& last = points.back();
        char buf[32];
        snprintf(buf, sizeof buf, "EC %.4f", last.ec);
        s += "<text class=\"last\" x=\"" + num(px(last.secs) - 4) + "\" y=\"" + num(py(last.ec) - 8) +
             "\" text-anchor=\"end\" font-weight=\"bold\">" + buf + "</text>\n";
    }
    s += "<text transform=\"translate(20," + std::to_string((top + bottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">EC</text>\n<text x=\"" + std::to_string(kLeft + plotW / 2) +
         "\" y=\"" + std::to_string(height - 18) + "\" text-anchor=\"middle\">seconds of the run</text>\n</svg>\n";
    return s;
}
