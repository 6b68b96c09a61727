#pragma once
// The precomputed, read-only data of a run: pair score tables, edge lookup
// tables, GED costs, network statistics and the two default mappings. Built once
// by Precalc on the main thread; read by every worker afterwards without locking.
#include <cstdint>
#include <string>
#include <vector>

#include "GEDInfo.h"
#include "Matrix.h"
#include "NodeMapping.h"
#include "PairTable.h"

class NodePrototype;
class ProteinHolder;
class ProteinNode;
class MTRand;
class ThreadPool;
class UserSettings;

class DataHolder
{
public:
    explicit DataHolder(const UserSettings& settings);
    ~DataHolder();
    DataHolder(const DataHolder&) = delete;
    DataHolder& operator=(const DataHolder&) = delete;

    // False on failure, or when a signal asked the run to stop meanwhile
    // (RunFlags::_mustQuit: each long step gives up then).
    bool Precalc();
    // Rough peak of the tables that Precalc and the store's preparation build
    // from the current store and settings (DataHolder_Memory.cpp).
    uint64_t EstimateTableBytes() const;
    // The same for stores of these sizes and contents, under these settings
    // (applied), before anything is read.
    static uint64_t EstimateTableBytes(uint64_t proteins0, uint64_t proteins1, bool blast, bool graphlets,
                                       bool structureOnly, const UserSettings& settings);

    uint32_t varGroup() const;
    uint32_t refGroup() const;
    uint32_t nVar() const;  // maxNodeId of the variable group
    uint32_t nRef() const;

    bool _Precalc();
    // Pipeline steps, in Precalc order.
    bool _SetupSEQSIMMatrix();
    bool _ReadSEQSIMMatrixText(const std::string& path, uint32_t group, Matrix<double>& matrix);
    void _TransferBLASTScores();
    void _TransferConnectionMatrix(uint32_t g);
    void _FillNeighborVector(uint32_t g);
    void _FillGEDScoreArray();
    void _CalcMisc();
    bool _CheckPrematch(uint32_t g);
    void _SetupNodeDistanceMatrix();
    // False when the preparation was asked to stop (RunFlags::_mustQuit).
    bool _SetupGraphletMatrix();
    bool _PrecalcGraphletScores(double* cells, uint64_t w, uint64_t h);
    void _GenerateDefaultMappings();
    bool _CalcCombinedScores();
    // The preparation was asked to stop (a signal set RunFlags::_mustQuit):
    // Precalc gives up at its next step.
    bool _Interrupted() const;
    // Whether the combined table of w x h cells keeps a copy by variable id;
    // only up to kByVarCopyLimit bytes of cells.
    static bool _WithByVarCopy(uint64_t w, uint64_t h);
    static const uint64_t kByVarCopyLimit = uint64_t(1) << 30;
    // The flat neighbour lists, the degrees and the checks that allow the
    // shortcuts of the search; read-only aids of the scoring hot paths.
    void _PrepareSearchTables();
    bool _PairScoresNonNegative() const;
    void _PairScoreMemos();
    // Bytes the pair tables of this preparation hold (they are allocated by
    // PairTable::allocate alone).
    uint64_t pairTableBytes() const;
    // Runs body(ctx, from, to) over [0, n) in pieces of `piece`, on the pool's
    // workers when there are any: for the passes over every cell of a table.
    void _RunInPieces(uint64_t n, uint64_t piece, void (*body)(const void* ctx, uint64_t from, uint64_t to),
                      const void* ctx) const;
    template <class F>
    void _InPieces(uint64_t n, uint64_t piece, const F& f) const
    {
        _RunInPieces(
            n, piece, [](const void* c, uint64_t from, uint64_t to) { (*static_cast<const F*>(c))(from, to); }, &f);
    }
    // Checksum of the node names (variable ids, then reference ids) naming the
    // graphlet and sequence caches.
    uint32_t _NodeNamesChecksum() const;
    // The numbers in the cache file names: the names checksum continued over
    // everything else the table is made of, so that a changed signature or
    // sequence file makes a new cache instead of reusing a stale one.
    uint32_t _GraphletCacheKey() const;
    uint32_t _SeqSimCacheKey() const;
    // Pool job: one row of the graphlet table; item is the reference node's index.
    static void _CalcGrletMatrixRow(MTRand& rng, void* item, void* context, void* extra);
    // The node lists of the two roles, valid before _CalcMisc has set maxNodeId.
    const std::vector<ProteinNode*>& _VarNodes() const;
    const std::vector<ProteinNode*>& _RefNodes() const;

    bool directed = false;
    uint32_t firstNotPrematched = 0;
    PairTable combinedScores;
    // Graphlet distance; without graphlet data the node distance in its place.
    // Kept after preparation only when the final score uses it (weightGraphlets).
    PairTable graphletScores;
    // A function of the degrees, so always kept by classes.
    PairTable nodeDistScores;
    PairTable blastScores;
    // Kept after preparation only when the final score uses it (weightSeqSim)
    // or keepSeqSim asks for it.
    PairTable seqSimScores;
    // Set before preparation by a caller that reads the sequence similarity
    // afterwards (the seeded start).
    bool keepSeqSim = false;
    uint32_t maxNodeId[2] = {0, 0};
    uint32_t maxDegree[2] = {0, 0};
    uint32_t edgeCount[2] = {0, 0};
    double gedCost[GED_COUNTERS] = {};
    ProteinHolder* proteins = nullptr;
    NodeMapping refMapping;
    NodeMapping varMapping;
    uint32_t totalEdges = 0;
    double worstGED = 0;
    const UserSettings& settings;
    ThreadPool* pool = nullptr;
    bool precalcDone = false;
    // Set before Precalc by a caller that needs the networks, the mappings and
    // the sequence table but no search (kestan-tools' seeded start): the pair
    // tables of the search are not built.
    bool structureOnly = false;

    // One neighbour list per node id of a group, all in one array: the list of
    // id k is ids[start[k]] up to ids[start[k + 1]] (empty for id 0).
    struct IdLists
    {
        std::vector<uint32_t> start;
        std::vector<uint32_t> ids;
        const uint32_t* begin(uint32_t k) const { return ids.data() + start[k]; }
        const uint32_t* end(uint32_t k) const { return ids.data() + start[k + 1]; }
        uint32_t size(uint32_t k) const { return start[k + 1] - start[k]; }
    };
    // Per group: every neighbour, and the three lists by direction.
    IdLists neighbors[2];
    IdLists outOnly[2];
    IdLists inOnly[2];
    IdLists mutual[2];
    // Neighbour count by node id, 0 for id 0.
    std::vector<uint32_t> degreeById[2];
    // The reference network's edges as one bit per pair of ids, rows of
    // refEdgeWords 64-bit words; only for undirected networks small enough
    // for the table to stay in a core's cache (GED.cpp then counts the
    // conserved edges edge by edge). Empty otherwise.
    std::vector<uint64_t> refEdgeBits;
    uint64_t refEdgeWords = 0;
    // With the bits: the variable group's neighbours of larger id, so that
    // every variable edge is met once.
    IdLists upperNeighbors;
    // Set by _PrepareSearchTables when trial exchanges may be scored from
    // neighbour counts (Agent::getBestExchange): no pair edit distance, or
    // networks with only mutual edges.
    bool countedExchangeTrials = false;
    // combinedScores is by classes and every node of a class has the same
    // degree: classDegree[0][k] for variable class k, [1] for reference ones.
    bool classesFixDegrees = false;
    std::vector<uint32_t> classDegree[2];
    // Finished pair scores (Agent::getPairScore) of the positions that depend
    // on one node or on none: pairScoreNoVar[x] of reference node x with no
    // variable node, pairScoreNoRef[v] of variable node v with no reference
    // node; entry 0 of both is the score of a position with neither. With
    // combinedScores by classes that fix the degrees, on undirected networks,
    // pairScoreNoConserved[refClass * varClasses + varClass] is the score of a
    // pair of nodes of those classes none of whose neighbours are conserved.
    std::vector<double> pairScoreNoVar;
    std::vector<double> pairScoreNoRef;
    std::vector<double> pairScoreNoConserved;
    // No pair score can be negative: no negative combined cell, GED cost or
    // pair edit weight, and a positive pair weight sum.
    bool nonNegativePairScores = false;
};

// Node similarities (symmetric, in [0, 1)).
double calcNodeDegreeDistance(const ProteinNode* a, const ProteinNode* b);
double calcGraphletDistance(const ProteinNode* a, const ProteinNode* b);
// The same from bare degrees and from prototypes whose logarithms are set
// (NodePrototype::computeGraphletLogs), for proteins outside a prepared store.
double calcDegreeDistance(uint64_t inA, uint64_t outA, uint64_t inB, uint64_t outB);
double calcGraphletDistance(const NodePrototype& a, const NodePrototype& b);
