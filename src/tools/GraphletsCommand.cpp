/*
 * Provides the graphlets subcommand, from its options to the written signature table. The
 * constructor registers the options and binds them to members; after parsing, selected tells
 * whether this subcommand was named and run does the work. run reads the network, counts with
 * SignatureMaker and writes the text, and a failure to read or write gives exit status 1.
 */
#include "GraphletsCommand.h"

#include <CLI/CLI.hpp>
#include <climits>

#include "PhaseProgress.h"
#include "PlainNetwork.h"
#include "SignatureMaker.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "graphlets";
}

GraphletsCommand::GraphletsCommand(CLI::App& app)
{
    // The app owns the subcommand and _sub only points to it. The options refer to the members of
    // this object, so it has to stay in place until parsing is done.
    _sub = app.add_subcommand(kName, "Count the graphlet signature of every protein of a network: its 73 orbit "
                                     "counts on the graphlets of 2 to 5 nodes, in the layout of kestan's --grsig.");
    _sub->add_option("NET", _net, "Network file: SIF, NTW, LEDA, edge list, CSV, PSI-MITAB, STRING links or GraphML, gzip-compressed or not (see --format)")->required();
    _sub->add_option("-o,--output", _output, "Write to FILE (replaced only when complete) instead of standard output")
        ->type_name("FILE");
    ToolCommon::wholeNumber(
        _sub->add_option("--threads", _threads, "Worker threads (default 0: one per processor)")->type_name("N"), 0,
        UINT_MAX);
    _sub->add_option("--format", _format, ToolCommon::formatHelp("NET"))->type_name("F");
    _sub->add_option("--group", _group, "The group to read from an NTW file that holds two")->type_name("NAME");
    ToolCommon::addReadOptions(_sub);
    _sub->footer("The network is read as an undirected simple graph: directions, self-loops and repeated "
                 "interactions are dropped (one line on standard error says so). A progress bar is drawn on "
                 "standard error when it is a terminal, else one line gives the time of the count.");
}

bool GraphletsCommand::selected() const
{
    return _sub->parsed();
}

int GraphletsCommand::run()
{
    PlainNetwork net;
    // The names are checked before the count, so an unsuitable file fails before the long work
    // begins.
    if (!ToolCommon::readNetwork(kName, _net, _format, _group, net) || !ToolCommon::namesWithoutBlanks(kName, _net, net))
        return 1;
    // count() gets a pointer to this object, so it must live at least as long as the call.
    PhaseProgress progress(kName, "counted the graphlet signatures of " + _net);
    std::vector<SignatureMaker::Counts> rows = SignatureMaker::count(net, _threads, &progress);
    return ToolCommon::writeText(kName, _output, SignatureMaker::text(net, rows, false)) ? 0 : 1;
}
