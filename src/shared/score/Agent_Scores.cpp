#include "Agent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "DataHolder.h"
#include "GED.h"
#include "IdMarks.h"
#include "PairCost.h"
#include "ProteinNode.h"
#include "UserSettings.h"

namespace
{
// Mean of one score table over the positions of an alignment.
double tableMean(const PairTable& table, const NodeMapping& ref, const NodeMapping& var)
{
    const size_t n = var.size();
    // An absent table (no sequence data) has nothing to add.
    if (!n || !table.width)
        return 0;
    const uint32_t* r = ref.ids.data();
    const uint32_t* v = var.ids.data();
    double sum = 0;
    for (size_t p = 0; p < n; ++p)
        sum += table(r[p], v[p]);
    return sum / double(n);
}

} // namespace

void Agent::getPairGED(uint32_t position, GEDInfo& info) const
{
    calcPairGEDIndexed(_holder, _mapping, _refMapping, position, info, _indexv);
}

void Agent::_UpdateMappingGED()
{
    if (!_dirtyGEDInfo)
        return;
    _conservedFresh = false;
    _gedInfo.clear();
    calcWholeGEDIndexed(_holder, _mapping, _refMapping, _gedInfo, _indexv);
    _dirtyGEDInfo = false;
}

double Agent::getGEDScore()
{
    if (!_dirtyGED)
        return _gedScore;
    _UpdateMappingGED();
    const double raw = weightedGED(_gedInfo, _holder.gedCost);
    // All costs zero leaves nothing to normalise by: every alignment is perfect.
    _gedScore = _holder.worstGED != 0 ? raw * 0.5 / _holder.worstGED : 0.0;
    _dirtyGED = false;
    return _gedScore;
}

// Neighbours of the two nodes at p, as an unsigned 32-bit sum.
inline uint32_t Agent::_PairDegrees(uint32_t p) const
{
    const uint32_t v = _mapping.ids[p], r = _refMapping.ids[p];
    const uint32_t V = _holder.varGroup();
    return (v ? _holder.degreeById[V][v] : 0) + (r ? _holder.degreeById[1 - V][r] : 0);
}

// Pair score of position p from its table value and, when the pair edit
// distance takes part (d = _PairDegrees(p) > 0), the position's own counters.
inline double Agent::_PairScoreFromCounts(uint32_t p, const GEDInfo* info, uint32_t d) const
{
    const double c = _holder.combinedScores(_refMapping.ids[p], _mapping.ids[p]);
    const double g = info ? positionCost(*info, _holder.directed, _holder.gedCost) : 0.0;
    return pairScoreOf(c, info != nullptr, g, d, _settings.pairWeightGED, _settings.pairWeightSum);
}

double Agent::getPairScore(uint32_t p)
{
    if (!_pairDirty[p])
        return _pairScores[p];
    // A position with an empty side scores by its one node alone.
    const uint32_t v = _mapping.ids[p], x = _refMapping.ids[p];
    if ((!v || !x) && !_holder.pairScoreNoVar.empty())
    {
        _pairScores[p] = v ? _holder.pairScoreNoRef[v] : _holder.pairScoreNoVar[x];
        _pairDirty[p] = 0;
        return _pairScores[p];
    }
    GEDInfo info;
    const uint32_t d = _settings.usePairGED ? _PairDegrees(p) : 0;
    if (d > 0)
        getPairGED(p, info);
    _pairScores[p] = _PairScoreFromCounts(p, d > 0 ? &info : nullptr, d);
    _pairDirty[p] = 0;
    return _pairScores[p];
}

// A new offspring needs both the whole-mapping counters and every pair score;
// each position's own counters serve both, so one pass does the work of two.
void Agent::_UpdateGEDAndPairScores()
{
    const uint32_t n = uint32_t(_mapping.size());
    if (!_dirtyGEDInfo || !_settings.usePairGED)
    {
        _UpdateMappingGED();
        for (uint32_t p = 0; p < n; ++p)
            if (_pairDirty[p])
                getPairScore(p);
        return;
    }
    _gedInfo.clear();
    if (!_holder.directed)
    {
        _UndirectedGEDAndPairScores();
        return;
    }
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* ids = _mapping.ids.data();
    const PairTable& cs = _holder.combinedScores;
    const bool prefetch = cs.stored();
    for (uint32_t p = 0; p < n; ++p)
    {
        // A stored table cell of each position lies in another row: fetch it early.
        const uint32_t ahead = p + 8;
        if (prefetch && ahead < n && ids[ahead] && refIds[ahead])
            __builtin_prefetch(cs.row(refIds[ahead]) + ids[ahead]);
        GEDInfo local;
        getPairGED(p, local);
        for (int k = 0; k < GED_COUNTERS; ++k)
            _gedInfo.counts[k] += local.counts[k];
        if (_pairDirty[p])
        {
            const uint32_t d = _PairDegrees(p);
            _pairScores[p] = _PairScoreFromCounts(p, d > 0 ? &local : nullptr, d);
            _pairDirty[p] = 0;
        }
    }
    _dirtyGEDInfo = false;
}

namespace
{
// Two lanes: the width of the baseline vector unit (SSE2), so no ABI or
// target question arises.
typedef double V2d __attribute__((vector_size(16)));
typedef int64_t V2l __attribute__((vector_size(16)));

inline V2d loadD(const double* p)
{
    V2d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline V2d pairOf(uint32_t a, uint32_t b)
{
    return V2d{double(a), double(b)};
}

// Two pair scores from their counters: (c + g / d * pw) / wsum with g the
// undirected edit cost of the counters 3, 12, 15, 16 and 17 (added in that
// order, as weightedGEDUndirected does), without the edit term where d is 0.
// The same operations as the one-by-one computation, so every value is the
// same to the bit; the divisions, which dominate, take half the time.
struct Lanes
{
    uint32_t c3[2], c12[2], c15[2], c16[2], c17[2], d[2];
};
inline void pairScores2(const double* c, const Lanes& k, const double* cost, double pw, double wsum, double* score)
{
    const V2d ci = loadD(c);
    V2d g = {0, 0};
    g += pairOf(k.c3[0], k.c3[1]) * cost[3];
    g += pairOf(k.c12[0], k.c12[1]) * cost[12];
    g += pairOf(k.c15[0], k.c15[1]) * cost[15];
    g += pairOf(k.c16[0], k.c16[1]) * cost[16];
    g += pairOf(k.c17[0], k.c17[1]) * cost[17];
    const V2d dd = pairOf(k.d[0], k.d[1]);
    const V2d with = ci + g / dd * pw;
    const V2l used = dd > 0.0;
    const V2d r = (used ? with : ci) / wsum;
    std::memcpy(score, &r, sizeof(r));
}

// The counters of one position: degV and degR are the degrees of its nodes (0
// for a missing side), s the conserved neighbours (0 unless both are there).
inline void setLane(Lanes& k, int i, bool hasV, bool hasR, uint32_t degV, uint32_t degR, uint32_t s)
{
    k.c3[i] = degV - s;
    k.c12[i] = degR - s;
    k.c15[i] = s;
    k.c16[i] = hasR && !hasV;
    k.c17[i] = hasV && !hasR;
    k.d[i] = degV + degR;
}

// One side of every trial exchange: the score of the node of each id 1 .. n of
// one group facing a fixed node (or none) on the other side, into score[id].
// deg[id] is its degree and the fixed side has degOther neighbours
// (otherPresent false: no node there); the group is the variable one when
// varSide is set. Every id is taken as if none of its neighbours were
// conserved; the caller recomputes those that have some. A score of that kind
// depends on the degree and the table cell only: with a table by classes whose
// classes fix the degree, on the class alone, so it is computed once per
// class; otherwise the edit term is computed once per degree and the
// divisions by the weight sum run two at a time. The same operations as the
// one-by-one computation, so the same values to the bit.
struct SideRun
{
    uint32_t n;
    bool varSide;
    bool otherPresent;
    uint32_t degOther;
    const uint32_t* deg;
    bool pairGED;
    const double* cost;
    double pw;
    double wsum;

    // The score of one node of degree own facing the fixed side, cell c.
    double value(double c, uint32_t own) const
    {
        if (pairGED)
        {
            const uint32_t other = otherPresent ? degOther : 0;
            const uint32_t d = own + other;
            if (d > 0)
            {
                const double g = varSide ? undirectedPairCost(true, otherPresent, own, other, 0, cost)
                                         : undirectedPairCost(otherPresent, true, other, own, 0, cost);
                c += g / double(d) * pw;
            }
        }
        return wsum != 0 ? c / wsum : 0.0;
    }

    // Cells by classes: cells[k] for the run's class k, classOf[id], classDeg[k].
    void byClass(const double* cells, uint32_t classes, const uint32_t* classOf, const uint32_t* classDeg,
                 std::vector<double>& memo, double* score) const
    {
        memo.resize(classes);
        for (uint32_t k = 0; k < classes; ++k)
            memo[k] = value(cells[k], classDeg[k]);
        const double* m = memo.data();
        for (uint32_t id = 1; id <= n; ++id)
            score[id] = m[classOf[id]];
    }

    // Cells c[id] for id 1 .. n.
    void byCell(const double* c, std::vector<double>& termOf, double* score) const
    {
        if (wsum == 0)
        {
            std::fill(score + 1, score + n + 1, 0.0);
            return;
        }
        if (!pairGED)
        {
            divideRun(c + 1, score + 1, n);
            return;
        }
        const uint32_t other = otherPresent ? degOther : 0;
        uint32_t maxDeg = 0;
        for (uint32_t id = 1; id <= n; ++id)
            maxDeg = std::max(maxDeg, deg[id]);
        termOf.resize(size_t(maxDeg) + 1);
        for (uint32_t own = 0; own <= maxDeg; ++own)
        {
            const uint32_t d = own + other;
            const double g = varSide ? undirectedPairCost(true, otherPresent, own, other, 0, cost)
                                     : undirectedPairCost(otherPresent, true, other, own, 0, cost);
            termOf[own] = d > 0 ? g / double(d) * pw : 0.0;
        }
        const double* t = termOf.data();
        for (uint32_t id = 1; id <= n; ++id)
            score[id] = deg[id] + other > 0 ? c[id] + t[deg[id]] : c[id];
        divideRun(score + 1, score + 1, n);
    }

    void divideRun(const double* from, double* to, uint32_t count) const
    {
        uint32_t i = 0;
        for (; i + 2 <= count; i += 2)
        {
            const V2d r = loadD(from + i) / wsum;
            std::memcpy(to + i, &r, sizeof(r));
        }
        if (i < count)
            to[i] = from[i] / wsum;
    }
};
// The lowest of values[0 .. n), passing over not-a-number values; +infinity
// for none. Exact: a minimum is one of the values.
double lowestOf(const double* values, uint32_t n)
{
    const double inf = std::numeric_limits<double>::infinity();
    V2d m0 = {inf, inf}, m1 = {inf, inf};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const V2d a = loadD(values + i), b = loadD(values + i + 2);
        m0 = a < m0 ? a : m0;
        m1 = b < m1 ? b : m1;
    }
    double m = inf;
    for (double x : {m0[0], m0[1], m1[0], m1[1]})
        m = x < m ? x : m;
    for (; i < n; ++i)
        m = values[i] < m ? values[i] : m;
    return m;
}
}  // namespace

// The whole-mapping counters in one pass that also leaves the conserved
// neighbours of each position, then the stale pair scores from those, two at
// a time.
void Agent::_UndirectedGEDAndPairScores()
{
    const DataHolder& h = _holder;
    const uint32_t n = uint32_t(_mapping.size());
    const uint32_t V = h.varGroup(), R = h.refGroup();
    const uint32_t* ids = _mapping.ids.data();
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* varDeg = h.degreeById[V].data();
    const uint32_t* refDeg = h.degreeById[R].data();
    const PairTable& cs = h.combinedScores;

    thread_local std::vector<uint32_t> todo;
    thread_local std::vector<double> cells, scores;
    _conserved.resize(size_t(h.maxNodeId[V]) + 1);
    const uint32_t* const conserved = _conserved.data();
    calcWholeGEDUndirected(h, _mapping, _refMapping, _gedInfo, _indexv, _conserved.data());
    _dirtyGEDInfo = false;
    _conservedFresh = true;

    // Positions with an empty side, and pairs without conserved neighbours
    // whose table is by classes, have their finished score in a small table;
    // the others are computed, two at a time.
    const double* noVar = h.pairScoreNoVar.data();
    const double* noRef = h.pairScoreNoRef.data();
    const bool byClass = cs.byClasses();
    const bool classMemo = byClass && !h.pairScoreNoConserved.empty();
    const uint32_t* rc = byClass ? cs.refClass() : nullptr;
    const uint32_t* vc = byClass ? cs.varClass() : nullptr;
    const uint64_t nvc = cs.varClasses();
    const double* noConserved = h.pairScoreNoConserved.data();
    double* const pairScores = _pairScores.data();
    unsigned char* const pairDirty = _pairDirty.data();
    todo.clear();
    for (uint32_t p = 0; p < n; ++p)
    {
        if (!pairDirty[p])
            continue;
        const uint32_t v = ids[p], x = refIds[p];
        if (!v || !x)
            pairScores[p] = v ? noRef[v] : noVar[x];
        else if (classMemo && conserved[v] == 0)
            pairScores[p] = noConserved[rc[x] * nvc + vc[v]];
        else
        {
            todo.push_back(p);
            continue;
        }
        pairDirty[p] = 0;
    }
    const uint32_t m = uint32_t(todo.size());
    cells.resize(size_t(m) + 1);
    scores.resize(size_t(m) + 1);
    if (byClass)
    {
        const double* cc = cs.classCells();
        for (uint32_t i = 0; i < m; ++i)
            cells[i] = cc[rc[refIds[todo[i]]] * nvc + vc[ids[todo[i]]]];
    }
    else
        for (uint32_t i = 0; i < m; ++i)
        {
            const uint32_t p = todo[i];
            // The cell of each position lies in another row: fetch it early.
            if (i + 8 < m)
                __builtin_prefetch(cs.row(refIds[todo[i + 8]]) + ids[todo[i + 8]]);
            cells[i] = cs.row(refIds[p])[ids[p]];
        }
    const double* cost = h.gedCost;
    const double pw = _settings.pairWeightGED, wsum = _settings.pairWeightSum;
    if (wsum == 0)
        std::fill(scores.begin(), scores.end(), 0.0);
    else
        for (uint32_t i = 0; i < m; i += 2)
        {
            Lanes k;
            for (int l = 0; l < 2; ++l)
            {
                // A missing second lane repeats the first.
                const uint32_t p = todo[i + l < m ? i + l : i];
                const uint32_t v = ids[p], x = refIds[p];
                setLane(k, l, true, true, varDeg[v], refDeg[x], conserved[v]);
            }
            if (i + 1 >= m)
                cells[i + 1] = cells[i];
            pairScores2(&cells[i], k, cost, pw, wsum, &scores[i]);
        }
    for (uint32_t i = 0; i < m; ++i)
    {
        _pairScores[todo[i]] = scores[i];
        _pairDirty[todo[i]] = 0;
    }
}

bool Agent::_RescoreFrom(const Agent& parent)
{
    const DataHolder& h = _holder;
    const uint32_t n = uint32_t(_mapping.size());
    const uint32_t V = h.varGroup(), R = h.refGroup();
    const uint32_t nVar = h.maxNodeId[V];
    if (h.directed || h.refEdgeBits.empty() || &_refMapping != &h.refMapping || &parent._holder != &h ||
        parent._mapping.size() != n || parent._dirtyGEDInfo || !parent._conservedFresh ||
        parent._conserved.size() != size_t(nVar) + 1 || _indexv.size() != nVar)
        return false;
    const uint32_t* ids = _mapping.ids.data();
    const uint32_t* pids = parent._mapping.ids.data();
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* varDeg = h.degreeById[V].data();
    const uint32_t* refDeg = h.degreeById[R].data();
    const DataHolder::IdLists& varNb = h.neighbors[V];

    // The moved nodes, and whether following their edges is the smaller job.
    thread_local std::vector<uint32_t> changed, moved;
    thread_local IdMarks isMoved;
    changed.clear();
    moved.clear();
    isMoved.begin(size_t(nVar) + 1);
    uint64_t work = 0;
    for (uint32_t p = 0; p < n; ++p)
    {
        if (ids[p] == pids[p])
            continue;
        changed.push_back(p);
        for (uint32_t v : {ids[p], pids[p]})
            if (v && !isMoved.has(v))
            {
                isMoved.set(v, 1);
                moved.push_back(v);
                work += varDeg[v];
            }
        if (work * 4 > varNb.ids.size())
            return false;
    }

    // Each edge at a moved node once (from its smaller end when both moved):
    // conserved before, with the parent's partners, and after.
    const uint64_t* bits = h.refEdgeBits.data();
    const uint64_t words = h.refEdgeWords;
    auto conservedEdge = [&](uint32_t x, uint32_t y) {
        return x && y ? uint32_t(bits[x * words + (y >> 6)] >> (y & 63)) & 1u : 0u;
    };
    const uint32_t* pos = _indexv.data();
    const uint32_t* ppos = parent._indexv.data();
    _conserved = parent._conserved;
    uint32_t* const cons = _conserved.data();
    int64_t dk = 0;
    thread_local std::vector<uint32_t> touched;
    touched.clear();
    for (uint32_t v : moved)
    {
        const uint32_t xNew = refIds[pos[v - 1]], xOld = refIds[ppos[v - 1]];
        for (const uint32_t* w = varNb.begin(v), *e = varNb.end(v); w != e; ++w)
        {
            if (isMoved.has(*w) && *w < v)
                continue;
            const int32_t d = int32_t(conservedEdge(xNew, refIds[pos[*w - 1]])) -
                              int32_t(conservedEdge(xOld, refIds[ppos[*w - 1]]));
            if (!d)
                continue;
            cons[v] += uint32_t(d);
            cons[*w] += uint32_t(d);
            dk += d;
            touched.push_back(*w);
        }
    }

    // The counters: every conserved edge is met from both ends; the
    // unaligned ones change only where a node moved.
    const uint32_t* pc = parent._gedInfo.counts;
    GEDInfo g = parent._gedInfo;
    const uint32_t twice = uint32_t(2 * dk);
    g.counts[15] = pc[15] + twice;
    g.counts[3] = pc[3] - twice;
    g.counts[12] = pc[12] - twice;
    for (uint32_t p : changed)
    {
        const uint32_t x = refIds[p];
        g.counts[16] += uint32_t(x && !ids[p]) - uint32_t(x && !pids[p]);
        g.counts[17] += uint32_t(ids[p] && !x) - uint32_t(pids[p] && !x);
    }
    _gedInfo = g;

    // Pair scores: the parent's, except where a node moved or its conserved
    // count changed; those as the scoring from scratch computes them.
    std::copy(parent._pairScores.begin(), parent._pairScores.end(), _pairScores.begin());
    const PairTable& cs = h.combinedScores;
    const bool classMemo = cs.byClasses() && !h.pairScoreNoConserved.empty();
    const double* cost = h.gedCost;
    const double pw = _settings.pairWeightGED, wsum = _settings.pairWeightSum;
    auto rescore = [&](uint32_t p) {
        const uint32_t v = ids[p], x = refIds[p];
        if (!v || !x)
            _pairScores[p] = v ? h.pairScoreNoRef[v] : h.pairScoreNoVar[x];
        else if (classMemo && cons[v] == 0)
            _pairScores[p] = h.pairScoreNoConserved[cs.refClass()[x] * cs.varClasses() + cs.varClass()[v]];
        else
        {
            const uint32_t du = varDeg[v], dx = refDeg[x], s = cons[v];
            _pairScores[p] = pairScoreOf(cs(x, v), _settings.usePairGED,
                                         weightedGEDUndirected(du - s, dx - s, s, 0, 0, cost), du + dx, pw, wsum);
        }
    };
    for (uint32_t p : changed)
        rescore(p);
    for (uint32_t v : moved)
        rescore(pos[v - 1]);
    for (uint32_t w : touched)
        rescore(pos[w - 1]);

    std::fill(_pairDirty.begin(), _pairDirty.end(), 0);
    _dirtyGEDInfo = false;
    _conservedFresh = true;
    _dirtyGED = _dirtyPairSum = _dirtyScore = true;
    _dropPairOrder();
    return true;
}

// A trial exchange of pos and j changes the pair scores of just those two
// positions, and only through which node faces which: u (at pos) would face
// x_j, and w (at j) would face x_pos. So the neighbour counts are gathered once
// per pos instead of once per trial:
//   cntU[x] = neighbours of u whose reference partner is a neighbour of x,
//   cntW[w] = neighbours of w whose reference partner is a neighbour of x_pos,
// both with the partners of the current mapping. The exchange moves only u and
// w themselves, so when they are neighbours the one affected term of each count
// is corrected. Then every w gives one score at pos and every x one score of u
// at x's position, all computed in runs; a trial adds the two that it pairs.
uint32_t Agent::getBestExchange(uint32_t pos, uint32_t first, double bound)
{
    const DataHolder& h = _holder;
    const uint32_t size = uint32_t(_mapping.size());
    const uint32_t NONE = 0xFFFFFFFFu;
    if (first >= size)
        return NONE;
    const uint32_t V = h.varGroup(), R = h.refGroup();
    const uint32_t nVar = h.maxNodeId[V], nRef = h.maxNodeId[R];
    const uint32_t* ids = _mapping.ids.data();
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* varDeg = h.degreeById[V].data();
    const uint32_t* refDeg = h.degreeById[R].data();
    const DataHolder::IdLists& varNb = h.neighbors[V];
    const DataHolder::IdLists& refNb = h.neighbors[R];
    const PairTable& cs = h.combinedScores;
    const bool pairGED = _settings.usePairGED;
    const double pw = _settings.pairWeightGED;
    const double wsum = _settings.pairWeightSum;
    const double* cost = h.gedCost;

    const uint32_t u = ids[pos];
    const uint32_t xp = refIds[pos];
    const uint32_t degU = u ? varDeg[u] : 0;
    const uint32_t degXp = xp ? refDeg[xp] : 0;

    // Per worker: the counts, kept all zero between calls (only the entries
    // set here are cleared again), the two runs of scores and their terms.
    struct Work
    {
        std::vector<uint32_t> cntU, cntW;
        std::vector<double> atPos, atJ, c, sums, termOf, memo;
        IdMarks nearXp, doneX, doneW;
    };
    thread_local Work wk;
    const size_t varLen = size_t(nVar) + 1, refLen = size_t(nRef) + 1;
    if (wk.cntU.size() < refLen)
        wk.cntU.resize(refLen, 0);
    if (wk.cntW.size() < varLen)
        wk.cntW.resize(varLen, 0);
    wk.atPos.resize(varLen);
    wk.atJ.resize(refLen);
    wk.c.resize(std::max(varLen, refLen) + 1);
    wk.sums.resize(size);
    uint32_t* const cntU = wk.cntU.data();
    uint32_t* const cntW = wk.cntW.data();

    // Visits the entries set in the counts, to fill them and to clear them.
    auto eachCountEntry = [&](auto&& onX, auto&& onW) {
        if (u)
            for (const uint32_t* v = varNb.begin(u), *ve = varNb.end(u); v != ve; ++v)
                if (const uint32_t y = refIds[_indexv[*v - 1]])
                    for (const uint32_t* m = refNb.begin(y), *me = refNb.end(y); m != me; ++m)
                        onX(*m);
        if (xp)
            for (const uint32_t* y = refNb.begin(xp), *ye = refNb.end(xp); y != ye; ++y)
                if (const uint32_t v = ids[*y - 1])
                    for (const uint32_t* m = varNb.begin(v), *me = varNb.end(v); m != me; ++m)
                        onW(*m);
    };
    if (pairGED)
        eachCountEntry([&](uint32_t x) { ++cntU[x]; }, [&](uint32_t w) { ++cntW[w]; });
    // The neighbours of x_pos, for the one edge a corrected count needs.
    IdMarks& nearXp = wk.nearXp;
    nearXp.begin(refLen);
    if (xp)
        for (const uint32_t* y = refNb.begin(xp), *ye = refNb.end(xp); y != ye; ++y)
            nearXp.set(*y, 1);
    auto edgeToXp = [&](uint32_t x) { return uint32_t(x && nearXp.has(x)); };

    // Position pos with w (maybe none) facing x_pos, one by one.
    auto scoreAtPos = [&](uint32_t w, uint32_t xj, bool adjacent) {
        double c = cs(xp, w);
        if (pairGED)
        {
            const uint32_t degW = w ? varDeg[w] : 0;
            const uint32_t d = degW + degXp;
            if (d > 0)
            {
                uint32_t s = 0;
                if (w && xp)
                {
                    s = cntW[w];
                    if (adjacent)  // u's partner moves from x_pos to x_j (no self-loops)
                        s = s + edgeToXp(xj);
                }
                c += undirectedPairCost(w != 0, xp != 0, degW, degXp, s, cost) / double(d) * pw;
            }
        }
        return wsum != 0 ? c / wsum : 0.0;
    };
    // Position j with u (maybe none) facing x_j, one by one.
    auto scoreAtJ = [&](uint32_t xj, bool adjacent) {
        double c = cs(xj, u);
        if (pairGED)
        {
            const uint32_t degXj = xj ? refDeg[xj] : 0;
            const uint32_t d = degU + degXj;
            if (d > 0)
            {
                uint32_t s = 0;
                if (u && xj)
                {
                    s = cntU[xj];
                    if (adjacent)  // w's partner moves from x_j to x_pos
                        s = s + edgeToXp(xj);
                }
                c += undirectedPairCost(u != 0, xj != 0, degU, degXj, s, cost) / double(d) * pw;
            }
        }
        return wsum != 0 ? c / wsum : 0.0;
    };

    // atPos[w]: w at pos, for every variable id (0: an empty slot moving to
    // pos); atJ[x]: u at the position of x, for every reference id (0: u
    // moving to a slot without reference node). First as if nothing were
    // conserved, then the ids with conserved neighbours one by one.
    double* const atPos = wk.atPos.data();
    double* const atJ = wk.atJ.data();
    double* const c = wk.c.data();
    const SideRun runAtPos{nVar, true, xp != 0, degXp, varDeg, pairGED, cost, pw, wsum};
    const SideRun runOfU{nRef, false, u != 0, degU, refDeg, pairGED, cost, pw, wsum};
    if (cs.byClasses() && h.classesFixDegrees)
    {
        const uint64_t nvc = cs.varClasses();
        runAtPos.byClass(cs.classCells() + cs.refClass()[xp] * nvc, cs.varClasses(), cs.varClass(),
                         h.classDegree[0].data(), wk.memo, atPos);
        thread_local std::vector<double> column;
        const uint32_t nrc = cs.refClasses(), vcU = cs.varClass()[u];
        column.resize(nrc);
        for (uint32_t k = 0; k < nrc; ++k)
            column[k] = cs.classCells()[k * nvc + vcU];
        runOfU.byClass(column.data(), nrc, cs.refClass(), h.classDegree[1].data(), wk.memo, atJ);
    }
    else
    {
        const double* rowXp = c;
        if (cs.stored())
            rowXp = cs.row(xp);
        else
            for (uint32_t w = 1; w <= nVar; ++w)
                c[w] = cs(xp, w);
        runAtPos.byCell(rowXp, wk.termOf, atPos);
        const double* colU = c;
        if (cs.stored() && cs.hasByVar())
            colU = cs.varRow(u);
        else
            for (uint32_t x = 1; x <= nRef; ++x)
                c[x] = cs(x, u);
        runOfU.byCell(colU, wk.termOf, atJ);
    }
    if (pairGED)
    {
        // An id is met once per path to it; recomputed once.
        IdMarks& doneX = wk.doneX;
        IdMarks& doneW = wk.doneW;
        doneX.begin(refLen);
        doneW.begin(varLen);
        eachCountEntry(
            [&](uint32_t x) {
                if (!doneX.has(x))
                    doneX.set(x, 1), atJ[x] = scoreAtJ(x, false);
            },
            [&](uint32_t w) {
                if (!doneW.has(w))
                    doneW.set(w, 1), atPos[w] = scoreAtPos(w, 0, false);
            });
    }
    atPos[0] = scoreAtPos(0, 0, false);
    atJ[0] = scoreAtJ(0, false);

    double* const sums = wk.sums.data();
    for (uint32_t j = first; j < size; ++j)
        sums[j] = atPos[ids[j]] + atJ[refIds[j]];
    // Neighbours of u, whose counts need the correction, and pos itself.
    if (u && pairGED)
        for (const uint32_t* v = varNb.begin(u), *ve = varNb.end(u); v != ve; ++v)
        {
            const uint32_t j = _indexv[*v - 1];
            if (j >= first && j != pos)
                sums[j] = scoreAtPos(*v, refIds[j], true) + scoreAtJ(refIds[j], true);
        }
    _pairDirty[pos] = 1;
    const double sp = getPairScore(pos);
    if (pos >= first)
        sums[pos] = sp + sp;

    // The first j with the lowest sum below the bound: the lowest sum first,
    // in independent lanes (a running minimum is one long chain of
    // dependent compares), then its first position. Not-a-number sums never
    // count, as they never compare below anything.
    const double low = lowestOf(sums + first, size - first);
    uint32_t chosen = NONE;
    if (low < bound)
        for (uint32_t j = first; j < size; ++j)
            if (sums[j] == low)
            {
                chosen = j;
                break;
            }

    if (pairGED)
        eachCountEntry([&](uint32_t x) { cntU[x] = 0; }, [&](uint32_t w) { cntW[w] = 0; });
    std::fill(_pairDirty.begin() + first, _pairDirty.end(), 1);
    _pairDirty[pos] = 1;
    return chosen;
}

double Agent::getPairSumScore()
{
    if (!_dirtyPairSum)
        return _pairSumScore;
    const uint32_t n = uint32_t(_mapping.size());
    double sum = 0;
    for (uint32_t p = 0; p < n; ++p)
        sum += _pairDirty[p] ? getPairScore(p) : _pairScores[p];
    _pairSumScore = n ? sum / double(n) : 0.0;
    _dirtyPairSum = false;
    return _pairSumScore;
}

double Agent::getGraphletSumScore() const
{
    return tableMean(_holder.graphletScores, _refMapping, _mapping);
}

double Agent::getNodeDistSumScore() const
{
    return tableMean(_holder.nodeDistScores, _refMapping, _mapping);
}

double Agent::getSeqSimSumScore() const
{
    return tableMean(_holder.seqSimScores, _refMapping, _mapping);
}

double Agent::getPairGraphletScore(uint32_t p) const
{
    // The stored table is released after preparation when the final score
    // does not use it (as for the means, an absent table adds nothing).
    const PairTable& t = _holder.graphletScores;
    return t.width ? t(_refMapping.ids[p], _mapping.ids[p]) : 0.0;
}

void Agent::_CalcFinalScore()
{
    double w = 0, s = 0;
    if (_settings.usePairSum)
    {
        w += _settings.weightPairsum;
        s += _settings.weightPairsum * getPairSumScore();
    }
    if (_settings.useGED)
    {
        w += _settings.weightGED;
        s += _settings.weightGED * getGEDScore();
    }
    if (_settings.useGraphlets)
    {
        w += _settings.weightGraphlets;
        s += _settings.weightGraphlets * getGraphletSumScore();
    }
    if (_settings.useNodeDist)
    {
        w += _settings.weightNodeDist;
        s += _settings.weightNodeDist * getNodeDistSumScore();
    }
    if (_settings.useSeqSim)
    {
        w += _settings.weightSeqSim;
        s += _settings.weightSeqSim * getSeqSimSumScore();
    }
    // No active component: nothing to rank by, so every agent ties at 0.
    _score = w != 0 ? s / w : 0.0;
    _dirtyScore = false;
}

double Agent::getEdgeCorrectness()
{
    _UpdateMappingGED();
    const uint32_t e = (_gedInfo.counts[5] + _gedInfo.counts[10] + _gedInfo.counts[15]) / 2;
    const uint32_t vg = _settings.varGroup ? 1 : 0;
    const uint32_t a = _holder.edgeCount[vg], b = _holder.edgeCount[1 - vg];
    const uint32_t m = a < b ? a : b;
    return m ? double(e) / double(m) : 0.0;
}
