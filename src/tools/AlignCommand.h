#pragma once
// kestan-tools align NET1 NET2 [options] [-- KESTAN-OPTIONS...]: from two
// network files to a finished, scored alignment in one command. The command
// reads the two networks, turns its command line into AlignOptions and runs
// the pipeline (AlignPipeline); then it writes PREFIX.aln and the report
// page PREFIX.html and prints EC, ICS and S3 (and SEQ with sequence
// similarity).
#include <string>

#include "AlignOptions.h"
#include "AlignResult.h"
#include "GoAnnotations.h"
#include "PlainNetwork.h"

namespace CLI
{
class App;
}

class AlignCommand
{
  public:
    explicit AlignCommand(CLI::App& app);
    // Takes the arguments after "--" of an align command line for kestan;
    // returns the argument count that is left for the command-line parser.
    int takeKestanOptions(int argc, char** argv);
    bool selected() const;
    // The exit status.
    int run();
    // The options of the parsed command line.
    AlignOptions options() const;

    // Writes PREFIX.aln and PREFIX.html of a result and prints its measures;
    // the exit status of the command.
    // `go`: the GO annotations of NET1 and NET2, for the page (both or none).
    static int write(const AlignResult& result, const AlignOptions& options, const PlainNetwork& net1,
                     const PlainNetwork& net2, const GoAnnotations* go = nullptr);

  private:
    CLI::App* _sub;
    AlignOptions _o;
    std::string _format;
    std::string _group[2];
    std::string _go[2];
    bool _prematch = false;
    bool _noPrematch = false;
    bool _noGraphlets = false;
    bool _noSeed = false;
    bool _kestanSearch = false;
    bool _noKestanSearch = false;
    unsigned _pop = 0;
    unsigned _seeds = 0;
    std::vector<std::string> _kestanOptions;
};
