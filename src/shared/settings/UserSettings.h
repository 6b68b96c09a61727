#pragma once
// Every setting of a run: the 36 configuration keys (settable by name, saved as
// "V" lines), the run-control fields set by command-line options, and the
// derived flags that CheckAndApply computes. Written on the main thread before
// preparation; read-only (from every thread) afterwards.
#include <cstdint>
#include <string>

#include "AlgoID.h"
#include "RunSeed.h"
#include "Serializable.h"

template <typename T>
bool from_str(const std::string& text, T& out);

class UserSettings : public Serializable
{
public:
    UserSettings();

    void serialize(ProgramState& state) override;
    bool unserialize(const std::string& key, const std::string& value) override;
    bool CheckAndApply();

    // Derived by CheckAndApply.
    bool usePairGED = false;
    bool usePairSeqSim = false;
    bool useGED = false;
    bool useGraphlets = false;
    bool usePairSum = false;
    bool useNodeDist = false;
    bool useSeqSim = false;
    double pairWeightSum = 0;

    // Configuration keys.
    double weightGraphlets = 0;
    double weightPairsum = 0;
    double weightGED = 1.0;
    double weightSeqSim = 0;
    double weightNodeDist = 0;
    double thresholdBLAST = 0.000001;
    double pairWeightGraphlets = 1.0;
    double pairWeightGED = 1.0;
    double pairWeightNodeDist = 0;
    double pairWeightSeqSim = 1.0;
    double pairNullValue = 1.0;
    float basicHealth = 100;
    float maxHealthDrop = 100;
    uint32_t varGroup = 0;
    uint32_t forceUndirectedEdges = 0;
    uint32_t matchSameNames = 1;
    double edgeAddedGEDScore = 1.0;
    double edgeRemovedGEDScore = 1.0;
    double edgeSubstitutedGEDScore = 0;
    double edgeFlippedGEDScore = 0.8;
    double edgeDirectedToUndirectedGEDScore = 0.2;
    double edgeUndirectedToDirectedGEDScore = 0.2;
    double nodeAddedGEDScore = 0;
    double nodeRemovedGEDScore = 0;
    uint32_t maxAgents = 400;
    uint32_t evo_greedyInitOnInit = 0;
    double evo_greedyInitScoreLimit = 0.4;
    double evo_greedyInitPerRound = 0;
    uint32_t islands_coarseThreadGranularity = 0;
    uint32_t islands_algoIterations[ALGO_MAX] = {1000, 100};
    float islands_zoneGranularity = 0.05f;
    uint32_t islands_minZoneIterations = 200;
    uint32_t islands_startZoneIslands = 40;
    uint32_t islands_zoneCheckInterval = 30;
    uint32_t islands_maxIslandsPerZone = 40;

    // Run control (command-line options only).
    uint32_t maxSecs = 0;
    uint32_t maxIter = 0;
    uint32_t maxSame = 0;
    uint32_t numThreads = 0;
    uint32_t noWorkfiles = 0;
    uint32_t noSave = 0;
    uint32_t autosaveSecs = 0;
    std::string resumeFile;
    std::string saveFile;
    std::string logFile;
    uint32_t logIter = 10;
    uint32_t acceptEmpty = 0;
    uint32_t createState = 0;
    std::string seqSimFile;
    uint32_t seqSimGroup = 0;
    // From the environment (KESTAN_SEED); never saved.
    RunSeed runSeed;

    bool applied = false;

private:
    // The two sequence weights as set, before CheckAndApply cleared them for
    // want of a sequence file. The state file keeps these: the pair weight
    // sum counts the pair weight as set, and a resumed run must find the
    // same sum.
    struct AsSet
    {
        bool cleared = false;
        double value = 0;
    };
    AsSet _weightSeqSimAsSet, _pairWeightSeqSimAsSet;
};
