#pragma once
// The precomputed, read-only data of a run: pair score tables, edge lookup
// tables, GED costs, network statistics and the two default mappings. Built once
// by Precalc on the main thread; read by every worker afterwards without locking.
#include <cstdint>
#include <string>
#include <vector>

#include "GEDInfo.h"
#include "LookupMatrix.h"
#include "Matrix.h"
#include "NodeMapping.h"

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

    bool Precalc();
    // Rough peak of the tables that Precalc and the store's preparation build
    // from the current store and settings (DataHolder_Memory.cpp).
    uint64_t EstimateTableBytes() const;

    uint32_t varGroup() const;
    uint32_t refGroup() const;
    uint32_t nVar() const;  // maxNodeId of the variable group
    uint32_t nRef() const;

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
    void _SetupGraphletMatrix();
    void _PrecalcGraphletScores(Matrix<double>& matrix);
    void _GenerateDefaultMappings();
    void _CalcCombinedScores();
    // Asks for transparent huge pages over a table that is allocated but not
    // yet written. The scoring reads one cell per position from all over the
    // pair table; with small pages nearly every such read also misses the TLB.
    static void _AdviseHugePages(const void* data, uint64_t bytes);
    template <typename T>
    static void _AdviseHugePages(const LookupMatrix<T>& m)
    {
        _AdviseHugePages(m.data, (m.height << m.shift) * sizeof(T));
    }
    // Degrees, the reference edge bits, the transposed combined table and the
    // checks that allow them; read-only aids of the scoring hot paths.
    void _PrepareSearchTables();
    // Checksum of the node names (variable ids, then reference ids) naming the
    // graphlet and sequence caches.
    uint32_t _NodeNamesChecksum() const;
    // Pool job: one row of the graphlet table; item is the reference node's index.
    static void _CalcGrletMatrixRow(MTRand& rng, void* item, void* context, void* extra);
    // The node lists of the two roles, valid before _CalcMisc has set maxNodeId.
    const std::vector<ProteinNode*>& _VarNodes() const;
    const std::vector<ProteinNode*>& _RefNodes() const;

    bool directed = false;
    uint32_t firstNotPrematched = 0;
    LookupMatrix<double> combinedScores;
    LookupMatrix<double> graphletScores;
    LookupMatrix<double> nodeDistScores;
    LookupMatrix<double> blastScores;
    LookupMatrix<double> seqSimScores;
    LookupMatrix<unsigned char> predLookup[2];
    LookupMatrix<unsigned char> predLookupInv[2];
    LookupMatrix<unsigned char> succLookup[2];
    LookupMatrix<unsigned char> succLookupInv[2];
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

    // Set by _PrepareSearchTables when trial exchanges may be scored from
    // neighbour counts (Agent::getExchangeScores): no pair edit distance, or
    // undirected networks whose reference edge table holds exactly the edges
    // of the neighbour lists.
    bool countedExchangeTrials = false;
    // Neighbour count by node id, 0 for id 0.
    std::vector<uint32_t> degreeById[2];
    // Every neighborList of a group in one array: the neighbours of id k are
    // adjacency[g][adjacencyStart[g][k]] up to adjacencyStart[g][k + 1].
    std::vector<uint32_t> adjacencyStart[2];
    std::vector<uint32_t> adjacency[2];
    // The reference group's succLookup as one bit per cell, rows of
    // refEdgeWords 64-bit words; filled only for undirected networks whose
    // table holds exactly the edges of the neighbour lists (so only 0 and 1),
    // with refMapping holding reference id i + 1 at position i. The edit
    // distance then works from ids alone (GED.cpp).
    std::vector<uint64_t> refEdgeBits;
    uint64_t refEdgeWords = 0;
    // combinedScores with variable ids as rows: at(refId, varId) equals
    // combinedScores(refId, varId); read along a row when one variable node
    // is tried at every position.
    Matrix<double> combinedScoresByVar;
};

// Node similarities (symmetric, in [0, 1)).
double calcNodeDegreeDistance(const ProteinNode* a, const ProteinNode* b);
double calcGraphletDistance(const ProteinNode* a, const ProteinNode* b);
// The same from bare degrees and from prototypes whose logarithms are set
// (NodePrototype::computeGraphletLogs), for proteins outside a prepared store.
double calcDegreeDistance(uint64_t inA, uint64_t outA, uint64_t inB, uint64_t outB);
double calcGraphletDistance(const NodePrototype& a, const NodePrototype& b);
