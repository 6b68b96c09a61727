/*
 * Turns the argument array into settings and loaded data by walking it twice. Each option is
 * looked up by name in one table, which gives its handler, its parameter count and the pass it
 * belongs to. The first pass stores settings and group names in the ProgramState, and the second
 * reads the input files, which may depend on them. A negative result from a handler or a check
 * ends the walk and makes Apply() return false, with whatever was already stored left in place.
 */
#include "CmdlineParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramState.h"

namespace
{
// params points at the argument after the option. A negative result aborts the command line; other
// results are not used, since the walk advances by the table's numParams.
typedef int (*OptionHandler)(ProgramState& state, char** params);

struct OptionEntry
{
    const char* name;
    OptionHandler handler;
    uint32_t numParams;
    uint32_t pass;
};

// Decimal only, and parsing stops at the first other character: "12x" gives 12 and "abc" gives 0.
uint32_t value(const char* s)
{
    return uint32_t(strtol(s, nullptr, 10));
}

// An argument of "" still counts as a parameter in _HandleEntry(), so handlers that need text test
// for it here.
bool empty(const char* s)
{
    return !s || !*s;
}

// Index of the group whose name equals the parameter, or -1 after the option's message.
int groupIndex(ProgramState& state, const char* name, const char* option)
{
    // Compares with the names held at the time of the call, so options that use this belong in the
    // pass after "groups".
    for (int g = 0; g < 2; ++g)
        if (state.proteinHolder.groupNames[g] == name)
            return g;
    printf("Error: option \264%s\264: Unknown group \"%s\"\n", option, name);
    return -1;
}

int cmdNoWorkfiles(ProgramState& state, char**)
{
    state.settings.noWorkfiles = 1;
    return 0;
}

int cmdNoSave(ProgramState& state, char**)
{
    state.settings.noSave = 1;
    return 0;
}

int cmdAcceptEmpty(ProgramState& state, char**)
{
    state.settings.acceptEmpty = 1;
    return 0;
}

int cmdCreate(ProgramState& state, char**)
{
    state.settings.createState = 1;
    return 0;
}

int cmdMaxiter(ProgramState& state, char** p)
{
    state.settings.maxIter = value(p[0]);
    return 0;
}

int cmdMaxsecs(ProgramState& state, char** p)
{
    state.settings.maxSecs = value(p[0]);
    return 0;
}

int cmdMaxsame(ProgramState& state, char** p)
{
    state.settings.maxSame = value(p[0]);
    return 0;
}

int cmdLogfile(ProgramState& state, char** p)
{
    if (empty(p[0]))
        return -1;
    state.settings.logFile = p[0];
    return 0;
}

int cmdLogiter(ProgramState& state, char** p)
{
    state.settings.logIter = value(p[0]);
    return 0;
}

int cmdThreads(ProgramState& state, char** p)
{
    state.settings.numThreads = value(p[0]);
    return 0;
}

int cmdConfig(ProgramState& state, char** p)
{
    if (empty(p[0]) || !state.HandleCommandlineCmd(p[0]))
        return -1;
    return 0;
}

int cmdAutosave(ProgramState& state, char** p)
{
    if (empty(p[0]))
        return -1;
    state.settings.autosaveSecs = value(p[0]);
    return 0;
}

int cmdSave(ProgramState& state, char** p)
{
    if (empty(p[0]))
        return -1;
    state.settings.saveFile = p[0];
    return 0;
}

int cmdResume(ProgramState& state, char** p)
{
    if (empty(p[0]))
        return -1;
    state.settings.resumeFile = p[0];
    // An explicit save file wins in either order: one given earlier is kept here, and one given
    // later overwrites this default.
    if (state.settings.saveFile.empty())
        state.settings.saveFile = p[0];
    return 0;
}

int cmdGroups(ProgramState& state, char** p)
{
    if (empty(p[0]) || empty(p[1]))
        return -1;
    state.SetGroupNames(p[0], p[1]);
    return 0;
}

int cmdNtw(ProgramState& state, char** p)
{
    if (empty(p[0]) || !state.ReadNetwork(p[0]))
        return -1;
    return 0;
}

int cmdSif(ProgramState& state, char** p)
{
    if (empty(p[0]) || empty(p[1]))
        return -1;
    int g = groupIndex(state, p[1], "sif");
    if (g < 0 || !state.ReadNetworkSIF(p[0], uint32_t(g)))
        return -1;
    return 0;
}

int cmdGrsig(ProgramState& state, char** p)
{
    if (empty(p[0]) || empty(p[1]))
        return -1;
    int g = groupIndex(state, p[1], "grsig");
    if (g < 0 || !state.ReadGraphletSigs(p[0], uint32_t(g)))
        return -1;
    return 0;
}

int cmdBlast(ProgramState& state, char** p)
{
    if (empty(p[0]) || !state.ReadBLASTMatrix(p[0]))
        return -1;
    return 0;
}

int cmdSeqSim(ProgramState& state, char** p)
{
    int g = groupIndex(state, p[1], "seqsim");
    if (g < 0)
        return -1;
    state.ReadSeqSimData(p[0], uint32_t(g));
    return 0;
}

int cmdPop(ProgramState& state, char** p)
{
    // Text without leading digits also parses as 0 and is rejected here.
    uint32_t n = value(p[0]);
    if (n == 0)
        return -1;
    state.settings.maxAgents = n;
    return 0;
}

int cmdUndirected(ProgramState& state, char**)
{
    state.settings.forceUndirectedEdges = 1;
    return 0;
}

int cmdNoPrematch(ProgramState& state, char**)
{
    state.settings.matchSameNames = 0;
    return 0;
}

// numParams must cover every p[] index the handler reads, as nothing else guards those reads. The
// null name ends the lookup and must stay last.
const OptionEntry cmdtab[] = {
    {"no-workfiles", cmdNoWorkfiles, 0, 0},
    {"no-save", cmdNoSave, 0, 0},
    {"accept-empty", cmdAcceptEmpty, 0, 0},
    {"create", cmdCreate, 0, 0},
    {"maxiter", cmdMaxiter, 1, 0},
    {"maxsecs", cmdMaxsecs, 1, 0},
    {"maxsame", cmdMaxsame, 1, 0},
    {"logfile", cmdLogfile, 1, 0},
    {"logiter", cmdLogiter, 1, 0},
    {"threads", cmdThreads, 1, 0},
    {"config", cmdConfig, 1, 0},
    {"c", cmdConfig, 1, 0},
    {"autosave", cmdAutosave, 1, 0},
    {"save", cmdSave, 1, 0},
    {"resume", cmdResume, 1, 0},
    {"groups", cmdGroups, 2, 0},
    {"ntw", cmdNtw, 1, 1},
    {"sif", cmdSif, 2, 1},
    {"grsig", cmdGrsig, 2, 1},
    {"blast", cmdBlast, 1, 1},
    {"seqsim", cmdSeqSim, 2, 1},
    {"pop", cmdPop, 1, 0},
    {"undirected", cmdUndirected, 0, 0},
    {"no-prematch", cmdNoPrematch, 0, 0},
    {nullptr, nullptr, 0, 0},
};
}  // namespace

// Because pass 0 finishes first, "-sif a.sif X -groups X Y" works although the group is named
// after its use.
bool CmdlineParser::Apply(ProgramState& state)
{
    if (!_ApplyPass(state, 0))
        return false;
    return _ApplyPass(state, 1);
}

bool CmdlineParser::_ApplyPass(ProgramState& state, int pass)
{
    // Index 0 is already treated as an option, so args must not begin with the program name.
    int i = 0;
    while (i < numArgs)
    {
        int r = _HandleEntry(i, state, pass);
        if (r < 0)
        {
            puts("There were command line errors, bailing out...");
            return false;
        }
        // Steps over the option and its parameters: "groups" at index 0 returns 2, so the next
        // option is expected at 3.
        i += r + 1;
    }
    return true;
}

int CmdlineParser::_HandleEntry(int index, ProgramState& state, int pass)
{
    const char* a = args[index];
    if (a[0] != '-')
    {
        printf("Error: No context for \"%s\"\n", a);
        return -1;
    }
    // Any number of leading dashes is accepted, so "-save" and "--save" are the same option.
    while (*a == '-')
        ++a;
    if (!*a)
    {
        puts("Error: Malformed command line: empty option");
        return -1;
    }

    // Parameters run up to the next argument that starts with a dash, so "-maxiter -5" has none
    // available. Surplus ones are not consumed: in "-save a b", b is then taken as an option and
    // fails for lack of a dash.
    uint32_t available = 0;
    for (int k = index + 1; k < numArgs && args[k][0] != '-'; ++k)
        ++available;

    const OptionEntry* e = cmdtab;
    while (e->name && strcmp(e->name, a) != 0)
        ++e;
    if (!e->name)
    {
        printf("Error: Unknown option: \"%s\"\n", a);
        return -1;
    }
    if (available < e->numParams)
    {
        printf("Error: Option \"%s\": Need %u params, got %u\n", a, e->numParams, available);
        return -1;
    }
    // The checks above run in both passes, so an unknown name or a missing parameter anywhere
    // stops pass 0 before pass 1 reads a file.
    if (e->pass == uint32_t(pass))
    {
        printf("Option: %s\n", a);
        int r = e->handler(state, args + index + 1);
        if (r < 0)
            return r;
    }
    // Returned for options of the other pass too, which keeps the walk aligned.
    return int(e->numParams);
}
