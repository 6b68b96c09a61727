// Arbitrary bytes as a state file, loaded into a fresh program state with a
// solver and its population. The lines may name the small input files made at
// start-up (a.sif, b.sif, n.ntw, g0.gdv, g1.gdv, blast.txt, seq.txt) in a
// private working directory. Whatever the file holds, once the data is
// prepared every agent in the population must fit it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "ProgramState.h"
#include "StoreFuzzCheck.h"

namespace
{
std::string workDir;

void writeText(const char* name, const std::string& text)
{
    FILE* f = fopen(name, "wb");
    storefuzz::check(f != nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string signatures(const char* const* names, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
    {
        s += names[i];
        for (int k = 0; k < 73; ++k)
            s += " " + std::to_string((i + k) % 4);
        s += "\n";
    }
    return s;
}

void writeInputs()
{
    writeText("a.sif", "a1 u a2\na2 u a3\na3 d a4\ns1 u a1\n");
    writeText("b.sif", "b1 u b2\nb1 u b3\nb3 u b4\ns1 u b2\n");
    writeText("n.ntw", "group a b\nA a1 a5\nB b4 b5\nA s2 a1\nB s2 b1\n");
    const char* const a[] = {"a1", "a2", "a3", "a4", "a5", "s1", "s2"};
    const char* const b[] = {"b1", "b2", "b3", "b4", "b5", "s1", "s2"};
    writeText("g0.gdv", signatures(a, 7));
    writeText("g1.gdv", signatures(b, 7));
    writeText("blast.txt",
              "5 5\n1 a1 1 a2 1 a3 1 a4 1 s1\n2 b1 2 b2 2 b3 2 b4 2 s1\n"
              "0.5 0 0 0 0\n1e-9 3 0 0 0\n0 0.25 0 0 0\n0 0 0 7 0\n0 0 0 0 1\n");
    writeText("seq.txt", "a1 b1 0.9\na2 b2 0.4\ns1 s1 1\n");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    storefuzz::setUp("state");
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestan-state-fuzz-XXXXXX";
    storefuzz::check(mkdtemp(&templ[0]) != nullptr);
    workDir = templ;
    storefuzz::check(chdir(workDir.c_str()) == 0);
    writeInputs();
    atexit([] {
        const std::string cmd = "rm -rf '" + workDir + "'";
        (void)!system(cmd.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = workDir + "/input.state";
    if (!storefuzz::writeInput(path, data, size))
        return 0;

    ProgramState state(nullptr);
    state.settings.noWorkfiles = 1;
    Evo evo(state.dataHolder, nullptr);
    AgentMgr mgr(state.dataHolder);
    evo.Link(mgr);
    state.solver = &evo;
    storefuzz::check(state.Load(path));

    // As the run's start does: prepare if the file did not; a run whose
    // preparation fails never searches.
    const DataHolder& dh = state.dataHolder;
    if (!dh.precalcDone && !state.Prepare())
    {
        evo.Unlink();
        return 0;
    }
    for (const Agent* a : mgr.agents)
        storefuzz::check(a != nullptr && a->_mapping.size() == dh.varMapping.size() && a->sanityCheck());
    evo.Unlink();
    return 0;
}
