#include "Agent.h"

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
inline double weightedGEDUndirected(const GEDInfo& info, const double* cost)
{
    double g = 0;
    g += double(info.counts[3]) * cost[3];
    g += double(info.counts[12]) * cost[12];
    g += double(info.counts[15]) * cost[15];
    g += double(info.counts[16]) * cost[16];
    g += double(info.counts[17]) * cost[17];
    return g;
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

double Agent::getPairScore(uint32_t p)
{
    if (!_pairDirty[p])
        return _pairScores[p];
    const uint32_t r = _refMapping.ids[p];
    const uint32_t v = _mapping.ids[p];
    double c = _holder.combinedScores(r, v);
    if (_settings.usePairGED)
    {
        uint32_t d = 0;
        if (v)
            d += uint32_t(_mapping.node[p]->neighborList.size());
        if (r)
            d += uint32_t(_refMapping.node[p]->neighborList.size());
        if (d > 0)
        {
            GEDInfo info;
            getPairGED(p, info);
            const double g =
                _holder.directed ? weightedGED(info, _holder.gedCost) : weightedGEDUndirected(info, _holder.gedCost);
            c += g / double(d) * _settings.pairWeightGED;
        }
    }
    const double w = _settings.pairWeightSum;
    _pairScores[p] = w != 0 ? c / w : 0.0;
    _pairDirty[p] = 0;
    return _pairScores[p];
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
