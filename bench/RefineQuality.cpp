// What the local search adds to seed-and-extend alignments, for tuning it.
//   RefineQuality G1.el G2.el [--truth truth.txt] [--secs S] [--objective s3|ec|ics] [--t0 T] [--t1 T]
//                 [--random R] [--draws N] [--threads N] [--seed N] [--doublings D] [--cool-below P] [--stop-at F]
// Counts both networks' graphlet signatures (not timed), draws N seed
// alignments, and runs the multi-start local search (as align runs it, one
// run per thread) for S seconds from the best one; with --stop-at F it is
// stopped after F * S seconds. Prints S3, EC and, with a truth file (a
// protein of G1, its partner in G2 per line), NC before and after.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "AlignmentMeasures.h"
#include "GraphletBenchNet.h"
#include "GraphletCounter.h"
#include "LocalSearch.h"
#include "MultiStartSearch.h"
#include "SeedExtendAligner.h"
#include "SimpleGraph.h"
#include "ThreadPool.h"

namespace
{
// The benchmarks' edge-list reader, saying which file it could not read.
bool readNetwork(const std::string& path, SimpleGraph& graph)
{
    if (readEdgeList(path, graph))
        return true;
    fprintf(stderr, "RefineQuality: cannot read %s\n", path.c_str());
    return false;
}

// Share of all G1 nodes that are mapped to their true partner. Nodes without an entry in the truth
// file still count in the denominator, so 300 right out of 1000 nodes gives 0.3 however many the
// file lists.
double nodeCorrectness(const SimpleGraph& g1, const SimpleGraph& g2, const std::vector<uint32_t>& m,
                       const std::unordered_map<std::string, std::string>& truth)
{
    // -1 lies outside the range 0 to 1, so a printed NC of -1.0000 means that no truth was given.
    if (truth.empty())
        return -1;
    uint32_t right = 0;
    for (uint32_t u = 0; u < g1.nodeCount(); ++u)
    {
        auto it = truth.find(g1.name(u));
        // The order of the tests matters: an unmapped node must not be used as an index into g2,
        // and the iterator may be read only after the check against end(). The result, 0 or 1, is
        // added to the count.
        right += m[u] != LocalSearch::kNone && it != truth.end() && g2.name(m[u]) == it->second;
    }
    return double(right) / g1.nodeCount();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: RefineQuality G1.el G2.el [--truth F] [--secs S] [--objective M] [--t0 T] [--t1 T] "
                        "[--random R] [--draws N] [--threads N] [--seed N]\n");
        return 2;
    }
    std::string truthFile;
    double secs = 10;
    unsigned draws = 16, threads = 2;
    uint32_t seed = 1;
    unsigned doublings = MultiStartSearch::kDefaultDoublings;
    double coolBelow = MultiStartSearch::kCoolBelowProposalsPerNode;
    double stopAt = 0;
    LocalSearch::Options options;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--truth")
            truthFile = v;
        else if (a == "--secs")
            secs = atof(v.c_str());
        else if (a == "--objective")
            LocalSearch::parseObjective(v, options.objective);
        else if (a == "--t0")
            options.startTemperature = atof(v.c_str());
        else if (a == "--t1")
            options.endTemperature = atof(v.c_str());
        else if (a == "--random")
            options.randomShare = atof(v.c_str());
        else if (a == "--draws")
            draws = unsigned(atoi(v.c_str()));
        else if (a == "--threads")
            threads = unsigned(atoi(v.c_str()));
        else if (a == "--seed")
            seed = uint32_t(atoi(v.c_str()));
        else if (a == "--cool-below")
            coolBelow = atof(v.c_str());
        else if (a == "--doublings")
            doublings = unsigned(atoi(v.c_str()));
        else if (a == "--stop-at")
            stopAt = atof(v.c_str());
        else
        {
            fprintf(stderr, "RefineQuality: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    SimpleGraph g1, g2;
    if (!readNetwork(argv[1], g1) || !readNetwork(argv[2], g2))
        return 1;
    std::unordered_map<std::string, std::string> truth;
    if (!truthFile.empty())
    {
        std::ifstream in(truthFile);
        std::string a, b;
        while (in >> a >> b)
            truth[a] = b;
    }
    GraphletCounter c1(g1), c2(g2);
    c1.run(threads);
    c2.run(threads);
    SeedExtendAligner aligner(g1, g2);
    std::string error;
    if (!aligner.setSignatures(c1.signatures(), c2.signatures(), error))
    {
        fprintf(stderr, "RefineQuality: %s\n", error.c_str());
        return 1;
    }
    ThreadPool pool;
    pool.start(threads);
    aligner.prepare(pool);
    std::vector<uint32_t> seeds;
    for (unsigned k = 0; k < draws; ++k)
        seeds.push_back(seed * 1000 + k);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::vector<uint32_t>> all = aligner.alignMany(pool, seeds);
    const double seedSecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    LocalSearch judge(g1, g2, options);
    size_t best = 0;
    double bestValue = -1;
    for (size_t k = 0; k < all.size(); ++k)
    {
        double v = 0;
        judge.evaluate(all[k], v, error);
        if (v > bestValue)
            bestValue = v, best = k;
    }
    AlignmentMeasures q;
    q.measure(g1, g2, all[best], error);
    printf("seed (best of %u, %.1f s): S3 %.4f EC %.4f NC %.4f\n", draws, seedSecs, q.s3(), q.ec(),
           nodeCorrectness(g1, g2, all[best], truth));
    MultiStartSearch::Settings settings;
    settings.options = options;
    settings.threads = threads;
    settings.seedBase = seed;
    settings.doublings = doublings;
    settings.coolBelowProposalsPerNode = coolBelow;
    auto clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    settings.until = clock() + secs;
    std::atomic<bool> stop(false);
    settings.stop = &stop;
    std::thread stopper([&] {
        if (stopAt <= 0)
            return;
        const double at = clock() + stopAt * secs;
        while (clock() < at && !stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.store(true);
    });
    const MultiStartSearch::Outcome outcome =
        MultiStartSearch::run(g1, g2, {{all[best], bestValue, false}}, settings, clock);
    stop.store(true);
    stopper.join();
    q.measure(g1, g2, outcome.map, error);
    printf("local search (%zu runs, %.1f M proposals%s): S3 %.4f EC %.4f NC %.4f\n", outcome.runs,
           outcome.proposals / 1e6, outcome.stopped ? ", stopped" : "", q.s3(), q.ec(),
           nodeCorrectness(g1, g2, outcome.map, truth));
    return 0;
}
