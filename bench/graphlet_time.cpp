// Counts the graphlet signatures of one network, for timing and peak memory
// under /usr/bin/time -v:
//   graphlet_time FILE.el [threads] [out.gdv73]   (two names per line)
//   graphlet_time --synthetic NODES [threads] [out.gdv73]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "GraphletCounter.h"
#include "GraphletBenchNet.h"

// Loads or generates a network, counts its signatures on the requested threads and reports size
// and time on stderr, keeping stdout empty. Loading and writing the signatures stay outside the
// timed span.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s FILE.el|--synthetic NODES [threads] [out]\n", argv[0]);
        return 2;
    }
    int arg = 1;
    SimpleGraph g;
    // Without a node count after it, --synthetic fails the second test and is read as a file name.
    if (std::string(argv[arg]) == "--synthetic" && arg + 1 < argc)
    {
        g = syntheticNetwork(uint32_t(atol(argv[arg + 1])));
        arg += 2;
    }
    else
    {
        if (!readEdgeList(argv[arg], g))
        {
            fprintf(stderr, "cannot read %s\n", argv[arg]);
            return 1;
        }
        arg += 1;
    }
    // Here arg is past the input in either form: for "--synthetic 500 4 out" it is 3, giving 4
    // threads and then out. An output name therefore needs a thread count before it.
    const unsigned threads = arg < argc ? unsigned(atoi(argv[arg++])) : 1u;
    const char* out = arg < argc ? argv[arg++] : nullptr;

    const auto t0 = std::chrono::steady_clock::now();
    GraphletCounter counter(g);
    counter.run(threads);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fprintf(stderr, "nodes %u edges %llu max degree %u threads %u: %.3f s\n", g.nodeCount(),
            (unsigned long long)g.edgeCount(), g.maxDegree(), threads, secs);
    if (out)
    {
        FILE* f = fopen(out, "w");
        if (!f)
            return 1;
        for (uint32_t v = 0; v < g.nodeCount(); ++v)
        {
            // The temporary string from to_string lives until fputs returns.
            fputs(g.hasNames() ? g.name(v).c_str() : std::to_string(v).c_str(), f);
            for (uint64_t c : counter.signature(v))
                fprintf(f, " %llu", (unsigned long long)c);
            fputc('\n', f);
        }
        fclose(f);
    }
    return 0;
}
