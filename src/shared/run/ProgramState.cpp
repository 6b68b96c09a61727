/*
 * Drives a run from start-up to the final save and executes the text commands that rebuild its
 * inputs. Init() loads a state or prepares fresh data and starts the clock; after that
 * NextIteration() counts rounds, IsDone() checks the limits and Shutdown() saves. A script line
 * goes from _ExecOneLine() to _ExecCommand(), which tries the table of static handlers and then
 * the solver. Inputs that load are recorded, so a saved state can repeat them. Changing an input
 * or a setting clears dataHolder.precalcDone, and Prepare() then has to run again.
 */
#include "ProgramState.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Agent.h"
#include "IProblemSolver.h"
#include "MemoryCheck.h"
#include "TextUtils.h"
#include "ThreadPool.h"

ProgramState* ProgramState::_instance = nullptr;

// Searched from the top by _ExecCommand() until the null name, so new entries go above that one.
// The names also stand in saved states: a renamed command would no longer match the lines of
// existing files.
const ProgramState::CommandEntry ProgramState::internalVars[] = {
    {"GRPN", &ProgramState::_Cmd_GRPN},
    {"GRSIGS", &ProgramState::_Cmd_GRSIGS},
    {"NTW", &ProgramState::_Cmd_NTW},
    {"NTWSIF", &ProgramState::_Cmd_NTWSIF},
    {"BLASTMTX", &ProgramState::_Cmd_BLASTMTX},
    {"PREPARE", &ProgramState::_Cmd_PREPARE},
    {"V", &ProgramState::_Cmd_V},
    {"ITERATIONS", &ProgramState::_Cmd_ITERATIONS},
    {"RUNTIMESECS", &ProgramState::_Cmd_RUNTIMESECS},
    {"SEQSIM", &ProgramState::_Cmd_SEQSIM},
    {nullptr, nullptr},
};

ProgramState::ProgramState(ThreadPool* pool)
    : settings(), proteinHolder(settings), dataHolder(settings), logger(*this), threadPool(pool)
{
    dataHolder.pool = pool;
    _instance = this;
    _scriptOf = [](ProgramState& state) -> CommandScript& { return state; };
}

ProgramState::~ProgramState()
{
    _instance = nullptr;
    logger.close();
}

// Whole seconds since startTime, so the result is meaningful once Init() has set that. Time from
// earlier runs is left out; SaveState() adds runtimeBase for it.
unsigned ProgramState::GetRunningTime() const
{
    return unsigned(uint32_t(int64_t(time(nullptr)) - startTime));
}

static void writeStr(const char* s)
{
    // Only write(2) here: this runs inside a signal handler.
    size_t len = strlen(s);
    // write() may take part of the text: of 40 bytes with 30 taken, the loop goes on with the last
    // 10. An error ends it, as a handler has nowhere to report it.
    while (len > 0)
    {
        ssize_t n = write(STDOUT_FILENO, s, len);
        if (n <= 0)
            return;
        s += n;
        len -= size_t(n);
    }
}

void ProgramState::_OnSignal(int sig)
{
    // The console (or the pipe behind it) is gone: stop and save, quietly, as
    // every later line would raise this again.
    if (sig == SIGPIPE)
    {
        _mustQuit = true;
        return;
    }
    // A batch system stops a job with SIGTERM, a closed terminal sends SIGHUP:
    // both ask to stop like the first Ctrl-C.
    if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP)
        return;
    // The first request sets the flag, which Load(), for one, checks between lines. A repeated one
    // forces the exit, except during a save, where it gets the same message again so that the
    // files can be finished.
    if (!_mustQuit || _isSaving)
    {
        _mustQuit = true;
        writeStr("Caught exit signal... going to save state.\n");
        return;
    }
    writeStr("Exit forced, state not saved, bye!\n");
    // End by SIGTERM's default action, as a forced exit always has; the
    // handler must not see it again.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTERM, &dfl, nullptr);
    // HookSignals() blocks all four signals while a handler runs. Without unblocking it here, the
    // raised SIGTERM would stay pending and the process would go on to _exit(2).
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    raise(SIGTERM);
    _exit(2);
}

void ProgramState::HookSignals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = &ProgramState::_OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&sa.sa_mask, sig);  // one handler at a time
    sa.sa_flags = SA_RESTART;  // persistent, like BSD signal()
    sigaction(SIGINT, &sa, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGPIPE})
    {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

// The order matters: the solver is set before Load(), since lines that match no table entry go to
// it, and the signals are hooked before the long work so that an interrupt can end a load early.
bool ProgramState::Init(IProblemSolver& s)
{
    solver = &s;
    HookSignals();
    if (threadPool)
    {
        if (settings.runSeed.on())
            threadPool->setWorkerSeed(settings.runSeed.mainSeed(RunSeed::MAIN_WORKERS));
        threadPool->start(settings.numThreads);
    }

    if (!settings.resumeFile.empty())
    {
        if (Load(settings.resumeFile))
        {
            if (solver->IsEmpty() && !settings.acceptEmpty)
            {
                puts("Error: Empty state (use --accept-empty to load it anyway if this is intended)");
                return false;
            }
            puts("=== Loaded state ===");
        }
        else if (settings.createState)
            puts("=== Creating new state ===");
        else
        {
            puts("Error: --resume specified, but failed to load state (use --create to override)");
            return false;
        }
    }

    // A PREPARE line in the state file may have done this already, but an input or setting after
    // that line clears the flag again, and then the work is repeated here.
    if (!dataHolder.precalcDone)
    {
        if (Prepare())
            puts("State prepared and ready to go!");
        else
        {
            puts("ERROR: ProgramState::Prepare() failed!");
            return false;
        }
    }

    if (settings.logIter == 0 || settings.logFile.empty())
        puts("Logging disabled.");
    else if (logger.open(settings.logFile, true))
        printf("Opened log file '%s', logging every %u iterations.\n", settings.logFile.c_str(), settings.logIter);
    else
        printf("WARNING: Failed to open log file '%s'\n", settings.logFile.c_str());

    if (!_CheckMemory(false))
        return false;

    // Set after loading and preparing, so these do not count towards maxSecs. A state saved at
    // round 500 gives startIterations 500, and maxIter 100 then ends the run at 600.
    startTime = int64_t(time(nullptr));
    startIterations = iterations;
    solver->setRound(iterations);
    solver->Init();
    return true;
}

uint64_t ProgramState::EstimatePopulationBytes(uint64_t proteins0, uint64_t proteins1, const UserSettings& settings)
{
    const uint64_t positions = proteins0 + proteins1;
    // With the default health settings the population settles at about four
    // times maxAgents, the offspring come on top; and the population's lines
    // while the state is saved.
    const long double population =
        5.0L * settings.maxAgents *
        (long double)(Agent::EstimateBytes(positions, settings.varGroup ? proteins1 : proteins0) + 8 * positions);
    // Computed in floating point because the product could pass 64 bits. The cap comes before the
    // cast, which is undefined for values out of range.
    return population >= (long double)UINT64_MAX ? UINT64_MAX : uint64_t(population);
}

bool ProgramState::_CheckMemory(bool withTables)
{
    const uint64_t n0 = proteinHolder.nodesByName[0].size(), n1 = proteinHolder.nodesByName[1].size();
    const uint64_t positions = n0 + n1;
    const long double need = (long double)EstimatePopulationBytes(n0, n1, settings) +
                             (withTables ? (long double)dataHolder.EstimateTableBytes() : 0.0L);
    const uint64_t needBytes = need >= (long double)UINT64_MAX ? UINT64_MAX : uint64_t(need);
    const uint64_t available = MemoryCheck::availableBytes();
    if (needBytes <= available)
        return true;
    const std::string needText = MemoryCheck::formatBytes(needBytes), haveText = MemoryCheck::formatBytes(available);
    if (withTables)
        printf("ERROR: Not enough memory: %u and %u proteins with %u agents need about %s, %s available\n",
               unsigned(n0), unsigned(n1), settings.maxAgents, needText.c_str(), haveText.c_str());
    else
        printf("ERROR: Not enough memory: %u agents of %u positions need about %s, %s available\n",
               settings.maxAgents, unsigned(positions), needText.c_str(), haveText.c_str());
    return false;
}

void ProgramState::_InputsChanged()
{
    // Prepared data that no longer matches the store or the settings: the
    // run prepares again before it starts (Init).
    dataHolder.precalcDone = false;
}

bool ProgramState::Prepare()
{
    // Until this preparation succeeds the data matches neither the old inputs
    // nor the new ones.
    _InputsChanged();
    // Applied again at each preparation, so that they win over V lines read earlier from a state
    // file. They must come before the settings check and the tables, which depend on them.
    for (const std::string& text : cmdlineSettings)
    {
        if (!_ExecCommand("V", text))
        {
            printf("ProgramState: Unknown command-line setting: \"%s\"\n", text.c_str());
            return false;
        }
    }
    if (!settings.CheckAndApply())
    {
        puts("!! Settings check failed, settings are not sane and will cause problems.");
        return false;
    }
    dataHolder.proteins = &proteinHolder;
    if (!_CheckMemory(true))
        return false;
    if (!proteinHolder.Prepare())
        return false;
    if (!dataHolder.Precalc())
        return false;
    // A state file may hold agents made before this preparation (or before an
    // earlier one on other inputs); they must not reach the search.
    if (solver)
        solver->_OnPrepared();
    _AddToManualList("PREPARE");
    return true;
}

void ProgramState::NextIteration()
{
    // Logged before the count moves on, so the row belongs to the round just finished.
    logger.log();
    ++iterations;
    if (solver)
        solver->setRound(iterations);

    Agent* best = solver ? solver->getBestAgent() : nullptr;
    if (best)
    {
        if (best->_dirtyScore)
            best->_CalcFinalScore();
        double s = best->_score;
        // Lower scores are better. An equal score counts as a round without progress, and so does
        // NaN, for which the comparison is false. Without a best agent both values stay as they
        // are.
        if (s < bestScore)
        {
            bestScore = s;
            sameCount = 0;
        }
        else
            ++sameCount;
    }

    if (settings.autosaveSecs != 0)
    {
        uint32_t t = GetRunningTime();
        // t was taken before the save, so the time spent saving counts towards the next interval.
        // With autosaveSecs 300 and the last save at 600, t = 900 saves and 899 does not.
        if (uint32_t(t - lastAutosave) >= settings.autosaveSecs)
        {
            SaveData();
            lastAutosave = t;
        }
    }
}

bool ProgramState::IsDone()
{
    // A limit of 0 is off. This one must be passed, not just reached: maxSecs 60 ends the run at
    // 61 seconds.
    if (settings.maxSecs != 0 && GetRunningTime() > settings.maxSecs)
        return true;
    if (settings.maxIter != 0 && uint32_t(iterations - startIterations) >= settings.maxIter)
        return true;
    if (settings.maxSame != 0 && solver && sameCount >= settings.maxSame)
        return true;
    return false;
}

bool ProgramState::Shutdown()
{
    logger.close();
    return SaveData();
}

// Queues a "name=value" argument for Prepare(), cut at the first '=': "a=b=c" becomes "a b=c". The
// name is not checked here; an unknown one makes Prepare() fail. Text with a blank is refused, as
// the blank is the separator later on.
bool ProgramState::HandleCommandlineCmd(const char* text)
{
    if (!text || !*text)
        return false;
    std::string t = text;
    size_t eq = t.find('=');
    if (eq == std::string::npos || t.find(' ') != std::string::npos)
        return false;
    cmdlineSettings.push_back(t.substr(0, eq) + " " + t.substr(eq + 1));
    return true;
}

bool ProgramState::_ExecOneLine(const std::string& line)
{
    if (line.empty() || line[0] == '#')
        return true;
    std::string name, args;
    // A command without arguments, such as PREPARE, has no blank to split at; the whole line is
    // then its name.
    if (!splitString(line, name, args))
    {
        name = line;
        args.clear();
    }
    return _ExecCommand(name, args);
}

bool ProgramState::_ExecCommand(const std::string& name, const std::string& args)
{
    for (const CommandEntry* e = internalVars; e->name; ++e)
        if (name == e->name)
            return e->handler(args);
    if (!solver)
        return false;
    return solver->unserialize(name, args);
}

bool ProgramState::ReadNetwork(const std::string& path)
{
    // Cleared even if the read fails, since that may leave the store partly changed. The command
    // is recorded after success, so a saved state does not repeat a failed one.
    _InputsChanged();
    if (!proteinHolder.ReadNetwork(path))
        return false;
    _AddToManualList("NTW " + path);
    return true;
}

void ProgramState::SetGroupNames(const std::string& name0, const std::string& name1)
{
    _InputsChanged();
    proteinHolder.SetGroupNames(name0, name1);
    // On replay the names are split at the first blank, so name1 may contain blanks but name0 may
    // not.
    _AddToManualList("GRPN " + name0 + " " + name1);
}

bool ProgramState::ReadNetworkSIF(const std::string& path, uint32_t group)
{
    _InputsChanged();
    if (!proteinHolder.ReadNetworkSIF(path, group))
        return false;
    _AddToManualList("NTWSIF " + std::to_string(group) + " " + path);
    return true;
}

bool ProgramState::ReadGraphletSigs(const std::string& path, uint32_t group)
{
    _InputsChanged();
    if (!proteinHolder.ReadGraphletSigs(path, group))
        return false;
    _AddToManualList("GRSIGS " + std::to_string(group) + " " + path);
    return true;
}

bool ProgramState::ReadBLASTMatrix(const std::string& path)
{
    _InputsChanged();
    if (!proteinHolder.ReadBLASTMatrix(path, true))
        return false;
    _AddToManualList("BLASTMTX " + path);
    return true;
}

bool ProgramState::ReadSeqSimData(const std::string& path, uint32_t group)
{
    _InputsChanged();
    // The file is not opened here; path and group just go into the settings, so true does not mean
    // that it can be read.
    settings.seqSimFile = path;
    settings.seqSimGroup = group;
    _AddToManualList("SEQSIM " + std::to_string(group) + " " + path);
    return true;
}

static uint32_t parseU32(const std::string& s)
{
    return uint32_t(strtol(s.c_str(), nullptr, 10));
}

// "group path": split at the first blank; the group must be 0 or 1.
static bool splitGroupPath(const std::string& args, uint32_t& group, std::string& path)
{
    std::string g;
    if (!splitString(args, g, path))
        return false;
    // A group of "-1" wraps to 4294967295 and fails the range check too. In "1 my net.sif" the
    // path keeps its blank.
    group = parseU32(g);
    return group <= 1;
}

bool ProgramState::_Cmd_GRPN(const std::string& args)
{
    std::string a, b;
    if (!splitString(args, a, b))
        return false;
    _instance->SetGroupNames(a, b);
    return true;
}

bool ProgramState::_Cmd_GRSIGS(const std::string& args)
{
    uint32_t g;
    std::string path;
    return splitGroupPath(args, g, path) && _instance->ReadGraphletSigs(path, g);
}

bool ProgramState::_Cmd_NTW(const std::string& args)
{
    return _instance->ReadNetwork(args);
}

bool ProgramState::_Cmd_NTWSIF(const std::string& args)
{
    uint32_t g;
    std::string path;
    return splitGroupPath(args, g, path) && _instance->ReadNetworkSIF(path, g);
}

bool ProgramState::_Cmd_BLASTMTX(const std::string& args)
{
    return _instance->ReadBLASTMatrix(args);
}

bool ProgramState::_Cmd_PREPARE(const std::string&)
{
    return _instance->Prepare();
}

bool ProgramState::_Cmd_V(const std::string& args)
{
    std::string key, value;
    if (!splitString(args, key, value))
        return false;
    if (!_instance->settings.unserialize(key, value))
        return false;
    // The prepared data was built from the settings before this one (the
    // variable group, the weights behind the pair tables).
    _instance->_InputsChanged();
    return true;
}

bool ProgramState::_Cmd_ITERATIONS(const std::string& args)
{
    _instance->iterations = parseU32(args);
    return true;
}

bool ProgramState::_Cmd_RUNTIMESECS(const std::string& args)
{
    // Kept apart from this run's clock, so maxSecs applies to each run by itself.
    _instance->runtimeBase = parseU32(args);
    return true;
}

bool ProgramState::_Cmd_SEQSIM(const std::string& args)
{
    uint32_t g;
    std::string path;
    return splitGroupPath(args, g, path) && _instance->ReadSeqSimData(path, g);
}
