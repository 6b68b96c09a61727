/*
 * Draws a statistics log as an SVG picture. run reads the rows through readLog, has RunPlot draw
 * them and writes the result. readLog only forwards to RunPlot, and the report command reads its
 * log through it too.
 */
#include "PlotCommand.h"

#include <CLI/CLI.hpp>

#include "RunPlot.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "plot";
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
    return RunPlot::readLog(path, rows, error);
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
    // A log that can be read but has no rows is an error here, because the picture would have
    // nothing to show. The report command only mentions it and goes on.
    if (rows.empty())
    {
        ToolCommon::say(kName, "\"" + _log + "\" holds no log rows");
        return 1;
    }
    return ToolCommon::writeText(kName, _output, RunPlot::svg(rows, _time, _log)) ? 0 : 1;
}
