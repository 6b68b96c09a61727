// Writing the state file and the results report of a full population on a
// real network pair (yeast 2390 nodes, human 9141 nodes, 400 agents).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "Agent.h"
#include "AgentMgr.h"
#include "IProblemSolver.h"
#include "ProgramState.h"
#include "ResultPrinter.h"

namespace
{
// Times the writing of a state file and of a results report for 400 agents, without running a
// search. This minimal solver passes saving and loading on to an agent manager, which gives the
// program state a population to write. Run loads the networks through the program's own command
// lines and then fills the manager with shuffled copies of the default mapping. Both benchmarks
// share one such Run, built on first use.
class PopulationSolver : public IProblemSolver
{
public:
    explicit PopulationSolver(const DataHolder& data) : mgr(data) {}
    void serialize(ProgramState& state) override { mgr.serialize(state); }
    bool unserialize(const std::string& key, const std::string& value) override { return mgr.unserialize(key, value); }
    // Takes the agent at the front of the list, or null when there is none.
    Agent* getBestAgent() const override { return mgr.agents.empty() ? nullptr : mgr.agents[0]; }
    void Init() override {}
    bool IsEmpty() const override { return mgr.agents.empty(); }
    AgentMgr mgr;
};

struct Run
{
    // Must stay above solver, which is constructed from this state's dataHolder.
    ProgramState state{nullptr};
    PopulationSolver solver{state.dataHolder};
    bool ok = false;

    Run()
    {
        const std::string dir = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/yeast-human/";
        state.settings.noWorkfiles = 1;
        state.solver = &solver;
        state.startTime = int64_t(time(nullptr));
        fflush(stdout);
        // The commands run in this order and stop at the first failure, so PREPARE is reached only
        // with both networks read.
        ok = state._ExecOneLine("GRPN Y H") && state._ExecOneLine("NTWSIF 0 " + dir + "yeast.sif") &&
             state._ExecOneLine("NTWSIF 1 " + dir + "human.sif") && state._ExecOneLine("PREPARE");
        if (!ok)
            return;
        // One generator serves all the agents, so each shuffle continues the sequence and the set
        // is the same in every run.
        std::mt19937 rng(1);
        const NodeMapping& def = state.dataHolder.varMapping;
        for (int k = 0; k < 400; ++k)
        {
            NodeMapping m = def;
            // A shuffle from the end down: at i = 3 the partner j is one of 0 to 3, and position 3
            // is then final. Ids and nodes are swapped together so that they stay paired.
            for (size_t i = m.size() - 1; i > 0; --i)
            {
                size_t j = rng() % (i + 1);
                std::swap(m.ids[i], m.ids[j]);
                std::swap(m.node[i], m.node[j]);
            }
            solver.mgr.agents.push_back(new Agent(state.dataHolder, m));
        }
    }
};

Run& run()
{
    static Run r;
    return r;
}

void BM_SaveState(benchmark::State& st)
{
    Run& r = run();
    if (!r.ok)
    {
        st.SkipWithError("networks not found");
        return;
    }
    const std::string path = "/tmp/kestan-savebench.state";
    for (auto _ : st)
        benchmark::DoNotOptimize(r.state.SaveState(path));
    // Removed after the loop, so the iterations all save to the same path.
    unlink(path.c_str());
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMillisecond);

void BM_ResultReport(benchmark::State& st)
{
    Run& r = run();
    if (!r.ok)
    {
        st.SkipWithError("networks not found");
        return;
    }
    for (auto _ : st)
    {
        // A new stream per iteration keeps the reports from piling up in one buffer. Copying the
        // text out with str() is part of the measured time.
        std::ostringstream out;
        ResultPrinter::AsList(r.state, out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_ResultReport)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
