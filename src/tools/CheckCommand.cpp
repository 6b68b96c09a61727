/*
 * Reads each named network file, derives figures from its edges and writes them as rows of name
 * and value. run() parses a file through PlainNetwork, then opens it again as text, since
 * looksLike() and cutNames() judge the words as written. The rows of all files gather in one
 * string that is written after the last file, while warnings are said as they arise. run() works
 * from members that parsing the command line fills, so it must come after that.
 */
#include "CheckCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "InputText.h"
#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "check";
const size_t kSampleLines = 1000;
const size_t kFewTypes = 5;

// Distinct names as written that a reader cuts at their first '|'.
size_t cutNames(const std::string& text, NetworkFormat::Kind kind)
{
    std::set<std::string> cut;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
    {
        // LEDA wraps a label as |{name}|, and those outer bars must not count as part of the name.
        // Two characters go at each end: |{P1|x}| has 8, so substr(2, 4) leaves P1|x, which
        // counts, while the empty edge label |{}| leaves nothing.
        if (kind == NetworkFormat::LEDA)
        {
            if (word.size() < 4 || word.compare(0, 2, "|{") != 0)
                continue;
            word = word.substr(2, word.size() - 4);
        }
        if (word.find('|') != std::string::npos)
            cut.insert(word);
    }
    return cut.size();
}
} // namespace

// The options are bound to the members by reference, so the object must stay at one address until
// the command line is parsed. app owns the subcommand that _sub points to.
CheckCommand::CheckCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Say what a network file holds before a long run: proteins, interactions, "
                                     "what reading drops, components, degrees, names that are cut, its format: what it was read as and "
                                     "what was skipped.");
    _sub->add_option("NET", _nets, "Network files: SIF, NTW, LEDA, edge list, CSV, PSI-MITAB, STRING links or GraphML, gzip-compressed or not (see --format)")->required();
    _sub->add_option("--format", _format, ToolCommon::formatHelp("every NET"))->type_name("F");
    _sub->add_option("--group", _group, "The group to read from NTW files that hold two")->type_name("NAME");
    ToolCommon::addReadOptions(_sub);
    _sub->footer("One line per finding, \"name<TAB>value\", under a line with the file's name. Exit status 1 when "
                 "a file cannot be read.");
}

bool CheckCommand::selected() const
{
    return _sub->parsed();
}

// Decides from the shapes of the first kSampleLines content lines; blank and # lines do not use up
// that limit. A line of one word does, but speaks for no format.
std::string CheckCommand::looksLike(const std::string& text)
{
    std::istringstream in(text);
    std::string line, tok[4];
    size_t pairs = 0, triples = 0, typed = 0, seen = 0;
    std::set<std::string> firsts, middles;
    bool first = true;
    while (seen < kSampleLines && std::getline(in, line))
    {
        const unsigned n = NetworkFormat::splitTokens(line, tok, 4);
        if (n == 0 || tok[0][0] == '#')
            continue;
        if (first && tok[0] == "LEDA.GRAPH")
            return "gw";
        // The first content line may be a heading, as in NTW files, so it never counts as a
        // triple; with two words it still counts as a pair.
        const bool header = first;
        first = false;
        ++seen;
        if (n == 2)
            ++pairs;
        else if (n >= 3 && !header) // SIF lines may name several targets
        {
            ++triples;
            std::string t = tok[1];
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(tolower(c)); });
            typed += NetworkFormat::toolsSifType(t) != NetworkFormat::SIF_UNKNOWN;
            firsts.insert(tok[0]);
            middles.insert(t);
        }
    }
    if (pairs > triples)
        return "el";
    if (triples == 0)
        return "";
    // NTW lines share a group word in front; SIF lines use a few
    // interaction types (pp, pd, ...) in the middle.
    if (firsts.size() <= 2 && middles.size() > firsts.size() && typed * 2 < triples)
        return "ntw";
    // Ten triples with one first word, ten different middles and no known type have already gone
    // to ntw. The rest are sif when at least half the types are known or there are at most
    // kFewTypes different middles, counted in lower case so that PP and pp are one.
    return typed * 2 >= triples || middles.size() <= kFewTypes ? "sif" : "";
}

// A file that cannot be read sets the status and is passed over, so the others still get their
// rows. An unknown --format ends the run at once, since it would apply to every file.
int CheckCommand::run()
{
    int status = 0;
    std::string out;
    for (const std::string& path : _nets)
    {
        bool known = false;
        // Used here only to decide whether --group applies, with --format overriding the path. The
        // reader is given _format itself, and net.kind is what the rest of the loop goes by.
        NetworkFormat::Kind named = NetworkFormat::fromReadPath(path, known);
        if (!_format.empty() && !NetworkFormat::fromName(_format, named))
        {
            ToolCommon::say(kName, "unknown format \"" + _format + "\" (known: " + NetworkFormat::knownNames() + ")");
            return 1;
        }
        PlainNetwork net;
        PlainNetwork::Options options = ToolCommon::readOptions();
        options.group = named == NetworkFormat::NTW ? _group : "";
        std::string error;
        if (!net.read(path, _format, options, error))
        {
            ToolCommon::say(kName, error);
            status = 1;
            continue;
        }
        const NetworkFormat::Kind kind = net.kind;
        std::string text;
        InputText decoded;
        if (decoded.open(path, error))
            text = decoded.rest();
        // The formats told by their content need no second opinion.
        const bool guess = kind == NetworkFormat::SIF || kind == NetworkFormat::NTW || kind == NetworkFormat::EDGE_LIST;
        // Stays empty for tab-separated files and formats told by content, which turns off both
        // the warning and the remark in the format row.
        const std::string looks = guess && !net.tabSeparated ? looksLike(text) : "";
        const std::string readAs = NetworkFormat::name(kind);
        if (!looks.empty() && looks != readAs)
            ToolCommon::say(kName, "\"" + path + "\" is read as " + readAs + " but looks like " + looks +
                                       (looks == "el" ? " (an edge list)" : "") + ": give --format " + looks +
                                       " if it is one");
        if (net.sifAloneLines + net.sifMultiTargetLines > 0)
        {
            auto lines = [](uint64_t n, const char* what) {
                return std::to_string(n) + (n == 1 ? " line with " : " lines with ") + what;
            };
            ToolCommon::say(kName, "\"" + path + "\": kestan itself reads SIF as triples whatever the lines and would "
                                                 "read this file otherwise (" +
                                       lines(net.sifAloneLines, "a protein alone") + ", " +
                                       lines(net.sifMultiTargetLines, "several targets") +
                                       "); kestan-tools align passes kestan one interaction per line");
        }

        // One pass over the edges gives degrees and, through a union-find forest in root, the
        // components. Five proteins with edges 0-1 and 1-2 give 3 components, 2 isolated proteins,
        // a largest component of 3 and degrees from 0 to 2.
        std::vector<uint64_t> degree(net.nodeCount(), 0);
        std::vector<uint32_t> root(net.nodeCount());
        for (uint32_t v = 0; v < root.size(); ++v)
            root[v] = v;
        auto find = [&root](uint32_t v) {
            // Path halving: v is pointed at its grandparent and the search moves there, so chains
            // shorten as they are walked. With root[0] = 1 and root[1] = root[2] = 2, a search
            // from 0 sets root[0] to 2 and ends.
            while (root[v] != v)
                v = root[v] = root[root[v]];
            return v;
        };
        size_t oneWay = 0;
        for (size_t i = 0; i < net.edges.size(); ++i)
        {
            ++degree[net.edges[i].first];
            ++degree[net.edges[i].second];
            // When both ends already share a root, this writes the root onto itself and changes
            // nothing.
            root[find(net.edges[i].first)] = find(net.edges[i].second);
            // 3 has the bits of both directions set; any other value is counted as one-way.
            oneWay += net.directions[i] != 3;
        }
        std::vector<uint64_t> size(net.nodeCount(), 0);
        size_t components = 0, isolated = 0;
        for (uint32_t v = 0; v < root.size(); ++v)
        {
            // The roots are final only once every edge is joined, hence a second loop. Each
            // component has exactly one protein that is its own root, and its size is kept under
            // that index.
            components += find(v) == v;
            isolated += degree[v] == 0;
            ++size[find(v)];
        }
        // max_element and min_element return end() for an empty range, which must not be
        // dereferenced, so a network without proteins gives 0.
        const uint64_t largest = size.empty() ? 0 : *std::max_element(size.begin(), size.end());
        const uint64_t minDeg = degree.empty() ? 0 : *std::min_element(degree.begin(), degree.end());
        const uint64_t maxDeg = degree.empty() ? 0 : *std::max_element(degree.begin(), degree.end());
        out += path + "\n";
        auto row = [&out](const char* name, const std::string& value) { out += std::string(name) + "\t" + value + "\n"; };
        row("format", readAs + (looks.empty() || looks == readAs ? "" : " (looks like " + looks + ")"));
        row("read_as", net.readAs);
        for (const std::string& note : net.notes)
            row("note", note);
        for (const std::string& s : net.skipped)
            row("skipped", s);
        if (net.skipped.empty())
            row("skipped", "nothing");
        if (!net.group.empty())
            row("group", net.group);
        row("proteins", std::to_string(net.nodeCount()));
        row("interactions", std::to_string(net.edges.size()));
        row("lines_of_interactions", std::to_string(net.interactions));
        row("self_loops", std::to_string(net.selfLoops));
        row("repeated_or_reversed", std::to_string(net.repeated));
        row("one_way", std::to_string(oneWay));
        row("unknown_sif_types", std::to_string(net.unknownTypes));
        row("isolated", std::to_string(isolated));
        row("components", std::to_string(components));
        row("largest_component", std::to_string(largest));
        row("degree_min", std::to_string(minDeg));
        row("degree_max", std::to_string(maxDeg));
        row("names_cut_at_bar", std::to_string(cutNames(text, kind)));
    }
    if (!ToolCommon::writeText(kName, "", out))
        return 1;
    return status;
}
