/*
 * Writes two networks and their alignment as one graph file. run() picks the format from --to or
 * else from the output name, loads the networks, the alignment and any bitscores, and hands them
 * to GraphExport, which builds the text in memory. The file is written last, so an input that
 * fails to load ends the run with 1 before the output is touched.
 */
#include "ExportCommand.h"

#include <CLI/CLI.hpp>

#include "AlignmentInput.h"
#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "GraphExport.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "export";

// The length is tested first, since a shorter s would make the unsigned subtraction wrap. Case
// matters: a name ending in .CYJS does not match .cyjs.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

ExportCommand::ExportCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Write NET1, NET2 and their alignment as one graph file: GraphML (for "
                                     "Cytoscape, NetworkX and other graph programs) or Cytoscape.js JSON (.cyjs).");
    ToolCommon::addAlignmentArguments(_sub, _net, _alignment);
    _sub->add_option("-o,--output", _output,
                     "The file to write (replaced only when complete): Cytoscape.js JSON when named .cyjs or .json, "
                     "GraphML otherwise")
        ->type_name("FILE")
        ->required();
    // Other values are refused during parsing, so run() can treat whatever is not cyjs as graphml.
    _sub->add_option("--to", _to, "The format, whatever FILE's extension")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"graphml", "cyjs"}));
    _sub->add_option("--bitscores", _bitscores,
                     "BLAST bitscores between NET1 and NET2 (as align reads them): each aligned pair's bitscore")
        ->type_name("FILE");
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("Node ids are a0, a1, ... for NET1 and b0, b1, ... for NET2. Node data: network (NET1 or NET2), "
                 "name, degree (an integer) and, for an aligned protein only, partner (the aligned protein's "
                 "name) and partner_id, and with --bitscores the pair's bitscore (a number) when BLAST gave one. "
                 "Edge data: network and status: conserved (both proteins aligned to two that interact), "
                 "net1_only or net2_only.");
}

bool ExportCommand::selected() const
{
    return _sub->parsed();
}

int ExportCommand::run()
{
    // GraphML unless asked or named otherwise, as before there was a choice.
    const std::string to = !_to.empty() ? _to : endsWith(_output, ".cyjs") || endsWith(_output, ".json") ? "cyjs" : "graphml";
    PlainNetwork net[2];
    for (int g = 0; g < 2; ++g)
        if (!ToolCommon::readNetwork(kName, _net[g], _format, _group[g], net[g]))
            return 1;
    // Settled before loading, because the map runs from the smaller network to the larger, while
    // net and the file names stay in command-line order.
    const bool sIsNet1 = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount());
    AlignmentInput input;
    std::vector<uint32_t> map;
    if (!input.load(kName, _alignment, net, _net, sIsNet1, false, map))
        return 1;
    BitscoreTable bits;
    if (!_bitscores.empty() && !ToolCommon::readBitscores(kName, _bitscores, net[0], net[1], bits))
        return 1;
    // Holds pointers to net, map and bits rather than copies, so these locals must stay alive and
    // unchanged until graph has produced its text.
    GraphExport::Input in;
    in.net[0] = &net[0];
    in.net[1] = &net[1];
    in.file[0] = _net[0];
    in.file[1] = _net[1];
    in.sIsNet1 = sIsNet1;
    in.map = &map;
    // Null means that --bitscores was not given, which differs from a table that kept no pair.
    in.bitscores = _bitscores.empty() ? nullptr : &bits;
    const GraphExport graph(in);
    // Filled in by whichever writer runs, so it can be read only after the text is built.
    size_t replaced = 0;
    const std::string text = to == "cyjs" ? graph.cyjs(replaced) : graph.graphml(replaced);
    if (replaced)
        ToolCommon::say(kName, "wrote " + std::to_string(replaced) +
                                   (replaced == 1 ? " character" : " characters") + " of the names that " +
                                   (to == "cyjs" ? "are not UTF-8" : "XML cannot hold") + " as U+FFFD");
    return ToolCommon::writeText(kName, _output, text) ? 0 : 1;
}
