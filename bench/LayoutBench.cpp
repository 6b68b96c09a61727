// Layouts of the report page's graph, ours against igraph's: the time of each
// (Google Benchmark) and, printed once before, how readable the drawing is:
// with every drawing scaled so that its median interaction is as long as the
// page draws it (45), interactions crossing per interaction, proteins whose
// disc (14 wide on the page) overlaps another's, and the spread of
// interaction lengths (their coefficient of variation), all lower the better.
//
// usage: LayoutBench NET1 NET2 ALIGNMENT [--max-drawn N] [benchmark flags]
// (the graph the page of that alignment draws: its largest conserved component, cut to N proteins)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AlignmentMeasures.h"
#include "ConservedGraph.h"
#include "GraphLayout.h"
#include "PlainNetwork.h"

namespace
{
using Edges = std::vector<std::pair<uint32_t, uint32_t>>;
using Points = std::vector<std::pair<double, double>>;
uint32_t gNodes = 0;
Edges gEdges;

bool crosses(const std::pair<double, double>& a, const std::pair<double, double>& b, const std::pair<double, double>& c,
             const std::pair<double, double>& d)
{
    auto side =
        [](const std::pair<double, double>& p, const std::pair<double, double>& q, const std::pair<double, double>& r)
    {
        const double v = (q.first - p.first) * (r.second - p.second) - (q.second - p.second) * (r.first - p.first);
        return (v > 0) - (v < 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

void readability(const char* name, Points xy)
{
    std::vector<double> len;
    for (const auto& e : gEdges)
        len.push_back(std::hypot(xy[e.first].first - xy[e.second].first, xy[e.first].second - xy[e.second].second));
    std::vector<double> sorted = len;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (auto& p : xy)
        p.first *= 45 / median, p.second *= 45 / median;
    double mean = 0, var = 0;
    for (double l : len)
        mean += l;
    mean /= double(len.size());
    for (double l : len)
        var += (l - mean) * (l - mean);
    const double cv = std::sqrt(var / double(len.size())) / mean;
    // Crossings by a grid of cells as long as the longest interaction (all pairs of nearby interactions).
    uint64_t crossings = 0;
    for (size_t i = 0; i < gEdges.size(); ++i)
        for (size_t j = i + 1; j < gEdges.size(); ++j)
        {
            const auto& e = gEdges[i];
            const auto& f = gEdges[j];
            if (e.first == f.first || e.first == f.second || e.second == f.first || e.second == f.second)
                continue;
            crossings += crosses(xy[e.first], xy[e.second], xy[f.first], xy[f.second]);
        }
    uint32_t crowded = 0;
    const double near = 14;
    std::vector<uint32_t> order(gNodes);
    for (uint32_t v = 0; v < gNodes; ++v)
        order[v] = v;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return xy[a].first < xy[b].first; });
    std::vector<bool> isCrowded(gNodes, false);
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && xy[order[j]].first - xy[order[i]].first < near; ++j)
            if (std::hypot(xy[order[j]].first - xy[order[i]].first, xy[order[j]].second - xy[order[i]].second) < near)
                isCrowded[order[i]] = isCrowded[order[j]] = true;
    for (bool c : isCrowded)
        crowded += c;
    printf("%-10s crossings per interaction %.2f, overlapping proteins %.1f %%, interaction length CV %.2f\n", name,
           double(crossings) / double(gEdges.size()), 100.0 * crowded / gNodes, cv);
}

const char* kNames[] = {"own", "igraph-FR", "igraph-DrL"};

void BM_Layout(benchmark::State& state)
{
    const auto method = GraphLayout::Method(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(GraphLayout::of(gNodes, gEdges, 45, 0, method));
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Layout)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

bool load(const char* p1, const char* p2, const char* aln, size_t maxDrawn)
{
    PlainNetwork net[2];
    std::string error;
    for (int g = 0; g < 2; ++g)
        if (!net[g].read(g ? p2 : p1, NetworkFormat::fromPath(g ? p2 : p1), "", error))
        {
            fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    const bool sIsNet1 = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount());
    const PlainNetwork& S = net[sIsNet1 ? 0 : 1];
    const PlainNetwork& L = net[sIsNet1 ? 1 : 0];
    std::vector<uint32_t> map(S.nodeCount(), AlignmentMeasures::kUnaligned);
    std::ifstream in(aln);
    for (std::string a, b; in >> a >> b;)
    {
        const int64_t x = net[0].find(a), y = net[1].find(b);
        if (x >= 0 && y >= 0)
            map[size_t(sIsNet1 ? x : y)] = uint32_t(sIsNet1 ? y : x);
    }
    ConservedGraph graph(S, L, map);
    graph.cut(maxDrawn);
    std::vector<uint32_t> position(S.nodeCount(), 0);
    for (uint32_t k = 0; k < graph.nodes.size(); ++k)
        position[graph.nodes[k]] = k;
    gNodes = uint32_t(graph.nodes.size());
    for (const auto& e : graph.edges)
        gEdges.emplace_back(position[e.first], position[e.second]);
    printf("graph: %u proteins, %zu interactions\n", gNodes, gEdges.size());
    return gNodes > 0;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    size_t maxDrawn = 2000;
    std::vector<char*> rest;
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--max-drawn") && i + 1 < argc)
            maxDrawn = size_t(atol(argv[++i]));
        else
            rest.push_back(argv[i]);
    if (rest.size() != 3)
    {
        fprintf(stderr, "usage: LayoutBench NET1 NET2 ALIGNMENT [--max-drawn N] [benchmark flags]\n");
        return 2;
    }
    if (!load(rest[0], rest[1], rest[2], maxDrawn))
        return 1;
    for (int m = 0; m < 3; ++m)
        readability(kNames[m], GraphLayout::of(gNodes, gEdges, 45, 0, GraphLayout::Method(m)));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
