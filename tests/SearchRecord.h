#pragma once
// A seeded search on one worker, written down round by round: every agent's
// edit counters, scores, survival values and mapping hash. Two builds that
// compute the same search give the same text; the record of an earlier build
// is kept in tests/data and compared by SearchRecordTest.
//
// Uses only the solver's public members, so that an older build can write the
// record too (tests/tools/MakeSearchRecord.cpp).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "AlgoBase.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "ProteinHolder.h"
#include "ThreadPool.h"
#include "UserSettings.h"
#include "WorkerThread.h"

namespace searchrecord
{
struct Case
{
    const char* name;
    // Relative to the shared data folder; empty: a generated directed pair.
    const char* sif0;
    const char* sif1;
    const char* grsig0;
    const char* grsig1;
    uint32_t rounds;
    uint32_t seed;
    void (*tweak)(UserSettings&);
};

inline void noTweak(UserSettings&) {}
inline void greedyEveryRound(UserSettings& s)
{
    s.evo_greedyInitOnInit = 1;
    s.evo_greedyInitPerRound = 0.1;
}
// Every component of the final score, node distance in the pair scores, and
// prematched pairs.
inline void mixedWeights(UserSettings& s)
{
    s.matchSameNames = 1;
    s.weightPairsum = 1.0;
    s.weightNodeDist = 0.5;
    s.weightGraphlets = 0.25;
    s.pairWeightNodeDist = 0.5;
    s.pairWeightGraphlets = 0.75;
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> c = {
        {"syeast0-syeast05", "syeast/syeast0.sif", "syeast/syeast05.sif", nullptr, nullptr, 30, 1, noTweak},
        {"syeast0-syeast05-graphlets-greedy", "syeast/syeast0.sif", "syeast/syeast05.sif", "syeast/syeast0.gdv73",
         "syeast/syeast05.gdv73", 30, 2, greedyEveryRound},
        {"directed-mixed-weights", "", "", nullptr, nullptr, 40, 3, mixedWeights},
    };
    return c;
}

// Two directed networks of 160 nodes with every fourth interaction one way
// only; 20 names are shared (prematched when matching by name is on).
inline std::string directedPairNtw()
{
    MTRand r(20240601u);
    std::string text = "group a b\n";
    auto graph = [&](const char* grp, char g, uint32_t n, uint32_t extra) {
        std::set<std::pair<uint32_t, uint32_t>> seen;
        uint32_t k = 0;
        auto name = [&](uint32_t i) {
            return (i < 20 ? std::string("s") : std::string(1, g)) + std::to_string(i);
        };
        auto add = [&](uint32_t a, uint32_t b) {
            if (a == b || !seen.insert({std::min(a, b), std::max(a, b)}).second)
                return;
            text += std::string(grp) + " " + name(a) + " " + name(b) + "\n";
            if (++k % 4)
                text += std::string(grp) + " " + name(b) + " " + name(a) + "\n";
        };
        for (uint32_t i = 1; i < n; ++i)
            add(i, r.uniformInt(i - 1));
        for (uint32_t e = 0; e < extra; ++e)
            add(r.uniformInt(n - 1), r.uniformInt(n - 1));
    };
    graph("A", 'a', 160, 260);
    graph("B", 'b', 160, 300);
    return text;
}

inline uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}
inline uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

// FNV-1a, 64 bit.
struct Digest
{
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
        {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

inline std::string agentLine(Agent& a)
{
    Digest pairs;
    for (double s : a._pairScores)
        pairs.add(bitsOf(s));
    char buf[512];
    int n = snprintf(buf, sizeof(buf), "%016llx %016llx %016llx %016llx %u %08x %016llx%016llx %016llx",
                     (unsigned long long)bitsOf(a._score), (unsigned long long)bitsOf(a._gedScore),
                     (unsigned long long)bitsOf(a._pairSumScore), (unsigned long long)bitsOf(a.getEdgeCorrectness()),
                     a._life, bitsOf(a._health), (unsigned long long)a._mapping.hash[0],
                     (unsigned long long)a._mapping.hash[1], (unsigned long long)pairs.h);
    std::string line(buf, size_t(n));
    for (int k = 0; k < GED_COUNTERS; ++k)
        line += " " + std::to_string(a._gedInfo.counts[k]);
    return line;
}

// The record of one case: a line per round with the population size and a
// digest of every agent's line, taken when the round's scoring batch has
// scored the whole population, then every agent of the last round. The
// round is Evo::Update step by step, so that the record can be taken inside
// it. Runs in the current directory (it writes the generated network there).
// Returns an empty text when the networks cannot be prepared.
inline std::string run(const Case& c, const std::string& dataDir, bool withPool)
{
    UserSettings settings;
    settings.matchSameNames = 0;
    settings.noWorkfiles = 1;
    settings.maxAgents = 40;
    c.tweak(settings);
    ProteinHolder store(settings);
    DataHolder data(settings);
    ThreadPool pool;

    bool ok = true;
    store.SetGroupNames("G0", "G1");
    if (c.sif0[0])
        ok = store.ReadNetworkSIF(dataDir + c.sif0, 0) && store.ReadNetworkSIF(dataDir + c.sif1, 1);
    else
    {
        FILE* f = fopen("record-pair.ntw", "w");
        const std::string text = directedPairNtw();
        ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f)
            fclose(f);
        store.SetGroupNames("A", "B");
        ok = ok && store.ReadNetwork("record-pair.ntw");
    }
    if (ok && c.grsig0)
        ok = store.ReadGraphletSigs(dataDir + c.grsig0, 0) && store.ReadGraphletSigs(dataDir + c.grsig1, 1);
    if (withPool)
    {
        pool.start(1);
        pool.worker(0)->_rng.seed(c.seed);
        data.pool = &pool;
    }
    data.proteins = &store;
    ok = ok && settings.CheckAndApply() && store.Prepare() && data.Precalc();
    if (!ok)
        return std::string();

    AgentMgr mgr(data);
    Evo evo(data, withPool ? &pool : nullptr);
    evo.Link(mgr);
    if (evo.rng)
        evo.rng->seed(c.seed);
    evo.Init();

    std::string out = std::string("case ") + c.name + "\n";
    std::vector<std::string> lines;
    for (uint32_t round = 1; round <= c.rounds; ++round)
    {
        evo.Select();
        Digest d;
        lines.clear();
        for (Agent* a : mgr.agents)
        {
            lines.push_back(agentLine(*a));
            for (char ch : lines.back())
                d.add(uint64_t(uint8_t(ch)));
        }
        char buf[128];
        snprintf(buf, sizeof(buf), "round %u agents %u digest %016llx\n", round, unsigned(mgr.agents.size()),
                 (unsigned long long)d.h);
        out += buf;
        if (round == c.rounds)
            break;
        if (++evo.dedupCounter > 9)
        {
            evo.dedupCounter = 0;
            mgr.SortForDuplicateRemoval();
            mgr.DropDuplicates();
        }
        else
            mgr.Sort();
        evo.CreateOffspring(settings.maxAgents);
        evo.DealDamage();
        evo.MergeOffspring();
    }
    for (size_t i = 0; i < lines.size(); ++i)
        out += "agent " + std::to_string(i) + " " + lines[i] + "\n";
    evo.Unlink();
    return out;
}
}  // namespace searchrecord
