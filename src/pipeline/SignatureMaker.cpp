/*
 * Counts the graphlet orbits of each protein of a network and turns the counts into text lines.
 * Rows and proteins are matched by position alone, so text() must be given the rows that count()
 * made from the same network.
 */
#include "SignatureMaker.h"

#include <cstdio>

#include "GraphletCounter.h"
#include "PlainNetwork.h"
#include "PhaseProgress.h"
#include "SignatureLine.h"
#include "SimpleGraph.h"
#include "ThreadPool.h"

std::vector<SignatureMaker::Counts> SignatureMaker::count(const PlainNetwork& net, unsigned threads,
                                                          PhaseProgress* progress)
{
    static_assert(GraphletCounter::kOrbits == GRAPHLET_ORBITS, "one orbit numbering");
    SimpleGraph graph(uint32_t(net.nodeCount()), net.edges);
    GraphletCounter counter(graph);
    auto step = [progress](double share) {
        if (progress)
            progress->at(share);
    };
    // Any other number goes through a pool, 0 included, which asks for one worker per processor.
    if (threads == 1)
        counter.run(1, step);
    else
    {
        // Silent: standard output may carry the signatures.
        ThreadPool pool(nullptr);
        pool.start(threads);
        counter.run(pool, step);
    }
    if (progress)
        progress->end();
    std::vector<Counts> rows(net.nodeCount());
    for (uint32_t v = 0; v < rows.size(); ++v)
        rows[v] = counter.signature(v);
    return rows;
}

std::string SignatureMaker::text(const PlainNetwork& net, const std::vector<Counts>& rows, bool linkedOnly)
{
    // With linkedOnly unset all flags start true and the edges change nothing. With it set, three
    // proteins and the single edge 0-2 leave protein 1 without a line.
    std::vector<bool> linked(net.nodeCount(), !linkedOnly);
    for (const auto& e : net.edges)
        linked[e.first] = linked[e.second] = true;
    std::string out;
    for (uint32_t v = 0; v < net.nodeCount(); ++v)
        if (linked[v])
            out += SignatureLine::format(net.names[v], rows[v].data());
    return out;
}
