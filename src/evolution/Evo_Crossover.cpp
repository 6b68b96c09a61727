#include <algorithm>
#include <vector>

#include "Agent.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "ProteinNode.h"
#include "RandomFunctor.h"

namespace
{
// One pair offered by a parent.
struct _Dat
{
    double score;
    uint32_t pos;
    uint8_t parent;
    bool operator<(const _Dat& o) const { return score < o.score; }
};
}  // namespace

void Evo::_DoOctopusCrossover(Agent* agent, MTRand& r, Agent* const* parents, uint32_t n)
{
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t nVar = dataHolder.nVar();

    // Working arrays are kept per worker thread; offspring are made by the thousand.
    thread_local std::vector<_Dat> cand;
    thread_local std::vector<unsigned char> choice;
    thread_local std::vector<unsigned char> used;
    thread_local std::vector<ProteinNode*> left;

    cand.clear();
    for (uint32_t p = 0; p < n; ++p)
    {
        Agent* q = parents[p];
        const uint32_t* ids = q->_mapping.ids.data();
        for (uint32_t pos = P; pos < size; ++pos)
            if (ids[pos])
                cand.push_back({q->getPairScore(pos), pos, uint8_t(p)});
    }
    if (cand.empty())
        return;
    std::sort(cand.begin(), cand.end());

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
