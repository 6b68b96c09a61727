#pragma once
// kestan-tools plot LOG -o FILE.svg [--time]: the course of a run from
// kestan's statistics log, as an SVG picture (drawn by RunPlot).
#include <string>
#include <vector>

#include "RunPlot.h"

namespace CLI
{
class App;
}

class PlotCommand
{
  public:
    explicit PlotCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

    using Row = RunPlot::Row;
    // The rows of a log; false with `error` naming the line that is not one.
    static bool readLog(const std::string& path, std::vector<Row>& rows, std::string& error);

  private:
    CLI::App* _sub;
    std::string _log;
    std::string _output;
    bool _time = false;
};
