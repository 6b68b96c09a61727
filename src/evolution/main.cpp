// Entry point: builds the run's objects, drives the rounds of the search,
// reports the leading agents and saves at the end.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Agent.h"
#include "AgentMgr.h"
#include "CmdHelp.h"
#include "CmdlineParser.h"
#include "Evo.h"
#include "ProgramState.h"
#include "RunSeed.h"
#include "ThreadPool.h"

static void onSignal(int sig)
{
    fprintf(stderr, "Caught signal %d\n", sig);
    exit(sig);
}

static void installFPEHandler()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGFPE, &sa, nullptr);
}

// KESTAN_SEED, when set, makes the run repeatable. False for a value that is
// not a seed.
static bool seedFromEnvironment(RunSeed& seed)
{
    const char* text = getenv("KESTAN_SEED");
    if (!text)
        return true;
    uint64_t value;
    if (!RunSeed::parse(text, value))
    {
        printf("Error: KESTAN_SEED must be an unsigned decimal number, not \"%s\"\n", text);
        return false;
    }
    seed = RunSeed(value);
    printf("Deterministic run, seed %llu\n", (unsigned long long)value);
    return true;
}

static void runRounds(ProgramState& state, Evo& evo)
{
    std::vector<Agent*>& pop = evo.agentMgr->agents;
    while (true)
    {
        state.NextIteration();
        evo.Update();
        printf("Done round #%u, %u agents alive\n", state.iterations, unsigned(pop.size()));

        bool perfect = false;
        if (!pop.empty())
        {
            size_t n = pop.size() < 5 ? pop.size() : 5;
            Agent* ref = pop[0];
            for (size_t i = 0; i < n; ++i)
            {
                Agent* a = pop[i];
                double e = a->getEdgeCorrectness();
                if (!perfect && e == 1.0)
                    perfect = true;
                double ged = a->getGEDScore();
                double ec = a->getEdgeCorrectness();
                double ps = a->getPairSumScore();
                printf("%2u  GED: %f, EC: %f, PS: %f, raw GED: [%u, %u] (life: %u, DT: %u)\n", unsigned(i), ged, ec,
                       ps, a->_gedInfo.rawEdits(), a->_gedInfo.rawPartialEdits(), a->_life, a->getDistanceTo(ref));
            }
        }

        bool done = state.IsDone();
        if (perfect)
        {
            printf("Done! Found perfect solution after %u iterations.\n", state.iterations);
            break;
        }
        if (done)
        {
            printf("Done, abort criterion reached after %u iterations.\n", state.iterations);
            break;
        }
        if (ProgramState::_mustQuit)
            break;
    }
}

// A run whose final results or state could not be written.
const int kExitSaveFailed = 3;

static int run(int argc, char** argv, const RunSeed& seed)
{
    ThreadPool pool;
    ProgramState state(&pool);
    state.settings.runSeed = seed;
    CmdlineParser parser(argc, argv);
    if (!parser.Apply(state))
    {
        puts("Run the program with no parameters for a quick help.\n");
        return 2;
    }

    // Destroyed in reverse order: population, solver, state, pool.
    Evo evo(state.dataHolder, &pool);
    AgentMgr mgr(state.dataHolder);
    evo.Link(mgr);

    if (!state.Init(evo))
    {
        puts("Something isn't right, exiting. Re-check your settings.");
        evo.Unlink();
        return 1;
    }

    puts("Doing some evolution...");
    if (!ProgramState::_mustQuit)
        runRounds(state, evo);

    evo.RankIfUnranked();
    const bool saved = state.Shutdown();
    evo.Unlink();
    if (!saved)
    {
        puts("ERROR: The final save failed, the results or the state were not written.");
        return kExitSaveFailed;
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Line-buffered, so the console report and the interrupt handler's lines keep their order.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2)
    {
        puts("KESTAN v0.1 -- Builtin help:");
        CmdHelp::Print();
        return 0;
    }
    installFPEHandler();
    RunSeed seed;
    if (!seedFromEnvironment(seed))
        return 1;
    // The sizes that matter are checked before their tables are made; this is
    // for what slips through (an input file of absurd size, say).
    try
    {
        return run(argc, argv, seed);
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    puts("ERROR: Out of memory, giving up.");
    return 1;
}
