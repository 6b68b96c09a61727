#include "Agent.h"

#include <algorithm>
#include <vector>

#include "DataHolder.h"
#include "GED.h"
#include "ProteinNode.h"
#include "UserSettings.h"

namespace
{
// Weighted edit distance of a counter record; counter 0 never costs.
inline double weightedGED(const GEDInfo& info, const double* cost)
{
    double g = 0;
    for (int k = 1; k < GED_COUNTERS; ++k)
        g += double(info.counts[k]) * cost[k];
    return g;
}

// The same sum for a record from the undirected path, where only counters 3,
// 12, 15, 16 and 17 can be non-zero. Leaving out the zero terms (finite costs)
// gives the same value in the same order with a third of the dependent adds.
inline double weightedGEDUndirected(uint32_t c3, uint32_t c12, uint32_t c15, uint32_t c16, uint32_t c17,
                                    const double* cost)
{
    double g = 0;
    g += double(c3) * cost[3];
    g += double(c12) * cost[12];
    g += double(c15) * cost[15];
    g += double(c16) * cost[16];
    g += double(c17) * cost[17];
    return g;
}

inline double weightedGEDUndirected(const GEDInfo& info, const double* cost)
{
    const uint32_t* c = info.counts;
    return weightedGEDUndirected(c[3], c[12], c[15], c[16], c[17], cost);
}

// The undirected edit distance of one position from its neighbour counts:
// s of the var node's degV neighbours sit on neighbours of the ref node
// (degR neighbours); a missing side is given as degree 0 and flag false.
inline double undirectedPairCost(bool hasV, bool hasR, uint32_t degV, uint32_t degR, uint32_t s,
                                 const double* cost)
{
    if (hasV && hasR)
        return weightedGEDUndirected(degV - s, degR - s, s, 0, 0, cost);
    if (hasV)
        return weightedGEDUndirected(degV, 0, 0, 0, 1, cost);
    return weightedGEDUndirected(0, degR, 0, 1, 0, cost);
}

// Mean of one score table over the positions of an alignment.
double tableMean(const LookupMatrix<double>& table, const NodeMapping& ref, const NodeMapping& var)
{
    const size_t n = var.size();
    // An absent table (no sequence data) has nothing to add.
    if (!n || !table.data)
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
    const std::vector<uint32_t>* deg = _holder.degreeById;
    const uint32_t V = _holder.varGroup();
    // The degree arrays spare a visit to each node object (built by Precalc).
    if (!deg[V].empty() && !deg[1 - V].empty())
        return (v ? deg[V][v] : 0) + (r ? deg[1 - V][r] : 0);
    uint32_t d = 0;
    if (v)
        d += uint32_t(_mapping.node[p]->neighborList.size());
    if (r)
        d += uint32_t(_refMapping.node[p]->neighborList.size());
    return d;
}

// Pair score of position p from its table value and, when the pair edit
// distance takes part (d = _PairDegrees(p) > 0), the position's own counters.
inline double Agent::_PairScoreFromCounts(uint32_t p, const GEDInfo* info, uint32_t d) const
{
    double c = _holder.combinedScores(_refMapping.ids[p], _mapping.ids[p]);
    if (info)
    {
        const double g =
            _holder.directed ? weightedGED(*info, _holder.gedCost) : weightedGEDUndirected(*info, _holder.gedCost);
        c += g / double(d) * _settings.pairWeightGED;
    }
    const double w = _settings.pairWeightSum;
    return w != 0 ? c / w : 0.0;
}

double Agent::getPairScore(uint32_t p)
{
    if (!_pairDirty[p])
        return _pairScores[p];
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
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* ids = _mapping.ids.data();
    const LookupMatrix<double>& cs = _holder.combinedScores;
    const bool directed = _holder.directed;
    for (uint32_t p = 0; p < n; ++p)
    {
        // The table cell of each position lies in another row: fetch it early.
        const uint32_t ahead = p + 8;
        if (ahead < n && cs.data)
            __builtin_prefetch(&cs(refIds[ahead], ids[ahead]));
        GEDInfo local;
        getPairGED(p, local);
        if (directed)
            for (int k = 0; k < GED_COUNTERS; ++k)
                _gedInfo.counts[k] += local.counts[k];
        else
            for (int k : {3, 12, 15, 16, 17})  // the only ones the undirected path counts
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

// A trial exchange of pos and j changes the pair scores of just those two
// positions, and only through which node faces which: u (at pos) would face
// x_j, and w (at j) would face x_pos. So the neighbour counts are gathered once
// per pos instead of once per trial:
//   cntU[x] = neighbours of u whose reference partner is a neighbour of x,
//   cntW[w] = neighbours of w whose reference partner is a neighbour of x_pos,
// both with the partners of the current mapping. The exchange moves only u and
// w themselves, so when they are neighbours the one affected term of each count
// is corrected. The edge table holds exactly the list edges (checked by
// DataHolder), so the counts equal the table sums of the one-by-one trial.
void Agent::getExchangeScores(uint32_t pos, uint32_t first, double* out)
{
    const DataHolder& h = _holder;
    const uint32_t size = uint32_t(_mapping.size());
    if (first >= size)
        return;
    const uint32_t V = h.varGroup(), R = h.refGroup();
    const uint32_t* ids = _mapping.ids.data();
    const uint32_t* refIds = _refMapping.ids.data();
    const uint32_t* varDeg = h.degreeById[V].data();
    const uint32_t* refDeg = h.degreeById[R].data();
    const LookupMatrix<unsigned char>& succ = h.succLookup[R];
    const bool pairGED = _settings.usePairGED;
    const double pw = _settings.pairWeightGED;
    const double wsum = _settings.pairWeightSum;
    const double* cost = h.gedCost;

    const uint32_t u = ids[pos];
    const uint32_t xp = refIds[pos];
    const uint32_t degU = u ? varDeg[u] : 0;
    const uint32_t degXp = xp ? refDeg[xp] : 0;

    // Kept all zero between calls; only the entries set here are cleared again.
    thread_local std::vector<uint32_t> cntUStore, cntWStore;
    thread_local std::vector<unsigned char> nbrUStore;
    if (cntUStore.size() < h.degreeById[R].size())
        cntUStore.resize(h.degreeById[R].size(), 0);
    if (cntWStore.size() < h.degreeById[V].size())
    {
        cntWStore.resize(h.degreeById[V].size(), 0);
        nbrUStore.resize(h.degreeById[V].size(), 0);
    }
    uint32_t* const cntU = cntUStore.data();
    uint32_t* const cntW = cntWStore.data();
    unsigned char* const nbrU = nbrUStore.data();

    // Neighbour lists by id, from the flat per-group arrays.
    const uint32_t* varStart = h.adjacencyStart[V].data();
    const uint32_t* varAdj = h.adjacency[V].data();
    const uint32_t* refStart = h.adjacencyStart[R].data();
    const uint32_t* refAdj = h.adjacency[R].data();
    // Visits the entries set in the counts, to fill them and to clear them.
    auto eachCountEntry = [&](auto&& onU, auto&& onX, auto&& onW) {
        if (u)
            for (uint32_t k = varStart[u]; k < varStart[u + 1]; ++k)
            {
                const uint32_t v = varAdj[k];
                onU(v);
                if (const uint32_t y = refIds[_indexv[v - 1]])
                    for (uint32_t m = refStart[y]; m < refStart[y + 1]; ++m)
                        onX(refAdj[m]);
            }
        if (xp)
            for (uint32_t k = refStart[xp]; k < refStart[xp + 1]; ++k)
                if (const uint32_t v = ids[refAdj[k] - 1])
                    for (uint32_t m = varStart[v]; m < varStart[v + 1]; ++m)
                        onW(varAdj[m]);
    };
    if (pairGED)
        eachCountEntry([&](uint32_t v) { nbrU[v] = 1; }, [&](uint32_t x) { ++cntU[x]; },
                       [&](uint32_t w) { ++cntW[w]; });

    const double* csAtPos = h.combinedScores.row(xp);  // [variable id]
    const double* csOfU = &h.combinedScoresByVar.data[size_t(u) * h.combinedScoresByVar.width];  // [reference id]
    const unsigned char* succXp = succ.row(xp);

    // Position pos with w (maybe none) facing x_pos.
    auto scoreAtPos = [&](uint32_t w, uint32_t xj, bool adjacent) __attribute__((always_inline)) {
        double c = csAtPos[w];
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
                    if (adjacent)  // u's partner moves from x_pos to x_j
                        s = s - succXp[xp] + succXp[xj];
                }
                c += undirectedPairCost(w != 0, xp != 0, degW, degXp, s, cost) / double(d) * pw;
            }
        }
        return wsum != 0 ? c / wsum : 0.0;
    };
    // Position j with u (maybe none) facing x_j.
    auto scoreAtJ = [&](uint32_t xj, bool adjacent) __attribute__((always_inline)) {
        double c = csOfU[xj];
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
                    {
                        const unsigned char* succXj = succ.row(xj);
                        s = s - succXj[xj] + succXj[xp];
                    }
                }
                c += undirectedPairCost(u != 0, xj != 0, degU, degXj, s, cost) / double(d) * pw;
            }
        }
        return wsum != 0 ? c / wsum : 0.0;
    };
    // An empty slot moving to pos, or u moving to a slot without reference
    // node, gives the same score wherever it comes from.
    const double emptyAtPos = scoreAtPos(0, 0, false);
    const double uUnaligned = scoreAtJ(0, false);

    for (uint32_t j = first; j < size; ++j)
    {
        if (j == pos)
        {
            _pairDirty[pos] = 1;
            const double sp = getPairScore(pos);
            out[j] = sp + sp;
            continue;
        }
        const uint32_t w = ids[j];
        const uint32_t xj = refIds[j];
        const bool adjacent = w && nbrU[w];
        const double a = w ? scoreAtPos(w, xj, adjacent) : emptyAtPos;
        const double b = xj ? scoreAtJ(xj, adjacent) : uUnaligned;
        out[j] = a + b;
    }

    if (pairGED)
        eachCountEntry([&](uint32_t v) { nbrU[v] = 0; }, [&](uint32_t x) { cntU[x] = 0; },
                       [&](uint32_t w) { cntW[w] = 0; });
    _pairDirty[pos] = 1;
    std::fill(_pairDirty.begin() + first, _pairDirty.end(), 1);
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
    return _holder.graphletScores(_refMapping.ids[p], _mapping.ids[p]);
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
