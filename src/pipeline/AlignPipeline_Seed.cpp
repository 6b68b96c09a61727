/*
 * Aligns two networks with the seed-and-extend aligner alone, without kestan and without a work
 * folder. seedOnly loads sequence similarities, signatures and anchors into the aligner, prepares
 * it, makes a number of draws and keeps the one with the best objective value. The aligner has to
 * be given its inputs before prepare(), and the draws come after that. Nodes go in as NET1 and
 * NET2, and the result is turned round at the end if NET2 is the smaller network.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AlignPipeline.h"
#include "AlignmentMeasures.h"
#include "AlignmentObjective.h"
#include "BitscoreTable.h"
#include "PhaseProgress.h"
#include "RunProgress.h"
#include "SeedExtendAligner.h"
#include "SignatureMaker.h"
#include "SimpleGraph.h"
#include "TextUtils.h"
#include "ThreadPool.h"

namespace
{
// Counts afresh on each call and builds one aligner signature from each row, in node order.
std::vector<SeedExtendAligner::Signature> signatures(const char* kName, const PlainNetwork& net, unsigned threads,
                                                     const char* label)
{
    PhaseProgress progress(kName, std::string("counted the graphlet signatures of ") + label);
    std::vector<SignatureMaker::Counts> rows = SignatureMaker::count(net, threads, &progress);
    return std::vector<SeedExtendAligner::Signature>(rows.begin(), rows.end());
}

// Sequence similarities from --seqsim (a protein of NET1, one of NET2, a
// value, every line checked) or from BLAST bitscores; handed to the aligner if `use`.
bool readSequence(const char* kName, const AlignOptions& o, const PlainNetwork* const* net, SeedExtendAligner& aligner,
                  bool use)
{
    std::string error;
    // Bitscores come first if both are given; seedOnly has already refused that combination.
    if (!o.bitscores.empty())
    {
        BitscoreTable table;
        if (!table.read(o.bitscores, *net[0], *net[1], error))
        {
            RunProgress::say(kName, error);
            return false;
        }
        const std::string note = table.skippedNote();
        if (!note.empty())
            RunProgress::say(kName, o.bitscores + ": " + note);
        std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
        for (const BitscoreTable::Pair& p : table.pairs())
            pairs.push_back({p.node1, p.node2, table.similarity(p)});
        // With `use` false the file is still read and checked in full, so a faulty one is reported
        // even when its weight is 0.
        if (use && !aligner.setSequenceSimilarity(pairs, error))
        {
            RunProgress::say(kName, error);
            return false;
        }
        return true;
    }
    std::ifstream in(o.seqsim, std::ios::binary);
    if (!in)
    {
        RunProgress::say(kName, "cannot read \"" + o.seqsim + "\"");
        return false;
    }
    std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
    std::string line;
    // Blank lines are skipped but counted, so the number in a message is the one an editor shows.
    for (unsigned number = 1; std::getline(in, line); ++number)
    {
        chompNewline(line);
        std::istringstream fields(line);
        // The value is read as text first, so that a message can quote it and trailing characters
        // can be noticed.
        std::string name[2], value;
        if (!(fields >> name[0]))
            continue;
        const std::string where = o.seqsim + " line " + std::to_string(number) + ": ";
        if (!(fields >> name[1] >> value))
        {
            RunProgress::say(kName, where + "expected a protein of NET1, one of NET2 and a similarity");
            return false;
        }
        int64_t node[2];
        for (int k = 0; k < 2; ++k)
        {
            fixProteinName(name[k]);
            node[k] = net[k]->find(name[k]);
            // An unknown protein ends the reading here, while _ReadSeqSim passes over such a line.
            if (node[k] < 0)
            {
                RunProgress::say(kName, where + "no protein \"" + name[k] + "\" in NET" + std::to_string(k + 1));
                return false;
            }
        }
        char* end = nullptr;
        const double s = strtod(value.c_str(), &end);
        // The whole field must be a number, so "0.5x" is refused. The range test is written as a
        // negation so that NaN, which fails every comparison, is refused too.
        if (end == value.c_str() || *end != '\0' || !(s >= 0 && s <= 1))
        {
            RunProgress::say(kName, where + "the similarity \"" + value + "\" is not a number from 0 to 1");
            return false;
        }
        pairs.push_back({uint32_t(node[0]), uint32_t(node[1]), s});
    }
    if (use && !aligner.setSequenceSimilarity(pairs, error))
    {
        RunProgress::say(kName, error);
        return false;
    }
    return true;
}

} // namespace

AlignResult AlignPipeline::seedOnly(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& o,
                                    const char* kName)
{
    AlignResult result;
    // An empty text means that the reason has already been told; the result then goes back with an
    // empty error, and its outcome is not set to Done.
    auto fail = [&](const std::string& text)
    {
        if (!text.empty())
            RunProgress::say(kName, text);
        result.error = text;
        return result;
    };
    if (o.draws == 0)
        return fail("--draws must be at least 1");
    if (!o.seqsim.empty() && !o.bitscores.empty())
        return fail("give the sequence similarity once: --seqsim or --bitscores");
    const PlainNetwork* const net[2] = {&net1, &net2};
    // 0 threads means as many as there are usable processors.
    const unsigned threads = o.threads > 0 ? o.threads : usableProcessors();
    const SimpleGraph g1(uint32_t(net[0]->nodeCount()), net[0]->edges);
    const SimpleGraph g2(uint32_t(net[1]->nodeCount()), net[1]->edges);
    SeedExtendAligner::Options options;
    options.sequenceWeight = o.seqWeight;
    SeedExtendAligner aligner(g1, g2, options);
    std::string error;
    // Before the counting, so that a bad file is said at once. At weight 0 the
    // topology alone decides, exactly as without the file.
    if (o.withSequence() && !readSequence(kName, o, net, aligner, options.sequenceWeight > 0))
        return fail("");
    if (o.graphlets)
    {
        // One after the other, so that the lines come in order.
        const std::vector<SeedExtendAligner::Signature> first = signatures(kName, *net[0], threads, "NET1");
        // NET1 is counted in a statement of its own because C++ does not fix the order in which
        // two arguments of one call are worked out.
        if (!aligner.setSignatures(first, signatures(kName, *net[1], threads, "NET2"), error))
            return fail(error);
    }
    if (choosePrematch(kName, *net[0], *net[1], o.prematch))
    {
        // Proteins with the same name in both networks become anchors, as pairs of a NET1 node and
        // a NET2 node.
        std::vector<std::pair<uint32_t, uint32_t>> same;
        for (uint32_t u = 0; u < net[0]->nodeCount(); ++u)
        {
            const int64_t v = net[1]->find(net[0]->names[u]);
            if (v >= 0)
                same.emplace_back(u, uint32_t(v));
        }
        if (!aligner.setAnchors(same, error))
            return fail(error);
    }

    std::vector<std::vector<uint32_t>> drawn;
    {
        // The pool lives in this block alone, so its threads are gone before the draws are
        // measured. With one thread it is never started.
        ThreadPool pool(nullptr);
        if (threads > 1)
            pool.start(threads);
        aligner.prepare(pool);
        std::vector<uint32_t> seeds;
        // Consecutive seeds make the draws repeatable: drawSeed 7 with 3 draws uses 7, 8 and 9,
        // and asking for more draws keeps the earlier ones.
        for (unsigned i = 0; i < o.draws; ++i)
            seeds.push_back(o.drawSeed + i);
        drawn = aligner.alignMany(pool, seeds);
    }
    // The best draw by the objective, with the smaller network as S as the
    // pipeline reports it.
    AlignmentObjective::Measure measure = AlignmentObjective::Measure::S3;
    if (!o.objective.empty())
        AlignmentObjective::parse(o.objective, measure);
    const int s = AlignmentMeasures::firstIsSmall(net[0]->nodeCount(), net[1]->nodeCount()) ? 0 : 1;
    size_t best = 0;
    for (size_t d = 0; d < drawn.size(); ++d)
    {
        // The map is indexed by the nodes of the smaller network, whichever that is, and starts
        // with every node unaligned.
        std::vector<uint32_t> map(net[s]->nodeCount(), AlignmentMeasures::kUnaligned);
        // A draw lists the NET2 partner of each NET1 node. If node 4 is drawn to 2, the map gets
        // map[4] = 2 with NET1 as S, and map[2] = 4 with NET2 as S.
        for (uint32_t u = 0; u < drawn[d].size(); ++u)
            if (drawn[d][u] != SeedExtendAligner::kNone)
                (s == 0 ? map[u] : map[drawn[d][u]]) = s == 0 ? drawn[d][u] : u;
        const AlignmentMeasures m = AlignmentMeasures::of(*net[s], *net[1 - s], map);
        auto value = [&](const AlignmentMeasures& x)
        { return AlignmentObjective::measure(measure, double(x.conserved), double(x.inducedL), double(x.edgesS)); };
        // The first draw is taken without a comparison, as result.measures holds nothing measured
        // yet. The strict test leaves a tie with the earlier draw, so the choice does not waver
        // between runs.
        if (d == 0 || value(m) > value(result.measures))
        {
            best = d;
            result.measures = m;
            // The map is moved away, which is fine only because its measures were taken above and
            // the next draw builds a new one.
            result.map = std::move(map);
        }
    }
    result.sIsNet1 = s == 0;
    // Draws are numbered from 1 for the reader: index 0 of 10 is "draw 1 of 10".
    result.fromWhat = "draw " + std::to_string(best + 1) + " of " + std::to_string(drawn.size());
    result.outcome = AlignResult::Outcome::Done;
    return result;
}
