#pragma once
// kestan-tools pairs RESULTS [-o FILE] [--complete NET1 NET2]: the aligned
// pairs of kestan's results report as two columns, the protein of group 0
// first, in name order; optionally with the free positions filled.
#include <string>
#include <vector>

namespace CLI
{
class App;
}

class PairsCommand
{
  public:
    explicit PairsCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _results;
    std::string _output;
    std::vector<std::string> _complete;
    std::string _format;
    std::string _group[2];
};
