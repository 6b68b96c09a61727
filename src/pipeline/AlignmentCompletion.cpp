#include "AlignmentCompletion.h"

#include <algorithm>
#include <queue>
#include <unordered_map>

#include "AlignmentMeasures.h"
#include "PlainNetwork.h"

namespace
{
const uint32_t kNone = AlignmentMeasures::kUnaligned;

// Neighbour lists of a network, node by node.
std::vector<std::vector<uint32_t>> neighbours(const PlainNetwork& n)
{
    std::vector<std::vector<uint32_t>> adj(n.nodeCount());
    for (const auto& e : n.edges)
    {
        adj[e.first].push_back(e.second);
        adj[e.second].push_back(e.first);
    }
    return adj;
}

struct Candidate
{
    uint32_t conserved;
    double score;
    uint32_t s, l;
};

// Most conserved first, then the lower score, then the lower indices.
struct Later
{
    bool operator()(const Candidate& a, const Candidate& b) const
    {
        if (a.conserved != b.conserved)
            return a.conserved < b.conserved;
        if (a.score != b.score)
            return a.score > b.score;
        return a.s != b.s ? a.s > b.s : a.l > b.l;
    }
};

uint64_t key(uint32_t s, uint32_t l)
{
    return (uint64_t(s) << 32) | l;
}
} // namespace

uint32_t AlignmentCompletion::complete(const PlainNetwork& s, const PlainNetwork& l, std::vector<uint32_t>& map,
                                       const PairScore& score)
{
    const std::vector<std::vector<uint32_t>> adjS = neighbours(s), adjL = neighbours(l);
    std::vector<bool> used(l.nodeCount(), false);
    std::vector<uint32_t> open;
    for (uint32_t x = 0; x < map.size(); ++x)
    {
        if (map[x] == kNone)
            open.push_back(x);
        else
            used[map[x]] = true;
    }
    // Fallback order: highest degree first.
    std::stable_sort(open.begin(), open.end(), [&](uint32_t a, uint32_t b) { return adjS[a].size() > adjS[b].size(); });

    // Conserved interactions of every candidate pair that has any. Counts only
    // grow as pairs are added, so a queued candidate whose count has grown
    // since is stale and skipped; the grown one is queued as well.
    std::unordered_map<uint64_t, uint32_t> counts;
    std::priority_queue<Candidate, std::vector<Candidate>, Later> queue;
    auto gain = [&](uint32_t x, uint32_t y)
    {
        for (uint32_t x2 : adjS[x])
        {
            if (map[x2] != kNone)
                continue;
            for (uint32_t y2 : adjL[y])
                if (!used[y2])
                    ++counts[key(x2, y2)];
        }
    };
    for (uint32_t x = 0; x < map.size(); ++x)
        if (map[x] != kNone)
            gain(x, map[x]);
    for (const auto& kv : counts)
    {
        const uint32_t x = uint32_t(kv.first >> 32), y = uint32_t(kv.first);
        queue.push({kv.second, score(x, y), x, y});
    }

    uint32_t added = 0;
    size_t nextOpen = 0;
    const size_t total = open.size();
    while (added < total)
    {
        uint32_t x = kNone, y = kNone;
        while (!queue.empty())
        {
            const Candidate c = queue.top();
            queue.pop();
            if (map[c.s] == kNone && !used[c.l] && counts[key(c.s, c.l)] == c.conserved)
            {
                x = c.s;
                y = c.l;
                break;
            }
        }
        if (x == kNone)
        {
            while (map[open[nextOpen]] != kNone)
                ++nextOpen;
            x = open[nextOpen];
            double best = 0;
            for (uint32_t c = 0; c < l.nodeCount(); ++c)
            {
                if (used[c])
                    continue;
                const double v = score(x, c);
                if (y == kNone || v < best)
                {
                    best = v;
                    y = c;
                }
            }
            if (y == kNone)
                break; // L has no protein left
        }

        map[x] = y;
        used[y] = true;
        ++added;
        // The new pair conserves an interaction for each neighbour pair.
        for (uint32_t x2 : adjS[x])
        {
            if (map[x2] != kNone)
                continue;
            for (uint32_t y2 : adjL[y])
                if (!used[y2])
                {
                    uint32_t& n = counts[key(x2, y2)];
                    ++n;
                    queue.push({n, score(x2, y2), x2, y2});
                }
        }
    }
    return added;
}
