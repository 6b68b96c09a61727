#include <algorithm>
#include <vector>

#include "Agent.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "ProteinNode.h"
#include "RandomFunctor.h"
#include "ScoreSort.h"

namespace
{
// One pair offered by a parent.
struct _Dat
{
    double score;
    uint32_t pos;
    uint8_t parent;
};

// A parent's offers in the order of _pairOrder: its own when current (the
// scoring batch builds it), else sorted here without touching the parent.
const uint32_t* offerOrder(Agent* q, uint32_t P, std::vector<uint32_t>& local, uint32_t& n)
{
    if (q->_pairOrderValid)
    {
        n = uint32_t(q->_pairOrder.size());
        return q->_pairOrder.data();
    }
    thread_local std::vector<uint32_t> occupied;
    thread_local std::vector<double> scores;
    const uint32_t size = uint32_t(q->_mapping.size());
    occupied.clear();
    scores.resize(size);
    for (uint32_t pos = P; pos < size; ++pos)
        if (q->_mapping.ids[pos])
        {
            scores[pos] = q->getPairScore(pos);
            occupied.push_back(pos);
        }
    sortPositionsByScore(scores.data(), occupied.data(), uint32_t(occupied.size()), local);
    n = uint32_t(local.size());
    return local.data();
}
}  // namespace

void Evo::_DoOctopusCrossover(Agent* agent, MTRand& r, Agent* const* parents, uint32_t n)
{
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nVar = dataHolder.nVar();

    // Working arrays are kept per worker thread; offspring are made by the thousand.
    thread_local std::vector<_Dat> cand, merged;
    thread_local std::vector<uint32_t> runEnd;
    thread_local std::vector<uint32_t> localOrder;
    thread_local std::vector<unsigned char> choice;
    thread_local std::vector<unsigned char> used;
    thread_local std::vector<ProteinNode*> left;

    // Every parent's offers are already in score order: merging them, always a
    // run with the next one, puts equal scores in parent order (and a parent's
    // own in position order). The design leaves that order open; this one
    // needs no sort per offspring.
    cand.clear();
    runEnd.clear();
    for (uint32_t p = 0; p < n; ++p)
    {
        Agent* q = parents[p];
        uint32_t count = 0;
        const uint32_t* order = offerOrder(q, P, localOrder, count);
        const double* scores = q->_pairScores.data();
        for (uint32_t k = 0; k < count; ++k)
            cand.push_back({scores[order[k]], order[k], uint8_t(p)});
        runEnd.push_back(uint32_t(cand.size()));
    }
    if (cand.empty())
        return;
    auto lower = [](const _Dat& a, const _Dat& b) { return a.score < b.score; };
    merged.resize(cand.size());
    while (runEnd.size() > 1)
    {
        size_t w = 0;
        uint32_t from = 0;
        for (size_t i = 0; i < runEnd.size(); i += 2)
        {
            if (i + 1 == runEnd.size())
            {
                std::copy(cand.begin() + from, cand.begin() + runEnd[i], merged.begin() + from);
                runEnd[w++] = runEnd[i];
                break;
            }
            std::merge(cand.begin() + from, cand.begin() + runEnd[i], cand.begin() + runEnd[i],
                       cand.begin() + runEnd[i + 1], merged.begin() + from, lower);
            from = runEnd[i + 1];
            runEnd[w++] = runEnd[i + 1];
        }
        runEnd.resize(w);
        cand.swap(merged);
    }

    // Perfect pairs (and the first imperfect one) are taken in random order.
    size_t f = 0;
    while (f < cand.size() && cand[f].score <= 0)
        ++f;
    const size_t prefix = f < cand.size() ? f + 1 : cand.size();
    shuffleList(cand.begin(), cand.begin() + prefix, r);

    choice.assign(size, 255);
    std::fill(choice.begin(), choice.begin() + P, 0);
    used.assign(nVar, 0);
    std::fill(used.begin(), used.begin() + std::min(P, nVar), 1);
    uint32_t remaining = size - P;

    for (const _Dat& c : cand)
    {
        if (remaining == 0)
            break;
        if (choice[c.pos] != 255)
            continue;
        const uint32_t v = parents[c.parent]->_mapping.ids[c.pos] - 1;
        if (used[v])
            continue;
        choice[c.pos] = c.parent;
        used[v] = 1;
        --remaining;
    }

    agent->octopusMerge(parents, choice.data(), size);

    left.clear();
    const NodeMapping& vm = dataHolder.varMapping;
    for (uint32_t v = 0; v < nVar; ++v)
        if (!used[v])
            left.push_back(vm.node[v]);
    const bool anyLeft = !left.empty();
    left.resize(remaining, nullptr);
    if (anyLeft)
        shuffleList(left.begin(), left.end(), r);
    size_t next = 0;
    for (uint32_t pos = 0; pos < size && next < left.size(); ++pos)
        if (choice[pos] == 255)
            agent->_setMappingPos(pos, left[next++]);
}

void Evo::_DoPMXCrossover2(Agent* agent, MTRand& r, Agent* a, Agent* b)
{
    Agent* parents[2] = {a, b};
    _DoOctopusCrossover(agent, r, parents, 2);
}
