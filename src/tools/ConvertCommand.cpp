/*
 * Turns a network file into another format, or a list of bitscores into a matrix or a file of
 * pairs. run() hands over to _RunBitscores() when --from is bitscores; otherwise it settles the
 * formats, reads IN, refuses names that the target would split, and has write() build the whole
 * text in memory. OUT is written only after these checks pass, and the remarks on what was left
 * out follow a successful write. The options must have been parsed before run() is called.
 */
#include "ConvertCommand.h"

#include <CLI/CLI.hpp>

#include "BitscoreTable.h"
#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "convert";
// Bits of PlainNetwork::directions: 1 runs from an edge's first protein to its second, 2 the other
// way, and 3 = 1 | 2 is both. write() tests single bits with & and compares with kBoth to
// recognise an undirected interaction.
const uint8_t kForward = 1, kBack = 2, kBoth = 3;

// out/yeast.ntw gives yeast and a.b.gw gives a.b. A leading dot does not start an extension, so
// .ntw stays whole, and a path that ends in a slash has no base name and gives net.
std::string stem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base.empty() ? "net" : base;
}

std::string counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
} // namespace

ConvertCommand::ConvertCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Convert a network between SIF, NTW, LEDA (.gw) and edge list files.");
    _sub->add_option("IN", _in, "Network file to read")->required();
    _sub->add_option("OUT", _out, "File to write (replaced only when complete)")->required();
    _sub->add_option("--from", _from, ToolCommon::formatHelp("IN") + "; or bitscores (see below)")->type_name("F");
    _sub->add_option("--to", _to, "Write OUT as sif, ntw, gw or el whatever its extension")->type_name("F");
    _sub->add_option("--group", _group,
                     "The group to read from an NTW file of two; for other inputs, the group name written to an "
                     "NTW file (default: the name of OUT without its extension)")
        ->type_name("NAME");
    // The parser insists on two values when the option is given but does not require the option,
    // so _RunBitscores() checks the count itself.
    _sub->add_option("--networks", _networks,
                     "With --from bitscores: the two networks; only pairs of a protein of each are kept")
        ->type_name("NET1 NET2")
        ->expected(2);
    ToolCommon::addReadOptions(_sub);
    _sub->footer("With --from bitscores, IN is BLAST tabular output: \"a b bitscore\" or the 12 columns of "
                 "-outfmt 6 (bitscore last), either protein first; --to is blast (the matrix file of kestan's "
                 "--blast, rows NET1) or seqsim (the file of kestan's --seqsim, NET1's protein first). A pair "
                 "with a bitscore above 0 is 0.5 + 0.5 r, r its score over the geometric mean of its two "
                 "proteins' self-scores (a protein without one taking its best score instead) and at most 1, "
                 "other pairs 0; a pair given twice keeps its highest score; lines "
                 "that are no such row, and rows naming a protein outside the networks, are skipped and counted. "
                 "OUT's format is told by its extension: .sif, .ntw, .gw; anything else is an edge list. Self-loops and "
                 "repeated interactions are dropped. What OUT's format cannot hold is said on standard error: "
                 "proteins without interactions (all but LEDA) and directions (edge lists).");
}

bool ConvertCommand::selected() const
{
    return _sub->parsed();
}

// A first pass over the edges finds which proteins have interactions and whether one of the edges
// is one-way; the switch then builds the text. Names are not checked here, so the caller must keep
// names with blanks away from the formats that split on them. A format without a case of its own
// comes out as an edge list.
std::string ConvertCommand::write(const PlainNetwork& net, int format, const std::string& group,
                                  size_t& isolatedLost, size_t& directionsLost)
{
    isolatedLost = directionsLost = 0;
    bool directed = false;
    std::vector<bool> linked(net.nodeCount(), false);
    for (size_t i = 0; i < net.edges.size(); ++i)
    {
        directed = directed || net.directions[i] != kBoth;
        linked[net.edges[i].first] = linked[net.edges[i].second] = true;
    }
    // LEDA lists the proteins on lines of their own. The other formats name a protein only through
    // its interactions, so one without any disappears.
    if (format != NetworkFormat::LEDA)
        for (bool l : linked)
            isolatedLost += !l;

    std::string text;
    auto line = [&text](const std::string& a, const char* sep, const std::string& b) {
        text += a;
        text += sep;
        text += b;
        text += '\n';
    };
    switch (format)
    {
    case NetworkFormat::SIF:
        for (size_t i = 0; i < net.edges.size(); ++i)
        {
            const std::string& a = net.names[net.edges[i].first];
            const std::string& b = net.names[net.edges[i].second];
            // The source goes first: an edge (A, B) with directions 2 is written as B d A.
            if (net.directions[i] == kBoth)
                line(a, " u ", b);
            else
                line(net.directions[i] == kForward ? a : b, " d ", net.directions[i] == kForward ? b : a);
        }
        break;
    case NetworkFormat::NTW:
        text = "group protA protB\n";
        for (size_t i = 0; i < net.edges.size(); ++i)
        {
            const std::string& a = net.names[net.edges[i].first];
            const std::string& b = net.names[net.edges[i].second];
            // No line says "both ways" here, so such an interaction passes both tests and takes
            // two lines, one for each order of its proteins.
            if (net.directions[i] & kForward)
                line(group + " " + a, " ", b);
            if (net.directions[i] & kBack)
                line(group + " " + b, " ", a);
        }
        break;
    case NetworkFormat::LEDA:
    {
        // Undirected files hold each interaction once; directed ones hold
        // every direction as an edge of its own.
        text = "LEDA.GRAPH\nstring\nvoid\n";
        // A single one-way interaction makes the whole file directed. Three interactions of which
        // one is one-way give 2 + 2 + 1 = 5 edge lines under -1; if all three ran both ways, they
        // would give 3 lines under -2.
        text += directed ? "-1\n" : "-2\n";
        text += std::to_string(net.nodeCount()) + "\n";
        for (const std::string& name : net.names)
            text += "|{" + name + "}|\n";
        // The number of edge lines stands before them in the file but is known only after the
        // loop, so they are collected apart.
        std::string edges;
        size_t count = 0;
        for (size_t i = 0; i < net.edges.size(); ++i)
        {
            // Edges refer to proteins by position, counted from 1 in the order of the name lines
            // above, so index 0 is written as 1. Reordering those lines alone would attach edges
            // to the wrong proteins.
            const std::string a = std::to_string(net.edges[i].first + 1);
            const std::string b = std::to_string(net.edges[i].second + 1);
            // In an undirected file only the forward bit is kept, which leaves one line for each
            // interaction.
            const uint8_t d = directed ? net.directions[i] : kForward;
            if (d & kForward)
                edges += a + " " + b + " 0 |{}|\n", ++count;
            if (d & kBack)
                edges += b + " " + a + " 0 |{}|\n", ++count;
        }
        text += std::to_string(count) + "\n" + edges;
        break;
    }
    default:
        for (size_t i = 0; i < net.edges.size(); ++i)
        {
            directionsLost += net.directions[i] != kBoth;
            line(net.names[net.edges[i].first], "\t", net.names[net.edges[i].second]);
        }
        break;
    }
    return text;
}

// Both networks are read before the scores, because the table keys its pairs by protein index and
// drops names outside them. The first failure returns 1, and the closing remarks come after the
// write, so they describe a file that was written.
int ConvertCommand::_RunBitscores(const std::string& to)
{
    if (to != "blast" && to != "seqsim")
    {
        ToolCommon::say(kName, "bitscores convert --to blast or --to seqsim, not \"" + to + "\"");
        return 1;
    }
    if (_networks.size() != 2)
    {
        ToolCommon::say(kName, "bitscores need --networks NET1 NET2");
        return 1;
    }
    PlainNetwork net[2];
    for (int g = 0; g < 2; ++g)
        if (!ToolCommon::readNetwork(kName, _networks[g], "", "", net[g]))
            return 1;
    BitscoreTable table;
    std::string error;
    if (!table.read(_in, net[0], net[1], error))
    {
        ToolCommon::say(kName, error);
        return 1;
    }
    const std::string text = to == "blast" ? table.matrixText(net[0], net[1]) : table.seqSimText(net[0], net[1]);
    if (!ToolCommon::writeText(kName, _out, text))
        return 1;
    const std::string note = table.skippedNote();
    if (!note.empty())
        ToolCommon::say(kName, _in + ": " + note);
    ToolCommon::say(kName, _out + ": " + std::to_string(table.scores.size()) +
                               " pairs, each " + BitscoreTable::number(BitscoreTable::kHitFloor) +
                               " for the hit and the rest by its bitscore over the geometric mean of its proteins' "
                               "self-scores (" + std::to_string(table.selfScored) + " given) or else best scores");
    return 0;
}

int ConvertCommand::run()
{
    if (_from == "bitscores")
        return _RunBitscores(_to);
    NetworkFormat::Kind to = NetworkFormat::fromPath(_out);
    if (!_to.empty() && !NetworkFormat::fromName(_to, to))
    {
        ToolCommon::say(kName, "unknown format \"" + _to + "\" (known: " + NetworkFormat::knownNames() + ")");
        return 1;
    }
    // Relies on the order of the enumeration, where the kinds that can be written come before CSV.
    // A new kind placed ahead of CSV would pass this test and be written as an edge list unless
    // write() gets a case for it.
    if (to >= NetworkFormat::CSV)
    {
        ToolCommon::say(kName, std::string("convert writes sif, ntw, gw or el, not ") + NetworkFormat::name(to));
        return 1;
    }
    NetworkFormat::Kind from;
    bool known = false;
    // Worked out only to decide whether --group selects a group of IN; the reader is given _from
    // as it stands.
    from = NetworkFormat::fromReadPath(_in, known);
    if (!_from.empty() && !NetworkFormat::fromName(_from, from))
    {
        ToolCommon::say(kName, "unknown format \"" + _from + "\" (known: " + NetworkFormat::knownNames() + ")");
        return 1;
    }
    PlainNetwork net;
    if (!ToolCommon::readNetwork(kName, _in, _from, from == NetworkFormat::NTW ? _group : "", net, true))
        return 1;
    // Only an edge list is written split on tabs; the other formats split
    // on blanks, as kestan reads them.
    if (to != NetworkFormat::EDGE_LIST)
    {
        // Every such name is counted, but only the first is kept for the message. example is set
        // whenever blanks is above 0, so it can be dereferenced below, and it points into
        // net.names, which must not change meanwhile.
        size_t blanks = 0;
        const std::string* example = nullptr;
        for (const std::string& name : net.names)
            if (name.find_first_of(" \t\v\f") != std::string::npos)
                ++blanks, example = example ? example : &name;
        if (blanks)
        {
            ToolCommon::say(kName, _in + ": " + counted(blanks, "protein name holds", "protein names hold") +
                                       " blanks (\"" + *example + "\"), which " + NetworkFormat::name(to) +
                                       " cannot hold: write an edge list (tab-separated) instead");
            return 1;
        }
    }
    // The group that was read wins, then --group, then the name of OUT, so out/yeast.ntw gets the
    // group yeast when nothing else names one. Only the NTW case of write() uses it.
    const std::string group = !net.group.empty() ? net.group : !_group.empty() ? _group : stem(_out);
    size_t isolated = 0, directions = 0;
    const std::string text = write(net, to, group, isolated, directions);
    if (!ToolCommon::writeText(kName, _out, text))
        return 1;
    const std::string target = std::string(to == NetworkFormat::EDGE_LIST ? "an edge list" : std::string("a ") + NetworkFormat::name(to) + " file");
    // kestan-tools reads a SIF line with one name as a protein alone; kestan
    // itself reads triples whatever the lines, so such a line is not written.
    const std::string cannot = to == NetworkFormat::SIF ? "kestan's own SIF reader cannot hold (a line with its name "
                                                          "alone would merge with the next)"
                                                        : target + " cannot hold";
    if (isolated)
        ToolCommon::say(kName, _out + ": left out " + counted(isolated, "protein", "proteins") +
                                   " without interactions, which " + cannot);
    if (directions)
        ToolCommon::say(kName, _out + ": wrote " + counted(directions, "one-way interaction", "one-way interactions") +
                                   " as undirected, since an edge list holds no direction");
    // isolated is above 0 only when the format loses such proteins, so the difference is the
    // number that OUT holds.
    ToolCommon::say(kName, _out + ": " + counted(net.nodeCount() - isolated, "protein", "proteins") + ", " +
                               counted(net.edges.size(), "interaction", "interactions") + " as " +
                               NetworkFormat::name(to));
    return 0;
}
