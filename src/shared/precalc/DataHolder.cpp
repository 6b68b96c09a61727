/*
 * Prepares two protein networks for a mapping search: it turns node sets and settings into
 * id-ordered lists, edit costs, default mappings and flat lookup tables. Precalc drives the steps
 * in a fixed order, because later ones read what earlier ones stored: the costs feed the
 * worst-case score, and the mappings and combined scores are checked before the search tables are
 * filled. The networks are held as groups 0 and 1, and a setting decides which is variable and
 * which is reference. The search tables carry flags that stay false when a precondition does not
 * hold.
 */
#include "DataHolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MTRand.h"
#include "PairCost.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "RunFlags.h"
#include "ThreadPool.h"
#include "UserSettings.h"

DataHolder::DataHolder(const UserSettings& s) : settings(s) {}

namespace
{
// Every neighbour relation of the lists holds in both directions.
bool listsAreSymmetric(const std::vector<ProteinNode*>& nodes)
{
    // Each relation is stored once as listed and once turned round; the sorted sequences agree
    // only if each has its counterpart. If node 2 lists 7 but 7 does not list 2, fwd holds (2, 7)
    // without a match in back.
    std::vector<uint64_t> fwd, back;
    for (const ProteinNode* n : nodes)
        for (uint32_t o : n->neighborList.ids)
        {
            fwd.push_back(uint64_t(n->id) << 32 | o);
            back.push_back(uint64_t(o) << 32 | n->id);
        }
    std::sort(fwd.begin(), fwd.end());
    std::sort(back.begin(), back.end());
    return fwd == back;
}

} // namespace

DataHolder::~DataHolder() {}

bool DataHolder::_Interrupted() const
{
    return RunFlags::_mustQuit;
}

uint32_t DataHolder::varGroup() const
{
    return settings.varGroup ? 1 : 0;
}
uint32_t DataHolder::refGroup() const
{
    // The groups are numbered 0 and 1, so the other one is always 1 minus this one.
    return 1 - varGroup();
}
uint32_t DataHolder::nVar() const
{
    return maxNodeId[varGroup()];
}
uint32_t DataHolder::nRef() const
{
    return maxNodeId[refGroup()];
}

const std::vector<ProteinNode*>& DataHolder::_VarNodes() const
{
    return proteins->nodesById[varGroup()];
}
const std::vector<ProteinNode*>& DataHolder::_RefNodes() const
{
    return proteins->nodesById[refGroup()];
}

bool DataHolder::Precalc()
{
    // Cleared first, so a repeated call that fails cannot leave the flag of an earlier success
    // standing; _Precalc sets it just before returning true.
    precalcDone = false;
    if (_Precalc())
        return true;
    if (_Interrupted())
        puts("DataHolder: Preparation interrupted");
    return false;
}

bool DataHolder::_Precalc()
{
    if (!settings.applied)
    {
        fputs("DataHolder: ERROR: UserSetting::CheckAndApply() not called!", stdout);
        return false;
    }
    // A signal may ask the run to stop at any point of a preparation of
    // minutes: each step gives up then, and nothing prepared is used.
    if (!_SetupSEQSIMMatrix() || _Interrupted())
        return false;
    _TransferBLASTScores();
    _TransferConnectionMatrix(0);
    _TransferConnectionMatrix(1);
    proteins->Cleanup();
    _FillNeighborVector(0);
    _FillNeighborVector(1);
    _FillGEDScoreArray();
    _CalcMisc();
    _SetupNodeDistanceMatrix();
    if (_Interrupted() || (!structureOnly && !_SetupGraphletMatrix()))
        return false;

    const uint32_t v = varGroup(), r = refGroup();
    printf("DataHolder: Max variable  node ID: %u\n", maxNodeId[v]);
    printf("DataHolder: Max reference node ID: %u\n", maxNodeId[r]);
    printf("DataHolder: Max variable  node degree: %u\n", maxDegree[v]);
    printf("DataHolder: Max reference node degree: %u\n", maxDegree[r]);
    printf("DataHolder: variable edge amount: %u\n", edgeCount[v]);
    printf("DataHolder: reference edge amount: %u\n", edgeCount[r]);

    // Must run after the neighbour lists are filled and before _PrepareSearchTables, which checks
    // that refMapping places reference ids in sequence.
    _GenerateDefaultMappings();
    // A structure-only preparation ends here: combined scores and search tables are not built, yet
    // it counts as done.
    if (structureOnly)
    {
        precalcDone = true;
        puts("DataHolder: Done!");
        return true;
    }
    if (!_CalcCombinedScores())
        return false;
    _PrepareSearchTables();
    if (_Interrupted())
        return false;

    precalcDone = true;
    puts("DataHolder: Done!");
    return true;
}

void DataHolder::_TransferConnectionMatrix(uint32_t g)
{
    printf("DataHolder: Transferring connection lookup matrix, group %u ...\n", g);
    // The search reads a group's edges from its neighbour lists, which hold
    // exactly the interactions of the matrix (the store checks a matrix it
    // loads against them). So no lookup table is built from it, and the
    // store's copy is released now, which lowers the peak.
    proteins->connMatrix[g].clear();
    puts("DataHolder: Generating inverted matrix...");
}

void DataHolder::_FillNeighborVector(uint32_t g)
{
    printf("DataHolder: Setting up node neighbors vector, group %u ...\n", g);
    // The sets are ordered by address, which differs from run to run; the
    // lists go by id, so that every run walks them in the same order.
    std::vector<ProteinNode*> byId;
    // One scratch vector serves the four lists of each node. It has to be emptied at the end of
    // each fill, or the entries of one list would turn up in the next.
    auto fill = [&byId](NodeMapping& list) {
        std::sort(byId.begin(), byId.end(), [](const ProteinNode* a, const ProteinNode* b) { return a->id < b->id; });
        list.clear();
        for (ProteinNode* p : byId)
            list.push_back(p->id, p);
        byId.clear();
    };
    for (ProteinNode* n : proteins->nodesById[g])
    {
        for (Node* o : n->neighbors)
            byId.push_back(static_cast<ProteinNode*>(o));
        fill(n->neighborList);
        // A neighbour reached in both directions goes to mutualList only; the two loops below take
        // those with a single direction, so the three lists never share a node.
        for (Node* o : n->neighbors)
            if (n->outNeighbors.count(o) && n->inNeighbors.count(o))
                byId.push_back(static_cast<ProteinNode*>(o));
        fill(n->mutualList);
        for (Node* o : n->outNeighbors)
            if (!n->inNeighbors.count(o))
                byId.push_back(static_cast<ProteinNode*>(o));
        fill(n->outOnlyList);
        for (Node* o : n->inNeighbors)
            if (!n->outNeighbors.count(o))
                byId.push_back(static_cast<ProteinNode*>(o));
        fill(n->inOnlyList);
    }
}

void DataHolder::_FillGEDScoreArray()
{
    const double removed = settings.edgeRemovedGEDScore;
    const double added = settings.edgeAddedGEDScore;
    const double substituted = settings.edgeSubstitutedGEDScore;
    const double flipped = settings.edgeFlippedGEDScore;
    const double undirToDir = settings.edgeUndirectedToDirectedGEDScore;
    const double dirToUndir = settings.edgeDirectedToUndirectedGEDScore;

    // Slots 0 to 15 combine two pairs of direction bits, the low pair for the variable side and
    // the high pair for the reference side. Slot 5 (01 01) has the same direction on both sides
    // and is a substitution, slot 6 (01 10) is flipped, and slot 7 (01 11) is undirected in the
    // variable network but directed in the reference. A zero high pair means removed, a zero low
    // pair added. Slots 16 and 17 hold node costs.
    gedCost[0] = 0;
    gedCost[1] = gedCost[2] = gedCost[3] = removed;
    gedCost[4] = gedCost[8] = gedCost[12] = added;
    gedCost[5] = gedCost[10] = gedCost[15] = substituted;
    gedCost[6] = gedCost[9] = flipped;
    gedCost[7] = gedCost[11] = undirToDir;
    gedCost[13] = gedCost[14] = dirToUndir;
    gedCost[16] = settings.nodeAddedGEDScore;
    gedCost[17] = settings.nodeRemovedGEDScore;
}

void DataHolder::_CalcMisc()
{
    const uint32_t V = varGroup(), R = refGroup();
    for (uint32_t g = 0; g < 2; ++g)
        maxNodeId[g] = maxDegree[g] = edgeCount[g] = 0;
    firstNotPrematched = 0;
    bool undirected = true;

    bool foundUnmatched = false;
    for (uint32_t g : {R, V})
    {
        const std::vector<ProteinNode*>& nodes = proteins->nodesById[g];
        for (uint32_t k = 0; k < nodes.size(); ++k)
        {
            ProteinNode* n = nodes[k];
            const uint32_t deg = (uint32_t)n->neighbors.size();
            maxNodeId[g] = std::max(maxNodeId[g], n->id);
            maxDegree[g] = std::max(maxDegree[g], deg);
            edgeCount[g] += deg;
            // One out-neighbour that does not point back settles the question for both networks,
            // so after the first the test is skipped for the remaining nodes.
            if (undirected)
                for (Node* o : n->outNeighbors)
                    if (!o->outNeighbors.count(n))
                    {
                        undirected = false;
                        break;
                    }
            if (g == V && !foundUnmatched && !n->prematched)
            {
                foundUnmatched = true;
                firstNotPrematched = k;
                printf("DataHolder: First not prematched index: %u\n", k);
            }
        }
    }
    // With no unmatched variable node, the boundary is the size of the smaller network, since a
    // prematched pair needs a node at the same index in both.
    if (!foundUnmatched)
        firstNotPrematched = (uint32_t)std::min(proteins->nodesById[V].size(), proteins->nodesById[R].size());

    // Both checks run before the results are combined: each may clear flags in the nodes, and a
    // short-circuited && would skip the second group. They read firstNotPrematched, so it must be
    // final by now.
    const bool ok0 = _CheckPrematch(0);
    const bool ok1 = _CheckPrematch(1);
    if (!ok0 || !ok1)
    {
        puts("DataHolder: WARNING: Node prematching is messed up, disabling that altogether.");
        firstNotPrematched = 0;
        for (uint32_t g = 0; g < 2; ++g)
            for (ProteinNode* n : proteins->nodesById[g])
                n->prematched = false;
    }

    if (undirected)
    {
        puts("DataHolder: Graphs have only undirected edges, can use faster GED calculation.");
        directed = false;
    }
    else
    {
        puts("DataHolder: Graphs have directed edges, using slower GED calculation.");
        directed = true;
    }

    // The sums so far are sums of degrees, in which an edge listed at both ends counts twice:
    // three such edges give 6 and are halved to 3.
    edgeCount[0] /= 2;
    edgeCount[1] /= 2;
    totalEdges = edgeCount[0] + edgeCount[1];
    printf("DataHolder: Total edge count: %u\n", totalEdges);

    // The bound charges each node of both networks the dearest node cost and each edge the dearest
    // edge cost. With 5 nodes, 4 edges and maxima of 1 and 2 it is 1 * 5 + 4 * 2 = 13. It needs
    // gedCost filled and edgeCount already halved.
    double maxNode = -1, maxEdge = -1;
    for (uint32_t i = 16; i < 18; ++i)
        maxNode = std::max(maxNode, gedCost[i]);
    for (uint32_t i = 1; i < 16; ++i)
        maxEdge = std::max(maxEdge, gedCost[i]);
    const double n = double(proteins->nodesById[R].size() + proteins->nodesById[V].size());
    worstGED = maxNode * n + double(totalEdges) * maxEdge;
    printf("DataHolder: Worst GED score: %f\n", worstGED);
}

// Prematched nodes are paired by index, so both groups must agree on the flag at each index they
// share. A flag at or beyond firstNotPrematched is cleared with a warning, which does not fail the
// check by itself; a disagreement with the other group clears both flags and does.
bool DataHolder::_CheckPrematch(uint32_t g)
{
    bool ok = true;
    const std::vector<ProteinNode*>& nodes = proteins->nodesById[g];
    const std::vector<ProteinNode*>& other = proteins->nodesById[1 - g];
    for (uint32_t k = 0; k < nodes.size(); ++k)
    {
        ProteinNode* n = nodes[k];
        if (k >= firstNotPrematched && n->prematched)
        {
            printf("DataHolder: WARNING: Prematched node id out-of-order, ignoring: %s in network %u\n",
                   n->name().c_str(), g + 1);
            n->prematched = false;
        }
        if (k < other.size() && other[k]->prematched != n->prematched)
        {
            printf("DataHolder: WARNING: Different prematch state at mapping index %u\n", k);
            n->prematched = false;
            other[k]->prematched = false;
            ok = false;
        }
    }
    return ok;
}

// Gives both mappings one position per node of the two networks together, so that even a mapping
// without a single pair fits. With 3 reference and 5 variable nodes each mapping has 8 positions:
// refMapping ends in 5 empty ones and varMapping in 3. An empty position has id 0 and a null node.
void DataHolder::_GenerateDefaultMappings()
{
    const uint32_t V = varGroup(), R = refGroup();
    puts("DataHolder: Generating default mappings...");
    printf("DataHolder: Var group = %u, ref group = %u\n", V, R);

    const std::vector<ProteinNode*>& ref = proteins->nodesById[R];
    const std::vector<ProteinNode*>& var = proteins->nodesById[V];
    const size_t total = ref.size() + var.size();
    struct Fill
    {
        NodeMapping& mapping;
        const std::vector<ProteinNode*>& nodes;
    } fills[2] = {{refMapping, ref}, {varMapping, var}};
    for (Fill& f : fills)
    {
        f.mapping.clear();
        f.mapping.ids.reserve(total);
        f.mapping.node.reserve(total);
        for (ProteinNode* n : f.nodes)
            f.mapping.push_back(n->id, n);
        f.mapping.ids.resize(total, 0);
        f.mapping.node.resize(total, nullptr);
    }
}

namespace
{
// Adapts a range function to the pool's job signature. The shared context describes the whole
// range, and the item pointer is no address but carries the piece number, so piece 0 travels as a
// null pointer.
struct Pieces
{
    void (*body)(const void*, uint64_t, uint64_t);
    const void* ctx;
    uint64_t n, piece;
    static void job(MTRand&, void* item, void* context, void*)
    {
        const Pieces& p = *static_cast<const Pieces*>(context);
        // With n = 300 and piece = 256, item 0 covers [0, 256) and item 1 covers [256, 300), the
        // end being cut at n.
        const uint64_t from = uint64_t(reinterpret_cast<uintptr_t>(item)) * p.piece;
        p.body(p.ctx, from, std::min(p.n, from + p.piece));
    }
};
}  // namespace

// Splits [0, n) into pieces and returns when the body has run on each. Pieces may run at the same
// time and in any order, so the body must not write data shared between pieces.
void DataHolder::_RunInPieces(uint64_t n, uint64_t piece, void (*body)(const void*, uint64_t, uint64_t),
                              const void* ctx) const
{
    // Rounds up, so a shorter last piece is counted; a piece size of 0 gives no pieces and the
    // body never runs.
    const uint64_t count = piece ? (n + piece - 1) / piece : 0;
    const Pieces p{body, ctx, n, piece};
    std::vector<uint64_t> refused;
    if (pool && pool->numWorkers() > 0 && count > 1)
    {
        pool->_sync.lock();
        for (uint64_t k = 0; k < count; ++k)
            if (!pool->addJobUnsafe(Pieces::job, reinterpret_cast<void*>(uintptr_t(k)), const_cast<Pieces*>(&p),
                                    nullptr))
                refused.push_back(k);
        pool->_sync.unlock();
        // The jobs point at p on this stack frame, so the method must not return before they are
        // done.
        pool->waitUntilEmpty();
    }
    else
        for (uint64_t k = 0; k < count; ++k)
            refused.push_back(k);
    // Pieces the pool turned down (it is quitting) are still needed.
    MTRand unused(0);
    // Without a usable pool, or with just one piece, refused lists the whole work and this loop
    // runs it on the calling thread.
    for (uint64_t k : refused)
        Pieces::job(unused, reinterpret_cast<void*>(uintptr_t(k)), const_cast<Pieces*>(&p), nullptr);
}

bool DataHolder::_PairScoresNonNegative() const
{
    // Written as negated comparisons so that a NaN weight also gives false; x <= 0 would let it
    // through. The cost and cell tests below work the same way.
    if (!(settings.pairWeightSum > 0) || (settings.usePairGED && !(settings.pairWeightGED >= 0)))
        return false;
    for (int k = 1; k < GED_COUNTERS; ++k)
        if (!(gedCost[k] >= 0))
            return false;
    const PairTable& t = combinedScores;
    if (t.byClasses())
    {
        const size_t n = size_t(t.refClasses()) * t.varClasses();
        // In class form the cells repeat for nodes of equal classes, so testing one cell per class
        // pair covers the table.
        return std::all_of(t.classCells(), t.classCells() + n, [](double x) { return x >= 0; });
    }
    // Bytes rather than vector<bool>, whose packed bits would make pieces on different threads
    // write to the same word.
    std::vector<unsigned char> rowOk(t.height, 1);
    _InPieces(t.height, 256, [&](uint64_t from, uint64_t to) {
        for (uint64_t r = from; r < to; ++r)
            rowOk[r] = std::all_of(t.row(r), t.row(r) + t.width, [](double x) { return x >= 0; });
    });
    return std::all_of(rowOk.begin(), rowOk.end(), [](unsigned char ok) { return ok != 0; });
}

// Precomputes the pair scores that depend on one node only or on a pair of classes. It reads
// degreeById, classDegree, classesFixDegrees and combinedScores, so _PrepareSearchTables calls it
// once these are settled.
void DataHolder::_PairScoreMemos()
{
    const uint32_t V = varGroup(), R = refGroup();
    const uint32_t nv = maxNodeId[V], nr = maxNodeId[R];
    const bool pairGED = settings.usePairGED;
    const double pw = settings.pairWeightGED, wsum = settings.pairWeightSum;
    // The counters a position with one node adds (GED.cpp), as the agents
    // score them.
    auto alone = [&](bool var, uint32_t deg) {
        GEDInfo info;
        info.counts[var ? 17 : 16] = 1;
        info.counts[var ? 3 : 12] = deg;
        return positionCost(info, directed, gedCost);
    };
    pairScoreNoVar.resize(size_t(nr) + 1);
    pairScoreNoRef.resize(size_t(nv) + 1);
    // Index 0 stands for no node in both tables, so their first entries share the score of an
    // empty position, computed with pair GED switched off.
    pairScoreNoVar[0] = pairScoreNoRef[0] = pairScoreOf(combinedScores(0, 0), false, 0, 0, pw, wsum);
    for (uint32_t x = 1; x <= nr; ++x)
    {
        const uint32_t d = degreeById[R][x];
        pairScoreNoVar[x] = pairScoreOf(combinedScores(x, 0), pairGED, alone(false, d), d, pw, wsum);
    }
    for (uint32_t v = 1; v <= nv; ++v)
    {
        const uint32_t d = degreeById[V][v];
        pairScoreNoRef[v] = pairScoreOf(combinedScores(0, v), pairGED, alone(true, d), d, pw, wsum);
    }
    pairScoreNoConserved.clear();
    // One entry per class pair is enough only if nodes of a class share a degree and edges have no
    // direction; otherwise the table stays empty.
    if (!classesFixDegrees || directed)
        return;
    const PairTable& t = combinedScores;
    const uint32_t nrc = t.refClasses(), nvc = t.varClasses();
    pairScoreNoConserved.resize(size_t(nrc) * nvc);
    for (uint32_t rc = 0; rc < nrc; ++rc)
        for (uint32_t vc = 0; vc < nvc; ++vc)
        {
            const uint32_t dx = classDegree[1][rc], du = classDegree[0][vc];
            const double g = undirectedPairCost(true, true, du, dx, 0, gedCost);
            // Stored row by row with the reference class as row, the layout of classCells(): with
            // 4 variable classes, the pair (2, 3) is at 2 * 4 + 3 = 11.
            pairScoreNoConserved[size_t(rc) * nvc + vc] =
                pairScoreOf(t.classCells()[size_t(rc) * nvc + vc], pairGED, g, du + dx, pw, wsum);
        }
}

void DataHolder::_PrepareSearchTables()
{
    // The flags and tables are reset before anything can return early, so a second preparation
    // never runs on leftovers of the first.
    countedExchangeTrials = false;
    nonNegativePairScores = false;
    classesFixDegrees = false;
    pairScoreNoVar.clear();
    pairScoreNoRef.clear();
    pairScoreNoConserved.clear();
    refEdgeBits.clear();
    refEdgeWords = 0;
    for (uint32_t g = 0; g < 2; ++g)
    {
        // Ids are used directly as indices, hence one slot more than the largest id; slot 0
        // belongs to the empty id.
        const size_t n = size_t(maxNodeId[g]) + 1;
        degreeById[g].assign(n, 0);
        struct Fill
        {
            IdLists& lists;
            NodeMapping ProteinNode::*list;
        } fills[4] = {{neighbors[g], &ProteinNode::neighborList},
                      {outOnly[g], &ProteinNode::outOnlyList},
                      {inOnly[g], &ProteinNode::inOnlyList},
                      {mutual[g], &ProteinNode::mutualList}};
        for (Fill& f : fills)
        {
            // Two passes pack the lists end to end: the first takes the lengths, whose running sum
            // gives the starts, and the second copies. Lengths 0, 2, 1 give starts 0, 0, 2, 3, so
            // id 1 owns [0, 2) and id 2 owns [2, 3).
            std::vector<uint32_t> count(n, 0);
            for (const ProteinNode* p : proteins->nodesById[g])
                if (p->id < n)
                    count[p->id] = uint32_t((p->*f.list).size());
            f.lists.start.assign(n + 1, 0);
            for (size_t k = 0; k < n; ++k)
                f.lists.start[k + 1] = f.lists.start[k] + count[k];
            f.lists.ids.assign(f.lists.start[n], 0);
            for (const ProteinNode* p : proteins->nodesById[g])
                if (p->id < n)
                    std::copy((p->*f.list).ids.begin(), (p->*f.list).ids.end(),
                              f.lists.ids.begin() + f.lists.start[p->id]);
        }
        for (size_t k = 1; k < n; ++k)
            degreeById[g][k] = neighbors[g].size(uint32_t(k));
    }

    const uint32_t V = varGroup(), R = refGroup();
    const uint64_t nv = uint64_t(maxNodeId[V]) + 1, nr = uint64_t(maxNodeId[R]) + 1;
    refEdgeBits.clear();
    refEdgeWords = 0;
    upperNeighbors = IdLists();
    // One bit per reference id, rounded up to whole words: 130 ids including 0 need 3 words per
    // row.
    const uint64_t words = (nr + 63) / 64;
    // The matrix grows with the square of the id count, so it is built only up to 1 MiB. The
    // largest that fits is nr = 2880, with 45 words per row and 1036800 bytes; otherwise
    // refEdgeWords stays 0 and upperNeighbors empty.
    if (!directed && nr * words * sizeof(uint64_t) <= (uint64_t(1) << 20))
    {
        refEdgeWords = words;
        refEdgeBits.assign(size_t(nr * words), 0);
        for (uint32_t x = 1; x < nr; ++x)
            for (const uint32_t* y = neighbors[R].begin(x), *e = neighbors[R].end(x); y != e; ++y)
                refEdgeBits[x * words + (*y >> 6)] |= uint64_t(1) << (*y & 63);
        // Keeps an edge only at its end with the smaller id, so a walk over these lists meets it
        // once. For a triangle 1, 2, 3 the ids are 2, 3, 3 and the starts 0, 0, 2, 3, 3.
        IdLists& up = upperNeighbors;
        up.start.assign(nv + 1, 0);
        up.ids.clear();
        for (uint32_t v = 1; v < nv; ++v)
        {
            for (const uint32_t* w = neighbors[V].begin(v), *e = neighbors[V].end(v); w != e; ++w)
                if (*w > v)
                    up.ids.push_back(*w);
            up.start[v + 1] = uint32_t(up.ids.size());
        }
    }
    // Positions name reference nodes by id: reference id i + 1 sits at position i.
    if (refMapping.size() < nr - 1)
        return;
    for (uint32_t i = 0; i + 1 < nr; ++i)
        if (refMapping.ids[i] != i + 1 || !refMapping.node[i] || refMapping.node[i]->id != i + 1)
            return;
    // Memos and class lookups index the combined table by id, so its sides must match the id
    // ranges; on a mismatch the flags stay false and the memos empty.
    if (combinedScores.width != nv || combinedScores.height != nr)
        return;
    nonNegativePairScores = _PairScoresNonNegative();
    if (combinedScores.byClasses())
    {
        classesFixDegrees = true;
        const uint32_t* classOf[2] = {combinedScores.varClass(), combinedScores.refClass()};
        const uint32_t classes[2] = {combinedScores.varClasses(), combinedScores.refClasses()};
        const uint32_t group[2] = {V, R};
        for (int side = 0; side < 2; ++side)
        {
            std::vector<uint32_t>& deg = classDegree[side];
            // 0xFFFFFFFF marks a class whose degree is not yet known. The first node sets it, and
            // a later one with another degree turns classesFixDegrees off: degrees 3, 3 keep it,
            // 3, 4 do not. Class 0 starts at degree 0, so a node with neighbours in it also turns
            // the flag off.
            deg.assign(classes[side], 0xFFFFFFFFu);
            deg[0] = 0;
            for (uint32_t id = 1; id <= maxNodeId[group[side]]; ++id)
            {
                uint32_t& d = deg[classOf[side][id]];
                if (d != 0xFFFFFFFFu && d != degreeById[group[side]][id])
                    classesFixDegrees = false;
                d = degreeById[group[side]][id];
            }
        }
    }
    _PairScoreMemos();
    // The memos above stay filled even when this returns. Only countedExchangeTrials depends on
    // the test: with pair GED in use it needs undirected networks whose lists hold in both
    // directions, while without pair GED the edges are not examined.
    if (settings.usePairGED &&
        (directed || !listsAreSymmetric(proteins->nodesById[V]) || !listsAreSymmetric(proteins->nodesById[R])))
        return;
    countedExchangeTrials = true;
}

uint64_t DataHolder::pairTableBytes() const
{
    return combinedScores.bytes() + graphletScores.bytes() + nodeDistScores.bytes() + blastScores.bytes() +
           seqSimScores.bytes();
}
