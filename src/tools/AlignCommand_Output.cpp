/*
 * Turns the result of the search into the written alignment, its figures and the report page.
 * kestan's named pairs become `map`, which gives for each protein index of the smaller network S
 * its partner in the larger network L. Completion fills the gaps in it and _Refine may then change
 * it, so measuring and writing come after both and describe the same final state. The sides are
 * called S and L while the work goes on and are turned back to NET1 and NET2 for output.
 */
#include <algorithm>
#include <cstdio>

#include "AlignCommand.h"
#include "AlignmentCompletion.h"
#include "AlignmentMeasures.h"
#include "DataHolder.h"
#include "KestanProcess.h"
#include "KestanResults.h"
#include "LocalSearch.h"
#include "NodePrototype.h"
#include "PlotCommand.h"
#include "ReportPage.h"
#include "SimpleGraph.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "align";
const uint32_t kNone = AlignmentMeasures::kUnaligned;

// Each interaction counts at both ends: the edges 0-1 and 0-2 give 2, 1, 1.
std::vector<uint64_t> degrees(const PlainNetwork& n)
{
    std::vector<uint64_t> d(n.nodeCount(), 0);
    for (const auto& e : n.edges)
        ++d[e.first], ++d[e.second];
    return d;
}

// `rows` must have one entry per protein in the network's index order, as _Signatures leaves them.
// The logs are computed from the counts, so the copy comes first.
std::vector<NodePrototype> prototypes(const PlainNetwork& n, const std::vector<SignatureMaker::Counts>& rows)
{
    std::vector<NodePrototype> p;
    p.reserve(n.nodeCount());
    for (uint32_t v = 0; v < n.nodeCount(); ++v)
    {
        p.emplace_back(n.names[v]);
        std::copy(rows[v].begin(), rows[v].end(), p.back().graphletCounts);
        p.back().computeGraphletLogs();
    }
    return p;
}
} // namespace

// Returns 1 after a message when the report cannot be used or a file cannot be written. With
// withoutKestan the pair list stays empty, and `map` comes from the first seed alignment or, if
// there is none, from the completion alone.
int AlignCommand::_Finish(bool interrupted, bool withoutKestan)
{
    KestanResults results;
    std::string error;
    if (!withoutKestan)
    {
        if (!results.readReport(_statePath + ".txt", error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
        // Without a state file (kestan's --no-save) the default roles hold.
        KestanResults state;
        if (state.readState(_statePath, error))
            results.varGroup = state.varGroup;
    }

    // S is the side whose proteins are all aligned: the smaller one.
    const int s = AlignmentMeasures::firstIsSmall(_side[0].net.nodeCount(), _side[1].net.nodeCount()) ? 0 : 1;
    // _seqPairs and _starts are indexed by the same choice of S, so they fit `map` without
    // conversion.
    const PlainNetwork& S = _side[s].net;
    const PlainNetwork& L = _side[1 - s].net;
    std::vector<uint32_t> map(S.nodeCount(), kNone);
    std::vector<bool> used(L.nodeCount(), false);
    for (const auto& p : results.pairs)
    {
        // The first name of a reported pair belongs to the group varGroup; after this, name1 is
        // NET1's protein in either case.
        const std::string& name1 = results.varGroup == 0 ? p.first : p.second;
        const std::string& name2 = results.varGroup == 0 ? p.second : p.first;
        const int64_t i1 = _side[0].net.find(name1), i2 = _side[1].net.find(name2);
        if (i1 < 0 || i2 < 0)
        {
            ToolCommon::say(kName, "kestan's report pairs " + name1 + " with " + name2 +
                                       ", which are not both in the networks");
            return 1;
        }
        // From NET1 and NET2 to S and L: with s = 1, i1 = 4 and i2 = 9 become a = 9 and b = 4.
        const uint32_t a = uint32_t(s == 0 ? i1 : i2), b = uint32_t(s == 0 ? i2 : i1);
        // Checked in both directions, so that `map` stays one-to-one; the completion and the
        // measures build on that.
        if (map[a] != kNone || used[b])
        {
            ToolCommon::say(kName, "kestan's report pairs " + (s == 0 ? name1 : name2) + " or " +
                                       (s == 0 ? name2 : name1) + " twice");
            return 1;
        }
        map[a] = b;
        used[b] = true;
    }
    // Taken before the completion, so the closing message can tell pairs found by the search from
    // those added.
    const size_t fromSearch = results.pairs.size();
    // Without kestan the best seed alignment stands in for its result (so
    // that nothing is completed from scratch on a large pair).
    if (withoutKestan && !_starts.empty() && _starts[0].size() == map.size())
        map = _starts[0];

    // The pair score: graphlet distance with signatures, else degree distance,
    // as kestan scores pairs without other similarity data.
    AlignmentCompletion::PairScore score;
    // Declared outside the branches because `score` captures them by reference and is still called
    // in _Refine.
    std::vector<NodePrototype> protoS, protoL;
    std::vector<uint64_t> degS, degL;
    if (!_side[0].sigs.empty() && !_side[1].sigs.empty())
    {
        protoS = prototypes(S, _side[s].sigs);
        protoL = prototypes(L, _side[1 - s].sigs);
        score = [&](uint32_t a, uint32_t b) { return calcGraphletDistance(protoS[a], protoL[b]); };
    }
    else
    {
        degS = degrees(S);
        degL = degrees(L);
        score = [&](uint32_t a, uint32_t b) { return calcDegreeDistance(degS[a], degS[a], degL[b], degL[b]); };
    }
    // Fills the unaligned places of `map` and leaves nothing open for _Refine, which compares
    // whole alignments.
    const uint32_t added = AlignmentCompletion::complete(S, L, map, score);
    _Refine(S, L, map, score, interrupted);

    // Q, the aligned pairs' mean sequence similarity, for the SEQ line.
    double sequence = 0;
    if (!_seqPairs.empty())
    {
        // Only measures here, hence the weight 0. The sum is divided by all proteins of S: 1.5
        // over three proteins gives 0.5. The test for an empty S avoids a division by zero.
        const SimpleGraph gS(uint32_t(S.nodeCount()), S.edges), gL(uint32_t(L.nodeCount()), L.edges);
        LocalSearch measure(gS, gL);
        std::string error;
        if (gS.nodeCount() > 0 && measure.setSequenceSimilarity(_seqPairs, 0, error))
            sequence = measure.recount(map).sequence / double(gS.nodeCount());
    }

    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(map.size());
    // Each entry must be aligned by now, since kUnaligned would index past the names of L.
    for (uint32_t a = 0; a < map.size(); ++a)
    {
        const std::string& x = S.names[a];
        const std::string& y = L.names[map[a]];
        lines.emplace_back(s == 0 ? x : y, s == 0 ? y : x);
    }
    // Sorted by NET1's names, so the order of lines does not depend on which network is the
    // smaller.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines)
        text += l.first + "\t" + l.second + "\n";
    if (!ToolCommon::writeText(kName, _alnPath, text))
        return 1;

    const AlignmentMeasures m = AlignmentMeasures::of(S, L, map);
    // The report page, with the course of the run when kestan's log reads.
    std::vector<PlotCommand::Row> rows;
    // An unreadable log costs only the course of the run: `rows` goes to the page as it is and the
    // exit status stays 0.
    if (!withoutKestan && !PlotCommand::readLog(_logPath, rows, error))
        ToolCommon::say(kName, error + ": the report page has no course of the run");
    // The page holds pointers to the networks, `map`, `m` and `rows`, so the HTML is made while
    // these are alive and final.
    ReportPage::Input page;
    page.net[0] = &_side[0].net;
    page.net[1] = &_side[1].net;
    page.file[0] = _side[0].path;
    page.file[1] = _side[1].path;
    page.sIsNet1 = s == 0;
    page.map = &map;
    page.measures = &m;
    page.alignmentFile = _alnPath;
    page.log = &rows;
    page.logFile = _prefix + ".log";
    if (!ToolCommon::writeText(kName, _prefix + ".html", ReportPage::html(page)))
        return 1;
    ToolCommon::say(kName, _alnPath + ": " + std::to_string(map.size()) + " pairs (" +
                               (withoutKestan ? std::string("from the seed alignments")
                                              : std::to_string(fromSearch) + " from the search") +
                               ", " + std::to_string(added) + " completed" +
                               (_ledBySequence ? std::string(", led by the sequence") : std::string()) +
                               ")" + (withoutKestan ? std::string() : "; kestan's report " + _statePath + ".txt"));
    // One name, a tab and a value per line; SEQ follows only when similarity pairs were given.
    printf("EC\t%.4f\nICS\t%.4f\nS3\t%.4f\n", m.ec(), m.ics(), m.s3());
    if (!_seqPairs.empty())
        printf("SEQ\t%.4f\n", sequence);
    fflush(stdout);
    return 0;
}
