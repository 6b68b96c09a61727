#pragma once
// kestan-tools report NET1 NET2 ALIGNMENT [--log LOG] [--course FILE]
// [--truth MAPPING] [--bitscores FILE] [--go1 GAF --go2 GAF [--go-evidence
// CODES]] [--orthologs F] -o FILE.html: the report page of an alignment (see
// ReportPage).
#include <string>

#include "FunctionInput.h"

namespace CLI
{
class App;
}

class ReportCommand
{
  public:
    explicit ReportCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _net[2];
    std::string _alignment;
    std::string _log;
    std::string _truth;
    std::string _course;
    std::string _bitscores;
    FunctionInput _function;
    std::string _layout = "own";
    std::string _output;
    std::string _format;
    std::string _group[2];
    size_t _maxDrawn;
};
