/*
 * Keeps one candidate alignment: the node at each position, an index from node id back to
 * position, and cached scores with dirty flags. A change to the mapping has to keep ids, nodes and
 * index in step and mark the caches; makeDirty() does this for the whole agent, while
 * _setMappingPos() leaves the marking to its caller. Copying and merging take the cached pair
 * scores along with their flags, so that finished work can be reused.
 */
#include "Agent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "CommandScript.h"
#include "DataHolder.h"
#include "GED.h"
#include "ProteinNode.h"
#include "UserSettings.h"

// Every pair starts dirty. Node ids count from 1 in the index, so it has maxNodeId slots and id 7
// uses slot 6.
Agent::Agent(const DataHolder& holder, const NodeMapping& mapping)
    : _holder(holder), _health(holder.settings.basicHealth), _mapping(mapping), _refMapping(holder.refMapping),
      _pairScores(mapping.size(), 0.0), _pairDirty(mapping.size(), 1),
      _indexv(holder.maxNodeId[holder.settings.varGroup ? 1 : 0], 0), _settings(holder.settings)
{
    GEDPopulateIndex(_mapping, _indexv);
}

Agent::~Agent() = default;

uint64_t Agent::EstimateBytes(uint64_t positions)
{
    // Ids, nodes, pair scores and their flags per position, the index by
    // variable id (at most one per position), the object and its allocations.
    const uint64_t perPosition = sizeof(uint32_t) + sizeof(ProteinNode*) + sizeof(double) + 1 + sizeof(uint32_t);
    // On a common 64-bit platform a position takes 4 + 8 + 8 + 1 + 4 = 25 bytes.
    return positions * perPosition + sizeof(Agent) + 6 * 32;
}

void Agent::serialize(ProgramState& state)
{
    CommandScript& script = CommandScript::of(state);
    std::string ids;
    ids.reserve(_mapping.size() * 6);
    char buf[16];
    for (uint32_t id : _mapping.ids)
    {
        // Ids go out in position order, with 0 for an empty place: 3, none, 7 becomes "3 0 7 ".
        snprintf(buf, sizeof(buf), "%u ", id);
        ids += buf;
    }
    script.AddCmd("AGENT", ids, false);
    snprintf(buf, sizeof(buf), "%u", _life);
    script.AddCmd("AGENT_LIFE", buf, false);
    char hbuf[64];
    snprintf(hbuf, sizeof(hbuf), "%g", double(_health));
    script.AddCmd("AGENT_HEALTH", hbuf, false);
}

bool Agent::unserialize(const std::string& key, const std::string& value)
{
    if (key == "AGENT_LIFE")
    {
        _life = uint32_t(strtol(value.c_str(), nullptr, 10));
        return true;
    }
    if (key == "AGENT_HEALTH")
    {
        _health = float(strtod(value.c_str(), nullptr));
        return true;
    }
    return false;
}

void Agent::copyFrom(const Agent& other)
{
    // The copy starts its own life with basic health instead of taking over the other's. Both
    // agents must share one holder, as the reference mapping is not touched and the sizes have to
    // match.
    _life = 0;
    _health = _settings.basicHealth;
    _mapping = other._mapping;
    _indexv = other._indexv;
    _pairScores = other._pairScores;
    _pairDirty = other._pairDirty;
    _gedInfo = other._gedInfo;
    _gedScore = other._gedScore;
    _pairSumScore = other._pairSumScore;
    _score = other._score;
    _dirtyScore = other._dirtyScore;
    _dirtyGED = other._dirtyGED;
    _dirtyPairSum = other._dirtyPairSum;
    _dirtyGEDInfo = other._dirtyGEDInfo;
}

void Agent::makeDirty()
{
    _dirtyScore = _dirtyGED = _dirtyPairSum = _dirtyGEDInfo = true;
    std::fill(_pairDirty.begin(), _pairDirty.end(), 1);
    _mapping.hashValid = false;
    GEDPopulateIndex(_mapping, _indexv);
}

void Agent::_setMappingPos(uint32_t position, ProteinNode* node)
{
    // The index entry of the node that was here before still names this position until that node
    // is placed elsewhere.
    _mapping.node[position] = node;
    if (node)
    {
        const uint32_t id = node->id;
        _mapping.ids[position] = id;
        if (id)
            _indexv[id - 1] = position;
    }
    else
        _mapping.ids[position] = 0;
}

// Counts the positions whose ids differ: 3 0 7 against 3 5 7 gives 1. The other mapping must be at
// least as long as this one.
uint32_t Agent::getDistanceTo(const Agent* other) const
{
    const uint32_t* a = _mapping.ids.data();
    const uint32_t* b = other->_mapping.ids.data();
    const size_t n = _mapping.size();
    uint32_t d = 0;
    for (size_t i = 0; i < n; ++i)
        d += (a[i] != b[i]);
    return d;
}

void Agent::octopusMerge(Agent* const* parents, const unsigned char* choice, uint32_t len)
{
    _gedScore = -999.0;
    _pairSumScore = -999.0;
    _dirtyScore = _dirtyGED = _dirtyPairSum = _dirtyGEDInfo = true;
    _health = parents[0]->_settings.basicHealth;
    for (uint32_t i = 0; i < len; ++i)
    {
        // 255 is the mark for an open position, so usable parent numbers end at 254.
        if (choice[i] == 255)
        {
            // Temporary mark; the crossover fills every such position next.
            _mapping.node[i] = nullptr;
            // Differs from 0, the id of an empty position, so an open place can be told from one
            // left empty on purpose.
            _mapping.ids[i] = 0xFFFFFFFFu;
            _pairScores[i] = -1.0;
            _pairDirty[i] = 1;
            continue;
        }
        const Agent* q = parents[choice[i]];
        const uint32_t id = q->_mapping.ids[i];
        _mapping.ids[i] = id;
        _mapping.node[i] = q->_mapping.node[i];
        _pairScores[i] = q->_pairScores[i];
        _pairDirty[i] = q->_pairDirty[i];
        // The choices must not bring in one id twice: the index would keep just the later
        // position.
        if (id)
            _indexv[id - 1] = i;
    }
}

void Agent::getWorstPairs(PairInfo* out, uint32_t count, double (Agent::*scoreFn)(uint32_t))
{
    const uint32_t size = uint32_t(_mapping.size());
    const uint32_t first = _holder.firstNotPrematched;
    if (count == size)
    {
        for (uint32_t i = first; i < size; ++i)
            out[i] = PairInfo{(this->*scoreFn)(i), i};
        return;
    }
    // With fewer candidates than count, the unused entries keep this default.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = PairInfo();
    if (count == 0)
        return;
    // Min-heap on score: out[0] is the lowest kept score.
    auto higher = [](const PairInfo& a, const PairInfo& b) { return a.score > b.score; };
    for (uint32_t pos = first; pos < size; ++pos)
    {
        const double s = (this->*scoreFn)(pos);
        // A higher score is worse. With 5 and 8 kept, a 3 is skipped, while a 6 replaces the 5 and
        // becomes the new lowest. The result is left in heap order, not sorted.
        if (s < out[0].score)
            continue;
        std::pop_heap(out, out + count, higher);
        out[count - 1] = PairInfo{s, pos};
        std::push_heap(out, out + count, higher);
    }
}
