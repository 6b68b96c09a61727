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

std::vector<SeedExtendAligner::Signature> signatures(const PlainNetwork& net, unsigned threads, const char* label)
{
    PhaseProgress progress(kName, std::string("counted the graphlet signatures of ") + label);
    std::vector<SignatureMaker::Counts> rows = SignatureMaker::count(net, threads, &progress);
    return std::vector<SeedExtendAligner::Signature>(rows.begin(), rows.end());
}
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
    ToolCommon::wholeNumber(_sub->add_option("--draws", _draws,
                                             "Draw N alignments with different random tie-breaking and keep the one "
                                             "of best S3 (default 1)")
                                ->type_name("N"),
                            1, UINT_MAX);
    _sub->add_option("--objective", _objective, "The measure by which the best draw is kept: s3 (default), ec or ics")
        ->type_name("M")
        ->check(CLI::IsMember({"s3", "ec", "ics"}, CLI::ignore_case));
    ToolCommon::wholeNumber(_sub->add_option("--seed", _seed,
                                             "Random seed of the first draw (default 1); the same seed gives the "
                                             "same alignment")
                                ->type_name("S"),
                            0, UINT32_MAX);
    _sub->add_flag("--no-graphlets", _noGraphlets, "Compare proteins by their degrees instead of graphlet signatures");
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

bool SeedCommand::_ReadSequence(SeedExtendAligner& aligner, bool use)
{
    std::string error;
    if (!_bitscores.empty())
    {
        BitscoreTable table;
        if (!table.read(_bitscores, _net[0], _net[1], error))
        {
            ToolCommon::say(kName, error);
            return false;
        }
        const std::string note = table.skippedNote();
        if (!note.empty())
            ToolCommon::say(kName, _bitscores + ": " + note);
        std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
        for (const BitscoreTable::Pair& p : table.pairs())
            pairs.push_back({p.node1, p.node2, table.similarity(p)});
        if (use && !aligner.setSequenceSimilarity(pairs, error))
        {
            ToolCommon::say(kName, error);
            return false;
        }
        return true;
    }
    std::ifstream in(_seqsim, std::ios::binary);
    if (!in)
    {
        ToolCommon::say(kName, "cannot read \"" + _seqsim + "\"");
        return false;
    }
    std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number)
    {
        chompNewline(line);
        std::istringstream fields(line);
        std::string name[2], value;
        if (!(fields >> name[0]))
            continue;
        const std::string where = _seqsim + " line " + std::to_string(number) + ": ";
        if (!(fields >> name[1] >> value))
        {
            ToolCommon::say(kName, where + "expected a protein of NET1, one of NET2 and a similarity");
            return false;
        }
        int64_t node[2];
        for (int k = 0; k < 2; ++k)
        {
            fixProteinName(name[k]);
            node[k] = _net[k].find(name[k]);
            if (node[k] < 0)
            {
                ToolCommon::say(kName, where + "no protein \"" + name[k] + "\" in NET" + std::to_string(k + 1));
                return false;
            }
        }
        char* end = nullptr;
        const double s = strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(s >= 0 && s <= 1))
        {
            ToolCommon::say(kName, where + "the similarity \"" + value + "\" is not a number from 0 to 1");
            return false;
        }
        pairs.push_back({uint32_t(node[0]), uint32_t(node[1]), s});
    }
    if (use && !aligner.setSequenceSimilarity(pairs, error))
    {
        ToolCommon::say(kName, error);
        return false;
    }
    return true;
}

int SeedCommand::run()
{
    if (_draws == 0)
    {
        ToolCommon::say(kName, "--draws must be at least 1");
        return 1;
    }
    if (!_seqsim.empty() && !_bitscores.empty())
    {
        ToolCommon::say(kName, "give the sequence similarity once: --seqsim or --bitscores");
        return 1;
    }
    for (int k = 0; k < 2; ++k)
        if (!ToolCommon::readNetwork(kName, _path[k], _format, _group[k], _net[k]))
            return 1;
    const auto began = std::chrono::steady_clock::now();
    const SimpleGraph g1(uint32_t(_net[0].nodeCount()), _net[0].edges);
    const SimpleGraph g2(uint32_t(_net[1].nodeCount()), _net[1].edges);
    SeedExtendAligner::Options options;
    options.sequenceWeight = _seqWeight >= 0 ? _seqWeight : AlignOptions::kDefaultSeqWeight;
    SeedExtendAligner aligner(g1, g2, options);
    std::string error;
    // Before the counting, so that a bad file is said at once. At weight 0 the
    // topology alone decides, exactly as without the file.
    if ((!_seqsim.empty() || !_bitscores.empty()) && !_ReadSequence(aligner, options.sequenceWeight > 0))
        return 1;
    if (!_noGraphlets)
    {
        // One after the other, so that the lines come in order.
        const std::vector<SeedExtendAligner::Signature> first = signatures(_net[0], _threads, "NET1");
        if (!aligner.setSignatures(first, signatures(_net[1], _threads, "NET2"), error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
    }
    if (ToolCommon::choosePrematch(kName, _net[0], _net[1], _prematch ? 1 : _noPrematch ? -1 : 0))
    {
        std::vector<std::pair<uint32_t, uint32_t>> same;
        for (uint32_t u = 0; u < _net[0].nodeCount(); ++u)
        {
            const int64_t v = _net[1].find(_net[0].names[u]);
            if (v >= 0)
                same.emplace_back(u, uint32_t(v));
        }
        if (!aligner.setAnchors(same, error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
    }

    std::vector<std::vector<uint32_t>> drawn;
    {
        ThreadPool pool(nullptr);
        const unsigned workers = _threads == 0 ? countCPUCores() : _threads;
        if (workers > 1)
            pool.start(workers);
        aligner.prepare(pool);
        std::vector<uint32_t> seeds;
        for (unsigned i = 0; i < _draws; ++i)
            seeds.push_back(_seed + i);
        drawn = aligner.alignMany(pool, seeds);
    }
    // The measures with the smaller network as S, as the pipeline reports them.
    const int s = AlignmentMeasures::firstIsSmall(_net[0].nodeCount(), _net[1].nodeCount()) ? 0 : 1;
    size_t best = 0;
    AlignmentMeasures bestMeasures;
    for (size_t d = 0; d < drawn.size(); ++d)
    {
        std::vector<uint32_t> map(_net[s].nodeCount(), AlignmentMeasures::kUnaligned);
        for (uint32_t u = 0; u < drawn[d].size(); ++u)
            if (drawn[d][u] != SeedExtendAligner::kNone)
                (s == 0 ? map[u] : map[drawn[d][u]]) = s == 0 ? drawn[d][u] : u;
        const AlignmentMeasures m = AlignmentMeasures::of(_net[s], _net[1 - s], map);
        auto value = [&](const AlignmentMeasures& x) {
            return _objective == "ec" ? x.ec() : _objective == "ics" ? x.ics() : x.s3();
        };
        if (d == 0 || value(m) > value(bestMeasures))
        {
            best = d;
            bestMeasures = m;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    std::vector<std::pair<std::string, std::string>> lines;
    for (uint32_t u = 0; u < drawn[best].size(); ++u)
        if (drawn[best][u] != SeedExtendAligner::kNone)
            lines.emplace_back(_net[0].names[u], _net[1].names[drawn[best][u]]);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines)
        text += l.first + "\t" + l.second + "\n";
    if (!ToolCommon::writeText(kName, _output, text))
        return 1;

    char figures[96];
    snprintf(figures, sizeof(figures), "EC\t%.4f\nICS\t%.4f\nS3\t%.4f\n", bestMeasures.ec(), bestMeasures.ics(),
             bestMeasures.s3());
    char summary[160];
    snprintf(summary, sizeof(summary), "%zu pairs, draw %zu of %zu, in %.2f s", lines.size(), best + 1,
             drawn.size(), secs);
    ToolCommon::say(kName, (_output.empty() ? std::string("the alignment: ") : _output + ": ") + summary);
    FILE* out = _output.empty() ? stderr : stdout;
    fputs(figures, out);
    fflush(out);
    return 0;
}
