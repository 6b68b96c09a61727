/*
 * Turns a results report into a sorted list of protein pairs with group 0 on the left. The
 * constructor ties the command line options to the object's fields, so the object has to stay in
 * place until parsing is over and run() has read them. run() loads the report, learns its column
 * order from the state file, lets complete() fill free positions if two networks were named, then
 * sorts and writes everything in one go. A step that fails ends the command with status 1 before
 * the output is written.
 */
#include "PairsCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <unistd.h>

#include "AlignmentCompletion.h"
#include "AlignmentMeasures.h"
#include "DataHolder.h"
#include "KestanResults.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "pairs";
const uint32_t kNone = AlignmentMeasures::kUnaligned;
const std::string kReportSuffix = ".txt";

typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Counts every interaction once at each of its ends, so a self-interaction would add two to its
// protein.
std::vector<uint64_t> degrees(const PlainNetwork& n)
{
    std::vector<uint64_t> d(n.nodeCount(), 0);
    for (const auto& e : n.edges)
        ++d[e.first], ++d[e.second];
    return d;
}

// Fills the free positions of `pairs` (group 0 first) as align does without
// signatures: by conserved interactions, then by degree distance.
bool complete(const PlainNetwork* net, const std::string* paths, Pairs& pairs, uint32_t& added)
{
    // From here on work is done from the smaller network S to the larger L; `s` is the group that
    // S belongs to and is needed again to turn the pairs back.
    const int s = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount()) ? 0 : 1;
    const PlainNetwork& S = net[s];
    const PlainNetwork& L = net[1 - s];
    std::vector<uint32_t> map(S.nodeCount(), kNone);
    std::vector<bool> used(L.nodeCount(), false);
    for (const auto& p : pairs)
    {
        // Signed and wider than an index, so that a negative result can stand for a name that is
        // not in the network.
        const int64_t i[2] = {net[0].find(p.first), net[1].find(p.second)};
        for (int g = 0; g < 2; ++g)
            if (i[g] < 0)
            {
                ToolCommon::say(kName, "the report pairs " + p.first + " with " + p.second + ", but " +
                                           (g ? p.second : p.first) + " is not a protein of \"" + paths[g] +
                                           "\"");
                return false;
            }
        // Turns (group 0, group 1) into (S, L): with s = 1, `a` comes from the second name and `b`
        // from the first.
        const uint32_t a = uint32_t(i[s]), b = uint32_t(i[1 - s]);
        // The mapping has to stay one to one, and a repeat can occur on either side: `map` shows a
        // protein of S seen before, `used` one of L.
        if (map[a] != kNone || used[b])
        {
            ToolCommon::say(kName, "the report aligns " + (map[a] != kNone ? S.names[a] : L.names[b]) + " twice");
            return false;
        }
        map[a] = b;
        used[b] = true;
    }
    const std::vector<uint64_t> degS = degrees(S), degL = degrees(L);
    // Fills `map` in place and yields the number of pairs it added. The callback takes the S index
    // first, in line with the two degree tables.
    added = AlignmentCompletion::complete(S, L, map, [&](uint32_t a, uint32_t b) {
        return calcDegreeDistance(degS[a], degS[a], degL[b], degL[b]);
    });
    // The list is rebuilt from `map`, which already holds the report's pairs. Each entry is used
    // as an index into L.names, so the completion must leave none at kNone.
    pairs.clear();
    for (uint32_t a = 0; a < map.size(); ++a)
    {
        const std::string& x = S.names[a];
        const std::string& y = L.names[map[a]];
        pairs.emplace_back(s == 0 ? x : y, s == 0 ? y : x);
    }
    return true;
}
} // namespace

PairsCommand::PairsCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Write the aligned pairs of kestan's results report as two tab-separated "
                                     "columns, the protein of group 0 first, in name order.");
    _sub->add_option("RESULTS", _results, "kestan's results report (the state file's name with .txt)")->required();
    _sub->add_option("-o,--output", _output, "Write to FILE (replaced only when complete) instead of standard output")
        ->type_name("FILE");
    // With exactly two values required, a non-empty `_complete` can be indexed at 0 and 1 in
    // run().
    _sub->add_option("--complete", _complete,
                     "Pair the proteins left on free positions as align does; NET1 is the network of group 0")
        ->type_name("NET1 NET2")
        ->expected(2);
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("Which column of the report holds group 0 is read from the state file beside it (RESULTS "
                 "without .txt); without one, the report's first column is taken for group 0.");
}

bool PairsCommand::selected() const
{
    return _sub->parsed();
}

int PairsCommand::run()
{
    KestanResults report;
    std::string error;
    if (!report.readReport(_results, error))
    {
        ToolCommon::say(kName, error);
        return 1;
    }
    // The strict comparison keeps the subtraction from wrapping and refuses a bare ".txt", which
    // would leave an empty path. "run7.txt" leads to the state file "run7".
    const bool hasSuffix = _results.size() > kReportSuffix.size() &&
                           _results.compare(_results.size() - kReportSuffix.size(), std::string::npos,
                                            kReportSuffix) == 0;
    const std::string statePath = hasSuffix ? _results.substr(0, _results.size() - kReportSuffix.size()) : "";
    KestanResults state;
    // A state file that is absent only causes a message, and varGroup keeps its initial 0; one
    // that exists but cannot be read ends the command.
    if (!statePath.empty() && access(statePath.c_str(), F_OK) == 0)
    {
        if (!state.readState(statePath, error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
    }
    else
        ToolCommon::say(kName, "no state file beside \"" + _results + "\": its first column is taken for group 0");

    Pairs pairs;
    // The report puts the variable group first. With varGroup 1 a report line (x, y) therefore
    // becomes (y, x), which puts group 0 in front.
    for (const auto& p : report.pairs)
        pairs.emplace_back(state.varGroup == 0 ? p.first : p.second, state.varGroup == 0 ? p.second : p.first);
    // Taken now because complete() replaces the list with the full one.
    const size_t fromReport = pairs.size();
    uint32_t added = 0;
    if (!_complete.empty())
    {
        PlainNetwork net[2];
        for (int g = 0; g < 2; ++g)
            if (!ToolCommon::readNetwork(kName, _complete[g], _format, _group[g], net[g]))
                return 1;
        if (!complete(net, _complete.data(), pairs, added))
            return 1;
    }
    // Needed after the completion too, which leaves the pairs in the order of S. Ties on the first
    // name are settled by the second.
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const auto& p : pairs)
        text += p.first + "\t" + p.second + "\n";
    if (!ToolCommon::writeText(kName, _output, text))
        return 1;
    if (!_complete.empty())
        ToolCommon::say(kName, std::to_string(pairs.size()) + " pairs (" + std::to_string(fromReport) +
                                   " from the report, " + std::to_string(added) + " completed)");
    return 0;
}
