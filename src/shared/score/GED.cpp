#include "GED.h"

#include <algorithm>

#include "DataHolder.h"
#include "IdMarks.h"
#include "NodeMapping.h"
#include "ProteinNode.h"
#include "UserSettings.h"

// Counting one position p with variable node u and reference node x: the
// neighbours of x are marked in a small per-thread array by reference id (with
// the directions of their edges to x), then each neighbour v of u looks up the
// mark of its reference partner. That is one read of an array of the size of
// the reference network per neighbour, instead of a read in a table of the
// size of its square.
//
// The reference side is never walked for counting: with a consistent index
// vector, every reference neighbour y of x whose partner v has an edge to u is
// the image of exactly one variable neighbour v of u already met from u's
// side, with the same code. So the reference-only patterns follow from the
// list lengths of x minus what u's side found:
//   undirected:  12 = deg(x) - s                 (s = pattern 15 from u's side)
//   directed:     4 = |outOnly(x)| - (5 + 6 + 7)
//                 8 = |inOnly(x)|  - (9 + 10 + 11)
//                12 = |mutual(x)|  - (13 + 14 + 15)
// and the patterns with edges on both sides are already counted once.

namespace
{
thread_local IdMarks refMarks;
thread_local IdMarks varMarks;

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

// The flat lists of both roles (DataHolder::_PrepareSearchTables).
struct Lists
{
    const DataHolder::IdLists* var[4];  // all, outOnly, inOnly, mutual
    const DataHolder::IdLists* ref[4];
    const uint32_t* varDeg;
    const uint32_t* refDeg;
    size_t refIds;
    size_t varIds;
    const uint64_t* refBits;
    uint64_t refWords;
    const DataHolder::IdLists* varUp;

    explicit Lists(const DataHolder& h)
    {
        const uint32_t V = h.varGroup(), R = h.refGroup();
        var[0] = &h.neighbors[V], var[1] = &h.outOnly[V], var[2] = &h.inOnly[V], var[3] = &h.mutual[V];
        ref[0] = &h.neighbors[R], ref[1] = &h.outOnly[R], ref[2] = &h.inOnly[R], ref[3] = &h.mutual[R];
        varDeg = h.degreeById[V].data();
        refDeg = h.degreeById[R].data();
        refIds = h.degreeById[R].size();
        varIds = h.degreeById[V].size();
        refBits = h.refEdgeBits.empty() ? nullptr : h.refEdgeBits.data();
        refWords = h.refEdgeWords;
        varUp = &h.upperNeighbors;
    }
};

// Unaligned sides: every edge of a lone node counts once, as a removal or an
// addition in both directions. Returns true when the position is fully handled.
inline bool countUnaligned(const Lists& t, uint32_t u, uint32_t x, uint32_t* counts)
{
    if (u && x)
        return false;
    if (u)
    {
        counts[17] += 1;
        counts[3] += t.varDeg[u];
    }
    else if (x)
    {
        counts[16] += 1;
        counts[12] += t.refDeg[x];
    }
    return true;
}

// Both networks symmetric: only patterns 3, 12 and 15 can occur. s is the
// number of u's neighbours whose partners neighbour x.
template <class Partner>
inline void countUndirected(const Lists& t, const Partner& yOf, uint32_t u, uint32_t x, uint32_t* counts)
{
    const DataHolder::IdLists& refAll = *t.ref[0];
    const DataHolder::IdLists& varAll = *t.var[0];
    refMarks.begin(t.refIds);
    for (const uint32_t* y = refAll.begin(x), *e = refAll.end(x); y != e; ++y)
        refMarks.set(*y, 3);
    uint32_t s = 0;
    for (const uint32_t* v = varAll.begin(u), *e = varAll.end(u); v != e; ++v)
        s += refMarks.has(yOf(*v));
    counts[15] += s;
    counts[3] += t.varDeg[u] - s;
    counts[12] += t.refDeg[x] - s;
}

// One of u's lists: the variable bits are fixed by the list (an out-only
// neighbour has no edge back), the reference bits come from the mark of the
// neighbour's reference partner.
template <class Partner>
inline void countVarList(const Partner& yOf, const DataHolder::IdLists& list, uint32_t u, uint32_t varBits,
                         uint32_t* local)
{
    for (const uint32_t* v = list.begin(u), *e = list.end(u); v != e; ++v)
        local[varBits | (refMarks.bits(yOf(*v)) << 2)] += 1;
}

template <class Partner>
inline void countDirected(const Lists& t, const Partner& yOf, uint32_t u, uint32_t x, uint32_t* counts)
{
    // bit 0: x -> y, bit 1: y -> x.
    refMarks.begin(t.refIds);
    for (uint32_t k = 1; k < 4; ++k)
        for (const uint32_t* y = t.ref[k]->begin(x), *e = t.ref[k]->end(x); y != e; ++y)
            refMarks.set(*y, k);
    uint32_t local[16] = {};
    for (uint32_t k = 1; k < 4; ++k)
        countVarList(yOf, *t.var[k], u, k, local);
    local[4] = t.ref[1]->size(x) - (local[5] + local[6] + local[7]);
    local[8] = t.ref[2]->size(x) - (local[9] + local[10] + local[11]);
    local[12] = t.ref[3]->size(x) - (local[13] + local[14] + local[15]);
    for (int k = 1; k < 16; ++k)
        counts[k] += local[k];
}
} // namespace

void calcPairGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                        uint32_t position, GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const Lists t(holder);
    const uint32_t u = mapping.ids[position], x = refMapping.ids[position];
    if (countUnaligned(t, u, x, info.counts))
        return;
    const IndexedPartner yOf{refMapping.ids.data(), indexv.data()};
    if (holder.directed)
        countDirected(t, yOf, u, x, info.counts);
    else
        countUndirected(t, yOf, u, x, info.counts);
}

namespace
{
// The undirected whole-mapping pass with everything in locals: per position
// one stamp, the neighbours of x marked with it, the neighbours of u counted.
// conserved[u], when given, receives s of every variable node u (0 when it
// has no reference partner).
void wholeUndirected(const Lists& t, const uint32_t* pt, const uint32_t* varIds, const uint32_t* refIds, uint32_t n,
                     uint32_t* counts, uint32_t* conserved)
{
    thread_local std::vector<uint32_t> markStore;
    thread_local uint32_t stamp = 0;
    if (markStore.size() < t.refIds)
        markStore.assign(t.refIds, 0), stamp = 0;
    if (stamp > 0xFFFFFFFFu - n)
        std::fill(markStore.begin(), markStore.end(), 0), stamp = 0;
    uint32_t* const mark = markStore.data();
    const uint32_t* const refStart = t.ref[0]->start.data();
    const uint32_t* const refAdj = t.ref[0]->ids.data();
    const uint32_t* const varStart = t.var[0]->start.data();
    const uint32_t* const varAdj = t.var[0]->ids.data();
    uint32_t c3 = 0, c12 = 0, c15 = 0, c16 = 0, c17 = 0, st = stamp;
    for (uint32_t p = 0; p < n; ++p)
    {
        const uint32_t u = varIds[p], x = refIds[p];
        if (!u || !x)
        {
            if (u)
                c17 += 1, c3 += t.varDeg[u];
            else if (x)
                c16 += 1, c12 += t.refDeg[x];
            if (u && conserved)
                conserved[u] = 0;
            continue;
        }
        ++st;
        for (uint32_t k = refStart[x], e = refStart[x + 1]; k < e; ++k)
            mark[refAdj[k]] = st;
        uint32_t s = 0;
        for (uint32_t k = varStart[u], e = varStart[u + 1]; k < e; ++k)
            s += mark[pt[varAdj[k]]] == st;
        if (conserved)
            conserved[u] = s;
        c15 += s;
        c3 += t.varDeg[u] - s;
        c12 += t.refDeg[x] - s;
    }
    stamp = st;
    counts[3] += c3;
    counts[12] += c12;
    counts[15] += c15;
    counts[16] += c16;
    counts[17] += c17;
}

// The same counts edge by edge, for a reference network whose edge bits stay
// in the cache: every variable edge (u, v) is tested once (from its smaller
// id), at the pair of its two partners, instead of every position marking and
// scanning two lists.
// With s(p) the conserved edges at the variable node of p, the position counts
// sum to: 15 = sum of s, 3 = degrees of the variable nodes - sum of s,
// 12 = degrees of the reference nodes - sum of s.
void wholeUndirectedByEdges(const Lists& t, const uint32_t* pt, const uint32_t* varIds, const uint32_t* refIds,
                            uint32_t n, uint32_t* counts, uint32_t* conserved)
{
    uint32_t degV = 0, degR = 0, c16 = 0, c17 = 0;
    for (uint32_t p = 0; p < n; ++p)
    {
        const uint32_t u = varIds[p], x = refIds[p];
        degV += u ? t.varDeg[u] : 0;
        degR += x ? t.refDeg[x] : 0;
        c16 += x && !u;
        c17 += u && !x;
    }
    // Without conserved counts wanted, they go to a scratch array: the loop
    // stays without branches on the test, which is a coin toss.
    thread_local std::vector<uint32_t> scratch;
    if (!conserved)
    {
        scratch.resize(t.varIds);
        conserved = scratch.data();
    }
    std::fill(conserved, conserved + t.varIds, 0u);
    const uint32_t* const upStart = t.varUp->start.data();
    const uint32_t* const upAdj = t.varUp->ids.data();
    const uint64_t* const bits = t.refBits;
    const uint64_t words = t.refWords;
    uint32_t k = 0;
    const uint32_t nVar = uint32_t(t.varIds) - 1;
    for (uint32_t u = 1; u <= nVar; ++u)
    {
        const uint32_t x = pt[u];
        if (!x)
            continue;
        const uint64_t* row = bits + x * words;
        uint32_t atU = 0;
        for (uint32_t i = upStart[u], e = upStart[u + 1]; i < e; ++i)
        {
            const uint32_t v = upAdj[i];
            const uint32_t y = pt[v];
            const uint32_t b = uint32_t(row[y >> 6] >> (y & 63)) & 1u;
            atU += b;
            conserved[v] += b;
        }
        k += atU;
        conserved[u] += atU;
    }
    counts[3] += degV - 2 * k;
    counts[12] += degR - 2 * k;
    counts[15] += 2 * k;
    counts[16] += c16;
    counts[17] += c17;
}

// Every variable node's reference partner, resolved once for a pass: one
// dependent load less per adjacency (entry 0 stands for no node).
const uint32_t* partnerTable(const NodeMapping& refMapping, const std::vector<uint32_t>& indexv)
{
    thread_local std::vector<uint32_t> partner;
    const uint32_t nVar = uint32_t(indexv.size());
    const uint32_t* refIds = refMapping.ids.data();
    partner.resize(size_t(nVar) + 1);
    partner[0] = 0;
    for (uint32_t v = 1; v <= nVar; ++v)
        partner[v] = refIds[indexv[v - 1]];
    return partner.data();
}
} // namespace

void calcWholeGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                         GEDInfo& info, const std::vector<uint32_t>& indexv)
{
    const Lists t(holder);
    const uint32_t* pt = partnerTable(refMapping, indexv);
    const uint32_t* varIds = mapping.ids.data();
    const uint32_t* refIds = refMapping.ids.data();
    const uint32_t n = uint32_t(mapping.size());
    uint32_t* counts = info.counts;
    if (!holder.directed)
    {
        if (t.refBits && &refMapping == &holder.refMapping)
            wholeUndirectedByEdges(t, pt, varIds, refIds, n, counts, nullptr);
        else
            wholeUndirected(t, pt, varIds, refIds, n, counts, nullptr);
        return;
    }
    const TablePartner yOf{pt};
    for (uint32_t p = 0; p < n; ++p)
        if (!countUnaligned(t, varIds[p], refIds[p], counts))
            countDirected(t, yOf, varIds[p], refIds[p], counts);
}

void calcWholeGEDUndirected(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                            GEDInfo& info, const std::vector<uint32_t>& indexv, uint32_t* conserved)
{
    const Lists t(holder);
    const uint32_t* pt = partnerTable(refMapping, indexv);
    if (t.refBits && &refMapping == &holder.refMapping)
        wholeUndirectedByEdges(t, pt, mapping.ids.data(), refMapping.ids.data(), uint32_t(mapping.size()),
                               info.counts, conserved);
    else
        wholeUndirected(t, pt, mapping.ids.data(), refMapping.ids.data(), uint32_t(mapping.size()), info.counts,
                        conserved);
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

    // Edge bits of u to every variable id and of x to every reference id:
    // bit 0 from the position's node to the other, bit 1 the other way.
    const Lists t(holder);
    varMarks.begin(holder.degreeById[holder.varGroup()].size());
    refMarks.begin(t.refIds);
    for (uint32_t k = 1; k < 4; ++k)
    {
        for (const uint32_t* v = t.var[k]->begin(uid), *e = t.var[k]->end(uid); v != e; ++v)
            varMarks.set(*v, k);
        for (const uint32_t* y = t.ref[k]->begin(xid), *e = t.ref[k]->end(xid); y != e; ++y)
            refMarks.set(*y, k);
    }
    const uint32_t nRef = holder.maxNodeId[holder.refGroup()];
    const uint32_t n = uint32_t(mapping.size());
    for (uint32_t q = 0; q < nRef; ++q)
        info.counts[varMarks.bits(mapping.ids[q]) | (refMarks.bits(q + 1) << 2)] += 1;
    for (uint32_t q = nRef; q < n; ++q)
        info.counts[varMarks.bits(mapping.ids[q])] += 1;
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
