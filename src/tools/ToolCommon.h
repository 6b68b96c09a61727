#pragma once
// What the subcommands share: their messages on standard error, the options
// of the commands on an alignment, and reading a network file as the user
// named it.
#include <string>

#include "BitscoreTable.h"
#include "GoAnnotations.h"
#include "PlainNetwork.h"

namespace CLI
{
class App;
class Option;
}

class ToolCommon
{
  public:
    // "kestan-tools <command>: <text>" on standard error.
    static void say(const char* command, const std::string& text);
    // NET1, NET2 and ALIGNMENT, the arguments of a command on an alignment.
    static void addAlignmentArguments(CLI::App* sub, std::string* net, std::string& alignment);
    // --format, --group1 and --group2, for reading NET1 and NET2, and the
    // options of addReadOptions.
    static void addFormatOptions(CLI::App* sub, std::string& format, std::string& group1, std::string& group2);
    // --taxon and --min-score, which every network read in this run obeys
    // (one subcommand runs per process).
    static void addReadOptions(CLI::App* sub);
    // What those options asked for.
    static const PlainNetwork::Options& readOptions();
    // The help text of --format.
    static std::string formatHelp(const char* what);
    // A check that the option's value is a whole number from `lo` to `hi`,
    // saying the range when it is not.
    static void wholeNumber(CLI::Option* option, unsigned long long lo, unsigned long long hi);
    // Reads `path` in the format named by `format` (empty: by its name and
    // content). On failure says why and returns false. Says what it was read
    // as when that is more than its name says, what was skipped, and what
    // reading it as an undirected simple graph dropped, or with
    // `keepDirections` only the self-loops and repeated interactions.
    static bool readNetwork(const char* command, const std::string& path, const std::string& format,
                            const std::string& group, PlainNetwork& net, bool keepDirections = false);
    // False, saying so, when a protein name holds a blank (as a tab-separated
    // file or GraphML allows): the files made for kestan split on blanks.
    static bool namesWithoutBlanks(const char* command, const std::string& path, const PlainNetwork& net);
    // Whether to pair proteins of the same name in advance. `forced` above 0
    // (--prematch) or below (--no-prematch) decides; otherwise only when at
    // least half the proteins of the smaller network have a namesake in the
    // other, as two versions of one network have and two species mostly have
    // not. Says which was chosen and why.
    static bool choosePrematch(const char* command, const PlainNetwork& net1, const PlainNetwork& net2, int forced);
    // Reads BLAST bitscores between net1 and net2 from `path` into `table`, saying
    // what was skipped; on failure says why and returns false.
    static bool readBitscores(const char* command, const std::string& path, const PlainNetwork& net1,
                              const PlainNetwork& net2, BitscoreTable& table);
    // Reads the GO annotations of both networks (`path` of NET1 and of NET2,
    // both or neither given), saying what was skipped; on failure says why
    // and returns false.
    static bool readGo(const char* command, const std::string path[2], const PlainNetwork net[2],
                       GoAnnotations go[2]);
    // Writes `text` to `path` through a temporary file, or to standard output
    // when `path` is empty. On failure says why and returns false.
    static bool writeText(const char* command, const std::string& path, const std::string& text);
};
