#pragma once
// One candidate alignment: the variable node at each position, the cached
// scores with their stale flags, the index from variable id to position, and
// the survival values of the search. Used by one thread at a time: the score
// getters write the caches.
#include <atomic>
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
    // Rough memory of one agent with this many mapping positions and
    // variable nodes.
    static uint64_t EstimateBytes(uint64_t positions, uint64_t varNodes);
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
    // After a few exchanges of a copy of `parent` (a fully scored agent of the
    // same data): the counters and every pair score, brought up to date from
    // the parent's through the edges of the moved nodes alone, the other
    // scores marked stale; the same values as scoring from scratch. Only for
    // undirected networks counted edge by edge; false (nothing done) when it
    // does not apply or would not be cheaper.
    bool _RescoreFrom(const Agent& parent);
    double getEdgeCorrectness();

    bool sanityCheck() const;

    // Search helpers.
    void octopusMerge(Agent* const* parents, const unsigned char* choice, uint32_t len);
    void getWorstPairs(PairInfo* out, uint32_t count, double (Agent::*scoreFn)(uint32_t));
    // The position j from `first` to the end whose exchange with pos gives the
    // lowest sum of the two pair scores after it, if that is below `bound`
    // (the first such j on ties; for j = pos the sum is twice the current
    // score of pos); 0xFFFFFFFF if none is. Nothing is exchanged, but the pair
    // caches of pos and of every such j are left stale, as trial exchanges
    // leave them. Needs _holder.countedExchangeTrials.
    uint32_t getBestExchange(uint32_t pos, uint32_t first, double bound);
    // _pairOrder, built on first use from the current pair scores. Several
    // threads may ask for it at once (an agent is a parent of many
    // offspring): one builds, the others wait for it.
    const std::vector<PairInfo>& pairOrder();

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
    // The free positions that hold a variable node with their pair scores, by
    // score and then by position: what the crossover takes from a parent.
    // Valid only in state ORDER_READY; every change of the mapping or of the
    // pair caches sets ORDER_NONE (by the agent's owner, never concurrently
    // with pairOrder).
    enum : uint8_t { ORDER_NONE, ORDER_BUILDING, ORDER_READY };
    std::vector<PairInfo> _pairOrder;
    std::atomic<uint8_t> _pairOrderState{ORDER_NONE};
    // By variable id: the neighbours whose partners neighbour the node's
    // partner, as the last scoring from scratch (or _RescoreFrom) found them;
    // current while _conservedFresh is set and _dirtyGEDInfo is clear.
    std::vector<uint32_t> _conserved;
    bool _conservedFresh = false;
    void _dropPairOrder() { _pairOrderState.store(ORDER_NONE, std::memory_order_relaxed); }

private:
    void _UndirectedGEDAndPairScores();
    uint32_t _PairDegrees(uint32_t p) const;
    double _PairScoreFromCounts(uint32_t p, const GEDInfo* info, uint32_t d) const;
};

// Debugging hook after a failed sanity check: stops under a debugger, no-op otherwise.
void TriggerBreakpoint();
