#include "GED.h"

#include "DataHolder.h"
#include "NodeMapping.h"
#include "ProteinNode.h"
#include "UserSettings.h"

namespace
{
// Everything one position's count needs, resolved once per call so that the
// inner loops touch only flat arrays.
struct GEDTables
{
    const uint32_t* varIds;   // mapping.ids
    const uint32_t* refIds;   // refMapping.ids
    const uint32_t* indexv;   // variable id - 1 -> position
    const LookupMatrix<unsigned char>* varSucc;
    const LookupMatrix<unsigned char>* varPred;
    const LookupMatrix<unsigned char>* varPredInv;
    const LookupMatrix<unsigned char>* refSucc;
    const LookupMatrix<unsigned char>* refPred;

    GEDTables(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
              const std::vector<uint32_t>& iv)
        : varIds(mapping.ids.data()), refIds(refMapping.ids.data()), indexv(iv.data())
    {
        const uint32_t v = holder.settings.varGroup ? 1 : 0;
        const uint32_t r = 1 - v;
        varSucc = &holder.succLookup[v];
        varPred = &holder.predLookup[v];
        varPredInv = &holder.predLookupInv[v];
        refSucc = &holder.succLookup[r];
        refPred = &holder.predLookup[r];
    }
};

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
inline void countUndirected(const GEDTables& t, const ProteinNode* u, const ProteinNode* x, uint32_t* counts)
{
    const unsigned char* xSucc = t.refSucc->row(x->id);
    const uint32_t* refIds = t.refIds;
    const uint32_t* indexv = t.indexv;
    const uint32_t* ul = u->neighborList.ids.data();
    const uint32_t un = uint32_t(u->neighborList.ids.size());
    uint32_t s = 0;
    for (uint32_t i = 0; i < un; ++i)
        s += xSucc[refIds[indexv[ul[i] - 1]]];

    const unsigned char* uPredInv = t.varPredInv->row(u->id);
    const uint32_t* varIds = t.varIds;
    const uint32_t* xl = x->neighborList.ids.data();
    const uint32_t xn = uint32_t(x->neighborList.ids.size());
    uint32_t a = 0;
    for (uint32_t i = 0; i < xn; ++i)
        a += uPredInv[varIds[xl[i] - 1]];

    counts[15] += s;
    counts[3] += un - s;
    counts[12] += a;
}

// One of u's lists: the variable bits are fixed by the list, the reference
// bits come from x and the reference partner of each neighbour.
inline void countVarList(const GEDTables& t, const NodeMapping& list, uint32_t varBits, const unsigned char* xSucc,
                         const unsigned char* xPred, uint32_t* local)
{
    const uint32_t* ids = list.ids.data();
    const uint32_t n = uint32_t(list.ids.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t y = t.refIds[t.indexv[ids[i] - 1]];
        local[varBits | (uint32_t(xSucc[y]) << 2) | (uint32_t(xPred[y]) << 3)] += 1;
    }
}

// One of x's lists: the reference bits are fixed, the variable bits come from
// u and the variable partner of each neighbour (reference id m sits at m - 1).
inline void countRefList(const GEDTables& t, const NodeMapping& list, uint32_t refBits, const unsigned char* uSucc,
                         const unsigned char* uPred, uint32_t* local)
{
    const uint32_t* ids = list.ids.data();
    const uint32_t n = uint32_t(list.ids.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t v = t.varIds[ids[i] - 1];
        local[refBits | uint32_t(uSucc[v]) | (uint32_t(uPred[v]) << 1)] += 1;
    }
}

inline void countDirected(const GEDTables& t, const ProteinNode* u, const ProteinNode* x, uint32_t* counts)
{
    uint32_t local[GED_COUNTERS] = {};
    const unsigned char* xSucc = t.refSucc->row(x->id);
    const unsigned char* xPred = t.refPred->row(x->id);
    // The list already fixes both variable bits (an out-only neighbour has no
    // edge back), so no variable table read is needed here.
    countVarList(t, u->outOnlyList, 1, xSucc, xPred, local);
    countVarList(t, u->inOnlyList, 2, xSucc, xPred, local);
    countVarList(t, u->mutualList, 3, xSucc, xPred, local);

    const unsigned char* uSucc = t.varSucc->row(u->id);
    const unsigned char* uPred = t.varPred->row(u->id);
    countRefList(t, x->outOnlyList, 4, uSucc, uPred, local);
    countRefList(t, x->inOnlyList, 8, uSucc, uPred, local);
    countRefList(t, x->mutualList, 12, uSucc, uPred, local);

    // Pairs with edges on both sides were met from u's side and from x's side.
    static const int both[] = {5, 6, 7, 9, 10, 11, 13, 14, 15};
    for (int k : both)
        local[k] /= 2;
    for (int k = 0; k < GED_COUNTERS; ++k)
        counts[k] += local[k];
}

inline uint32_t edgeCode(const unsigned char* succRow, const unsigned char* predRow, uint32_t other)
{
    return uint32_t(succRow[other]) | (uint32_t(predRow[other]) << 1);
}
}  // namespace

void calcPairGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                        uint32_t position, GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const ProteinNode* u = mapping.node[position];
    const ProteinNode* x = refMapping.node[position];
    if (countUnaligned(u, x, info.counts))
        return;
    const GEDTables t(holder, mapping, refMapping, indexv);
    if (holder.directed)
        countDirected(t, u, x, info.counts);
    else
        countUndirected(t, u, x, info.counts);
}

void calcWholeGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                         GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const GEDTables t(holder, mapping, refMapping, indexv);
    ProteinNode* const* varNodes = mapping.node.data();
    ProteinNode* const* refNodes = refMapping.node.data();
    const uint32_t n = uint32_t(mapping.size());
    uint32_t* counts = info.counts;
    if (holder.directed)
    {
        for (uint32_t p = 0; p < n; ++p)
            if (!countUnaligned(varNodes[p], refNodes[p], counts))
                countDirected(t, varNodes[p], refNodes[p], counts);
    }
    else
    {
        for (uint32_t p = 0; p < n; ++p)
            if (!countUnaligned(varNodes[p], refNodes[p], counts))
                countUndirected(t, varNodes[p], refNodes[p], counts);
    }
}

void calcPairGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                 uint32_t position, GEDInfo& info)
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

void calcWholeGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                  GEDInfo& info)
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
