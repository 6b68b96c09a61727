#include "DataHolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>

#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "UserSettings.h"

DataHolder::DataHolder(const UserSettings& s) : settings(s) {}

namespace
{
// Every neighbour relation of the lists holds in both directions.
bool listsAreSymmetric(const std::vector<ProteinNode*>& nodes)
{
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

// The table is 1 at every (node, listed neighbour) cell and 0 everywhere else.
// A connectivity matrix loaded from a work file is tied to the network only by
// names and degrees, so this is not a given.
bool tableIsListAdjacency(const LookupMatrix<unsigned char>& t, const std::vector<ProteinNode*>& nodes)
{
    if (!t.data)
        return false;
    uint64_t listed = 0;
    for (const ProteinNode* n : nodes)
        for (uint32_t o : n->neighborList.ids)
        {
            if (n->id >= t.height || o >= t.width || t(n->id, o) != 1)
                return false;
            ++listed;
        }
    uint64_t sum = 0;
    for (uint64_t r = 0; r < t.height; ++r)
    {
        const unsigned char* row = t.row(r);
        uint64_t s = 0;
        for (uint64_t c = 0; c < t.width; ++c)
            s += row[c];
        sum += s;
    }
    return sum == listed;
}
} // namespace

DataHolder::~DataHolder() {}

uint32_t DataHolder::varGroup() const
{
    return settings.varGroup ? 1 : 0;
}
uint32_t DataHolder::refGroup() const
{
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
    if (!settings.applied)
    {
        fputs("DataHolder: ERROR: UserSetting::CheckAndApply() not called!", stdout);
        return false;
    }
    if (!_SetupSEQSIMMatrix())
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
    _SetupGraphletMatrix();

    const uint32_t v = varGroup(), r = refGroup();
    printf("DataHolder: Max variable  node ID: %u\n", maxNodeId[v]);
    printf("DataHolder: Max reference node ID: %u\n", maxNodeId[r]);
    printf("DataHolder: Max variable  node degree: %u\n", maxDegree[v]);
    printf("DataHolder: Max reference node degree: %u\n", maxDegree[r]);
    printf("DataHolder: variable edge amount: %u\n", edgeCount[v]);
    printf("DataHolder: reference edge amount: %u\n", edgeCount[r]);

    _GenerateDefaultMappings();
    _CalcCombinedScores();
    _PrepareSearchTables();

    precalcDone = true;
    puts("DataHolder: Done!");
    return true;
}

void DataHolder::_TransferConnectionMatrix(uint32_t g)
{
    printf("DataHolder: Transferring connection lookup matrix, group %u ...\n", g);
    Matrix<unsigned char>& m = proteins->connMatrix[g];
    const uint64_t w = m.width, h = m.height;
    LookupMatrix<unsigned char>& pred = predLookup[g];
    LookupMatrix<unsigned char>& succ = succLookup[g];
    if (w == 0 || h == 0 || m.data.size() < w * h)
    {
        pred.release();
        succ.release();
    }
    else
    {
        pred.setSize(w, h);
        succ.setSize(h, w);
        for (uint64_t y = 0; y < h; ++y)
            memcpy(pred.row(y), &m.data[y * w], w);
        // Transposed in tiles: a plain column walk misses the cache on every write.
        const uint64_t T = 64;
        for (uint64_t y0 = 0; y0 < h; y0 += T)
            for (uint64_t x0 = 0; x0 < w; x0 += T)
            {
                const uint64_t y1 = std::min(h, y0 + T), x1 = std::min(w, x0 + T);
                for (uint64_t y = y0; y < y1; ++y)
                {
                    const unsigned char* src = &m.data[y * w];
                    for (uint64_t x = x0; x < x1; ++x)
                        succ(x, y) = src[x];
                }
            }
    }
    // The store's copy is not needed any more; releasing it now lowers the peak.
    m.clear();

    puts("DataHolder: Generating inverted matrix...");
    struct Pair
    {
        const LookupMatrix<unsigned char>& src;
        LookupMatrix<unsigned char>& inv;
    } pairs[2] = {{pred, predLookupInv[g]}, {succ, succLookupInv[g]}};
    for (Pair& p : pairs)
    {
        p.inv.setSize(p.src.width, p.src.height);
        for (uint64_t y = 0; y < p.src.height; ++y)
        {
            const unsigned char* s = p.src.row(y);
            unsigned char* d = p.inv.row(y);
            for (uint64_t x = 0; x < p.src.width; ++x)
                d[x] = (unsigned char)(1 - s[x]);
        }
    }
}

void DataHolder::_FillNeighborVector(uint32_t g)
{
    printf("DataHolder: Setting up node neighbors vector, group %u ...\n", g);
    for (ProteinNode* n : proteins->nodesById[g])
    {
        n->neighborList.clear();
        n->outOnlyList.clear();
        n->inOnlyList.clear();
        n->mutualList.clear();
        for (Node* o : n->neighbors)
        {
            ProteinNode* p = static_cast<ProteinNode*>(o);
            n->neighborList.push_back(p->id, p);
            if (n->outNeighbors.count(o) && n->inNeighbors.count(o))
                n->mutualList.push_back(p->id, p);
        }
        for (Node* o : n->outNeighbors)
            if (!n->inNeighbors.count(o))
            {
                ProteinNode* p = static_cast<ProteinNode*>(o);
                n->outOnlyList.push_back(p->id, p);
            }
        for (Node* o : n->inNeighbors)
            if (!n->outNeighbors.count(o))
            {
                ProteinNode* p = static_cast<ProteinNode*>(o);
                n->inOnlyList.push_back(p->id, p);
            }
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
    if (!foundUnmatched)
        firstNotPrematched = (uint32_t)std::min(proteins->nodesById[V].size(), proteins->nodesById[R].size());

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

    edgeCount[0] /= 2;
    edgeCount[1] /= 2;
    totalEdges = edgeCount[0] + edgeCount[1];
    printf("DataHolder: Total edge count: %u\n", totalEdges);

    double maxNode = -1, maxEdge = -1;
    for (uint32_t i = 16; i < 18; ++i)
        maxNode = std::max(maxNode, gedCost[i]);
    for (uint32_t i = 1; i < 16; ++i)
        maxEdge = std::max(maxEdge, gedCost[i]);
    const double n = double(proteins->nodesById[R].size() + proteins->nodesById[V].size());
    worstGED = maxNode * n + double(totalEdges) * maxEdge;
    printf("DataHolder: Worst GED score: %f\n", worstGED);
}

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

void DataHolder::_AdviseHugePages(const void* data, uint64_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t page = 4096, huge = uintptr_t(2) << 20;
    if (!data || bytes < 2 * huge)
        return;
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
    // Only advice: where the kernel declines, the table works as before.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void DataHolder::_PrepareSearchTables()
{
    countedExchangeTrials = false;
    refEdgeBits.clear();
    refEdgeWords = 0;
    combinedScoresByVar.clear();
    for (uint32_t g = 0; g < 2; ++g)
    {
        const size_t n = size_t(maxNodeId[g]) + 1;
        degreeById[g].assign(n, 0);
        for (const ProteinNode* p : proteins->nodesById[g])
            if (p->id < n)
                degreeById[g][p->id] = uint32_t(p->neighborList.size());
        adjacencyStart[g].assign(n + 1, 0);
        for (size_t k = 0; k < n; ++k)
            adjacencyStart[g][k + 1] = adjacencyStart[g][k] + degreeById[g][k];
        adjacency[g].assign(adjacencyStart[g][n], 0);
        for (const ProteinNode* p : proteins->nodesById[g])
            if (p->id < n)
                std::copy(p->neighborList.ids.begin(), p->neighborList.ids.end(),
                          adjacency[g].begin() + adjacencyStart[g][p->id]);
    }

    const uint32_t V = varGroup(), R = refGroup();
    const std::vector<ProteinNode*>& refNodes = proteins->nodesById[R];
    const uint64_t nv = uint64_t(maxNodeId[V]) + 1, nr = uint64_t(maxNodeId[R]) + 1;
    // Positions name reference nodes by id: reference id i + 1 sits at position i.
    if (refMapping.size() < nr - 1)
        return;
    for (uint32_t i = 0; i + 1 < nr; ++i)
        if (refMapping.ids[i] != i + 1 || !refMapping.node[i] || refMapping.node[i]->id != i + 1)
            return;

    const LookupMatrix<unsigned char>& succ = succLookup[R];
    const bool edgesAreLists = !directed && tableIsListAdjacency(succ, refNodes);
    if (edgesAreLists)
    {
        refEdgeWords = (succ.width + 63) / 64;
        refEdgeBits.assign(size_t(succ.height * refEdgeWords), 0);
        for (const ProteinNode* n : refNodes)
            for (uint32_t o : n->neighborList.ids)
                refEdgeBits[n->id * refEdgeWords + (o >> 6)] |= uint64_t(1) << (o & 63);
    }

    if (!combinedScores.data || combinedScores.width != nv || combinedScores.height != nr)
        return;
    if (settings.usePairGED &&
        (!edgesAreLists || !listsAreSymmetric(proteins->nodesById[V]) || !listsAreSymmetric(refNodes)))
        return;

    combinedScoresByVar.resize(uint32_t(nr), uint32_t(nv));
    const uint64_t T = 64;
    for (uint64_t r0 = 0; r0 < nr; r0 += T)
        for (uint64_t v0 = 0; v0 < nv; v0 += T)
        {
            const uint64_t r1 = std::min(nr, r0 + T), v1 = std::min(nv, v0 + T);
            for (uint64_t r = r0; r < r1; ++r)
            {
                const double* src = combinedScores.row(r);
                for (uint64_t v = v0; v < v1; ++v)
                    combinedScoresByVar.data[v * nr + r] = src[v];
            }
        }
    countedExchangeTrials = true;
}
