// Preparation time and seconds per round of the real search on two networks,
// for side-by-side runs of two builds (bench/compare_builds.py):
//   RoundBench [options] <group 0 network> <group 1 network>
//     --threads N    workers (default 1)
//     --rounds N     timed rounds (default 30), after --warmup N untimed ones (default 3,
//                    at least 1: the first round, with the initial population, is timed apart)
//     --grsig A B    graphlet signature files of group 0 and group 1
//     --prematch     match proteins of the same name (off by default)
//     --pop N        offspring per round (default 400)
//     -c key=value   a configuration key, as kestan's --config
// Networks ending in .ntw are read as NTW (groups A and B), others as SIF.
// Prints one line: "prep_s <s> round_s <s> rounds <n> agents <n> best_ec <x> read_s <s>
// first_round_s <s>", the last being the initial population and the first round.
// Uses only what every build of the search offers, so that an older build
// can be measured with the same program. Writes no work files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "ProteinHolder.h"
#include "ThreadPool.h"
#include "UserSettings.h"

namespace
{
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool endsWith(const std::string& s, const char* tail)
{
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    unsigned threads = 1, rounds = 30, warmup = 3, pop = 400;
    bool prematch = false;
    std::string grsig[2];
    std::vector<std::string> files, config;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc)
            threads = unsigned(strtoul(argv[++i], nullptr, 10));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = unsigned(strtoul(argv[++i], nullptr, 10));
        else if (a == "--warmup" && i + 1 < argc)
            warmup = unsigned(strtoul(argv[++i], nullptr, 10));
        else if (a == "--pop" && i + 1 < argc)
            pop = unsigned(strtoul(argv[++i], nullptr, 10));
        else if (a == "--grsig" && i + 2 < argc)
        {
            grsig[0] = argv[++i];
            grsig[1] = argv[++i];
        }
        else if (a == "--prematch")
            prematch = true;
        else if (a == "-c" && i + 1 < argc)
            config.push_back(argv[++i]);
        else
            files.push_back(a);
    }
    if (files.size() != 2)
    {
        fprintf(stderr, "usage: %s [--threads N] [--rounds N] [--warmup N] [--grsig A B] [--prematch] [--pop N] "
                        "[-c key=value] <network 0> <network 1>\n",
                argv[0]);
        return 2;
    }

    UserSettings settings;
    settings.noWorkfiles = 1;
    settings.matchSameNames = prematch ? 1 : 0;
    settings.maxAgents = pop;
    for (const std::string& kv : config)
    {
        const size_t eq = kv.find('=');
        if (eq == std::string::npos || !settings.unserialize(kv.substr(0, eq), kv.substr(eq + 1)))
        {
            fprintf(stderr, "bad configuration %s\n", kv.c_str());
            return 2;
        }
    }
    ThreadPool pool;
    ProteinHolder store(settings);
    DataHolder data(settings);

    const double t0 = now();
    pool.start(threads);
    data.pool = &pool;
    bool ok;
    if (endsWith(files[0], ".ntw"))
    {
        store.SetGroupNames("A", "B");
        ok = store.ReadNetwork(files[0]) && (files[1] == files[0] || store.ReadNetwork(files[1]));
    }
    else
    {
        store.SetGroupNames("G0", "G1");
        ok = store.ReadNetworkSIF(files[0], 0) && store.ReadNetworkSIF(files[1], 1);
    }
    if (ok && !grsig[0].empty())
        ok = store.ReadGraphletSigs(grsig[0], 0) && store.ReadGraphletSigs(grsig[1], 1);
    data.proteins = &store;
    const double tRead = now();
    ok = ok && settings.CheckAndApply() && store.Prepare() && data.Precalc();
    const double tPrep = now();
    if (!ok)
    {
        fprintf(stderr, "the networks could not be prepared\n");
        return 1;
    }

    AgentMgr mgr(data);
    Evo evo(data, &pool);
    evo.Link(mgr);
    const double tInit = now();
    evo.Init();
    // The initial mappings are made here; the first round scores them.
    evo.Update();
    const double tFirst = now();
    for (unsigned i = 1; i < warmup; ++i)
        evo.Update();
    const double tRounds = now();
    for (unsigned i = 0; i < rounds; ++i)
        evo.Update();
    const double tEnd = now();
    evo.Select();
    mgr.Sort();
    const double ec = mgr.agents.empty() ? 0.0 : mgr.agents[0]->getEdgeCorrectness();
    fprintf(stderr, "prep_s %.3f round_s %.5f rounds %u agents %u best_ec %.6f read_s %.3f first_round_s %.3f\n",
            tPrep - tRead, rounds ? (tEnd - tRounds) / rounds : 0.0, rounds, unsigned(mgr.agents.size()), ec,
            tRead - t0, tFirst - tInit);
    evo.Unlink();
    return 0;
}
