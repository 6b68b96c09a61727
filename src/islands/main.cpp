// Entry point of kestan-islands: one island per MPI process, each with its
// own population and workers, the first one speaking for the run.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <mpi.h>

#include "CmdHelp.h"
#include "IslandComm.h"
#include "IslandRun.h"

static void onSignal(int sig)
{
    fprintf(stderr, "Caught signal %d\n", sig);
    exit(sig);
}

// After MPI_Init, which may install a handler of its own.
static void installFPEHandler()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGFPE, &sa, nullptr);
}

static int run(int argc, char** argv)
{
    IslandComm comm;
    if (argc < 2)
    {
        if (comm.rank() == 0)
        {
            puts("KESTAN v0.1 -- Builtin help:");
            CmdHelp::Print();
            puts("kestan-islands: start it as mpirun -np <N> kestan-islands <options>; every process is one island\n"
                 "with its own population of --pop agents and --threads workers (0: the machine's processors\n"
                 "shared among its islands). Every islands_algoIterations[ALGO_EVO] rounds each island passes\n"
                 "copies of its best agents on to the next one (KESTAN_ISLANDS_MIGRANTS sets how many).");
        }
        return 0;
    }
    installFPEHandler();
    IslandRun island(comm);
    return island.run(argc, argv);
}

int main(int argc, char** argv)
{
    // Line-buffered, so the console report and the interrupt handler's lines keep their order.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int status = 1;
    try
    {
        status = run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        status = -1;
    }
    catch (const std::length_error&)
    {
        status = -1;
    }
    if (status < 0)
    {
        // The other islands wait for this one: end them all.
        puts("ERROR: Out of memory, giving up.");
        IslandComm::abortAll(1);
    }
    MPI_Finalize();
    return status;
}
