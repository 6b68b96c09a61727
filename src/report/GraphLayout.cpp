#include "GraphLayout.h"

#include <igraph/igraph.h>

#include <algorithm>
#include <cmath>

namespace
{
const double kGravity = 0.002;
// Barnes and Hut (1986): a cell this much smaller than its distance pushes as one body.
const double kTheta = 0.8;
// Nodes farther than this many spacings do not push: a graph of thousands of
// proteins would otherwise blow up past the length of its interactions.
const double kReach = 3;

// A quadtree over the node positions: every cell knows how many nodes it
// holds and their centre, so that the push of a far cell is one term.
class QuadTree
{
  public:
    struct Cell
    {
        double cx = 0, cy = 0, half = 0; // square: centre, half the side
        double mx = 0, my = 0;           // sum of the positions within
        uint32_t count = 0;
        int32_t child = -1; // first of four, or -1 for a leaf
        int32_t node = -1;  // the one node of a leaf, or -1
    };

    void build(const std::vector<std::pair<double, double>>& pos)
    {
        double lox = pos[0].first, hix = lox, loy = pos[0].second, hiy = loy;
        for (const auto& p : pos)
        {
            lox = std::min(lox, p.first), hix = std::max(hix, p.first);
            loy = std::min(loy, p.second), hiy = std::max(hiy, p.second);
        }
        cells.assign(1, Cell());
        cells[0].cx = (lox + hix) / 2, cells[0].cy = (loy + hiy) / 2;
        cells[0].half = std::max(hix - lox, hiy - loy) / 2 + 1e-6;
        for (uint32_t v = 0; v < pos.size(); ++v)
            insert(0, v, pos, 0);
    }

    // Adds the push on a node at (x, y) of every other node within `reach`, k^2 / d each.
    void push(uint32_t v, double x, double y, double k2, double reach, double& fx, double& fy) const
    {
        stack.assign(1, 0);
        while (!stack.empty())
        {
            const Cell& c = cells[size_t(stack.back())];
            stack.pop_back();
            if (c.count == 0 || (c.child < 0 && c.node == int32_t(v)))
                continue;
            // The whole cell beyond reach.
            const double ox = std::max(std::fabs(x - c.cx) - c.half, 0.0), oy = std::max(std::fabs(y - c.cy) - c.half, 0.0);
            if (ox * ox + oy * oy > reach * reach)
                continue;
            const double gx = c.mx / c.count, gy = c.my / c.count;
            double ex = x - gx, ey = y - gy, d2 = ex * ex + ey * ey;
            if (c.child < 0 && d2 > reach * reach)
                continue;
            if (c.child >= 0 && (2 * c.half) * (2 * c.half) >= kTheta * kTheta * d2)
            {
                for (int32_t q = 0; q < 4; ++q)
                    stack.push_back(c.child + q);
                continue;
            }
            if (d2 < 1e-9)
            {
                // Coinciding nodes part in a direction of their own.
                ex = 0.01 * ((v * 7 + uint32_t(c.node)) % 13) - 0.06, ey = 0.01 * ((v + uint32_t(c.node) * 5) % 11) - 0.05;
                d2 = ex * ex + ey * ey + 1e-9;
            }
            const double f = c.count * k2 / d2;
            fx += ex * f, fy += ey * f;
        }
    }

  private:
    void insert(int32_t at, uint32_t v, const std::vector<std::pair<double, double>>& pos, int depth)
    {
        const double x = pos[v].first, y = pos[v].second;
        for (;;)
        {
            Cell& c = cells[size_t(at)];
            c.mx += x, c.my += y, ++c.count;
            if (c.child < 0 && c.count == 1)
            {
                c.node = int32_t(v);
                return;
            }
            // Nodes at one point stay together in a leaf past some depth.
            if (c.child < 0 && depth > 40)
                return;
            if (c.child < 0)
            {
                const int32_t first = int32_t(cells.size());
                const double h = c.half / 2, cx = c.cx, cy = c.cy;
                const int32_t old = c.node;
                cells[size_t(at)].child = first;
                cells[size_t(at)].node = -1;
                for (int q = 0; q < 4; ++q)
                {
                    Cell n;
                    n.cx = cx + (q & 1 ? h : -h), n.cy = cy + (q & 2 ? h : -h), n.half = h;
                    cells.push_back(n);
                }
                // The node that was here moves down first (its sums stay above).
                const Cell& here = cells[size_t(at)];
                const int32_t q = (pos[uint32_t(old)].first >= here.cx) + 2 * (pos[uint32_t(old)].second >= here.cy);
                Cell& leaf = cells[size_t(first + q)];
                leaf.mx = pos[uint32_t(old)].first, leaf.my = pos[uint32_t(old)].second, leaf.count = 1;
                leaf.node = old;
            }
            const Cell& here = cells[size_t(at)];
            at = here.child + (x >= here.cx) + 2 * (y >= here.cy);
            ++depth;
        }
    }

    std::vector<Cell> cells;
    mutable std::vector<int32_t> stack;
};
} // namespace

namespace
{
// igraph's layout scaled so that the median interaction is `spacing` long;
// empty when igraph fails.
std::vector<std::pair<double, double>> igraphLayout(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges,
                                                    double spacing, bool drl)
{
    std::vector<std::pair<double, double>> pos;
    // Errors come back as codes, never as an abort.
    igraph_error_handler_t* before = igraph_set_error_handler(igraph_error_handler_ignore);
    igraph_vector_int_t ends;
    igraph_t g;
    igraph_matrix_t xy;
    bool ok = igraph_vector_int_init(&ends, igraph_integer_t(2 * edges.size())) == IGRAPH_SUCCESS;
    if (ok)
    {
        for (size_t k = 0; k < edges.size(); ++k)
        {
            VECTOR(ends)[2 * k] = edges[k].first;
            VECTOR(ends)[2 * k + 1] = edges[k].second;
        }
        ok = igraph_create(&g, &ends, n, IGRAPH_UNDIRECTED) == IGRAPH_SUCCESS;
        igraph_vector_int_destroy(&ends);
    }
    if (ok)
    {
        if (igraph_matrix_init(&xy, 0, 0) == IGRAPH_SUCCESS)
        {
            // The same graph, the same layout.
            igraph_rng_seed(igraph_rng_default(), 20240611);
            if (drl)
            {
                igraph_layout_drl_options_t options;
                ok = igraph_layout_drl_options_init(&options, IGRAPH_LAYOUT_DRL_DEFAULT) == IGRAPH_SUCCESS &&
                     igraph_layout_drl(&g, &xy, false, &options, nullptr) == IGRAPH_SUCCESS;
            }
            else
                ok = igraph_layout_fruchterman_reingold(&g, &xy, false, 500, std::sqrt(double(n)) / 10,
                                                        IGRAPH_LAYOUT_AUTOGRID, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr) == IGRAPH_SUCCESS;
            if (ok)
                for (uint32_t v = 0; v < n; ++v)
                    pos.emplace_back(MATRIX(xy, v, 0), MATRIX(xy, v, 1));
            igraph_matrix_destroy(&xy);
        }
        igraph_destroy(&g);
    }
    igraph_set_error_handler(before);
    if (pos.size() != n)
        return {};
    std::vector<double> length;
    for (const auto& e : edges)
        length.push_back(std::hypot(pos[e.first].first - pos[e.second].first, pos[e.first].second - pos[e.second].second));
    double scale = 1;
    if (!length.empty())
    {
        std::nth_element(length.begin(), length.begin() + length.size() / 2, length.end());
        if (length[length.size() / 2] > 0)
            scale = spacing / length[length.size() / 2];
    }
    for (auto& p : pos)
        p.first *= scale, p.second *= scale;
    return pos;
}
} // namespace

std::vector<std::pair<double, double>> GraphLayout::of(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges,
                                                       double spacing, unsigned rounds, Method method)
{
    std::vector<std::pair<double, double>> pos(n);
    if (n == 0)
        return pos;
    if (method != Method::Own)
    {
        std::vector<std::pair<double, double>> got = igraphLayout(n, edges, spacing, method == Method::IgraphDrL);
        if (got.empty())
            return of(n, edges, spacing, rounds, Method::Own);
        pos.swap(got);
        double mx = 0, my = 0;
        for (const auto& p : pos)
            mx += p.first, my += p.second;
        mx /= n, my /= n;
        for (auto& p : pos)
            p.first -= mx, p.second -= my;
        return pos;
    }
    const double k = spacing;
    if (rounds == 0)
        rounds = n <= 600 ? 300 : std::max(100u, unsigned(300.0 * 600 / n));
    // A spiral start: deterministic, spread, no two nodes at one point.
    for (uint32_t v = 0; v < n; ++v)
    {
        const double r = k * std::sqrt(double(v) + 0.5), a = double(v) * 2.399963; // golden angle
        pos[v] = {r * std::cos(a), r * std::sin(a)};
    }
    std::vector<double> dx(n), dy(n);
    // The step cools geometrically to a fiftieth of the spacing in the last round.
    double step = k * std::sqrt(double(n)) / 4;
    const double last = k * 0.02, cooling = rounds > 1 && step > last ? std::pow(last / step, 1.0 / (rounds - 1)) : 1.0;
    QuadTree tree;
    for (unsigned round = 0; round < rounds; ++round)
    {
        std::fill(dx.begin(), dx.end(), 0.0);
        std::fill(dy.begin(), dy.end(), 0.0);
        tree.build(pos);
        for (uint32_t v = 0; v < n; ++v)
            tree.push(v, pos[v].first, pos[v].second, k * k, kReach * k, dx[v], dy[v]);
        // Attraction d^2 / k along each interaction.
        for (const auto& e : edges)
        {
            const double ex = pos[e.first].first - pos[e.second].first, ey = pos[e.first].second - pos[e.second].second;
            const double d = std::sqrt(ex * ex + ey * ey), f = d / k;
            dx[e.first] -= ex * f, dy[e.first] -= ey * f;
            dx[e.second] += ex * f, dy[e.second] += ey * f;
        }
        // A weak pull to the centre keeps the drawing together.
        for (uint32_t v = 0; v < n; ++v)
        {
            dx[v] -= pos[v].first * kGravity, dy[v] -= pos[v].second * kGravity;
            const double len = std::sqrt(dx[v] * dx[v] + dy[v] * dy[v]);
            if (len > 0)
            {
                const double move = std::min(len, step);
                pos[v].first += dx[v] / len * move;
                pos[v].second += dy[v] / len * move;
            }
        }
        step = std::max(step * cooling, last);
    }
    double mx = 0, my = 0;
    for (const auto& p : pos)
        mx += p.first, my += p.second;
    mx /= n, my /= n;
    for (auto& p : pos)
        p.first -= mx, p.second -= my;
    return pos;
}
