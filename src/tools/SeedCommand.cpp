/*
 * Runs the seed-and-extend aligner as a command of its own. The constructor binds the options to
 * members, and run reads both networks, copies the settings into an AlignOptions and leaves the
 * alignment to AlignPipeline::seedOnly. The result maps the proteins of S to those of L, whichever
 * network S is, so run turns the pairs back to the order of the command line, sorts them and
 * writes them. A summary and the three scores follow only when the writing succeeded.
 */
#include "SeedCommand.h"

#include <CLI/CLI.hpp>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AlignOptions.h"
#include "AlignPipeline.h"
#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "PhaseProgress.h"
#include "SeedExtendAligner.h"
#include "SignatureMaker.h"
#include "SimpleGraph.h"
#include "TextUtils.h"
#include "ThreadPool.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "seed";
} // namespace

SeedCommand::SeedCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Align two networks by seed and extend alone, in seconds: pairs of the most "
                                     "alike proteins by graphlet signature as seeds, grown outward through the "
                                     "neighbourhoods of the pairs made, then improved by swaps for S3.");
    _sub->add_option("NET1", _path[0], "First network: .sif, .ntw, .gw (LEDA) or else an edge list")->required();
    _sub->add_option("NET2", _path[1], "Second network, in any of the same formats")->required();
    _sub->add_option("-o,--output", _output,
                     "Write the alignment to FILE (replaced only when complete) instead of standard output")
        ->type_name("FILE");
    ToolCommon::wholeNumber(
        _sub->add_option("--threads", _threads, "Worker threads (default 0: one per processor)")->type_name("N"), 0,
        UINT_MAX);
    // The lower bound is 1, as there must be at least one draw to keep.
    ToolCommon::wholeNumber(_sub->add_option("--draws", _draws,
                                             "Draw N alignments with different random tie-breaking and keep the one "
                                             "of best S3 (default 1)")
                                ->type_name("N"),
                            1, UINT_MAX);
    // With ignore_case the check also replaces the value by the listed spelling, so S3 arrives in
    // _objective as s3 and later code can rely on lower case.
    _sub->add_option("--objective", _objective, "The measure by which the best draw is kept: s3 (default), ec or ics")
        ->type_name("M")
        ->check(CLI::IsMember({"s3", "ec", "ics"}, CLI::ignore_case));
    ToolCommon::wholeNumber(_sub->add_option("--seed", _seed,
                                             "Random seed of the first draw (default 1); the same seed gives the "
                                             "same alignment")
                                ->type_name("S"),
                            0, UINT32_MAX);
    _sub->add_flag("--no-graphlets", _noGraphlets, "Compare proteins by their degrees instead of graphlet signatures");
    // The option is kept in a variable so that --no-prematch can exclude it. Giving both flags
    // then fails at parsing, and run() need not decide between them.
    CLI::Option* prematch = _sub->add_flag("--prematch", _prematch,
                                           "Pair proteins of the same name in advance (default: when at least half "
                                           "the proteins of the smaller network have a namesake in the other)");
    _sub->add_flag("--no-prematch", _noPrematch, "Do not pair proteins of the same name in advance")
        ->excludes(prematch);
    _sub->add_option("--seqsim", _seqsim, "Sequence similarities, each line a protein of NET1, one of NET2, a value "
                                          "from 0 to 1")
        ->type_name("F");
    _sub->add_option("--bitscores", _bitscores,
                     "BLAST bitscores between the proteins of NET1 and NET2: BLAST's tabular output (-outfmt 6, or "
                     "three columns a b bitscore), either protein first")
        ->type_name("F");
    // The range check keeps negative values out, which leaves the initial -1 free to mean that no
    // weight was given.
    _sub->add_option("--seq-weight", _seqWeight,
                     "Share of the sequence similarity in the node similarity, from 0 (topology only) to 1 "
                     "(default " + BitscoreTable::number(AlignOptions::kDefaultSeqWeight) + ")")
        ->type_name("A")
        ->check(CLI::Range(0.0, 1.0));
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("Every protein of the smaller network is paired. EC, ICS and S3 go to standard output when the "
                 "alignment goes to a file, else to standard error. Seeding kestan's search with such "
                 "alignments is what \"kestan-tools align\" does by default.");
}

bool SeedCommand::selected() const
{
    return _sub->parsed();
}

int SeedCommand::run()
{
    for (int k = 0; k < 2; ++k)
        if (!ToolCommon::readNetwork(kName, _path[k], _format, _group[k], _net[k]))
            return 1;
    AlignOptions o;
    o.netPath[0] = _path[0];
    o.netPath[1] = _path[1];
    o.threads = _threads;
    o.draws = _draws;
    o.drawSeed = _seed;
    o.objective = _objective;
    o.graphlets = !_noGraphlets;
    // Three states come from two flags: with neither given, the choice is left to the pipeline as
    // Auto.
    o.prematch = _prematch ? AlignOptions::Prematch::Yes
                           : _noPrematch ? AlignOptions::Prematch::No : AlignOptions::Prematch::Auto;
    o.seqsim = _seqsim;
    o.bitscores = _bitscores;
    // The test is >= 0 and not > 0 because 0 is a valid weight, meaning topology only.
    o.seqWeight = _seqWeight >= 0 ? _seqWeight : AlignOptions::kDefaultSeqWeight;
    // The clock starts after the networks are read and stops before the output is built, so the
    // time reported is that of the alignment alone.
    const auto began = std::chrono::steady_clock::now();
    const AlignResult r = AlignPipeline::seedOnly(_net[0], _net[1], o, kName);
    if (!r.ok())
        return 1;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const AlignmentMeasures& bestMeasures = r.measures;
    // S is the network whose proteins index r.map, and the values of the map are indices into L.
    const PlainNetwork& S = r.sIsNet1 ? _net[0] : _net[1];
    const PlainNetwork& L = r.sIsNet1 ? _net[1] : _net[0];
    std::vector<std::pair<std::string, std::string>> lines;
    for (uint32_t a = 0; a < r.map.size(); ++a)
        if (r.map[a] != AlignmentMeasures::kUnaligned)
            lines.emplace_back(r.sIsNet1 ? S.names[a] : L.names[r.map[a]],
                               r.sIsNet1 ? L.names[r.map[a]] : S.names[a]);
    // Sorting by the NET1 name, then the NET2 name, makes the order of the lines independent of
    // how the proteins are numbered.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines)
        text += l.first + "\t" + l.second + "\n";
    // The alignment is written before anything is reported, so a failed write leaves no scores
    // that suggest success.
    if (!ToolCommon::writeText(kName, _output, text))
        return 1;

    // Scores with one digit before the point need 31 characters, well within the buffer.
    char figures[96];
    snprintf(figures, sizeof(figures), "EC\t%.4f\nICS\t%.4f\nS3\t%.4f\n", bestMeasures.ec(), bestMeasures.ics(),
             bestMeasures.s3());
    char summary[160];
    // fromWhat has no fixed length; snprintf cuts the summary to the buffer if it is too long,
    // which affects only this message and not the alignment.
    snprintf(summary, sizeof(summary), "%zu pairs, %s, in %.2f s", lines.size(), r.fromWhat.c_str(), secs);
    ToolCommon::say(kName, (_output.empty() ? std::string("the alignment: ") : _output + ": ") + summary);
    // When the alignment itself goes to standard output, the scores must not mix with it, or a
    // program reading the pairs would take them for three more lines.
    FILE* out = _output.empty() ? stderr : stdout;
    fputs(figures, out);
    fflush(out);
    return 0;
}
