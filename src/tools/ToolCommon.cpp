/*
 * Carries the shared steps of a subcommand: declaring its options, reading what those options
 * name, and writing the result. The option functions run before parsing and leave their mark in
 * two function-local statics, the read options and the table of group option names, which
 * readNetwork consults afterwards. The readers share one pattern: a failure is put in a string,
 * told through say and returned as false, while notes on skipped input are told and the result is
 * still true.
 */
#include "ToolCommon.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <charconv>
#include <map>

#include "AlignPipeline.h"
#include "AlignmentMeasures.h"
#include "AtomicFile.h"
#include "RunProgress.h"

namespace
{
// One instance for the whole process: addReadOptions binds --taxon and --min-score to its fields,
// and readNetwork copies it. Being static, it is still there when the parser fills the bound
// fields later.
PlainNetwork::Options& options()
{
    static PlainNetwork::Options o;
    return o;
}

// The option that names the group of a command's network, by the address of
// the string it fills: commands on two networks have --group1 and --group2.
std::map<const std::string*, std::string>& groupOptions()
{
    // Filled by addFormatOptions. The key is an address, so a lookup succeeds just for the very
    // string object that was registered; a copy with the same text is not found.
    static std::map<const std::string*, std::string> names;
    return names;
}

std::string joined(const std::vector<std::string>& parts, const char* sep)
{
    // The separator goes in front of a part once there is text before it, so {"a", "b"} with ", "
    // gives "a, b" and an empty list gives an empty string.
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : sep) + p;
    return out;
}
} // namespace

void ToolCommon::say(const char* command, const std::string& text)
{
    RunProgress::say(command, text);
}

void ToolCommon::addAlignmentArguments(CLI::App* sub, std::string* net, std::string& alignment)
{
    sub->add_option("NET1", net[0], "First network: SIF, NTW, LEDA, edge list, CSV, PSI-MITAB, STRING links or GraphML, gzip-compressed or not (see --format)")->required();
    sub->add_option("NET2", net[1], "Second network")->required();
    sub->add_option("ALIGNMENT", alignment,
                    "kestan's results report (STATE.txt) or pairs, two names a line, either network first")
        ->required();
}

std::string ToolCommon::formatHelp(const char* what)
{
    return std::string("Read ") + what + " as " + NetworkFormat::knownNames() +
           " (default: by extension, .sif .ntw .gw .csv .graphml, and by content: GraphML, LEDA, PSI-MITAB, STRING "
           "links, CSV; anything else is an edge list, tab-separated when its first line has a tab). gzip-compressed "
           "files are told by their first bytes and read as they are";
}

// Attaches a check that CLI11 runs on the option's text: an empty answer accepts the value, other
// text is the error shown to the user.
void ToolCommon::wholeNumber(CLI::Option* option, unsigned long long lo, unsigned long long hi)
{
    const std::string name = option->get_name();
    option->check(
        [lo, hi](const std::string& text) {
            // from_chars takes neither blanks nor a sign for an unsigned type, reports overflow in
            // r.ec, and leaves r.ptr at the first character it did not use. With the range 0 to
            // 1000, "12x" therefore fails on r.ptr, "-1" on r.ec and "1001" on the upper bound.
            unsigned long long v = 0;
            const char* end = text.data() + text.size();
            auto r = std::from_chars(text.data(), end, v);
            if (!text.empty() && r.ec == std::errc() && r.ptr == end && v >= lo && v <= hi)
                return std::string();
            return "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not \"" +
                   text + "\"";
        },
        "");
}

const PlainNetwork::Options& ToolCommon::readOptions()
{
    return options();
}

void ToolCommon::addReadOptions(CLI::App* sub)
{
    PlainNetwork::Options& o = options();
    sub->add_option("--taxon", o.taxon,
                    "PSI-MITAB and STRING files: keep only the interactions whose two proteins are of one of these "
                    "taxa (NCBI taxon ids, comma-separated, e.g. 9606 or 4932,9606)")
        ->type_name("ID");
    wholeNumber(sub->add_option("--min-score", o.minScore,
                                "STRING links: keep only the links of at least this combined score (0 to 1000)")
                    ->type_name("S"),
                0, 1000);
}

void ToolCommon::addFormatOptions(CLI::App* sub, std::string& format, std::string& group1, std::string& group2)
{
    sub->add_option("--format", format, formatHelp("both networks"))->type_name("F");
    // Remembers which option fills which string, so that readNetwork can name the right one in its
    // error. The caller has to hand these same two strings on to readNetwork, and they must live
    // until then.
    groupOptions()[&group1] = "--group1";
    groupOptions()[&group2] = "--group2";
    sub->add_option("--group1", group1, "The group to read from NET1 when it is an NTW file with two")
        ->type_name("NAME");
    sub->add_option("--group2", group2, "The group to read from NET2 when it is an NTW file with two")
        ->type_name("NAME");
    addReadOptions(sub);
}

bool ToolCommon::namesWithoutBlanks(const char* command, const std::string& path, const PlainNetwork& net)
{
    return AlignPipeline::namesWithoutBlanks(command, path, net);
}

bool ToolCommon::choosePrematch(const char* command, const PlainNetwork& net1, const PlainNetwork& net2, int forced)
{
    return AlignPipeline::choosePrematch(command, net1, net2,
                                         forced > 0   ? AlignOptions::Prematch::Yes
                                         : forced < 0 ? AlignOptions::Prematch::No
                                                      : AlignOptions::Prematch::Auto);
}

bool ToolCommon::readNetwork(const char* command, const std::string& path, const std::string& format,
                             const std::string& group, PlainNetwork& net, bool keepDirections)
{
    // A copy, so that the group of this network does not stay behind in the shared options for the
    // next one read.
    PlainNetwork::Options o = options();
    o.group = group;
    std::string error;
    if (!net.read(path, format, o, error))
    {
        // Tests whether the error ends with kPickGroup. The length is compared first because the
        // subtraction is unsigned and would wrap for a shorter error, making compare throw.
        if (error.size() >= PlainNetwork::kPickGroup.size() &&
            error.compare(error.size() - PlainNetwork::kPickGroup.size(), std::string::npos, PlainNetwork::kPickGroup) == 0)
        {
            // Completes the sentence with the option to use: "--group1" or "--group2" for a
            // registered string, "--group" for a command that reads one network.
            auto it = groupOptions().find(&group);
            error += " with " + (it == groupOptions().end() ? std::string("--group") : it->second);
        }
        say(command, error);
        return false;
    }
    if (net.readAsNotable || !net.notes.empty() || !net.skipped.empty())
        say(command, path + ": read as " + net.readAs + (net.notes.empty() ? "" : "; " + joined(net.notes, "; ")) +
                         (net.skipped.empty() ? "" : "; skipped " + joined(net.skipped, ", ")));
    if (keepDirections)
    {
        // With directions kept, the full summary would say too much, so three counts go into an
        // otherwise blank network and its droppedSummary puts them into words.
        PlainNetwork tally;
        tally.selfLoops = net.selfLoops;
        tally.repeated = net.repeated;
        tally.unknownTypes = net.unknownTypes;
        const std::string dropped = tally.droppedSummary();
        if (!dropped.empty())
            say(command, path + ": " + dropped);
        return true;
    }
    const std::string dropped = net.droppedSummary();
    if (!dropped.empty())
        say(command, path + ": read as an undirected simple graph: " + dropped);
    return true;
}

bool ToolCommon::readBitscores(const char* command, const std::string& path, const PlainNetwork& net1,
                               const PlainNetwork& net2, BitscoreTable& table)
{
    std::string error;
    if (!table.read(path, net1, net2, error))
    {
        say(command, error);
        return false;
    }
    if (!table.skippedNote().empty())
        say(command, table.skippedNote());
    return true;
}

bool ToolCommon::readGo(const char* command, const std::string path[2], const PlainNetwork net[2], GoAnnotations go[2])
{
    // True when exactly one of the two paths is given. After this check both are empty or both
    // set, which is why the loop below looks at path[0] alone; with both empty nothing is read and
    // the answer is true.
    if (path[0].empty() != path[1].empty())
    {
        say(command, "--go1 and --go2 go together: the shared terms need both networks' annotations");
        return false;
    }
    for (int g = 0; g < 2 && !path[0].empty(); ++g)
    {
        std::string error;
        if (!go[g].read(path[g], net[g], error))
        {
            say(command, error);
            return false;
        }
        if (!go[g].skippedNote(path[g]).empty())
            say(command, go[g].skippedNote(path[g]));
    }
    return true;
}

bool ToolCommon::writeText(const char* command, const std::string& path, const std::string& text)
{
    if (path.empty())
    {
        // The flush is part of the check: fwrite may leave the text in the buffer, and an error
        // such as a full disk then shows up first in fflush.
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
        {
            say(command, std::string("cannot write to standard output: ") + strerror(errno));
            return false;
        }
        return true;
    }
    AtomicFile file(path);
    if (!file.open(false))
    {
        say(command, "cannot write \"" + path + "\": " + strerror(errno));
        return false;
    }
    // The text counts as written when commit has succeeded too, so a failure of either step is
    // reported and returns false.
    if (!file.write(text) || !file.commit())
    {
        say(command, "cannot write \"" + path + "\": " + strerror(errno));
        return false;
    }
    return true;
}
