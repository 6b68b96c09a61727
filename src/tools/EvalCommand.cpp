/*
 * Scores an alignment of two networks and prints the ratios followed by the counts behind them.
 * run() reads the networks, settles which is S and which is L, and loads the alignment as a map
 * from proteins of S to proteins of L that the later measures share. Topological figures come from
 * AlignmentMeasures and functional ones from FunctionInput; both end up in one list of rows,
 * printed as lines or as JSON. The first input that fails to load ends the run with 1, before a
 * result is printed.
 */
#include "EvalCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "AlignmentInput.h"
#include "AlignmentMeasures.h"
#include "PlainNetwork.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "eval";
} // namespace

EvalCommand::EvalCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Measure an alignment of NET1 and NET2: EC, ICS, S3, LCCS and, given the "
                                     "true pairs, NC, given GO annotations, GOC and the mean Jaccard index, given "
                                     "orthologs, their share, with the counts behind them.");
    ToolCommon::addAlignmentArguments(_sub, _net, _alignment);
    CLI::Option* truth =
        _sub->add_option("--truth", _truth, "The true pairs, in the same form as ALIGNMENT: gives NC")
            ->type_name("MAPPING");
    // The parser refuses both options together, so run() needs no rule for which of them wins.
    _sub->add_flag("--truth-by-name", _truthByName, "Proteins of the same name are the true pairs: gives NC")
        ->excludes(truth);
    _function.addOptions(_sub, "GOC and JACCARD");
    _sub->add_flag("--json", _json, "Write one JSON object instead of lines of name and value");
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("The networks are read as undirected simple graphs. S is the network with fewer proteins "
                 "(NET1 on a tie), L the other: EC = conserved / E(S), ICS = conserved / E(L[image of S]), "
                 "S3 = conserved / (E(S) + E(L[image]) - conserved), LCCS = interactions of the largest "
                 "connected conserved subgraph / E(S), NC = true pairs found / true pairs. GOC = aligned pairs "
                 "sharing a GO term / aligned pairs whose two proteins are both annotated, JACCARD = the mean "
                 "over those pairs of |shared terms| / |terms of either|; neither counts the three roots "
                 "(GO:0008150, GO:0003674, GO:0005575) nor protein binding (GO:0005515). ORTHOLOGS = aligned "
                 "pairs that the ortholog list names / aligned pairs.");
}

bool EvalCommand::selected() const
{
    return _sub->parsed();
}

int EvalCommand::run()
{
    PlainNetwork net[2];
    for (int g = 0; g < 2; ++g)
        if (!ToolCommon::readNetwork(kName, _net[g], _format, _group[g], net[g]))
            return 1;
    // The map is indexed by proteins of S, so the side must be settled before an alignment is
    // loaded. net itself stays in command-line order, which is why sIsNet1 goes along to the calls
    // that take both networks or the map.
    const bool sIsNet1 = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount());
    const PlainNetwork& S = net[sIsNet1 ? 0 : 1];
    const PlainNetwork& L = net[sIsNet1 ? 1 : 0];

    if (!_function.load(kName, net))
        return 1;

    AlignmentInput input;
    std::vector<uint32_t> map;
    if (!input.load(kName, _alignment, net, _net, sIsNet1, false, map))
        return 1;
    AlignmentMeasures m = AlignmentMeasures::of(S, L, map);

    const bool withTruth = _truthByName || !_truth.empty();
    if (withTruth)
    {
        std::vector<uint32_t> truth(S.nodeCount(), AlignmentMeasures::kUnaligned);
        if (_truthByName)
        {
            for (uint32_t v = 0; v < S.nodeCount(); ++v)
            {
                // A name that L lacks gives a negative result, so the sign is tested before
                // narrowing to 32 bits; that protein keeps kUnaligned and has no true pair.
                const int64_t w = L.find(S.names[v]);
                if (w >= 0)
                    truth[v] = uint32_t(w);
            }
        }
        else
        {
            AlignmentInput truthInput;
            if (!truthInput.load(kName, _truth, net, _net, sIsNet1, true, truth))
                return 1;
        }
        // Must come before truePairs, correct and nc() are read. Without true pairs the NC row
        // still appears, with the message explaining its 0.
        m.compareWith(map, truth);
        if (m.truePairs == 0)
            ToolCommon::say(kName, "no true pairs: NC is 0");
    }

    struct Row
    {
        const char* name;
        double value;
        // Chooses the decimals in the output. Counts travel as double too, which is exact up to
        // 2^53.
        bool ratio;
    };
    // With 6 conserved interactions, 8 in S and 10 induced in L, EC is 6 / 8 = 0.75, ICS is 6 / 10
    // = 0.6 and S3 is 6 / (8 + 10 - 6) = 0.5. Rows are printed in the order they are added.
    std::vector<Row> rows = {{"EC", m.ec(), true},
                             {"ICS", m.ics(), true},
                             {"S3", m.s3(), true},
                             {"LCCS", m.lccs(), true}};
    if (withTruth)
        rows.push_back({"NC", m.nc(), true});
    // Called whatever was given; its figures become rows only under withGo() or withOrthologs().
    const FunctionMeasures f = _function.measure(map, sIsNet1);
    if (_function.withGo())
    {
        rows.push_back({"GOC", f.goc(), true});
        rows.push_back({"JACCARD", f.jaccard(), true});
    }
    if (_function.withOrthologs())
        rows.push_back({"ORTHOLOGS", f.orthologShare(), true});
    rows.push_back({"aligned", double(m.aligned), false});
    rows.push_back({"edges_S", double(m.edgesS), false});
    rows.push_back({"conserved", double(m.conserved), false});
    rows.push_back({"induced_L", double(m.inducedL), false});
    rows.push_back({"lccs_proteins", double(m.lccsNodes), false});
    rows.push_back({"lccs_interactions", double(m.lccsEdges), false});
    if (withTruth)
    {
        rows.push_back({"true_pairs", double(m.truePairs), false});
        rows.push_back({"correct_pairs", double(m.correct), false});
    }
    if (_function.withGo())
    {
        rows.push_back({"go_annotated_pairs", double(f.annotatedPairs), false});
        rows.push_back({"go_sharing_pairs", double(f.sharingPairs), false});
    }
    if (_function.withOrthologs())
    {
        rows.push_back({"ortholog_pairs", double(f.orthologPairs), false});
        rows.push_back({"ortholog_listed", double(f.listedProteins), false});
    }

    std::string text = _json ? "{" : "";
    // A 64-bit count has at most 20 digits, so a row's value fits with room to spare.
    char buf[64];
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& r = rows[i];
        // A ratio of 2/3 is printed as 0.6667 in lines and as 0.666667 in JSON; a count of 12 is
        // printed as 12 in both.
        if (r.ratio)
            snprintf(buf, sizeof buf, _json ? "%.6f" : "%.4f", r.value);
        else
            snprintf(buf, sizeof buf, "%.0f", r.value);
        // The row names are fixed words without quotes or backslashes, so they go into the JSON
        // unescaped.
        if (_json)
            text += std::string(i ? ", " : "") + "\"" + r.name + "\": " + buf;
        else
            text += std::string(r.name) + "\t" + buf + "\n";
    }
    if (_json)
        text += "}\n";
    return ToolCommon::writeText(kName, "", text) ? 0 : 1;
}
