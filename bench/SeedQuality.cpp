// Quality and time of the seed-and-extend aligner on the shared network pairs.
//   SeedQuality [--threads N] [--draws N] [--tolerance T] [--seed-degree W] [--polish N] [--prematch] [--no-signatures] [--verbose]
//               [pair ...]
// Pairs: syeast05 (syeast0 against syeast05), syeast25, yeast-human; all three by
// default. Signatures come from the shared .gdv73 files; human has none, so its
// signatures are counted here (not part of the aligner's time). syeast pairs share
// their names, so node correctness (share of proteins aligned to their namesake)
// is printed for them too. --prematch anchors the proteins of the same name of
// yeast-human, as kestan's prematching does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "AlignmentMeasures.h"
#include "GraphletBenchNet.h"
#include "GraphletCounter.h"
#include "SeedExtendAligner.h"
#include "SimpleGraph.h"
#include "ThreadPool.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const std::string kData = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/";

// The benchmarks' edge-list reader, saying which file it could not read.
bool readNetwork(const std::string& path, SimpleGraph& graph)
{
    if (readEdgeList(path, graph))
        return true;
    fprintf(stderr, "SeedQuality: cannot read %s\n", path.c_str());
    return false;
}

bool readSignatures(const std::string& path, const SimpleGraph& g, std::vector<GraphletCounter::Signature>& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::unordered_map<std::string, uint32_t> index;
    for (uint32_t v = 0; v < g.nodeCount(); ++v)
        index.emplace(g.name(v), v);
    out.assign(g.nodeCount(), GraphletCounter::Signature());
    std::vector<char> seen(g.nodeCount(), 0);
    std::string line, name;
    while (std::getline(in, line))
    {
        std::istringstream ls(line);
        if (!(ls >> name))
            continue;
        auto it = index.find(name);
        if (it == index.end())
            continue;
        for (unsigned i = 0; i < GraphletCounter::kOrbits; ++i)
            ls >> out[it->second][i];
        seen[it->second] = 1;
    }
    return std::count(seen.begin(), seen.end(), 1) == long(g.nodeCount());
}

struct PairSpec
{
    const char* label;
    const char* net1;
    const char* net2;
    bool sameNames;
};

const PairSpec kPairs[] = {
    {"syeast05", "syeast/syeast0", "syeast/syeast05", true},
    {"syeast25", "syeast/syeast0", "syeast/syeast25", true},
    {"yeast-human", "yeast-human/yeast", "yeast-human/human", false},
};

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = 2, draws = 8;
    bool signatures = true, verbose = false, prematch = false;
    SeedExtendAligner::Options options;
    std::set<std::string> wanted;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc)
            threads = unsigned(atoi(argv[++i]));
        else if (a == "--draws" && i + 1 < argc)
            draws = unsigned(atoi(argv[++i]));
        else if (a == "--tolerance" && i + 1 < argc)
            options.tieTolerance = atof(argv[++i]);
        else if (a == "--seed-degree" && i + 1 < argc)
            options.seedDegreeWeight = atof(argv[++i]);
        else if (a == "--polish" && i + 1 < argc)
            options.polishPasses = unsigned(atoi(argv[++i]));
        else if (a == "--prematch")
            prematch = true;
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--no-signatures")
            signatures = false;
        else
            wanted.insert(a);
    }
    ThreadPool pool;
    if (threads > 1)
        pool.start(threads);
    // Figures of the draw with the best S3, then the mean S3 over all draws.
    printf("%-12s %9s %9s %8s %8s %8s %8s %8s %9s\n", "pair", "prepare_s", "align_s", "EC", "ICS", "S3", "NC",
           "meanS3", "distinct");
    for (const PairSpec& p : kPairs)
    {
        if (!wanted.empty() && !wanted.count(p.label))
            continue;
        SimpleGraph g1, g2;
        if (!readNetwork(kData + p.net1 + ".el", g1) || !readNetwork(kData + p.net2 + ".el", g2))
            return 1;
        std::vector<GraphletCounter::Signature> s1, s2;
        if (signatures)
        {
            for (int k = 0; k < 2; ++k)
            {
                const SimpleGraph& g = k == 0 ? g1 : g2;
                std::vector<GraphletCounter::Signature>& s = k == 0 ? s1 : s2;
                if (!readSignatures(kData + (k == 0 ? p.net1 : p.net2) + ".gdv73", g, s))
                {
                    GraphletCounter counter(g);
                    counter.run(pool);
                    s = counter.signatures();
                }
            }
        }
        const Clock::time_point t0 = Clock::now();
        SeedExtendAligner aligner(g1, g2, options);
        std::string error;
        if (signatures && !aligner.setSignatures(s1, s2, error))
        {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // As kestan prematches: proteins of the same name stay paired (only where
        // the names are not the truth to be found).
        if (prematch && !p.sameNames)
        {
            std::unordered_map<std::string, uint32_t> index2;
            for (uint32_t v = 0; v < g2.nodeCount(); ++v)
                index2.emplace(g2.name(v), v);
            std::vector<std::pair<uint32_t, uint32_t>> anchors;
            for (uint32_t u = 0; u < g1.nodeCount(); ++u)
            {
                auto it = index2.find(g1.name(u));
                if (it != index2.end())
                    anchors.emplace_back(u, it->second);
            }
            if (!aligner.setAnchors(anchors, error))
            {
                fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
        }
        aligner.prepare(pool);
        const double prepare = seconds(t0);
        double alignTime = 0, best = -1, sumS3 = 0;
        AlignmentMeasures q, bestQ;
        double nc = 0;
        std::set<std::vector<uint32_t>> distinct;
        for (unsigned d = 0; d < draws; ++d)
        {
            const Clock::time_point t1 = Clock::now();
            std::vector<uint32_t> m = aligner.align(1000 + d);
            alignTime += seconds(t1);
            if (!q.measure(g1, g2, m, error) || !q.total())
            {
                fprintf(stderr, "SeedQuality: invalid alignment: %s\n", error.c_str());
                return 1;
            }
            sumS3 += q.s3();
            if (q.s3() > best)
            {
                best = q.s3();
                bestQ = q;
                nc = 0;
                if (p.sameNames)
                    for (uint32_t u = 0; u < g1.nodeCount(); ++u)
                        nc += m[u] != SeedExtendAligner::kNone && g2.name(m[u]) == g1.name(u);
                nc /= g1.nodeCount();
            }
            if (verbose)
                printf("  %-10s draw %u: EC %.4f ICS %.4f S3 %.4f (%.3f s)\n", p.label, d, q.ec(), q.ics(), q.s3(),
                       seconds(t1));
            distinct.insert(m);
        }
        printf("%-12s %9.3f %9.3f %8.4f %8.4f %8.4f %8.4f %8.4f %5zu/%-3u\n", p.label, prepare, alignTime / draws,
               bestQ.ec(), bestQ.ics(), bestQ.s3(), nc, sumS3 / draws, distinct.size(), draws);
    }
    return 0;
}
