#pragma once
// kestan-tools graphlets NET [-o FILE] [--threads N] [--format F] [--group NAME]:
// the graphlet signature of every protein of a network, in the layout of
// kestan's --grsig.
#include <string>

namespace CLI
{
class App;
}

class GraphletsCommand
{
  public:
    explicit GraphletsCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _net;
    std::string _output;
    std::string _format;
    std::string _group;
    unsigned _threads = 0;
};
