#pragma once
// GraphML, read with pugixml: the nodes of the file's first graph (nested
// graphs included) are the proteins, named by their "name" data where the
// file declares a node key of that name, else by their id; each edge is one
// interaction, directed as the graph's edgedefault or the edge's own
// "directed" attribute says. Hyperedges are skipped and counted.
#include <string>

class InputText;
class PlainNetwork;

class GraphmlReader
{
  public:
    static bool read(InputText& in, const std::string& path, PlainNetwork& net, std::string& error);
    // The same on a whole document in memory.
    static bool readText(const std::string& text, const std::string& path, PlainNetwork& net, std::string& error);
};
