#pragma once
// The protein store: both networks as read from the input files (nodes,
// prototypes, interactions, raw BLAST scores), then prepared (ids, prematching,
// connectivity matrices). Filled and prepared on the main thread; read-only
// afterwards.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Matrix.h"
#include "NodePrototype.h"
#include "ProteinNode.h"

class UserSettings;

class ProteinHolder
{
public:
    explicit ProteinHolder(const UserSettings& settings);
    ~ProteinHolder();
    ProteinHolder(const ProteinHolder&) = delete;
    ProteinHolder& operator=(const ProteinHolder&) = delete;

    void SetGroupNames(const std::string& name0, const std::string& name1);
    ProteinNode* Get(uint32_t group, const std::string& name, bool create);
    NodePrototype* _GetProto(const std::string& name, uint32_t group);
    bool _AddPairByName(uint32_t group, const std::string& nameA, const std::string& nameB);
    void _SetupNodeIDs();
    void _PrecalcGraphletLogs();
    void _PrecalcDegreeLogs();
    void Cleanup();

    // Readers (one source file each).
    bool ReadNetwork(const std::string& path);
    bool ReadNetworkSIF(const std::string& path, uint32_t group);
    bool ReadGraphletSigs(const std::string& path, uint32_t group);
    bool ReadBLASTMatrix(const std::string& path, bool useCache);
    bool _ReadBLASTMatrixBin(const std::string& path);
    bool _WriteBLASTMatrixBin(const std::string& path);

    // Preparation.
    bool Prepare();
    void _SetupConnectivityMatrix(uint32_t group);
    bool _ReadConnectivityMatrixBin(uint32_t group);
    bool _WriteConnectivityMatrixBin(uint32_t group);

    Matrix<double> blastMatrix;
    Matrix<unsigned char> connMatrix[2];
    std::map<std::string, NodePrototype*> protos[2];
    std::vector<ProteinNode*> blastNodes[2];
    std::map<std::string, ProteinNode*> nodesByName[2];
    std::vector<ProteinNode*> nodesById[2];
    std::string groupNames[2];
    bool graphletsLoaded = false;
    bool blastLoaded = false;
    const UserSettings& settings;
};

// "conn-matrix-%u-%u.bin" from the names and degree triples of one group.
std::string _MakeConnectivityMatrixFilename(const std::map<std::string, ProteinNode*>& nodes);
