/*
 * Places the nodes of a graph in the plane by simulating forces: nearby nodes repel each other,
 * edges pull their ends together and a weak gravity acts on every node. Each round sums the forces
 * from the same set of positions and only then moves the nodes, by at most a step that shrinks
 * from round to round. No random numbers are used, so equal input gives an equal layout.
 */
#include "GraphLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
const double kGravity = 0.002;
}

std::vector<std::pair<double, double>> GraphLayout::of(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges,
                                                       double spacing, unsigned rounds)
{
    std::vector<std::pair<double, double>> pos(n);
    if (n == 0)
        return pos;
    const double k = spacing;
    // A spiral start: deterministic, spread, no two nodes at one point.
    for (uint32_t v = 0; v < n; ++v)
    {
        // The square root makes the area grow evenly with the node count, so the density stays
        // about the same. The added 0.5 keeps node 0 off the origin, at about 0.71 k.
        const double r = k * std::sqrt(double(v) + 0.5), a = double(v) * 2.399963; // golden angle
        pos[v] = {r * std::cos(a), r * std::sin(a)};
    }
    std::vector<double> dx(n), dy(n);
    const double cell = 3 * k;
    // The first step grows with the size of the spiral: 100 nodes at spacing 10 may move 25 per
    // round.
    double step = k * std::sqrt(double(n)) / 4;
    std::unordered_map<int64_t, std::vector<uint32_t>> grid;
    // The mask keeps the sign bits of a negative y out of the upper half, which belongs to x: y =
    // -1 becomes 0xFFFFFFFF.
    auto key = [](int64_t x, int64_t y) { return (x << 32) ^ (y & 0xFFFFFFFF); };
    for (unsigned round = 0; round < rounds; ++round)
    {
        std::fill(dx.begin(), dx.end(), 0.0);
        std::fill(dy.begin(), dy.end(), 0.0);
        grid.clear();
        for (uint32_t v = 0; v < n; ++v)
            grid[key(int64_t(std::floor(pos[v].first / cell)), int64_t(std::floor(pos[v].second / cell)))].push_back(v);
        // Repulsion k^2 / d from every node within two cells' reach.
        for (uint32_t v = 0; v < n; ++v)
        {
            const int64_t cx = int64_t(std::floor(pos[v].first / cell)), cy = int64_t(std::floor(pos[v].second / cell));
            // Pairs more than one cell width apart are dropped below, so these nine cells hold
            // every node that can matter. This avoids comparing all pairs.
            for (int64_t gx = cx - 1; gx <= cx + 1; ++gx)
                for (int64_t gy = cy - 1; gy <= cy + 1; ++gy)
                {
                    const auto it = grid.find(key(gx, gy));
                    if (it == grid.end())
                        continue;
                    for (uint32_t w : it->second)
                    {
                        if (w == v)
                            continue;
                        double ex = pos[v].first - pos[w].first, ey = pos[v].second - pos[w].second;
                        double d2 = ex * ex + ey * ey;
                        if (d2 < 1e-9)
                        {
                            // Coinciding nodes part in a direction of their own.
                            ex = 0.01 * k * ((v * 7 + w) % 13 - 6), ey = 0.01 * k * ((v + w * 5) % 11 - 5);
                            d2 = ex * ex + ey * ey + 1e-9;
                        }
                        if (d2 > cell * cell)
                            continue;
                        // The vector (ex, ey) already has length d, so k^2 / d^2 times it gives a
                        // force of k^2 / d. With k = 10 and d = 5, f is 4 and the force 20.
                        const double f = k * k / d2;
                        dx[v] += ex * f, dy[v] += ey * f;
                    }
                }
        }
        // Attraction d^2 / k along each interaction.
        for (const auto& e : edges)
        {
            const double ex = pos[e.first].first - pos[e.second].first, ey = pos[e.first].second - pos[e.second].second;
            // Two joined nodes with no other forces balance where d^2 / k equals k^2 / d, that is
            // at d = k, the requested spacing.
            const double d = std::sqrt(ex * ex + ey * ey), f = d / k;
            dx[e.first] -= ex * f, dy[e.first] -= ey * f;
            dx[e.second] += ex * f, dy[e.second] += ey * f;
        }
        // A weak pull to the centre keeps pieces that repel from drifting off.
        for (uint32_t v = 0; v < n; ++v)
        {
            dx[v] -= pos[v].first * kGravity, dy[v] -= pos[v].second * kGravity;
            const double len = std::sqrt(dx[v] * dx[v] + dy[v] * dy[v]);
            if (len > 0)
            {
                // The force gives the direction, the step only caps the distance; without the test
                // for len > 0 the division would fail on a node at rest.
                const double move = std::min(len, step);
                pos[v].first += dx[v] / len * move;
                pos[v].second += dy[v] / len * move;
            }
        }
        // The cap falls by 1.5% a round, e.g. from 25 to about 24.6, but not below 2% of the
        // spacing, so late rounds can still make small corrections.
        step = std::max(step * 0.985, k * 0.02);
    }
    double mx = 0, my = 0;
    for (const auto& p : pos)
        mx += p.first, my += p.second;
    mx /= n, my /= n;
    for (auto& p : pos)
        p.first -= mx, p.second -= my;
    return pos;
}
