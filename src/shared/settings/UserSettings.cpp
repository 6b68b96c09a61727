/*
 * Moves the configuration keys between a settings object and text, and derives the flags and the
 * weight sum from them. One table ties each key name to a typed pointer into the object, and both
 * saving and loading walk it, so they agree on names and types. Checking comes after loading,
 * since it works on what the fields hold then. Without a sequence file it zeroes the sequence
 * weights, but keeps their old values for the next save.
 */
#include "UserSettings.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "CommandScript.h"

// Only the start of the text is converted: "12 x" read as uint32_t stores 12 and returns true. The
// local is needed because a failed extraction can overwrite its target with 0.
template <typename T>
bool from_str(const std::string& text, T& out)
{
    std::istringstream in(text);
    T value;
    if (!(in >> value))
    {
        printf("WARNING: UserSettings failed to convert value '%s'\n", text.c_str());
        return false;
    }
    // A failed conversion leaves the field as it was.
    out = value;
    return true;
}

// The header only declares the template, so other source files can link just the types
// instantiated here.
template bool from_str<double>(const std::string&, double&);
template bool from_str<uint32_t>(const std::string&, uint32_t&);
template bool from_str<float>(const std::string&, float&);

namespace
{
enum class KeyType { Double, U32, Float };

struct KeyEntry
{
    const char* name;
    KeyType type;
    // Untyped, so `type` must match the real field: a wrong tag still compiles, then reads or
    // writes through the wrong type. Points into the object given to keyTable and must not outlive
    // it.
    void* field;
};

// The configuration keys in the order of the state file's "V" lines.
std::vector<KeyEntry> keyTable(UserSettings& s)
{
    // The bracketed names are plain text, compared character by character; only the pointers use
    // the index.
    return {
        {"weightPairsum", KeyType::Double, &s.weightPairsum},
        {"weightGraphlets", KeyType::Double, &s.weightGraphlets},
        {"weightGED", KeyType::Double, &s.weightGED},
        {"weightNodeDist", KeyType::Double, &s.weightNodeDist},
        {"weightSeqSim", KeyType::Double, &s.weightSeqSim},
        {"pairWeightGraphlets", KeyType::Double, &s.pairWeightGraphlets},
        {"pairWeightGED", KeyType::Double, &s.pairWeightGED},
        {"pairWeightNodeDist", KeyType::Double, &s.pairWeightNodeDist},
        {"pairWeightSeqSim", KeyType::Double, &s.pairWeightSeqSim},
        {"pairNullValue", KeyType::Double, &s.pairNullValue},
        {"thresholdBLAST", KeyType::Double, &s.thresholdBLAST},
        {"forceUndirectedEdges", KeyType::U32, &s.forceUndirectedEdges},
        {"matchSameNames", KeyType::U32, &s.matchSameNames},
        {"edgeAddedGEDScore", KeyType::Double, &s.edgeAddedGEDScore},
        {"edgeRemovedGEDScore", KeyType::Double, &s.edgeRemovedGEDScore},
        {"edgeSubstitutedGEDScore", KeyType::Double, &s.edgeSubstitutedGEDScore},
        {"edgeFlippedGEDScore", KeyType::Double, &s.edgeFlippedGEDScore},
        {"edgeDirectedToUndirectedGEDScore", KeyType::Double, &s.edgeDirectedToUndirectedGEDScore},
        {"edgeUndirectedToDirectedGEDScore", KeyType::Double, &s.edgeUndirectedToDirectedGEDScore},
        {"nodeAddedGEDScore", KeyType::Double, &s.nodeAddedGEDScore},
        {"nodeRemovedGEDScore", KeyType::Double, &s.nodeRemovedGEDScore},
        {"basicHealth", KeyType::Float, &s.basicHealth},
        {"maxHealthDrop", KeyType::Float, &s.maxHealthDrop},
        {"varGroup", KeyType::U32, &s.varGroup},
        {"maxAgents", KeyType::U32, &s.maxAgents},
        {"evo_greedyInitScoreLimit", KeyType::Double, &s.evo_greedyInitScoreLimit},
        {"evo_greedyInitPerRound", KeyType::Double, &s.evo_greedyInitPerRound},
        {"evo_greedyInitOnInit", KeyType::U32, &s.evo_greedyInitOnInit},
        {"islands_coarseThreadGranularity", KeyType::U32, &s.islands_coarseThreadGranularity},
        {"islands_algoIterations[ALGO_BEES]", KeyType::U32, &s.islands_algoIterations[ALGO_BEES]},
        {"islands_algoIterations[ALGO_EVO]", KeyType::U32, &s.islands_algoIterations[ALGO_EVO]},
        {"islands_zoneGranularity", KeyType::Float, &s.islands_zoneGranularity},
        {"islands_minZoneIterations", KeyType::U32, &s.islands_minZoneIterations},
        {"islands_startZoneIslands", KeyType::U32, &s.islands_startZoneIslands},
        {"islands_zoneCheckInterval", KeyType::U32, &s.islands_zoneCheckInterval},
        {"islands_maxIslandsPerZone", KeyType::U32, &s.islands_maxIslandsPerZone},
    };
}
}  // namespace

UserSettings::UserSettings() = default;

void UserSettings::serialize(ProgramState& state)
{
    CommandScript& script = CommandScript::of(state);
    for (const KeyEntry& k : keyTable(*this))
    {
        std::ostringstream os;
        os << k.name << " ";
        const void* field = k.field;
        // Writes the weight from before CheckAndApply cleared it: with the default
        // pairWeightSeqSim of 1 and no sequence file, the field holds 0 but the line says 1. A
        // field that is no longer 0 is written itself.
        if (field == &weightSeqSim && _weightSeqSimAsSet.cleared && weightSeqSim == 0)
            field = &_weightSeqSimAsSet.value;
        else if (field == &pairWeightSeqSim && _pairWeightSeqSimAsSet.cleared && pairWeightSeqSim == 0)
            field = &_pairWeightSeqSimAsSet.value;
        // Both keys that can be redirected are Double, so only that case needs to read `field`.
        switch (k.type)
        {
        case KeyType::Double: os << *static_cast<const double*>(field); break;
        case KeyType::U32: os << *static_cast<uint32_t*>(k.field); break;
        case KeyType::Float: os << double(*static_cast<float*>(k.field)); break;
        }
        script.AddCmd("V", os.str(), true);
    }
}

bool UserSettings::unserialize(const std::string& key, const std::string& value)
{
    for (const KeyEntry& k : keyTable(*this))
    {
        if (key != k.name)
            continue;
        // A weight set anew is kept as it is.
        if (k.field == &weightSeqSim)
            _weightSeqSimAsSet.cleared = false;
        else if (k.field == &pairWeightSeqSim)
            _pairWeightSeqSimAsSet.cleared = false;
        // A known key with unreadable text also returns false.
        switch (k.type)
        {
        case KeyType::Double: return from_str(value, *static_cast<double*>(k.field));
        case KeyType::U32: return from_str(value, *static_cast<uint32_t*>(k.field));
        case KeyType::Float: return from_str(value, *static_cast<float*>(k.field));
        }
    }
    printf("UserSettings::unserialize(): Unknown variable %s = %s\n", key.c_str(), value.c_str());
    return false;
}

// A rejected value returns false before any derived field is written, so the flags and `applied`
// keep their earlier state.
bool UserSettings::CheckAndApply()
{
    // Warns without rejecting: 400 agents at 0.002 give 0.8, which truncates to none.
    if (evo_greedyInitPerRound > 0 && double(maxAgents) * evo_greedyInitPerRound < 1)
        puts("Settings: WARNING: (evo_greedyInitPerRound * maxAgents) < 1 -- greedy will not be used");
    if (varGroup > 1)
    {
        puts("Settings: ERROR: varGroup is not 0 or 1");
        return false;
    }
    // A run needs at least one agent: the per-round bookkeeping reads the best one.
    if (maxAgents == 0)
    {
        puts("Settings: ERROR: maxAgents must be at least 1");
        return false;
    }
    // The offspring loop counts up to a truncated share of maxAgents; a negative share never ends it.
    if (evo_greedyInitPerRound < 0)
    {
        puts("Settings: ERROR: evo_greedyInitPerRound must not be negative");
        return false;
    }

    // A negative weight counts here too, while the flags below need one above 0.
    usePairGED = (pairWeightGED != 0);
    // Must come before the clearing below, so that pairWeightSeqSim counts even without a file:
    // the defaults 1 + 1 + 0 + 1 give 3.
    pairWeightSum = pairWeightGED + pairWeightGraphlets + pairWeightNodeDist + pairWeightSeqSim;
    useGED = weightGED > 0;
    usePairSum = weightPairsum > 0;
    useGraphlets = weightGraphlets > 0;
    useNodeDist = weightNodeDist > 0;
    if (!seqSimFile.empty())
    {
        useSeqSim = weightSeqSim > 0;
        usePairSeqSim = pairWeightSeqSim > 0;
    }
    else
    {
        // Stores a nonzero weight just once: on a repeated call the field is already 0 and the
        // stored value stays. A weight of 0 needs no record, as it is saved as 0 anyway.
        for (auto w : {std::make_pair(&weightSeqSim, &_weightSeqSimAsSet),
                       std::make_pair(&pairWeightSeqSim, &_pairWeightSeqSimAsSet)})
            if (!w.second->cleared && *w.first != 0)
                *w.second = AsSet{true, *w.first};
        weightSeqSim = 0;
        pairWeightSeqSim = 0;
        useSeqSim = false;
        usePairSeqSim = false;
    }
    applied = true;
    return true;
}
