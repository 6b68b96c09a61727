/*
 * Draws the statistics log of a run as a standalone SVG text. readLog() turns the log into rows,
 * svg() turns rows into a picture without touching any file, and run() joins the two and writes
 * the result. Both helpers are static and free of command state, so other code can call them
 * directly. Within svg() the data ranges are settled first, because the mappings to picture
 * coordinates and the ticks all depend on them.
 */
#include "PlotCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "NetworkFormat.h"
#include "TextUtils.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "plot";
const int kWidth = 900, kPanelHeight = 190, kLeft = 90, kRight = 30, kTop = 60, kGap = 40, kBottom = 60;

// Six significant digits keep the coordinates and labels short: 123.456789 becomes "123.457".
std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Works character by character in a single pass, so the "&" of an entity just written is not
// escaped again.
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
    // Written as a negation so that a NaN span ends here too; a span of 0 would give log10(0)
    // below.
    if (!(span > 0))
        return {lo};
    // The raw step is split into a power of ten and a factor, and the factor is raised to 2, 5 or
    // 10. For 0 to 700, raw is 140 and mag 100, so 1.4 becomes a step of 200 and the ticks are 0,
    // 200, 400 and 600.
    const double raw = span / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / mag < 2 ? 2 * mag : raw / mag < 5 ? 5 * mag : 10 * mag;
    // Starts at the first multiple of the step not below `lo`. The small tolerance keeps the last
    // tick when repeated addition drifts past `hi`, and a value that should be 0 but carries a
    // rounding rest is stored as a plain 0.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    return t;
}
} // namespace

PlotCommand::PlotCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Draw the course of a run from kestan's statistics log (--log) as an SVG "
                                     "picture: the best agent's GED score, its mean pair score and its edge "
                                     "correctness per logged round.");
    _sub->add_option("LOG", _log, "kestan's statistics log")->required();
    _sub->add_option("-o,--output", _output, "The SVG file to write (replaced only when complete)")
        ->type_name("FILE")
        ->required();
    _sub->add_flag("--time", _time, "Seconds of the run on the horizontal axis instead of rounds");
}

bool PlotCommand::selected() const
{
    return _sub->parsed();
}

bool PlotCommand::readLog(const std::string& path, std::vector<Row>& rows, std::string& error)
{
    rows.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    // A row has seven numbers; the eighth slot lets a surplus token show in the count, so that the
    // line is refused.
    std::string line, tok[8];
    unsigned lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        chompNewline(line);
        const unsigned n = NetworkFormat::splitTokens(line, tok, 8);
        // Blank and "#" lines are skipped after lineNo has moved on, so an error names the line as
        // an editor would show it.
        if (n == 0 || tok[0][0] == '#')
            continue;
        double v[7];
        // A wrong count stops the conversion before it starts; `v` then stays unset and is not
        // read, because the error return comes first.
        bool ok = n == 7;
        for (unsigned i = 0; ok && i < 7; ++i)
        {
            char* end = nullptr;
            v[i] = strtod(tok[i].c_str(), &end);
            // The whole token has to be consumed, so "1.5x" fails. Infinities, NaN and numbers too
            // large for a double fail as well, since one of them would spoil the axis range.
            ok = *end == '\0' && std::isfinite(v[i]);
        }
        if (!ok)
        {
            error = "\"" + path + "\" line " + std::to_string(lineNo) +
                    ": expected a log row of 7 numbers (Iteration GEDScore EC PairSumScore RawGED "
                    "RawGEDPartial TimeSecs)";
            return false;
        }
        // Follows the member order of Row, not the log: columns 4 and 5, counted from 0, are
        // checked as numbers but not kept, and the time comes from column 6.
        rows.push_back({v[0], v[1], v[2], v[3], v[6]});
    }
    return true;
}

std::string PlotCommand::svg(const std::vector<Row>& rows, bool byTime, const std::string& title)
{
    // The member pointer lets one loop draw all the panels. A new series needs an entry here, a
    // higher `panels` and its own axis caption near the end of that loop.
    struct Series
    {
        const char* label;
        const char* colour;
        double Row::*field;
    } series[] = {{"GED score of the best agent (lower is better)", "#c0392b", &Row::ged},
                  {"Mean pair score of the best agent (lower is better)", "#2471a3", &Row::pairSum},
                  {"Edge correctness (higher is better)", "#1e8449", &Row::ec}};
    const int panels = 3;
    // With three panels this is 60 + 3 * 190 + 2 * 40 + 60 = 770 units; the plot width is 900 - 90
    // - 30 = 780.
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
    // One row, or rows that share one x, would make px() divide by zero. A single row at round 5
    // gets the range 5 to 6 and sits at the left edge.
    if (xhi <= xlo)
        xhi = xlo + 1;
    // Linear from data to picture units: with a range of 0 to 100, x = 25 lands at 90 + 0.25 * 780
    // = 285.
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
            ylo = yhi = rows[0].*se.field;
            for (const Row& r : rows)
            {
                ylo = std::min(ylo, r.*se.field);
                yhi = std::max(yhi, r.*se.field);
            }
        }
        // Edge correctness is shown on at least the full 0 to 1 scale, so pictures of different
        // runs compare by eye; the other series are scaled to their own data.
        if (se.field == &Row::ec)
            ylo = std::min(ylo, 0.0), yhi = std::max(yhi, 1.0);
        // A flat series needs some height before py() can divide by it. A constant 3 gets 3 to 4,
        // and the padding then makes it 2.95 to 4.05.
        if (yhi <= ylo)
            yhi = ylo + 1;
        const double pad = (yhi - ylo) * 0.05;
        ylo -= se.field == &Row::ec ? 0 : pad;
        yhi += se.field == &Row::ec ? 0 : pad;
        // SVG counts y downwards, so the scaled value is taken off the bottom edge: `ylo` lands on
        // the bottom of the panel and `yhi` on its top.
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
        std::string points;
        // The points follow the order of the log and are not sorted by x.
        for (const Row& r : rows)
            points += num(px(byTime ? r.secs : r.round)) + "," + num(py(r.*se.field)) + " ";
        if (!points.empty())
            s += "<polyline fill=\"none\" stroke=\"" + std::string(se.colour) + "\" stroke-width=\"2\" points=\"" +
                 points + "\"/>\n";
        // Legend inside the panel's top right corner.
        const int lx = kLeft + plotW - 340, ly = top + 8;
        // Comes after the curve because SVG paints later elements over earlier ones. Starting 340
        // units from the right edge with a width of 332 leaves a margin of 8.
        s += "<rect x=\"" + std::to_string(lx) + "\" y=\"" + std::to_string(ly) +
             "\" width=\"332\" height=\"22\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#999\"/>\n";
        s += "<line x1=\"" + std::to_string(lx + 8) + "\" x2=\"" + std::to_string(lx + 32) + "\" y1=\"" +
             std::to_string(ly + 11) + "\" y2=\"" + std::to_string(ly + 11) + "\" stroke=\"" + se.colour +
             "\" stroke-width=\"2\"/>\n";
        s += "<text x=\"" + std::to_string(lx + 38) + "\" y=\"" + std::to_string(ly + 15) + "\">" +
             escaped(se.label) + "</text>\n";
        // The move comes before the turn, so the caption is rotated about its own middle at the
        // panel's half height.
        s += "<text transform=\"translate(20," + std::to_string((top + bottom) / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">" + std::string(p == 0 ? "GED score" : p == 1 ? "pair score" : "EC") +
             "</text>\n</g>\n";
    }
    s += "<text x=\"" + std::to_string(kLeft + plotW / 2) + "\" y=\"" + std::to_string(height - 18) +
         "\" text-anchor=\"middle\">" + (byTime ? "seconds of the run" : "round") + "</text>\n";
    s += "</svg>\n";
    return s;
}

int PlotCommand::run()
{
    std::vector<Row> rows;
    std::string error;
    if (!readLog(_log, rows, error))
    {
        ToolCommon::say(kName, error);
        return 1;
    }
    // svg() can draw empty axes, but here a log without rows counts as a failure and no file is
    // written.
    if (rows.empty())
    {
        ToolCommon::say(kName, "\"" + _log + "\" holds no log rows");
        return 1;
    }
    return ToolCommon::writeText(kName, _output, svg(rows, _time, _log)) ? 0 : 1;
}
