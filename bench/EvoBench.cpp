// Offspring operators and whole generations of the evolutionary solver on a
// real network pair (syeast0 against syeast25, 1004 nodes each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Agent.h"
#include "AgentMgr.h"
#include "BenchNetworks.h"
#include "DataHolder.h"
#include "Evo.h"
#include "MTRand.h"
#include "ProteinHolder.h"
#include "ThreadPool.h"
#include "UserSettings.h"

namespace
{
// Times single offspring operators on a warmed-up population and whole generations on a thread
// pool. The networks are loaded once, on first use, and shared by all the benchmarks here. The
// operator benchmarks hand a small lambda to op(), which applies it again and again to one spare
// agent, with parents drawn from the shared population. The generation benchmark builds its own
// manager and solver on the same data, so it leaves that population alone.
struct Setup : BenchNetworks
{
    Setup() : BenchNetworks("syeast/syeast0.sif", "syeast/syeast25.sif") {}
};

// The static is built on the first call, so nothing is loaded until a benchmark runs.
Setup& setup()
{
    static Setup s;
    return s;
}

// A scored population of 400 agents, after a few generations so that parents
// are not all random.
struct Population
{
    // Declared before evo so that it is destroyed after it. The destructor body unlinks the two
    // before either goes.
    std::unique_ptr<AgentMgr> mgr;
    std::unique_ptr<Evo> evo;
    Population()
    {
        // This call completes the networks before the population, so at exit the static population
        // is destroyed first, while its data still exists.
        Setup& s = setup();
        mgr.reset(new AgentMgr(*s.data));
        // No pool is passed here, unlike in BM_Generation.
        evo.reset(new Evo(*s.data, nullptr));
        evo->Link(*mgr);
        // Seeded before Init() so that draws from this generator start from the same point in
        // every run.
        evo->rng->seed(7);
        evo->Init();
        for (int i = 0; i < 3; ++i)
            evo->Update();
        evo->Select();
        mgr->Sort();
    }
    ~Population() { evo->Unlink(); }
};

Population& population()
{
    static Population p;
    return p;
}

// Checks the networks before population() is called, since building the population needs prepared
// data. The generator has a fixed seed, so each operator starts from the same random sequence.
void op(benchmark::State& state, const std::function<void(Evo&, AgentMgr&, Agent*, MTRand&)>& apply)
{
    if (!setup().ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    Population& p = population();
    MTRand rng(11);
    // One agent from the manager is reused for all iterations and handed back after the loop,
    // which keeps its creation out of the timing.
    Agent* a = p.mgr->newAgent();
    for (auto _ : state)
    {
        apply(*p.evo, *p.mgr, a, rng);
        // The operator has changed the mapping, so results stored for the previous one must not
        // count as current.
        a->makeDirty();
        benchmark::DoNotOptimize(a->_mapping.ids.data());
    }
    p.mgr->deleteAgent(a);
}

void BM_PMXMutation(benchmark::State& state)
{
    op(state, [](Evo& e, AgentMgr& m, Agent* a, MTRand& r) {
        a->copyFrom(*m.GetRandomAgent(r));
        // The measured time includes drawing and copying the parent. The float literal makes the
        // factor about 1.20000005, slightly different from the double 1.2.
        e._DoPMXMutation(a, r, double(1.2f), 128);
    });
}
BENCHMARK(BM_PMXMutation)->Unit(benchmark::kMicrosecond);

void BM_DirectedMutation(benchmark::State& state)
{
    op(state, [](Evo& e, AgentMgr& m, Agent* a, MTRand& r) {
        Agent* p = m.GetRandomAgent(r);
        a->copyFrom(*p);
        e._DoDirectedMutation(a, r, uint32_t(p->_mapping.size()), 20);
    });
}
BENCHMARK(BM_DirectedMutation)->Unit(benchmark::kMicrosecond);

void BM_Crossover2(benchmark::State& state)
{
    op(state, [](Evo& e, AgentMgr& m, Agent* a, MTRand& r) {
        e._DoPMXCrossover2(a, r, m.GetRandomAgent(r), m.GetRandomAgent(r));
    });
}
BENCHMARK(BM_Crossover2)->Unit(benchmark::kMicrosecond);

void BM_Octopus8(benchmark::State& state)
{
    op(state, [](Evo& e, AgentMgr& m, Agent* a, MTRand& r) {
        Agent* parents[8];
        // The loop variable is a reference to a pointer, so the assignment fills the array itself.
        for (Agent*& q : parents)
            q = m.GetRandomAgent(r);
        e._DoOctopusCrossover(a, r, parents, 8);
    });
}
BENCHMARK(BM_Octopus8)->Unit(benchmark::kMicrosecond);

void BM_OffspringMix(benchmark::State& state)
{
    op(state, [](Evo& e, AgentMgr&, Agent* a, MTRand& r) { e._InitOffspringAgent(a, r); });
}
BENCHMARK(BM_OffspringMix)->Unit(benchmark::kMicrosecond);

// One whole generation (scoring, sorting, 400 offspring, damage) on a pool.
void BM_Generation(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok)
    {
        state.SkipWithError("networks could not be prepared");
        return;
    }
    ThreadPool pool;
    pool.start(uint64_t(state.range(0)));
    AgentMgr mgr(*s.data);
    Evo evo(*s.data, &pool);
    evo.Link(mgr);
    // Set-up stays outside the loop, so only Update() is timed. The population goes on evolving,
    // and later iterations measure later generations.
    evo.Init();
    for (auto _ : state)
        evo.Update();
    state.counters["agents"] = double(mgr.agents.size());
    evo.Unlink();
}
// Wall time is used because the pool's workers do work that the main thread's CPU time would not
// show.
BENCHMARK(BM_Generation)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
