/*
 * Turns the results of the earlier stages into the final alignment. _Finish builds the sequence
 * table, reads kestan's report into a map from S to L, or takes the first seed alignment when
 * kestan did not run, completes the map and hands it to _Refine. _Refine scores the candidate
 * starts with one judge, runs the multi-start search from them while the calling thread draws the
 * live line, and puts the best map back. _Finish then measures that map and sets the outcome.
 * Throughout, a map is indexed by the proteins of S and holds kNone where there is no partner.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include "AlignPipeline.h"
#include "AlignmentCompletion.h"
#include "AlignmentMeasures.h"
#include "DataHolder.h"
#include "KestanProcess.h"
#include "KestanResults.h"
#include "MultiStartSearch.h"
#include "NodePrototype.h"
#include "RunProgress.h"
#include "RunSeed.h"
#include "SimpleGraph.h"
#include "StopRequest.h"

namespace
{
const char* kName = "align";
const uint32_t kNone = AlignmentMeasures::kUnaligned;

// Each edge adds one to both of its ends: the edges 0-1 and 0-2 give the degrees 2, 1 and 1.
std::vector<uint64_t> degrees(const PlainNetwork& n)
{
    std::vector<uint64_t> d(n.nodeCount(), 0);
    for (const auto& e : n.edges)
        ++d[e.first], ++d[e.second];
    return d;
}

// rows must hold one entry per node in the order of names, as row v goes to prototype v. The
// counts are copied in before the logs are computed from them.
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

SimpleGraph graphOf(const PlainNetwork& n)
{
    return SimpleGraph(uint32_t(n.nodeCount()), n.edges);
}

// Four decimals, like the other figures of the log lines: 0.43217 becomes 0.4322.
std::string number(double v)
{
    char text[32];
    snprintf(text, sizeof(text), "%.4f", v);
    return text;
}
} // namespace

bool AlignPipeline::_Finish()
{
    const PlainNetwork& S = *_side[_s].net;
    const PlainNetwork& L = *_side[1 - _s].net;
    // One table of the sequence for every search and measure that follows.
    if (!_seqPairs.empty())
    {
        auto table = std::make_shared<SequenceTable>();
        std::string error;
        if (!table->build(_seqPairs, uint32_t(S.nodeCount()), uint32_t(L.nodeCount()), error))
            return _Fail(error);
        // The table now stands for the pairs, so their memory is given up before the search. From
        // here on _sequence, not _seqPairs, tells whether there is sequence data.
        _seqPairs.clear();
        _seqPairs.shrink_to_fit();
        _sequence = table;
    }
    std::vector<uint32_t> map(S.nodeCount(), kNone);
    size_t fromSearch = 0;
    if (_kestanRan)
    {
        KestanResults results;
        std::string error;
        if (!results.readReport(_result.reportPath, error))
            return _Fail(error);
        // Without a state file (kestan's --no-save) the default roles hold.
        KestanResults state;
        if (state.readState(_statePath, error))
            results.varGroup = state.varGroup;
        // Together with the kNone test on map this keeps the alignment one-to-one: a second use of
        // a protein on either side ends the run.
        std::vector<bool> used(L.nodeCount(), false);
        for (const auto& p : results.pairs)
        {
            // With varGroup 0 the first name of a pair belongs to NET1, otherwise the second does.
            const std::string& name1 = results.varGroup == 0 ? p.first : p.second;
            const std::string& name2 = results.varGroup == 0 ? p.second : p.first;
            const int64_t i1 = _side[0].net->find(name1), i2 = _side[1].net->find(name2);
            if (i1 < 0 || i2 < 0)
                return _Fail("kestan's report pairs " + name1 + " with " + name2 +
                             ", which are not both in the networks");
            // Turns NET1 and NET2 into S and L. When NET2 is the smaller (_s is 1), a pair of
            // protein 7 of NET1 with protein 3 of NET2 gives a = 3 and b = 7, so map[3] = 7.
            const uint32_t a = uint32_t(_s == 0 ? i1 : i2), b = uint32_t(_s == 0 ? i2 : i1);
            if (map[a] != kNone || used[b])
                return _Fail("kestan's report pairs " + (_s == 0 ? name1 : name2) + " or " + (_s == 0 ? name2 : name1) +
                             " twice");
            map[a] = b;
            used[b] = true;
        }
        fromSearch = results.pairs.size();
    }
    // Without kestan the best seed alignment stands in for its result (so
    // that nothing is completed from scratch on a large pair).
    else if (!_starts.empty() && _starts[0].size() == map.size())
        map = _starts[0];

    const AlignmentCompletion::PairScore score = [&]
    {
        // The pair score: graphlet distance with signatures, else degree
        // distance, as kestan scores pairs without other similarity data.
        if (!_side[0].sigs.empty() && !_side[1].sigs.empty())
        {
            // The returned closure shares ownership of the tables. Capturing them by reference
            // would leave it dangling once this initialiser has returned.
            auto pS = std::make_shared<std::vector<NodePrototype>>(prototypes(S, _side[_s].sigs));
            auto pL = std::make_shared<std::vector<NodePrototype>>(prototypes(L, _side[1 - _s].sigs));
            return AlignmentCompletion::PairScore([pS, pL](uint32_t a, uint32_t b)
                                                  { return calcGraphletDistance((*pS)[a], (*pL)[b]); });
        }
        auto dS = std::make_shared<std::vector<uint64_t>>(degrees(S));
        auto dL = std::make_shared<std::vector<uint64_t>>(degrees(L));
        return AlignmentCompletion::PairScore([dS, dL](uint32_t a, uint32_t b)
                                              { return calcDegreeDistance((*dS)[a], (*dS)[a], (*dL)[b], (*dL)[b]); });
    }();
    // Completion comes before _Refine, so the map that is judged and searched from already has its
    // gaps dealt with.
    const uint32_t added = AlignmentCompletion::complete(S, L, map, score);
    _result.completed = added;
    _result.fromSearch = fromSearch;
    _result.kestanRan = _kestanRan;
    _Refine(map, score);

    // map is moved from here, so everything below must read _result.map.
    _result.map = std::move(map);
    _result.measures = AlignmentMeasures::of(S, L, _result.map);
    // The course ends at the alignment written.
    _Point(_result.points.empty() ? "start" : _result.points.back().phase, KestanProcess::monotonicNow(),
           _result.measures.ec());
    if (_sequence)
    {
        _result.withSequence = true;
        // The mean is over all proteins of S, paired or not: a total similarity of 30 over 40
        // proteins gives 0.75. An empty S would divide by zero, so the field is then left alone.
        if (S.nodeCount() > 0)
            _result.sequence = _sequence->sumOver(_result.map) / double(S.nodeCount());
    }
    _result.fromWhat =
        _kestanRan ? std::to_string(fromSearch) + " from the search" : std::string("from the seed alignments");
    // Set after _Refine, which may itself have turned _stopped on.
    _result.outcome = _stopped ? AlignResult::Outcome::Stopped : AlignResult::Outcome::Done;
    return true;
}

// map is input and output. It stays as it came when the judge cannot be set up or cannot score it,
// becomes the best start when no search is to run, and otherwise receives the search's result.
void AlignPipeline::_Refine(std::vector<uint32_t>& map, const AlignmentCompletion::PairScore& score)
{
    const PlainNetwork& S = *_side[_s].net;
    const PlainNetwork& L = *_side[1 - _s].net;
    const SimpleGraph gS = graphOf(S), gL = graphOf(L);
    LocalSearch::Options options;
    options.objective = _objective;
    // With sequence similarity the objective is (1 - w) * measure + w * the
    // pairs' mean similarity, at the user's --seq-weight; the log names it so.
    const bool withSequence = _sequence && _o.seqWeight > 0;
    const std::string objective = AlignmentObjective(_objective, withSequence ? _o.seqWeight : 0).name();
    _result.objectiveName = objective;
    // Used for the judge and, through settings, for the searches, so that both weigh the sequence
    // alike. It refers to locals of this method, which is sound because the worker is joined
    // before the method ends.
    auto configure = [&](LocalSearch& search, std::string& error)
    { return !withSequence || search.setSequenceTable(_sequence, std::min(1.0, _o.seqWeight), error); };
    // Prematched pairs stay as kestan keeps them.
    std::vector<uint32_t> fixed;
    // Only a pair that joins equal names in the given map is fixed; a protein placed away from its
    // namesake stays free to move.
    if (_prematch)
        for (uint32_t a = 0; a < map.size(); ++a)
            if (map[a] != kNone && S.names[a] == L.names[map[a]])
                fixed.push_back(a);

    // The candidates, best first by the objective; kestan's first among equals.
    struct Start
    {
        MultiStartSearch::Start start;
        bool fromSearch;
    };
    std::vector<Start> starts;
    std::string error;
    {
        // One judge scores every candidate, which makes the values comparable.
        LocalSearch judge(gS, gL, options);
        if (!configure(judge, error))
        {
            RunProgress::say(kName, "the local search is skipped: the sequence similarities were refused");
            return;
        }
        double v = 0;
        if (!judge.evaluate(map, v, error))
        {
            RunProgress::say(kName, "the local search is skipped: " + error);
            return;
        }
        // Without kestan, `map` is the best seed completed, as the seeds are below.
        if (_kestanRan)
            starts.push_back({{map, v, false}, true});
        // Proteins kestan never saw (no interactions) are not in the seeds.
        for (std::vector<uint32_t>& m : _starts)
        {
            AlignmentCompletion::complete(S, L, m, score);
            // v is overwritten by each evaluation, so it is stored with its map at once. A seed
            // that cannot be evaluated is dropped.
            if (judge.evaluate(m, v, error))
                starts.push_back({{std::move(m), v, false}, false});
        }
        _starts.clear();
        // After this there is at least one start, which the uses of starts[0] below rely on.
        if (starts.empty())
            starts.push_back({{map, v, false}, false});
        // This sort is needed before the sequence-led start is made, since that builds on
        // starts[0]; the sort after the block then ranks the new one among the others.
        std::stable_sort(starts.begin(), starts.end(),
                         [](const Start& a, const Start& b) { return a.start.value > b.start.value; });
        // One led by the sequence: pairs by falling similarity, the rest kept
        // from the best start or placed by the interactions they conserve. At
        // high weights the search could not get there by single steps.
        if (withSequence)
        {
            // The prematched pairs are fixed in the judge first, so that the sequence-led map
            // respects them.
            for (uint32_t a : fixed)
                judge.fix(a);
            std::vector<uint32_t> m;
            if (judge.ledBySequence(starts[0].start.map, m, error) && judge.evaluate(m, v, error))
                starts.push_back({{std::move(m), v, true}, false});
        }
    }
    std::stable_sort(starts.begin(), starts.end(),
                     [](const Start& a, const Start& b) { return a.start.value > b.start.value; });
    _result.ledBySequence = starts[0].start.bySequence;
    _result.objectiveValue = starts[0].start.value;
    // kestan's result no longer stands first here, so its value is looked up by the fromSearch
    // mark.
    if (_kestanRan && !starts[0].fromSearch)
    {
        double searchValue = 0;
        for (const Start& s : starts)
            if (s.fromSearch)
                searchValue = s.start.value;
        char line[256];
        snprintf(line, sizeof(line), "a seed alignment has a higher %s (%.4f) than the search's (%.4f)",
                 objective.c_str(), starts[0].start.value, searchValue);
        RunProgress::say(kName, line);
    }

    MultiStartSearch::Settings settings;
    settings.options = options;
    settings.threads = _threads;
    settings.stop = StopRequest::flag();
    settings.fixed = fixed;
    settings.configure = configure;
    uint64_t runSeed = 0;
    // Without a usable seed from the user, the time and the process id give the base, so two runs
    // started in the same second still differ. A seed that parses replaces it with a value that
    // depends on that seed alone.
    settings.seedBase = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    if (!_o.seed.empty() && RunSeed::parse(_o.seed.c_str(), runSeed))
        settings.seedBase = uint32_t(RunSeed::mix(runSeed, 0x10ca1u));
    // Against the clock, unless kestan's search ended by a limit of its own
    // (rounds, say): the run was meant to be short, and the local search works
    // on a proposal budget, as without a time limit (never past the clock).
    settings.until = _plan->refineUntil();
    // A deadline of 0 means no clock, so a proposal budget has to end the search. At least one
    // node is counted, as a budget of 0 reads as none in the test below.
    if (settings.until == 0 || _searchEndedEarly)
        settings.proposals = AlignPlan::kProposalsPerNode * std::max<uint64_t>(1, S.nodeCount());
    // Without a deadline the value 1 merely keeps the test below from finding the time used up.
    const double left = settings.until > 0 ? settings.until - KestanProcess::monotonicNow() : 1;
    // No search runs after a stop, at a value of 1, which leaves nothing to gain, or with under
    // 0.05 s left and no proposal budget.
    if (_stopped || starts[0].start.value >= 1 || (settings.proposals == 0 && left < 0.05))
    {
        if (!_stopped && starts[0].start.value < 1)
            RunProgress::say(kName, "no time is left for the local search on " + objective);
        map = std::move(starts[0].start.map);
        return;
    }

    // The maps are moved out, so starts must not be read after this loop. The order is kept, and
    // from[0] is therefore the best start.
    std::vector<MultiStartSearch::Start> from;
    for (Start& s : starts)
        from.push_back(std::move(s.start));
    const double startValue = from[0].value;
    RunProgress progress(kName, _o.showProgress);
    progress.begin("local search on " + objective);
    MultiStartSearch::Progress live;
    live.start(startValue, AlignmentMeasures::of(S, L, from[0].map).ec());
    _Point("local", KestanProcess::monotonicNow(), live.bestEC());
    MultiStartSearch::Outcome outcome;
    {
        // The runs go on worker threads; this thread draws the live line.
        std::atomic<bool> done(false);
        // The worker writes outcome before it sets done, and this thread reads outcome only after
        // the join. from, settings and live are shared by reference and must stay in place until
        // then.
        std::thread worker(
            [&]
            {
                outcome = MultiStartSearch::run(gS, gL, from, settings, &KestanProcess::monotonicNow, &live);
                done.store(true);
            });
        double lastPoint = KestanProcess::monotonicNow();
        while (!done.load())
        {
            _SayStopping(progress);
            char line[200];
            const double now = KestanProcess::monotonicNow();
            // The line is redrawn about every 0.1 s but a point is kept at most every 0.5 s, so a
            // search of 60 s adds about 120 points at most.
            if (now - lastPoint >= 0.5)
            {
                _Point("local", now, live.bestEC());
                lastPoint = now;
            }
            // The text with the seconds left is a temporary that lives until snprintf returns, so
            // its c_str() is valid for this call only.
            snprintf(line, sizeof(line), "best %.4f, current %.4f, %.1f M proposals%s", live.best(), live.current(),
                     double(live.proposals()) / 1e6,
                     settings.until > 0
                         ? (", " + std::to_string(int(std::max(0.0, settings.until - now))) + " s left").c_str()
                         : "");
            progress.update(line);
            usleep(100000);
        }
        // Needed even though done is set: destroying a thread that was not joined would end the
        // program.
        worker.join();
    }
    for (const std::string& e : outcome.errors)
        RunProgress::say(kName, "local search: " + e);
    // Combined with the old value, so that an earlier stop is not forgotten; _Finish derives the
    // outcome from it.
    _stopped = _stopped || outcome.stopped;
    map = std::move(outcome.map);
    _result.ledBySequence = outcome.bySequence;
    _result.objectiveValue = outcome.value;
    // The plain measures beside the weighted objective.
    const AlignmentMeasures m = AlignmentMeasures::of(S, L, map);
    std::string plain = "EC " + number(m.ec()) + ", S3 " + number(m.s3());
    // The divisor is at least 1, which avoids a division by zero for an empty S.
    if (withSequence)
        plain += ", SEQ " + number(_sequence->sumOver(map) / double(std::max<uint32_t>(1, gS.nodeCount())));
    char line[320];
    // Without a gain one value is printed, else the start and end values, as in 0.4100 -> 0.4350.
    if (!outcome.gained)
        snprintf(line, sizeof(line), "local search on %s: no gain on %.4f (%s; %zu run%s, %.1f M proposals)%s",
                 objective.c_str(), startValue, plain.c_str(), outcome.runs, outcome.runs == 1 ? "" : "s",
                 double(outcome.proposals) / 1e6, outcome.stopped ? ", stopped" : "");
    else
        snprintf(line, sizeof(line), "local search on %s: %.4f -> %.4f (%s; %zu run%s, %.1f M proposals)%s",
                 objective.c_str(), startValue, outcome.value, plain.c_str(), outcome.runs,
                 outcome.runs == 1 ? "" : "s", double(outcome.proposals) / 1e6, outcome.stopped ? ", stopped" : "");
    progress.end(line);
    _Phase("local search", progress.elapsed() > 0 ? KestanProcess::monotonicNow() - progress.elapsed() : 0, startValue,
           outcome.value);
}
