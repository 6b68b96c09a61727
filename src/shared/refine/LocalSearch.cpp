/*
 * Improves an alignment of two networks by simulated annealing: it proposes that a node of S takes
 * a node of L, scores the change from the nodes' neighbourhoods alone and keeps or rejects it. All
 * inner work is in terms of S (_a) and L (_b); the public calls translate from and to the order in
 * which the caller gave the networks. begin() loads an alignment and builds the partner arrays,
 * the aligned-neighbour counts, the pins and the totals. _Delta() reads that state and _Apply()
 * updates it, so gain() and apply() need a begin() first, while run() makes its own.
 */
#include "LocalSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "AlignmentMeasures.h"
#include "MTRand.h"
#include "SequenceLedStart.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}
} // namespace

bool LocalSearch::parseObjective(const std::string& text, Objective& objective)
{
    return AlignmentObjective::parse(text, objective);
}

const char* LocalSearch::objectiveName(Objective objective)
{
    return AlignmentObjective::name(objective);
}

LocalSearch::LocalSearch(const SimpleGraph& g1, const SimpleGraph& g2) : LocalSearch(g1, g2, Options())
{
}

// The graphs are kept as pointers, so both must outlive this object. _swapped records that g2
// became S, and it decides every translation between caller numbering and inner numbering.
LocalSearch::LocalSearch(const SimpleGraph& g1, const SimpleGraph& g2, const Options& options)
    : _options(options), _weight(0)
{
    // S as every measure of the programs chooses it.
    _swapped = !AlignmentMeasures::firstIsSmall(g1.nodeCount(), g2.nodeCount());
    _a = _swapped ? &g2 : &g1;
    _b = _swapped ? &g1 : &g2;
    _edgesA = double(_a->edgeCount());
}

bool LocalSearch::setSequenceSimilarity(const std::vector<SeedExtendAligner::SequenceSimilarity>& pairs,
                                        double weight, std::string& error)
{
    // The weight is said wrong first, whatever the pairs.
    if (!(weight >= 0 && weight <= 1))
        return setSequenceTable(nullptr, weight, error);
    auto table = std::make_shared<SequenceTable>();
    // The table is built with g1's nodes as rows, whichever network is S, because
    // setSequenceTable() checks it in that layout and turns it afterwards.
    if (!table->build(pairs, _swapped ? _b->nodeCount() : _a->nodeCount(),
                      _swapped ? _a->nodeCount() : _b->nodeCount(), error))
    {
        error = "LocalSearch: " + error;
        return false;
    }
    return setSequenceTable(table, weight, error);
}

bool LocalSearch::setSequenceTable(const std::shared_ptr<const SequenceTable>& table, double weight,
                                   std::string& error)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(weight >= 0 && weight <= 1))
    {
        error = "LocalSearch: the sequence weight must be in [0, 1], not " + std::to_string(weight);
        return false;
    }
    const uint32_t n1 = _swapped ? _b->nodeCount() : _a->nodeCount();
    const uint32_t n2 = _swapped ? _a->nodeCount() : _b->nodeCount();
    if (!table || table->rows() != n1 || table->columns() != n2)
    {
        error = "LocalSearch: the sequence table is not one of these networks";
        return false;
    }
    // The work is done from S's side: a table of g1's rows is turned when g1 is L.
    _seq = _swapped ? std::make_shared<const SequenceTable>(table->transposed()) : table;
    _weight = weight;
    return true;
}

// An unaligned partner scores 0, so _Delta() can subtract the old pair and add the new one without
// asking whether either exists.
double LocalSearch::_Seq(uint32_t u, uint32_t b) const
{
    if (b == kNone || !_seq)
        return 0;
    return _seq->at(u, b);
}

double LocalSearch::_Value(const Counts& c) const
{
    return AlignmentObjective(_options.objective, _weight)
        .value(double(c.conserved), double(c.induced), c.sequence, _edgesA, double(_a->nodeCount()));
}

// The value the alignment would have after d. The counts are unsigned and the changes signed, so
// the sum is made in int64_t and turned back.
double LocalSearch::_Value(const Counts& c, const Delta& d) const
{
    Counts n = c;
    n.conserved = uint64_t(int64_t(c.conserved) + d.conserved);
    n.induced = uint64_t(int64_t(c.induced) + d.induced);
    n.sequence = c.sequence + d.sequence;
    return _Value(n);
}

// Checks an alignment in g1 numbering and turns it into fa, the partner in L of each node of S.
// Entries may be kNone, but no node of g2 may be used twice; the reverse arrays and the counts
// rely on this one-to-one mapping. On failure fa can be partly filled, so callers load into a
// local vector first.
bool LocalSearch::_Load(const std::vector<uint32_t>& alignment, std::vector<uint32_t>& fa, std::string& error) const
{
    const SimpleGraph& g1 = _swapped ? *_b : *_a;
    const SimpleGraph& g2 = _swapped ? *_a : *_b;
    if (alignment.size() != g1.nodeCount())
    {
        error = "LocalSearch: " + std::to_string(alignment.size()) + " entries for the " +
                std::to_string(g1.nodeCount()) + " nodes of the first network";
        return false;
    }
    fa.assign(_a->nodeCount(), kNone);
    std::vector<char> taken(g2.nodeCount(), 0);
    for (uint32_t x = 0; x < alignment.size(); ++x)
    {
        const uint32_t y = alignment[x];
        if (y == kNone)
            continue;
        if (y >= g2.nodeCount())
        {
            error = "LocalSearch: node " + std::to_string(x) + " is aligned to " + std::to_string(y) +
                    ", outside the second network (" + std::to_string(g2.nodeCount()) + " nodes)";
            return false;
        }
        if (taken[y])
        {
            error = "LocalSearch: node " + std::to_string(y) + " of the second network is aligned twice";
            return false;
        }
        taken[y] = 1;
        if (_swapped)
            fa[y] = x;
        else
            fa[x] = y;
    }
    return true;
}

// An alignment that does not load gives all-zero counts, without an error message.
LocalSearch::Counts LocalSearch::recount(const std::vector<uint32_t>& alignment) const
{
    std::vector<uint32_t> fa;
    std::string error;
    return _Load(alignment, fa, error) ? _Count(fa) : Counts();
}

// Counts everything from scratch, walking all edges of both networks. This gives the totals that
// _Apply() later keeps up to date by differences.
LocalSearch::Counts LocalSearch::_Count(const std::vector<uint32_t>& fa) const
{
    Counts c;
    std::vector<char> inImage(_b->nodeCount(), 0);
    for (uint32_t u = 0; u < fa.size(); ++u)
        if (fa[u] != kNone)
        {
            inImage[fa[u]] = 1;
            ++c.pairs;
            c.sequence += _Seq(u, fa[u]);
        }
    for (uint32_t u = 0; u < fa.size(); ++u)
    {
        const uint32_t* n = _a->neighbours(u);
        // An edge stands in the lists of both its ends, so it is counted only from the lower one:
        // edge 3-7 counts at u = 3 and is passed over at u = 7.
        for (uint32_t k = 0, d = _a->degree(u); k < d; ++k)
            if (n[k] > u && fa[u] != kNone && fa[n[k]] != kNone && _b->hasEdge(fa[u], fa[n[k]]))
                ++c.conserved;
    }
    for (uint32_t x = 0; x < _b->nodeCount(); ++x)
    {
        const uint32_t* n = _b->neighbours(x);
        for (uint32_t k = 0, d = _b->degree(x); k < d; ++k)
            if (n[k] > x && inImage[x] && inImage[n[k]])
                ++c.induced;
    }
    return c;
}

// The steps build on each other: _g is the inverse of _f, _alignedN is counted from _g, and the
// pins look up partners in both. A failed load returns before any member is touched, so the
// earlier state stays usable.
bool LocalSearch::begin(const std::vector<uint32_t>& alignment, std::string& error)
{
    std::vector<uint32_t> fa;
    if (!_Load(alignment, fa, error))
        return false;
    _f = std::move(fa);
    _g.assign(_b->nodeCount(), kNone);
    _alignedN.assign(_b->nodeCount(), 0);
    for (uint32_t u = 0; u < _f.size(); ++u)
        if (_f[u] != kNone)
            _g[_f[u]] = u;
    for (uint32_t x = 0; x < _b->nodeCount(); ++x)
    {
        const uint32_t* n = _b->neighbours(x);
        uint32_t c = 0;
        for (uint32_t k = 0, d = _b->degree(x); k < d; ++k)
            c += _g[n[k]] != kNone;
        _alignedN[x] = c;
    }
    // A mark counts as set only when it equals the current epoch. With all marks 0 and _Delta()
    // raising _epoch before its first use, nothing is marked at the start.
    _markA.assign(_b->nodeCount(), 0);
    _markB.assign(_b->nodeCount(), 0);
    _epoch = 0;
    // A fixed node and its partner are pinned both, so no swap moves either.
    _pinA.assign(_a->nodeCount(), 0);
    _pinB.assign(_b->nodeCount(), 0);
    _anyPinned = !_fixed1.empty();
    for (uint32_t x : _fixed1)
    {
        // Fixed nodes are in g1 numbering, so x is a node of L when swapped and of S otherwise. An
        // unaligned fixed node has no partner to pin and is pinned on its own side alone, and a
        // number out of range is ignored.
        const uint32_t u = _swapped ? (x < _g.size() ? _g[x] : kNone) : x;
        const uint32_t b = _swapped ? x : (x < _f.size() ? _f[x] : kNone);
        if (u != kNone && u < _pinA.size())
            _pinA[u] = 1;
        if (b != kNone && b < _pinB.size())
            _pinB[b] = 1;
    }
    _counts = _Count(_f);
    return true;
}

// Builds a new starting alignment from the given one and the sequence table. It works on local
// arrays and leaves the state set by begin() alone.
bool LocalSearch::ledBySequence(const std::vector<uint32_t>& alignment, std::vector<uint32_t>& led,
                                std::string& error) const
{
    std::vector<uint32_t> fa;
    if (!_Load(alignment, fa, error))
        return false;
    const uint32_t nA = _a->nodeCount(), nB = _b->nodeCount();
    std::vector<uint32_t> out(nA, kNone);
    std::vector<char> fixed(nA, 0), taken(nB, 0);
    // A fixed node keeps its partner or stays unaligned, on either side.
    std::vector<uint32_t> ga;
    if (_swapped)
    {
        ga.assign(nB, kNone);
        for (uint32_t u = 0; u < nA; ++u)
            if (fa[u] != kNone)
                ga[fa[u]] = u;
    }
    for (uint32_t x : _fixed1)
    {
        if (!_swapped && x < nA)
        {
            fixed[x] = 1;
            out[x] = fa[x];
            if (fa[x] != kNone)
                taken[fa[x]] = 1;
        }
        else if (_swapped && x < nB)
        {
            // Marking x as taken even when it has no partner is what keeps a fixed but unaligned
            // node of L out of the new alignment.
            taken[x] = 1;
            if (ga[x] != kNone)
            {
                fixed[ga[x]] = 1;
                out[ga[x]] = x;
            }
        }
    }
    const SequenceTable empty;
    out = SequenceLedStart::build(*_a, *_b, _seq ? *_seq : empty, fa, std::move(out), fixed, std::move(taken));
    led = _ToG1(out);
    return true;
}

std::vector<uint32_t> LocalSearch::alignment() const
{
    return _ToG1(_f);
}

// Back to one entry per node of g1. When g1 is L the mapping has to be inverted, and nodes of L
// without a partner become kNone.
std::vector<uint32_t> LocalSearch::_ToG1(const std::vector<uint32_t>& fa) const
{
    if (!_swapped)
        return fa;
    std::vector<uint32_t> m(_b->nodeCount(), kNone);
    for (uint32_t u = 0; u < fa.size(); ++u)
        if (fa[u] != kNone)
            m[fa[u]] = u;
    return m;
}

// u of A takes b of B; a = f(u) and v = g(b) become partners when both exist,
// else the one that exists is left unaligned. Edges between u and v keep their
// state, so they are skipped on both sides.
LocalSearch::Delta LocalSearch::_Delta(uint32_t u, uint32_t b) const
{
    Delta d{0, 0, 0};
    const uint32_t a = _f[u], v = _g[b];
    if (a == b)
        return d;
    const SimpleGraph& B = *_b;
    const uint32_t* nu = _a->neighbours(u);
    const uint32_t du = _a->degree(u), dv = v != kNone ? _a->degree(v) : 0;
    const uint32_t da = a != kNone ? B.degree(a) : 0, db = B.degree(b);
    // Either the neighbours of a and b are marked, and the partners of u's and
    // v's neighbours looked up in the marks (a small array, so few cache
    // misses), or each pair is looked up in the lists of L (better when a or b
    // is a hub).
    if (da + db <= 8 * (du + dv + 1))
    {
        // Raising the epoch clears all marks at once. When the counter wraps to 0, old marks could
        // equal a new epoch, so both arrays are really cleared and counting restarts at 1.
        if (++_epoch == 0)
        {
            std::fill(_markA.begin(), _markA.end(), 0u);
            std::fill(_markB.begin(), _markB.end(), 0u);
            _epoch = 1;
        }
        const uint32_t e = _epoch;
        if (a != kNone)
        {
            const uint32_t* na = B.neighbours(a);
            for (uint32_t k = 0; k < da; ++k)
                _markA[na[k]] = e;
        }
        const uint32_t* nb = B.neighbours(b);
        for (uint32_t k = 0; k < db; ++k)
            _markB[nb[k]] = e;
        for (uint32_t k = 0; k < du; ++k)
        {
            const uint32_t w = nu[k], y = _f[w];
            // With w aligned to y, moving u from a to b gains the edge u-w if b-y exists and loses
            // it if a-y existed. If y neighbours both, the two cancel to 0.
            if (w != v && y != kNone)
                d.conserved += int64_t(_markB[y] == e) - int64_t(_markA[y] == e);
        }
        if (v != kNone)
        {
            const uint32_t* nv = _a->neighbours(v);
            for (uint32_t k = 0; k < dv; ++k)
            {
                const uint32_t w = nv[k], y = _f[w];
                // v goes the opposite way, from b to a, so the signs are reversed. If a is kNone
                // nothing was marked in _markA, and v only loses.
                if (w != u && y != kNone)
                    d.conserved += int64_t(_markA[y] == e) - int64_t(_markB[y] == e);
            }
        }
    }
    else
    {
        // The same sums as above, with an edge lookup in L in place of each mark. Here a must be
        // tested for kNone before it is used as a node.
        for (uint32_t k = 0; k < du; ++k)
        {
            const uint32_t w = nu[k], y = _f[w];
            if (w != v && y != kNone)
                d.conserved += int64_t(B.hasEdge(b, y)) - int64_t(a != kNone && B.hasEdge(a, y));
        }
        if (v != kNone)
        {
            const uint32_t* nv = _a->neighbours(v);
            for (uint32_t k = 0; k < dv; ++k)
            {
                const uint32_t w = nv[k], y = _f[w];
                if (w != u && y != kNone)
                    d.conserved += int64_t(a != kNone && B.hasEdge(a, y)) - int64_t(B.hasEdge(b, y));
            }
        }
    }
    // The aligned nodes of L change only on a move to a free node.
    if (v == kNone)
        d.induced = int64_t(_alignedN[b]) - (a != kNone ? int64_t(B.hasEdge(a, b)) + int64_t(_alignedN[a]) : 0);
    if (_seq && !_seq->empty())
    {
        d.sequence = _Seq(u, b) - _Seq(u, a);
        if (v != kNone)
            d.sequence += _Seq(v, a) - _Seq(v, b);
    }
    return d;
}

void LocalSearch::_SetPartner(uint32_t x, uint32_t u)
{
    // x of B becomes aligned (u != kNone) or unaligned; its neighbours' counts follow.
    const bool was = _g[x] != kNone, now = u != kNone;
    _g[x] = u;
    if (was == now)
        return;
    const uint32_t* n = _b->neighbours(x);
    // Adding uint32_t(-1) wraps around and so subtracts 1.
    for (uint32_t k = 0, d = _b->degree(x); k < d; ++k)
        _alignedN[n[k]] += now ? 1u : uint32_t(-1);
}

// d must be _Delta(u, b) for the state as it is now, since the totals are moved by it without a
// check. The old partners a and v are read before anything is written, because the writes below
// overwrite both entries.
void LocalSearch::_Apply(uint32_t u, uint32_t b, const Delta& d)
{
    const uint32_t a = _f[u], v = _g[b];
    if (a == b)
        return;
    _f[u] = b;
    _SetPartner(b, u);
    if (v != kNone)
    {
        // If u was unaligned, a is kNone and v simply loses its partner to u, so the number of
        // pairs stays. It grows only when both u and b were free.
        _f[v] = a;
        if (a != kNone)
            _SetPartner(a, v);
    }
    else if (a != kNone)
        _SetPartner(a, kNone);
    else
        ++_counts.pairs;
    _counts.conserved = uint64_t(int64_t(_counts.conserved) + d.conserved);
    _counts.induced = uint64_t(int64_t(_counts.induced) + d.induced);
    _counts.sequence += d.sequence;
}

double LocalSearch::gain(uint32_t x1, uint32_t x2) const
{
    const uint32_t u = _swapped ? x2 : x1, b = _swapped ? x1 : x2;
    return _Value(_counts, _Delta(u, b)) - value();
}

void LocalSearch::apply(uint32_t x1, uint32_t x2)
{
    const uint32_t u = _swapped ? x2 : x1, b = _swapped ? x1 : x2;
    _Apply(u, b, _Delta(u, b));
}

// Only noted here: the pins are set in begin(), so a node fixed after begin() is not held until
// the next one. ledBySequence() reads the list directly.
void LocalSearch::fix(uint32_t x1)
{
    _fixed1.push_back(x1);
}

// Scores an alignment without loading it, so a search state set by begin() is not disturbed.
bool LocalSearch::evaluate(const std::vector<uint32_t>& alignment, double& value, std::string& error)
{
    std::vector<uint32_t> fa;
    if (!_Load(alignment, fa, error))
        return false;
    value = _Value(_Count(fa));
    return true;
}

// With only a proposal limit and no stop request, the same seed and input repeat the same walk. A
// time limit ties the cooling to the clock, so such runs can differ. On success the alignment is
// replaced, and its value is not below the starting one, apart from rounding.
bool LocalSearch::run(std::vector<uint32_t>& alignment, uint32_t seed, const Limits& limits, Report& report,
                      std::string& error)
{
    const Clock::time_point t0 = Clock::now();
    report = Report();
    if (!begin(alignment, error))
        return false;
    double current = value();
    report.startValue = current;
    const uint32_t nA = _a->nodeCount(), nB = _b->nodeCount();
    // The draws below take nA - 1 and nB - 1 as upper bounds, which would wrap around for an empty
    // network.
    if (nA == 0 || nB == 0)
    {
        report.endValue = report.heldValue = current;
        return true;
    }

    MTRand rng(seed);
    std::vector<uint32_t> best = _f;
    double bestValue = current;
    uint64_t lastSnapshot = 0;
    // A step's change in units of one conserved interaction of S.
    const double scale = _edgesA > 0 ? _edgesA : 1.0;
    // The floor of 1e-9 keeps the divisions by a temperature finite, and the end is held at or
    // below the start so that the search never heats up.
    const double t0Temp = std::max(_options.startTemperature, 1e-9);
    const double t1Temp = std::max(std::min(_options.endTemperature, t0Temp), 1e-9);
    // A share becomes a threshold for a random 32-bit word, which saves a conversion to double per
    // proposal: 0.25 gives 1073741823.
    const uint32_t randomBelow = uint32_t(std::min(1.0, std::max(0.0, _options.randomShare)) * 4294967295.0);
    // With a sequence term, a share of the proposals offer u one of its similar
    // partners: they are too few among L's nodes to be met at random.
    const double seqShare = _weight > 0 ? std::min(1.0, std::max(0.0, _options.sequenceShare)) : 0.0;
    const uint32_t sequenceBelow = uint32_t(seqShare * 4294967295.0);
    // Without a time or proposal limit there is no progress to cool by, so the search stays at the
    // end temperature and only the stop flag ends it.
    double invTemp = 1 / (limits.seconds > 0 || limits.proposals > 0 ? t0Temp : t1Temp);

    uint64_t p = 0;
    for (;; ++p)
    {
        if (limits.proposals > 0 && p >= limits.proposals)
            break;
        // The clock, the stop flag and the power function are too costly for every step, so they
        // are used once in 256 proposals. A time limit can therefore be overrun by a few
        // proposals.
        if ((p & 255) == 0)
        {
            if (limits.stop && limits.stop->load(std::memory_order_relaxed))
            {
                report.stopped = true;
                break;
            }
            double progress = -1;
            if (limits.proposals > 0)
                progress = double(p) / double(limits.proposals);
            // With both limits set, the one further along drives the cooling and ends the run.
            if (limits.seconds > 0)
                progress = std::max(progress, secondsSince(t0) / limits.seconds);
            if (progress >= 1)
                break;
            // Geometric cooling: from 1 to 0.01, the temperature is 0.1 at half way.
            if (progress >= 0)
                invTemp = 1 / (t0Temp * std::pow(t1Temp / t0Temp, progress));
            if ((p & 0xffff) == 0 && limits.progress)
                limits.progress(current, _counts.conserved);
        }
        const uint32_t u = rng.uniformInt(nA - 1);
        uint32_t b = kNone;
        // Without a sequence term the row is not read.
        const uint64_t similar = sequenceBelow > 0 ? _seq->end(u) - _seq->begin(u) : 0;
        if (similar > 0 && rng.nextWord() < sequenceBelow)
            b = _seq->partner(_seq->begin(u) + rng.uniformInt(uint32_t(std::min<uint64_t>(similar, 0xffffffffu) - 1)));
        else if (rng.nextWord() >= randomBelow)
        {
            // A neighbour of the partner of one of u's neighbours: the pair would
            // conserve at least that interaction.
            const uint32_t du = _a->degree(u);
            if (du > 0)
            {
                const uint32_t y = _f[_a->neighbours(u)[rng.uniformInt(du - 1)]];
                if (y != kNone && _b->degree(y) > 0)
                    b = _b->neighbours(y)[rng.uniformInt(_b->degree(y) - 1)];
            }
        }
        // Also reached when the neighbour draw found nothing: u has no neighbours, the one drawn
        // is unaligned, or its partner has none.
        if (b == kNone)
            b = rng.uniformInt(nB - 1);
        // Skipped proposals still count towards the limit, since continue goes through ++p; a
        // fully pinned network thus cannot stall a limited run.
        if (b == _f[u] || (_anyPinned && (_pinA[u] || _pinB[b])))
            continue;
        const Delta d = _Delta(u, b);
        const double next = _Value(_counts, d);
        const double change = next - current;
        // Gains and equal values are always taken and draw no random word. A loss passes with
        // probability exp(change * scale / temperature): a loss of two units at temperature 1
        // passes in about 13.5% of cases.
        if (change < 0 && double(rng.nextWord()) * (1.0 / 4294967296.0) >= std::exp(change * scale * invTemp))
            continue;
        _Apply(u, b, d);
        current = next;
        ++report.accepted;
        // Snapshots are at most one per nA proposals, so they cost O(1) a step.
        if (current > bestValue && p - lastSnapshot >= nA)
        {
            best = _f;
            bestValue = current;
            lastSnapshot = p;
        }
    }
    report.proposals = p;
    report.heldValue = current;
    // The search may end below its best snapshot, so that one is loaded again. begin() recounts
    // it, which also removes the rounding that the sequence sum gathered over many steps.
    if (bestValue > current)
    {
        if (!begin(_ToG1(best), error))
            return false;
        current = value();
    }
    alignment = this->alignment();
    report.endValue = current;
    report.seconds = secondsSince(t0);
    return true;
}
