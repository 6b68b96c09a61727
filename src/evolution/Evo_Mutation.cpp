/*
 * Mutates an agent by exchanging positions behind the prematched part. _DoPMXMutation swaps random
 * pairs among selected positions without checking the outcome, while _DoDirectedMutation hands
 * positions to _DirectImprovePair, which looks for the best partner and exchanges only if the
 * score test passes. Both make their lasting changes through _ExchangePositions, which marks the
 * affected scores dirty.
 */
#include <algorithm>
#include <vector>

#include "Agent.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "RandomFunctor.h"

void Evo::_DoPMXMutation(Agent* agent, MTRand& r, double factor, uint32_t every)
{
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    const double threshold = agent->getPairSumScore() * factor;
    const uint32_t span = every ? size / every : 0;
    // With every at 0 the countdown is never decremented and so never reaches 0: all positions
    // above the threshold are listed and no others.
    uint32_t countdown = every ? r.uniformInt(span) : 0xFFFFFFFFu;

    thread_local std::vector<uint32_t> list;
    list.clear();
    for (uint32_t pos = P; pos < size; ++pos)
    {
        const double s = agent->getPairScore(pos);
        if (s > threshold)
        {
            if (countdown != 0)
                list.push_back(pos);
        }
        else if (every)
        {
            if (countdown == 0)
            {
                list.push_back(pos);
                countdown = r.uniformInt(span);
            }
            else
                --countdown;
        }
    }
    if (list.size() < 2)
        return;
    shuffleList(list.begin(), list.end(), r);
    // Neighbours in the shuffled list trade places, and an odd last entry stays put: 5 entries
    // give 2 exchanges.
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        _ExchangePositions(agent, list[i], list[i + 1]);
}

// Returns whether at least one exchange was made; on false, _InitOffspringAgent draws a new
// operator.
bool Evo::_DoDirectedMutation(Agent* agent, MTRand& r, uint32_t nWorst, uint32_t nTry)
{
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t m = std::min(nWorst, size);
    bool improved = false;

    if (m == size)
    {
        // Bounded by the number of free positions, so the distinct draw always ends.
        const uint32_t k = std::min(std::min(nTry, m), size > P ? size - P : 0u);
        // Also keeps size - P - 1 below from wrapping around when no position is free.
        if (k == 0)
            return false;
        thread_local std::vector<uint32_t> picks;
        picks.clear();
        const uint32_t span = size - P - 1;
        while (picks.size() < k)
        {
            while (picks.size() < k)
                picks.push_back(P + r.uniformInt(span));
            // Duplicates are dropped and only the gap is drawn again: 20 draws with 3 repeats
            // leave 17, so 3 more follow. Sorting puts the picks in position order, which the
            // shuffle afterwards undoes.
            std::sort(picks.begin(), picks.end());
            picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
        }
        shuffleList(picks.begin(), picks.end(), r);
        for (uint32_t pos : picks)
        {
            PairInfo info;
            info.score = agent->getPairScore(pos);
            info.pos = pos;
            improved |= _DirectImprovePair(agent, info);
        }
    }
    else
    {
        const uint32_t k = std::min(nTry, m);
        thread_local std::vector<PairInfo> worst;
        worst.assign(m, PairInfo());
        agent->getWorstPairs(worst.data(), m, &Agent::getPairScore);
        shuffleList(worst.begin(), worst.end(), r);
        for (uint32_t i = 0; i < k; ++i)
            improved |= _DirectImprovePair(agent, worst[i]);
    }
    return improved;
}

bool Evo::_DirectImprovePair(Agent* agent, const PairInfo& info)
{
    const uint32_t size = uint32_t(agent->_mapping.size());
    const uint32_t P = dataHolder.firstNotPrematched;
    const uint32_t pos = info.pos;
    if (pos >= size || P >= size)
        return false;
    // The two scores after an exchange must add up to less than twice the score of pos. At 0.6 the
    // bound is 1.2, so of sums 1.3, 0.9 and 0.9 the first 0.9 wins.
    double best = 2 * info.score;
    uint32_t chosen = 0xFFFFFFFFu;
    if (dataHolder.countedExchangeTrials)
    {
        // The same choice as the trial exchanges below, without making them.
        chosen = agent->getBestExchange(pos, P, best);
        if (chosen == 0xFFFFFFFFu)
            return false;
        _ExchangePositions(agent, pos, chosen);
        return true;
    }
    for (uint32_t j = P; j < size; ++j)
    {
        _ExchangePositions(agent, j, pos, false);
        const double e = agent->getPairScore(pos) + agent->getPairScore(j);
        if (e < best)
        {
            best = e;
            chosen = j;
        }
        // The same exchange again undoes the trial, so the agent-level flags can stay untouched
        // until the chosen exchange is made for good.
        _ExchangePositions(agent, j, pos, false);
    }
    if (chosen == 0xFFFFFFFFu)
        return false;
    _ExchangePositions(agent, pos, chosen);
    return true;
}
