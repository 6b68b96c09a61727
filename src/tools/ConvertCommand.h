#pragma once
// kestan-tools convert IN OUT [--from F] [--to F] [--group NAME]: a network
// from one file format into another, saying what the target cannot hold; or
// BLAST bitscores into the inputs of kestan's --blast or --seqsim.
#include <string>
#include <vector>

namespace CLI
{
class App;
}
class PlainNetwork;

class ConvertCommand
{
  public:
    explicit ConvertCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

    // The text of `net` in `format`; what it cannot hold is counted into
    // `isolatedLost` (proteins without interactions) and `directionsLost`
    // (one-way interactions written as undirected).
    static std::string write(const PlainNetwork& net, int format, const std::string& group, size_t& isolatedLost,
                             size_t& directionsLost);

  private:
    CLI::App* _sub;
    std::string _in;
    std::string _out;
    std::string _from;
    std::string _to;
    std::string _group;
    std::vector<std::string> _networks;

    int _RunBitscores(const std::string& to);
};
