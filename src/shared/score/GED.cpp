#include "GED.h"

#include "DataHolder.h"
#include "NodeMapping.h"
#include "ProteinNode.h"
#include "UserSettings.h"

// Counting from the reference side is never done by walking x's lists: with a
// consistent index vector, every reference neighbour y of x whose partner v has
// an edge to u is the image of exactly one variable neighbour v of u already
// met from u's side, with the same code. So the reference-only patterns follow
// from the list lengths of x minus what u's side found:
//   undirected:  12 = deg(x) - s                 (s = pattern 15 from u's side)
//   directed:     4 = |outOnly(x)| - (5 + 6 + 7)
//                 8 = |inOnly(x)|  - (9 + 10 + 11)
//                12 = |mutual(x)|  - (13 + 14 + 15)
// and the patterns with edges on both sides are already counted once. This
// halves the table reads of the inner loop; the counters are unchanged.

namespace
{
// Reference partner of a variable id, through the index vector...
struct IndexedPartner
{
    const uint32_t* refIds;
    const uint32_t* indexv;
    uint32_t operator()(uint32_t v) const { return refIds[indexv[v - 1]]; }
};
// ...or from a table resolved once for a whole-mapping pass (entry 0 unused).
struct TablePartner
{
    const uint32_t* refOfVar;
    uint32_t operator()(uint32_t v) const { return refOfVar[v]; }
};

struct RefTables
{
    const LookupMatrix<unsigned char>* succ;
    const LookupMatrix<unsigned char>* pred;

    explicit RefTables(const DataHolder& holder)
    {
        const uint32_t r = holder.settings.varGroup ? 0 : 1;
        succ = &holder.succLookup[r];
        pred = &holder.predLookup[r];
    }
};

// The undirected path from ids alone, when DataHolder has built the edge bits
// (which it does only with the reference mapping naming node i + 1 at position
// i): one bit per edge-table cell, degrees and neighbour lists from flat
// per-group arrays, so a reference row spans a few cache lines and no node
// object is touched. Needs a mapping whose ids are those of its nodes.
struct IdTables
{
    const uint64_t* bits;
    uint64_t words;
    const uint32_t* varStart;
    const uint32_t* varAdj;
    const uint32_t* varDeg;
    const uint32_t* refDeg;

    IdTables(const DataHolder& h, const NodeMapping& refMapping)
    {
        const uint32_t V = h.settings.varGroup ? 1 : 0, R = 1 - V;
        const bool ok = !h.directed && !h.refEdgeBits.empty() && &refMapping == &h.refMapping &&
                        !h.adjacencyStart[V].empty() && !h.degreeById[R].empty();
        bits = ok ? h.refEdgeBits.data() : nullptr;
        words = h.refEdgeWords;
        varStart = ok ? h.adjacencyStart[V].data() : nullptr;
        varAdj = ok ? h.adjacency[V].data() : nullptr;
        varDeg = ok ? h.degreeById[V].data() : nullptr;
        refDeg = ok ? h.degreeById[R].data() : nullptr;
    }
    bool usable() const { return bits != nullptr; }
};

template <class Partner>
inline void countByIds(const IdTables& t, const Partner& yOf, bool hasU, bool hasX, uint32_t uid, uint32_t xid,
                       uint32_t* counts)
{
    if (!hasU || !hasX)
    {
        if (hasU)
        {
            counts[17] += 1;
            counts[3] += t.varDeg[uid];
        }
        else if (hasX)
        {
            counts[16] += 1;
            counts[12] += t.refDeg[xid];
        }
        return;
    }
    const uint32_t* ul = t.varAdj + t.varStart[uid];
    const uint32_t un = t.varDeg[uid];
    const uint64_t* xBits = t.bits + xid * t.words;
    uint32_t s = 0;
    for (uint32_t i = 0; i < un; ++i)
    {
        const uint32_t y = yOf(ul[i]);
        s += uint32_t(xBits[y >> 6] >> (y & 63)) & 1u;
    }
    counts[15] += s;
    counts[3] += un - s;
    counts[12] += t.refDeg[xid] - s;
}

// Unaligned sides: every edge of a lone node counts once, as a removal or an
// addition in both directions. Returns true when the position is fully handled.
inline bool countUnaligned(const ProteinNode* u, const ProteinNode* x, uint32_t* counts)
{
    if (u && x)
        return false;
    if (u)
    {
        counts[17] += 1;
        counts[3] += uint32_t(u->neighborList.size());
    }
    else if (x)
    {
        counts[16] += 1;
        counts[12] += uint32_t(x->neighborList.size());
    }
    return true;
}

// Both networks symmetric: only patterns 3, 12 and 15 can occur.
template <class Partner>
inline void countUndirected(const RefTables& t, const Partner& yOf, const ProteinNode* u, const ProteinNode* x,
                            uint32_t* counts)
{
    const uint32_t* ul = u->neighborList.ids.data();
    const uint32_t un = uint32_t(u->neighborList.ids.size());
    const unsigned char* xSucc = t.succ->row(x->id);
    uint32_t s = 0;
    for (uint32_t i = 0; i < un; ++i)
        s += xSucc[yOf(ul[i])];
    counts[15] += s;
    counts[3] += un - s;
    counts[12] += uint32_t(x->neighborList.ids.size()) - s;
}

// One of u's lists: the variable bits are fixed by the list (an out-only
// neighbour has no edge back), the reference bits come from x and the
// reference partner of each neighbour.
template <class Partner>
inline void countVarList(const Partner& yOf, const NodeMapping& list, uint32_t varBits, const unsigned char* xSucc,
                         const unsigned char* xPred, uint32_t* local)
{
    const uint32_t* ids = list.ids.data();
    const uint32_t n = uint32_t(list.ids.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t y = yOf(ids[i]);
        local[varBits | (uint32_t(xSucc[y]) << 2) | (uint32_t(xPred[y]) << 3)] += 1;
    }
}

template <class Partner>
inline void countDirected(const RefTables& t, const Partner& yOf, const ProteinNode* u, const ProteinNode* x,
                          uint32_t* counts)
{
    uint32_t local[16] = {};
    const unsigned char* xSucc = t.succ->row(x->id);
    const unsigned char* xPred = t.pred->row(x->id);
    countVarList(yOf, u->outOnlyList, 1, xSucc, xPred, local);
    countVarList(yOf, u->inOnlyList, 2, xSucc, xPred, local);
    countVarList(yOf, u->mutualList, 3, xSucc, xPred, local);
    local[4] = uint32_t(x->outOnlyList.size()) - (local[5] + local[6] + local[7]);
    local[8] = uint32_t(x->inOnlyList.size()) - (local[9] + local[10] + local[11]);
    local[12] = uint32_t(x->mutualList.size()) - (local[13] + local[14] + local[15]);
    for (int k = 1; k < 16; ++k)
        counts[k] += local[k];
}

inline uint32_t edgeCode(const unsigned char* succRow, const unsigned char* predRow, uint32_t other)
{
    return uint32_t(succRow[other]) | (uint32_t(predRow[other]) << 1);
}
} // namespace

void calcPairGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                        uint32_t position, GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const IndexedPartner yOf{refMapping.ids.data(), indexv.data()};
    const IdTables ids(holder, refMapping);
    if (ids.usable())
    {
        countByIds(ids, yOf, mapping.node[position] != nullptr, refMapping.node[position] != nullptr,
                   mapping.ids[position], refMapping.ids[position], info.counts);
        return;
    }
    const ProteinNode* u = mapping.node[position];
    const ProteinNode* x = refMapping.node[position];
    if (countUnaligned(u, x, info.counts))
        return;
    const RefTables t(holder);
    if (holder.directed)
        countDirected(t, yOf, u, x, info.counts);
    else
        countUndirected(t, yOf, u, x, info.counts);
}

void calcWholeGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                         GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const RefTables t(holder);
    // Every variable node's reference partner, resolved once for the pass:
    // one dependent load less per adjacency below.
    static thread_local std::vector<uint32_t> partner;
    const uint32_t nVar = uint32_t(indexv.size());
    const uint32_t* refIds = refMapping.ids.data();
    partner.resize(size_t(nVar) + 1);
    partner[0] = 0;
    for (uint32_t v = 1; v <= nVar; ++v)
        partner[v] = refIds[indexv[v - 1]];
    const TablePartner yOf{partner.data()};

    ProteinNode* const* varNodes = mapping.node.data();
    ProteinNode* const* refNodes = refMapping.node.data();
    const uint32_t n = uint32_t(mapping.size());
    uint32_t* counts = info.counts;
    const IdTables ids(holder, refMapping);
    if (ids.usable())
    {
        const uint32_t* varIds = mapping.ids.data();
        for (uint32_t p = 0; p < n; ++p)
            countByIds(ids, yOf, varNodes[p] != nullptr, refNodes[p] != nullptr, varIds[p], refIds[p], counts);
    }
    else if (holder.directed)
    {
        for (uint32_t p = 0; p < n; ++p)
            if (!countUnaligned(varNodes[p], refNodes[p], counts))
                countDirected(t, yOf, varNodes[p], refNodes[p], counts);
    }
    else
    {
        for (uint32_t p = 0; p < n; ++p)
            if (!countUnaligned(varNodes[p], refNodes[p], counts))
                countUndirected(t, yOf, varNodes[p], refNodes[p], counts);
    }
}

void calcPairGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping, uint32_t position,
                 GEDInfo& info)
{
    const uint32_t uid = mapping.ids[position];
    const uint32_t xid = refMapping.ids[position];
    if (!uid && !xid)
        return;
    if (!xid)
    {
        info.counts[17] += 1;
        info.counts[3] += uint32_t(mapping.node[position]->neighbors.size());
        return;
    }
    if (!uid)
    {
        info.counts[16] += 1;
        info.counts[12] += uint32_t(refMapping.node[position]->neighbors.size());
        return;
    }

    const uint32_t vg = holder.settings.varGroup ? 1 : 0;
    const uint32_t rg = 1 - vg;
    const unsigned char* uSucc = holder.succLookup[vg].row(uid);
    const unsigned char* uPred = holder.predLookup[vg].row(uid);
    const unsigned char* xSucc = holder.succLookup[rg].row(xid);
    const unsigned char* xPred = holder.predLookup[rg].row(xid);
    const uint32_t nRef = holder.maxNodeId[rg];
    const uint32_t n = uint32_t(mapping.size());
    for (uint32_t q = 0; q < nRef; ++q)
    {
        const uint32_t v = mapping.ids[q];
        info.counts[edgeCode(uSucc, uPred, v) | (edgeCode(xSucc, xPred, q + 1) << 2)] += 1;
    }
    for (uint32_t q = nRef; q < n; ++q)
        info.counts[edgeCode(uSucc, uPred, mapping.ids[q])] += 1;
}

void calcWholeGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping, GEDInfo& info)
{
    for (uint32_t p = 0; p < mapping.size(); ++p)
        calcPairGED(holder, mapping, refMapping, p, info);
}

void GEDPopulateIndex(const NodeMapping& mapping, std::vector<uint32_t>& indexv)
{
    // Ids beyond the index (foreign or temporarily marked entries) are skipped
    // rather than written out of bounds.
    const size_t len = indexv.size();
    for (size_t i = 0; i < mapping.size(); ++i)
    {
        const uint32_t id = mapping.ids[i];
        if (id && id <= len)
            indexv[id - 1] = uint32_t(i);
    }
}
