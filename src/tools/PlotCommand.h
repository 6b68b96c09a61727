#pragma once
// kestan-tools plot LOG -o FILE.svg [--time]: the course of a run from
// kestan's statistics log, as an SVG picture.
#include <string>
#include <vector>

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

    struct Row
    {
        double round, ged, ec, pairSum, secs;
    };
    // The rows of a log; false with `error` naming the line that is not one.
    static bool readLog(const std::string& path, std::vector<Row>& rows, std::string& error);
    // The picture: one panel per series over a shared round (or time) axis.
    static std::string svg(const std::vector<Row>& rows, bool byTime, const std::string& title);

  private:
    CLI::App* _sub;
    std::string _log;
    std::string _output;
    bool _time = false;
};
