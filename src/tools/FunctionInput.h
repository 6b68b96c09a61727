#pragma once
// The options of the functional measures that eval and report share (--go1,
// --go2, --go-evidence, --orthologs), reading their files and measuring an
// alignment with them.
#include <string>
#include <vector>

#include "FunctionMeasures.h"
#include "GoAnnotations.h"
#include "OrthologList.h"

namespace CLI
{
class App;
}

class PlainNetwork;

class FunctionInput
{
  public:
    // `goWhat` ends the help of --go1: what the annotations give the command.
    void addOptions(CLI::App* sub, const std::string& goWhat);
    // Reads the files given, saying on standard error what was skipped; on
    // failure says why and returns false.
    bool load(const char* command, const PlainNetwork* net);
    bool withGo() const { return !_goFile[0].empty(); }
    bool withOrthologs() const { return !_orthologFile.empty(); }
    // The measures of `map` (S into L); sIsNet1 says which network S is.
    FunctionMeasures measure(const std::vector<uint32_t>& map, bool sIsNet1) const;

    GoAnnotations go[2];
    OrthologList orthologs;

  private:
    std::string _goFile[2];
    std::string _evidence;
    std::string _orthologFile;
};
