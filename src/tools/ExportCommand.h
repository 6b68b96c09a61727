#pragma once
// kestan-tools export NET1 NET2 ALIGNMENT -o FILE.graphml: both networks and
// the alignment as one GraphML graph, for Cytoscape desktop, NetworkX and other
// graph programs. Nodes carry their network (NET1 or NET2), name and partner;
// edges their network and whether they are conserved, only in NET1 or only in
// NET2.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI
{
class App;
}
class PlainNetwork;

class ExportCommand
{
  public:
    explicit ExportCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

    // The GraphML text; `map` aligns S into L, S being `net1` when `sIsNet1`.
    // Adds to `replaced` the characters that XML cannot hold.
    static std::string graphml(const PlainNetwork& net1, const PlainNetwork& net2, const std::string& file1,
                               const std::string& file2, bool sIsNet1, const std::vector<uint32_t>& map,
                               size_t& replaced);
    // `text` as XML character data or attribute value: markup characters
    // escaped, bytes that are not UTF-8 and characters XML 1.0 does not allow
    // written as U+FFFD, counted in `replaced`.
    static std::string xmlText(const std::string& text, size_t& replaced);

  private:
    CLI::App* _sub;
    std::string _net[2];
    std::string _alignment;
    std::string _output;
    std::string _format;
    std::string _group[2];
};
