#pragma once
// kestan-tools eval NET1 NET2 ALIGNMENT [--truth MAPPING | --truth-by-name]
// [--go1 F --go2 F [--go-evidence CODES]] [--orthologs F] [--json]: the
// topological measures of an alignment, its node correctness against a known
// mapping, and its functional measures.
#include <string>

#include "FunctionInput.h"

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
    FunctionInput _function;
};
