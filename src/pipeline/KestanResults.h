#pragma once
// What the pipeline reads back from a finished kestan run: the aligned pairs
// of its results report, and from its state file the inputs it replays and
// which group the search moved.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KestanResults
{
  public:
    // Pairs (protein of the variable group, protein of the reference group) of
    // every position of the report where both are present ("-" marks an empty
    // side). False with `error` set when the file cannot be read or a line
    // after the header has fewer than two fields.
    bool readReport(const std::string& path, std::string& error);
    // The settings and inputs of a state file: its "V varGroup" line (0 when
    // there is none) and the paths of its NTWSIF and GRSIGS lines by group.
    bool readState(const std::string& path, std::string& error);

    std::vector<std::pair<std::string, std::string>> pairs;
    uint32_t varGroup = 0;
    std::vector<std::string> networks[2];
    std::vector<std::string> signatures[2];
};
