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
    uint32_t parent;
};
const uint32_t NO_POSITION = 0xFFFFFFFFu;

// The order in which the parents win ties, from their mapping hashes: it
// changes from one set of parents to the next like a shuffle would, but costs
// no draw. (Always the same parent first would make the offspring lean on
// it: on networks with many equal pair scores that costs alignment quality.)
// A parent given twice keeps its first place before its second.
void tieOrder(Agent* const* parents, uint32_t n, uint32_t* order)
{
    uint64_t key[256];
    for (uint32_t p = 0; p < n; ++p)
    {
        uint64_t z = parents[p]->_mapping.hash[0] ^ (parents[p]->_mapping.hash[1] * 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        key[p] = z ^ (z >> 31);
        order[p] = p;
    }
    std::sort(order, order + n, [&](uint32_t a, uint32_t b) { return key[a] < key[b] || (key[a] == key[b] && a < b); });
}

// Stable merge of a[0 .. na) and b[0 .. nb) into out: on equal scores a's entry
// comes first. Without branches on the comparisons, which are coin tosses,
// and from both ends at once: the smallest half from the front and the largest
// from the back are two chains of dependent steps that run side by side.
void mergeRuns(const _Dat* a, size_t na, const _Dat* b, size_t nb, _Dat* out)
{
    const size_t n = na + nb;
    if (!na || !nb)
    {
        std::copy(a, a + na, out);
        std::copy(b, b + nb, out + na);
        return;
    }
    // Front cursors, and back cursors one past the next element to take.
    size_t fa = 0, fb = 0, ba = na, bb = nb;
    for (size_t k = 0; k < n / 2; ++k)
    {
        // The front takes b only over a strictly smaller score (or when a is
        // done); the back takes a only over a strictly larger one.
        const bool aLeft = fa < na, bLeft = fb < nb;
        const bool takeB = bLeft && (!aLeft || b[fb].score < a[fa].score);
        out[k] = takeB ? b[fb] : a[fa];
        fb += takeB;
        fa += !takeB;
        const bool aBack = ba > 0, bBack = bb > 0;
        const bool takeA = aBack && (!bBack || b[bb - 1].score < a[ba - 1].score);
        out[n - 1 - k] = takeA ? a[ba - 1] : b[bb - 1];
        ba -= takeA;
        bb -= !takeA;
    }
    if (n & 1)
        out[n / 2] = fa < ba ? a[fa] : b[fb];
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
    thread_local std::vector<unsigned char> choiceStore;
    thread_local std::vector<unsigned char> usedStore;
    thread_local std::vector<ProteinNode*> left;

    // Every parent's offers come in score order, sorted once per parent:
    // merging them, always a run with the next one, puts equal scores in the
    // order of the runs (and a parent's own in position order). The design
    // leaves that order open; this one needs no sort per offspring. The runs
    // go in the tie order of the parents.
    uint32_t rank[256];
    tieOrder(parents, n, rank);
    const std::vector<PairInfo>* offers[256];
    const uint32_t* parentIds[256];
    size_t total = 0;
    for (uint32_t p = 0; p < n; ++p)
    {
        offers[p] = &parents[p]->pairOrder();
        parentIds[p] = parents[p]->_mapping.ids.data();
        total += offers[p]->size();
    }
    if (total == 0)
        return;

    // Where every parent holds the same node at a position, that node is
    // offered nowhere else and the position with no other node: the first of
    // its offers is taken, wherever it comes in the order. Such a position is
    // assigned at once and its offers left out, unless one of them takes part
    // in the shuffle below (a score of 0 or less, or the first offer above 0).
    // The parent a position is taken from matters only for the caches it
    // copies, which the offspring recomputes.
    const double* parentScores[256];
    for (uint32_t p = 0; p < n; ++p)
        parentScores[p] = parents[p]->_pairScores.data();
    uint32_t firstPos = NO_POSITION;
    {
        double firstScore = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            const std::vector<PairInfo>& o = *offers[rank[i]];
            size_t k = 0;
            while (k < o.size() && o[k].score <= 0)
                ++k;
            if (k < o.size() && (firstPos == NO_POSITION || o[k].score < firstScore))
                firstScore = o[k].score, firstPos = o[k].pos;
        }
    }
    choiceStore.assign(size, 255);
    unsigned char* const choice = choiceStore.data();
    std::fill(choice, choice + P, 0);
    usedStore.assign(nVar, 0);
    unsigned char* const used = usedStore.data();
    std::fill(used, used + std::min(P, nVar), 1);
    uint32_t remaining = size - P;
    const uint32_t* ids0 = parentIds[0];
    for (uint32_t pos = P; pos < size; ++pos)
    {
        const uint32_t v = ids0[pos];
        if (!v || pos == firstPos)
            continue;
        bool settled = true;
        for (uint32_t p = 0; p < n && settled; ++p)
            settled = parentIds[p][pos] == v && parentScores[p][pos] > 0;
        if (!settled)
            continue;
        choice[pos] = 0;
        used[v - 1] = 1;
        --remaining;
    }

    // An offer above 0 that the first parent of the tie order makes too, the
    // same node at the same position for the same score, is left out of the
    // later runs: the first parent's comes first, and whether it is taken or
    // not, the copy would be turned down (its position or its node is taken
    // by then).
    cand.clear();
    runEnd.clear();
    const uint32_t lead = rank[0];
    const uint32_t* idsLead = parentIds[lead];
    const double* scoresLead = parentScores[lead];
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t p = rank[i];
        const PairInfo* order = offers[p]->data();
        const uint32_t count = uint32_t(offers[p]->size());
        const size_t at = cand.size();
        cand.resize(at + count);
        _Dat* out = cand.data() + at;
        const uint32_t* ids = parentIds[p];
        const bool sameAsLead = parents[p] == parents[lead];
        uint32_t kept = 0;
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t pos = order[k].pos;
            const double sc = order[k].score;
            if (choice[pos] != 255)
                continue;
            if (i > 0 && sc > 0 && (sameAsLead || (idsLead[pos] == ids[pos] && scoresLead[pos] == sc)))
                continue;
            out[kept++] = _Dat{sc, pos, p};
        }
        cand.resize(at + kept);
        runEnd.push_back(uint32_t(cand.size()));
    }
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
            mergeRuns(cand.data() + from, runEnd[i] - from, cand.data() + runEnd[i], runEnd[i + 1] - runEnd[i],
                      merged.data() + from);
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

    for (const _Dat& c : cand)
    {
        if (remaining == 0)
            break;
        const uint32_t pos = c.pos;
        if (choice[pos] != 255)
            continue;
        const uint32_t parent = c.parent;
        const uint32_t v = parentIds[parent][pos] - 1;
        if (used[v])
            continue;
        choice[pos] = (unsigned char)parent;
        used[v] = 1;
        --remaining;
    }

    agent->octopusMerge(parents, choice, size);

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
