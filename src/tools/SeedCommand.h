#pragma once
// kestan-tools seed NET1 NET2 [-o FILE] [--threads N] [options]: a seed-and-
// extend alignment of two networks on its own, in seconds: the layout of the
// pipeline's .aln file (a protein of NET1, a tab, its partner in NET2, one pair
// a line), and its EC, ICS and S3.
#include <cstdint>
#include <string>

#include "PlainNetwork.h"

namespace CLI
{
class App;
}

class SeedCommand
{
  public:
    explicit SeedCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

  private:
    CLI::App* _sub;
    std::string _path[2];
    std::string _group[2];
    PlainNetwork _net[2];
    std::string _output;
    std::string _format;
    std::string _seqsim;
    std::string _objective = "s3"; // lower case
    std::string _bitscores;
    double _seqWeight = -1; // < 0: the default
    unsigned _threads = 0;
    unsigned _draws = 1;
    uint32_t _seed = 1;
    bool _noGraphlets = false;
    bool _prematch = false;
    bool _noPrematch = false;
};
