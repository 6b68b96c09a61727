#pragma once
// kestan-tools export NET1 NET2 ALIGNMENT -o FILE.graphml|FILE.cyjs: both
// networks and the alignment as one graph (see GraphExport), for Cytoscape
// desktop, NetworkX and other graph programs.
#include <string>

namespace CLI
{
class App;
}

class ExportCommand
{
  public:
    explicit ExportCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _net[2];
    std::string _alignment;
    std::string _output;
    std::string _to;
    std::string _bitscores;
    std::string _format;
    std::string _group[2];
};
