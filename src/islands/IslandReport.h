#pragma once
// What one island tells the others after each round: its best agent (score
// and mapping hash), its size, the report lines of its leading agents, and
// its flags. Plain data, sent as bytes between processes of one build.
#include <cstdint>
#include <type_traits>
#include <vector>

class AgentMgr;

struct IslandReport
{
    static const uint32_t kLines = 5;
    enum Flags : uint32_t
    {
        kHasBest = 1,      // the population is not empty
        kPerfect = 2,      // a reported agent has edge correctness 1
        kStopRequest = 4,  // a stop signal reached this island
        kDone = 8,         // a stop criterion of the settings holds (first island)
        kAutosave = 16,    // an autosave is due (first island)
    };
    struct Line
    {
        double ged, ec, ps;
        uint32_t raw, rawPartial, life, dt;
    };

    double bestScore;
    uint64_t bestHash[2];
    uint32_t population;
    uint32_t flags;
    uint32_t lines;
    Line line[kLines];

    // From the population as the round left it: its first agents, with their
    // scores brought up to date as the console report does.
    static IslandReport of(AgentMgr& mgr);
    // The round line and the agent lines, as kestan prints them.
    void print(uint32_t iteration) const;
    // The island with the lowest best score; ties go to the lower index, and
    // a score that is not a number loses to every other.
    static uint32_t bestOf(const std::vector<IslandReport>& reports);
};

static_assert(std::is_trivially_copyable<IslandReport>::value, "sent as bytes");
