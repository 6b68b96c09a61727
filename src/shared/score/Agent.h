#pragma once
// One candidate alignment: the variable node at each position, the cached
// scores with their stale flags, the index from variable id to position, and
// the survival values of the search. Used by one thread at a time: the score
// getters write the caches.
#include <cstdint>
#include <string>
#include <vector>

#include "GEDInfo.h"
#include "NodeMapping.h"
#include "PairInfo.h"
#include "Serializable.h"

class DataHolder;
class ProteinNode;
class UserSettings;

class Agent : public Serializable
{
public:
    Agent(const DataHolder& holder, const NodeMapping& mapping);
    // Rough memory of one agent with this many mapping positions.
    static uint64_t EstimateBytes(uint64_t positions);
    void serialize(ProgramState& state) override;
    bool unserialize(const std::string& key, const std::string& value) override;
    ~Agent() override;

    void copyFrom(const Agent& other);
    void makeDirty();
    void _setMappingPos(uint32_t position, ProteinNode* node);
    uint32_t getDistanceTo(const Agent* other) const;
    bool anyDirty() const { return _dirtyScore || _dirtyGED || _dirtyPairSum || _dirtyGEDInfo; }

    // Scores (lower is better, except edge correctness).
    void getPairGED(uint32_t position, GEDInfo& info) const;
    void _UpdateMappingGED();
    double getGEDScore();
    double getPairScore(uint32_t p);
    double getPairSumScore();
    double getGraphletSumScore() const;
    double getNodeDistSumScore() const;
    double getSeqSimSumScore() const;
    double getPairGraphletScore(uint32_t p) const;
    void _CalcFinalScore();
    // The whole-mapping counters and every stale pair score, in one pass when
    // both are stale.
    void _UpdateGEDAndPairScores();
    double getEdgeCorrectness();

    bool sanityCheck() const;

    // Search helpers.
    void octopusMerge(Agent* const* parents, const unsigned char* choice, uint32_t len);
    void getWorstPairs(PairInfo* out, uint32_t count, double (Agent::*scoreFn)(uint32_t));
    // out[j], for every position j from `first` to the end: the pair score of
    // pos plus that of j as they would be after exchanging the two positions
    // (for j = pos, twice the current score of pos). Nothing is exchanged, but
    // the pair caches of pos and of every such j are left stale, as trial
    // exchanges leave them. Needs _holder.countedExchangeTrials.
    void getExchangeScores(uint32_t pos, uint32_t first, double* out);

    const DataHolder& _holder;
    double _gedScore = 0;
    double _pairSumScore = 0;
    double _score = 0;
    float _health;
    uint32_t _life = 0;
    GEDInfo _gedInfo;
    NodeMapping _mapping;
    const NodeMapping& _refMapping;
    std::vector<double> _pairScores;
    std::vector<unsigned char> _pairDirty;
    std::vector<uint32_t> _indexv;
    const UserSettings& _settings;
    bool _dirtyScore = true;
    bool _dirtyGED = true;
    bool _dirtyPairSum = true;
    bool _dirtyGEDInfo = true;

private:
    uint32_t _PairDegrees(uint32_t p) const;
    double _PairScoreFromCounts(uint32_t p, const GEDInfo* info, uint32_t d) const;
};

// Debugging hook after a failed sanity check: stops under a debugger, no-op otherwise.
void TriggerBreakpoint();
