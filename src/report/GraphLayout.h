#pragma once
// Positions for drawing a graph: a force-directed layout (Fruchterman and
// Reingold, 1991: interactions pull their ends together, all proteins push
// each other apart, with a cooling step size), computed once when the report
// is written so that the page draws at once. The push of far nodes is summed
// by cells of a quadtree (Barnes and Hut, 1986), so a step takes n log n.
// The same graph gets the same layout.
#include <cstdint>
#include <utility>
#include <vector>

class GraphLayout
{
  public:
    // Our own layout above, or igraph's (Csardi and Nepusz): its
    // Fruchterman-Reingold (a grid for the push beyond 1000 nodes) or DrL
    // (Martin et al., 2011), scaled to the same spacing. bench/LayoutBench
    // compares them.
    enum class Method
    {
        Own,
        IgraphFR,
        IgraphDrL
    };
    // Nodes 0..n-1 and edges between them; positions with a typical distance
    // of `spacing` between neighbours, the centre at the origin, after
    // `rounds` steps (0: as many as suit the size, fewer for large graphs,
    // which are looked at zoomed in, piece by piece; Own only).
    static std::vector<std::pair<double, double>> of(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges,
                                                     double spacing, unsigned rounds = 0, Method method = Method::Own);
};
