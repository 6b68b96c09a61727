#pragma once
// kestan-tools eval NET1 NET2 ALIGNMENT [--truth MAPPING | --truth-by-name]
// [--json]: the topological measures of an alignment, and its node
// correctness against a known mapping.
#include <string>

namespace CLI
{
class App;
}

class EvalCommand
{
  public:
    explicit EvalCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _net[2];
    std::string _alignment;
    std::string _truth;
    bool _truthByName = false;
    bool _json = false;
    std::string _format;
    std::string _group[2];
};
