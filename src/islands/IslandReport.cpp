/*
 * Condenses an island's population into a fixed-size report, prints one, and picks the island with
 * the best score. The agents are taken in their present order and the first one counts as the
 * best, so the population must already be ranked. Making a report also brings a stale score and
 * the mapping hash of that agent up to date.
 */
#include "IslandReport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Agent.h"
#include "AgentMgr.h"
#include "AlgoBase.h"

IslandReport IslandReport::of(AgentMgr& mgr)
{
    IslandReport r;
    // Clears the padding and unused lines too, since the whole struct is sent as raw bytes.
    memset(&r, 0, sizeof(r));
    const std::vector<Agent*>& pop = mgr.agents;
    r.population = uint32_t(pop.size());
    if (pop.empty())
        return r;
    Agent* best = pop[0];
    if (best->_dirtyScore)
        best->_CalcFinalScore();
    if (!best->_mapping.hashValid)
        computeMappingHash(*best);
    r.flags |= kHasBest;
    r.bestScore = best->_score;
    r.bestHash[0] = best->_mapping.hash[0];
    r.bestHash[1] = best->_mapping.hash[1];
    r.lines = pop.size() < kLines ? uint32_t(pop.size()) : kLines;
    for (uint32_t i = 0; i < r.lines; ++i)
    {
        Agent* a = pop[i];
        Line& l = r.line[i];
        l.ec = a->getEdgeCorrectness();  // brings the edit counters up to date
        if (l.ec == 1.0)
            r.flags |= kPerfect;
        l.ged = a->getGEDScore();
        l.ps = a->getPairSumScore();
        l.raw = a->_gedInfo.rawEdits();
        l.rawPartial = a->_gedInfo.rawPartialEdits();
        l.life = a->_life;
        l.dt = a->getDistanceTo(best);
    }
    return r;
}

void IslandReport::print(uint32_t iteration) const
{
    printf("Done round #%u, %u agents alive\n", iteration, population);
    for (uint32_t i = 0; i < lines; ++i)
    {
        const Line& l = line[i];
        printf("%2u  GED: %f, EC: %f, PS: %f, raw GED: [%u, %u] (life: %u, DT: %u)\n", i, l.ged, l.ec, l.ps, l.raw,
               l.rawPartial, l.life, l.dt);
    }
}

// Returns 0 when no report has a best agent, so callers must check kHasBest before using the
// result.
uint32_t IslandReport::bestOf(const std::vector<IslandReport>& reports)
{
    uint32_t best = 0;
    bool found = false;
    for (uint32_t i = 0; i < reports.size(); ++i)
    {
        const IslandReport& r = reports[i];
        if (!(r.flags & kHasBest))
            continue;
        if (!found)
        {
            best = i;
            found = true;
            continue;
        }
        const double s = r.bestScore, b = reports[best].bestScore;
        // An ordered comparison with NaN is false, so without the first case a NaN in the lead
        // would never be replaced.
        if (std::isnan(b) ? !std::isnan(s) : s < b)
            best = i;
    }
    return best;
}
