#include "ToolCommon.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AlignPipeline.h"
#include "AlignmentMeasures.h"
#include "AtomicFile.h"
#include "RunProgress.h"

void ToolCommon::say(const char* command, const std::string& text)
{
    RunProgress::say(command, text);
}

void ToolCommon::addAlignmentArguments(CLI::App* sub, std::string* net, std::string& alignment)
{
    sub->add_option("NET1", net[0], "First network: .sif, .ntw, .gw (LEDA) or else an edge list")->required();
    sub->add_option("NET2", net[1], "Second network")->required();
    sub->add_option("ALIGNMENT", alignment,
                    "kestan's results report (STATE.txt) or pairs, two names a line, either network first")
        ->required();
}

void ToolCommon::addFormatOptions(CLI::App* sub, std::string& format, std::string& group1, std::string& group2)
{
    sub->add_option("--format", format, "Read both networks as sif, ntw, gw or el whatever their extensions")
        ->type_name("F");
    sub->add_option("--group1", group1, "The group to read from NET1 when it is an NTW file with two")
        ->type_name("NAME");
    sub->add_option("--group2", group2, "The group to read from NET2 when it is an NTW file with two")
        ->type_name("NAME");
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
    NetworkFormat::Kind kind = NetworkFormat::fromPath(path);
    if (!format.empty() && !NetworkFormat::fromName(format, kind))
    {
        say(command, "unknown format \"" + format + "\" (known: sif, ntw, gw, el)");
        return false;
    }
    std::string error;
    if (!net.read(path, kind, group, error))
    {
        say(command, error);
        return false;
    }
    if (keepDirections)
    {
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

bool ToolCommon::writeText(const char* command, const std::string& path, const std::string& text)
{
    if (path.empty())
    {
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
    if (!file.write(text) || !file.commit())
    {
        say(command, "cannot write \"" + path + "\": " + strerror(errno));
        return false;
    }
    return true;
}
