/*
 * Runs one search as several cooperating processes, each with its own population. An island is set
 * up, checks with the others that all can start on equal data, then goes through the rounds and
 * saves. In each round the islands evolve on their own, exchange reports, and decide from shared
 * values whether to stop, migrate or save. This keeps them on the same path, as the collective
 * calls in _comm must be made by every island in the same order. The first island prints the
 * progress and writes the files; the others send it their best agent and state lines.
 */
#include "IslandRun.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Agent.h"
#include "AgentMgr.h"
#include "AlgoID.h"
#include "CmdlineParser.h"
#include "DataHolder.h"
#include "Evo.h"
#include "IslandAgents.h"
#include "IslandComm.h"
#include "IslandDeal.h"
#include "IslandSeeds.h"
#include "IslandSolver.h"
#include "MTRand.h"
#include "MemoryCheck.h"
#include "ProgramState.h"
#include "ProteinNode.h"
#include "ThreadPool.h"
#include "UserSettings.h"

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// SIGUSR1 counts as SIGTERM but leaves the console as it was. This runs in signal context, where
// fcntl is allowed but stdio is not.
void onStopSignal(int sig)
{
    if (sig == SIGUSR1)
    {
        ProgramState::_OnSignal(SIGTERM);
        return;
    }
    // mpirun stops reading the islands' output once it ends a job: from now
    // on the console must never hold up the save.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0)
        fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    ProgramState::_OnSignal(sig);
}

// The program state's stop signals, and SIGUSR1: mpirun passes that one on to
// every island without ending the job, so the islands have all the time
// they need to save.
void hookStopSignals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        // Signals the caller chose to ignore (nohup) stay ignored.
        struct sigaction old;
        // Replaces the handler only where the program state's own is in place, so this must run
        // after that one was installed.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == &ProgramState::_OnSignal)
            sigaction(sig, &sa, nullptr);
    }
    sigaction(SIGUSR1, &sa, nullptr);
}

uint64_t fnv(uint64_t h, const void* data, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

uint64_t fnvMapping(uint64_t h, const NodeMapping& m)
{
    for (size_t i = 0; i < m.size(); ++i)
    {
        const std::string name = m.node[i] ? m.node[i]->name() : std::string();
        // The terminating zero is hashed too, so that the end of a name cannot run into the id
        // bytes that follow.
        h = fnv(h, name.c_str(), name.size() + 1);
        h = fnv(h, &m.ids[i], sizeof(m.ids[i]));
    }
    return h;
}
}  // namespace

IslandRun::IslandRun(IslandComm& comm) : _comm(comm), _first(comm.rank() == 0) {}

bool IslandRun::_ReadMigrants()
{
    const char* text = getenv("KESTAN_ISLANDS_MIGRANTS");
    if (!text)
        return true;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text, &end, 10);
    // strtoull skips blanks and takes a sign, so the first character is checked as well; that also
    // rejects an empty value. 0 is valid and switches migration off.
    if (*text < '0' || *text > '9' || *end || errno == ERANGE || v > 0xFFFFFFFFull)
    {
        printf("ERROR: KESTAN_ISLANDS_MIGRANTS must be a number of agents, not \"%s\"\n", text);
        return false;
    }
    _migrants = uint32_t(v);
    return true;
}

// Returns the same status on every island: 2 for bad settings, 1 for a failed start, 3 for a
// failed save. No island may return on its own, as the rest would wait for it in their next
// collective call.
int IslandRun::run(int argc, char** argv)
{
    // Starts before the settings are read, so that an error printed there is in the captured text
    // _AgreeOnStart sends to the first island.
    if (!_first)
        _capture.begin();
    MemoryCheck::shareAmong(_comm.nodeSize());

    ThreadPool pool;
    ProgramState state(&pool);
    CmdlineParser parser(argc, argv);
    Start start = {};
    std::vector<Start> started;
    if (!_ReadMigrants())
        start.status = 2;
    else if (!parser.Apply(state))
    {
        puts("Run the program with no parameters for a quick help.\n");
        start.status = 2;
    }
    if (int status = _AgreeOnStart(start, false, started))
        return status;
    // The first island's environment decides: remote islands may not see it.
    _migrants = uint32_t(_comm.broadcast(_migrants));

    UserSettings& settings = state.settings;
    // 16 cores shared by 4 islands give 4 threads each; 2 cores for 4 islands would give 0, which
    // the lower bound raises to 1.
    if (settings.numThreads == 0)
        settings.numThreads = std::max(1u, countCPUCores() / _comm.nodeSize());
    // The islands save together, when the first one says so; it alone
    // writes the files.
    _autosaveSecs = settings.autosaveSecs;
    settings.autosaveSecs = 0;
    // Read before noSave is forced on below, so the other islands still know whether to send their
    // state lines.
    _saveState = !settings.noSave;
    if (!_first)
    {
        settings.noSave = 1;
        settings.logFile.clear();
    }

    uint64_t base = 0;
    // Two hashes fill the upper and lower 32 bits. On the other islands base stays 0 and the
    // broadcast replaces it.
    if (_first)
        base = uint64_t(MTRand::hash(uint64_t(time(nullptr)), uint64_t(clock()))) << 32 |
               MTRand::hash(uint64_t(time(nullptr)), uint64_t(clock()));
    pool.setWorkerSeed(IslandSeeds::forIsland(_comm.broadcast(base), _comm.rank()));

    Evo evo(state.dataHolder, &pool);
    AgentMgr mgr(state.dataHolder);
    evo.Link(mgr);
    IslandDeal deal;
    if (!settings.resumeFile.empty())
        deal.scan(settings.resumeFile);
    IslandSolver solver(evo, deal, _comm.rank(), _comm.size());

    const bool ready = state.Init(solver);
    hookStopSignals();
    if (!ready)
        puts("Something isn't right, exiting. Re-check your settings.");
    start.status = ready ? 0 : 1;
    start.stop = ProgramState::_mustQuit ? 1 : 0;
    start.fingerprint = ready ? _Fingerprint(state) : 0;
    start.threads = uint32_t(pool.numWorkers());
    start.loaded = solver.agentsLoaded;
    start.dealt = solver.agentLinesDealt;
    if (int status = _AgreeOnStart(start, true, started))
    {
        evo.Unlink();
        return status;
    }
    if (!_first)
        _capture.silence();

    // These point at locals of this method and are valid only until it returns.
    _state = &state;
    _evo = &evo;
    _mgr = &mgr;
    _solver = &solver;
    if (_first)
        _PrintStart(started);
    puts("Doing some evolution...");

    // The best agent before the first round, for its log row.
    _ExchangeReports(IslandReport::of(mgr));
    // A stop signal during loading may have reached one island only. All look at the gathered
    // flags, not at their own, so either every island enters _Rounds or none does.
    bool stop = false;
    for (const Start& s : started)
        stop = stop || s.stop;
    if (!stop)
        _Rounds();
    _PrintTallies();

    const bool saved = _Save(true);
    evo.Unlink();
    // Only the first island's value counts in the broadcast; _Save returns true on the others.
    const int status = int(_comm.broadcast(saved ? 0 : 3));
    if (_first && status != 0)
        puts("ERROR: The final save failed, the results or the state were not written.");
    return status;
}

// Gathers every island's start record and returns one verdict for all: the status of the lowest
// failing island, else 1 if the fingerprints differ after Init, else 0. Every island must call it
// at the same points with the same afterInit.
int IslandRun::_AgreeOnStart(const Start& mine, bool afterInit, std::vector<Start>& all)
{
    all = _comm.allGather(mine);
    uint32_t culprit = _comm.size();
    for (uint32_t i = 0; i < all.size() && culprit == _comm.size(); ++i)
        if (all[i].status != 0)
            culprit = i;
    if (culprit == _comm.size())
    {
        if (!afterInit)
            return 0;
        for (uint32_t i = 1; i < all.size(); ++i)
        {
            if (all[i].fingerprint == all[0].fingerprint)
                continue;
            if (_first)
                printf("ERROR: Island %u prepared other data than island 0: every island must read the same input "
                       "files (a shared file system, the same working directory).\n",
                       i);
            return 1;
        }
        return 0;
    }
    // The first island started: it shows what went wrong on the other one.
    if (culprit != 0)
    {
        // This send and the receive below pair up; islands that are neither the culprit nor the
        // first exchange nothing.
        if (_comm.rank() == culprit)
        {
            const std::string text = _capture.tail(8192);
            _comm.send(0, IslandComm::kTagOutput, text.data(), text.size());
        }
        else if (_first)
        {
            const std::string text = _comm.receive(culprit, IslandComm::kTagOutput);
            printf("ERROR: Island %u of %u could not start; its last lines:\n", culprit, _comm.size());
            size_t from = 0;
            while (from < text.size())
            {
                size_t nl = text.find('\n', from);
                if (nl == std::string::npos)
                    nl = text.size();
                printf("[island %u] %.*s\n", culprit, int(nl - from), text.c_str() + from);
                from = nl + 1;
            }
        }
    }
    return all[culprit].status;
}

// Hashes the table sizes and both mappings in order. Node names and ids go in, not pointers, since
// addresses differ between processes.
uint64_t IslandRun::_Fingerprint(const ProgramState& state)
{
    const DataHolder& d = state.dataHolder;
    uint64_t h = 0xCBF29CE484222325ull;
    const uint32_t sizes[] = {uint32_t(d.varMapping.size()), uint32_t(d.refMapping.size()), d.firstNotPrematched,
                              d.edgeCount[0], d.edgeCount[1]};
    h = fnv(h, sizes, sizeof(sizes));
    h = fnvMapping(h, d.varMapping);
    return fnvMapping(h, d.refMapping);
}

void IslandRun::_PrintStart(const std::vector<Start>& all) const
{
    const UserSettings& settings = _state->settings;
    bool sameThreads = true;
    for (const Start& s : all)
        sameThreads = sameThreads && s.threads == all[0].threads;
    printf("Islands: %u island%s on %u host%s, ", _comm.size(), _comm.size() == 1 ? "" : "s", _comm.hosts(),
           _comm.hosts() == 1 ? "" : "s");
    if (sameThreads)
        printf("%u worker threads each\n", all[0].threads);
    else
    {
        printf("worker threads per island:");
        for (const Start& s : all)
            printf(" %u", s.threads);
        printf("\n");
    }
    const uint32_t every = settings.islands_algoIterations[ALGO_EVO];
    if (_comm.size() > 1 && every != 0 && _migrants != 0)
        printf("Islands: every %u rounds each island passes copies of its %u best agents on to the next one\n", every,
               _migrants);
    else
        puts("Islands: no migration");
    uint64_t dealt = 0;
    for (const Start& s : all)
        dealt += s.dealt;
    if (dealt != 0)
    {
        printf("Islands: agents resumed per island:");
        for (const Start& s : all)
            printf(" %llu", (unsigned long long)s.loaded);
        printf("\n");
    }
}

// Flags for this island's next report. Only the first island judges the stop criteria and the
// autosave timer, so the islands need no common clock.
uint32_t IslandRun::_RoundFlags()
{
    uint32_t flags = 0;
    if (ProgramState::_mustQuit)
        flags |= IslandReport::kStopRequest;
    if (!_first)
        return flags;
    if (_state->IsDone())
        flags |= IslandReport::kDone;
    if (_autosaveSecs != 0)
    {
        const uint32_t t = _state->GetRunningTime();
        // The unsigned difference stays right across a wrap of the counter. With an interval of 60
        // and the last save at 130, time 195 sets the flag and the next one is due at 255.
        if (uint32_t(t - _lastAutosave) >= _autosaveSecs)
        {
            flags |= IslandReport::kAutosave;
            _lastAutosave = t;
        }
    }
    return flags;
}

// The branches below rest on _reports or on values equal on all islands, so they leave the loop or
// enter _Migrate and _Save in the same round. Testing _mustQuit here directly would break that, as
// a signal can reach one island earlier than another.
void IslandRun::_Rounds()
{
    ProgramState& state = *_state;
    const uint32_t every = state.settings.islands_algoIterations[ALGO_EVO];
    const bool migrate = _comm.size() > 1 && every != 0 && _migrants != 0;
    for (;;)
    {
        state.NextIteration();
        _evo->Update();
        ++_tally.rounds;
        IslandReport mine = IslandReport::of(*_mgr);
        mine.flags |= _RoundFlags();
        const uint32_t best = _ExchangeReports(mine);

        bool perfect = false, stop = false;
        for (const IslandReport& r : _reports)
        {
            perfect = perfect || (r.flags & IslandReport::kPerfect);
            stop = stop || (r.flags & IslandReport::kStopRequest);
        }
        if (_first)
            _reports[best].print(state.iterations);
        if (perfect)
        {
            if (_first)
                printf("Done! Found perfect solution after %u iterations.\n", state.iterations);
            break;
        }
        if (_reports[0].flags & IslandReport::kDone)
        {
            if (_first)
                printf("Done, abort criterion reached after %u iterations.\n", state.iterations);
            break;
        }
        if (stop)
            break;
        // With every = 10 this holds after rounds 10, 20 and so on. The round count must be equal
        // on all islands, since _Migrate waits for its neighbours.
        if (migrate && state.iterations % every == 0)
            _Migrate();
        if (_reports[0].flags & IslandReport::kAutosave)
            _Save(false);
    }
}

uint32_t IslandRun::_ExchangeReports(IslandReport mine)
{
    const Clock::time_point t0 = Clock::now();
    _reports = _comm.allGather(mine);
    const uint32_t best = IslandReport::bestOf(_reports);
    const IslandReport& b = _reports[best];
    // The hash tells whether the best mapping is a new one, so an unchanged best costs no message.
    const bool changed = !_haveBest || b.bestHash[0] != _bestHash[0] || b.bestHash[1] != _bestHash[1];
    if ((b.flags & IslandReport::kHasBest) && changed)
    {
        // Updated on every island, also on those that neither send nor receive, so that all agree
        // next time on whether the best has changed.
        _haveBest = true;
        _bestHash[0] = b.bestHash[0];
        _bestHash[1] = b.bestHash[1];
        if (best == 0)
        {
            if (_first)
                _solver->setBest(*_mgr->agents[0]);
        }
        else if (_comm.rank() == best)
        {
            // This is the agent the report was made from, so the population must not be reordered
            // between making the report and this call.
            const std::vector<uint32_t>& ids = _mgr->agents[0]->_mapping.ids;
            _comm.send(0, IslandComm::kTagBest, ids.data(), ids.size() * sizeof(uint32_t));
        }
        else if (_first)
        {
            const std::string data = _comm.receive(best, IslandComm::kTagBest);
            std::vector<uint32_t> ids(data.size() / sizeof(uint32_t));
            memcpy(ids.data(), data.data(), ids.size() * sizeof(uint32_t));
            if (!_solver->setBest(ids.data(), ids.size()))
                printf("WARNING: The best agent of island %u does not fit this island's data\n", best);
        }
    }
    _tally.reportMs += msSince(t0);
    return best;
}

// One step around the ring: copies of the leading agents go to the next island while the previous
// island's arrive. Packing comes before taking in, so newcomers are not passed on again in the
// same step.
void IslandRun::_Migrate()
{
    struct Step
    {
        uint32_t sent, arrived, joined;
        double ms;
    };
    const Clock::time_point t0 = Clock::now();
    std::vector<uint32_t> out;
    const uint32_t sent = IslandAgents::packBest(*_mgr, _migrants, out);
    const std::vector<uint32_t> in = _comm.passOn(out, IslandComm::kTagMigrants);
    const size_t positions = _state->dataHolder.varMapping.size();
    // 1200 words at 400 positions each are 3 agents; the test avoids a division by zero for empty
    // data.
    const uint32_t arrived = positions ? uint32_t(in.size() / positions) : 0;
    const uint32_t joined = IslandAgents::takeIn(*_mgr, in.data(), positions, arrived);
    const double ms = msSince(t0);

    ++_tally.migrations;
    _tally.sent += sent;
    _tally.takenIn += joined;
    _tally.refused += arrived - joined;
    _tally.migrationMs += ms;
    _tally.migrationMaxMs = std::max(_tally.migrationMaxMs, ms);

    const std::vector<Step> all = _comm.allGather(Step{sent, arrived, joined, ms});
    if (!_first)
        return;
    Step sum = {0, 0, 0, 0};
    for (const Step& s : all)
    {
        sum.sent += s.sent;
        sum.joined += s.joined;
        // Counts are added up, but the time is that of the slowest island: 2.0 and 3.5 ms give
        // 3.5.
        sum.ms = std::max(sum.ms, s.ms);
    }
    printf("Islands: migration after round #%u: %u agents passed on, %u taken in, %.2f ms\n", _state->iterations,
           sum.sent, sum.joined, sum.ms);
}

void IslandRun::_PrintTallies()
{
    const std::vector<Tally> all = _comm.allGather(_tally);
    if (!_first)
        return;
    for (uint32_t i = 0; i < all.size(); ++i)
    {
        const Tally& t = all[i];
        const IslandReport& r = _reports[i];
        printf("Island %u: ", i);
        if (r.lines > 0)
            printf("best GED %f, EC %f, score %g; ", r.line[0].ged, r.line[0].ec, r.bestScore);
        printf("%u migrations, %u agents passed on, %u taken in, %u refused", t.migrations, t.sent, t.takenIn,
               t.refused);
        if (t.migrations > 0)
            printf(", %.2f ms per migration (at most %.2f)", t.migrationMs / t.migrations, t.migrationMaxMs);
        // The exchange before the first round is in reportMs but not in rounds, hence the + 1: 9
        // rounds mean 10 exchanges.
        if (t.rounds > 0)
            printf(", %.3f ms per round for the reports", t.reportMs / (t.rounds + 1));
        printf("\n");
    }
}

// Every island must call this together. Each gives its agent count; the others then serialize and
// send their lines, while the first saves and collects those lines in _SaveLines through the
// saveLines callback. The result tells something only on the first island.
bool IslandRun::_Save(bool final)
{
    ProgramState& state = *_state;
    if (_saveState)
    {
        uint64_t agents = 0;
        for (const Agent* a : _mgr->agents)
            agents += a != nullptr;
        _saveCounts = _comm.allGather(agents);
        if (_first)
        {
            _savePending = true;
            _solver->saveLines = [this](ProgramState& s) { _SaveLines(s); };
        }
        else
        {
            // Each island writes its own lines; the first one puts them together.
            state.postCommands.clear();
            _evo->serialize(state);
            size_t bytes = 0;
            for (const std::string& line : state.postCommands)
                bytes += line.size() + 1;
            std::string text;
            text.reserve(bytes);
            for (std::string& line : state.postCommands)
            {
                text += line;
                text += '\n';
                // Frees each line once it is copied, so the lines do not stay in memory beside the
                // joined text.
                std::string().swap(line);
            }
            std::vector<std::string>().swap(state.postCommands);
            _comm.send(0, IslandComm::kTagState, text.data(), text.size());
        }
    }
    if (!_first)
        return true;
    const bool ok = final ? state.Shutdown() : state.SaveData();
    _solver->saveLines = nullptr;
    // Still set when _SaveLines was not run. The waiting messages must be taken off now, or the
    // next save would read these old lines as its own.
    if (_savePending)
    {
        // No state was written after all: the other islands' lines still wait.
        for (uint32_t r = 1; r < _comm.size(); ++r)
            _comm.receive(r, IslandComm::kTagState);
        _savePending = false;
    }
    std::vector<std::string>().swap(state.postCommands);
    return ok;
}

// Puts the layout line first, then this island's own lines, then the others' by rank. ownerOf
// counts through the layout in this order, so receiving in order of arrival would mix up the
// populations.
void IslandRun::_SaveLines(ProgramState& state)
{
    state.postCommands.push_back(IslandDeal::layoutLine(_saveCounts));
    _evo->serialize(state);
    for (uint32_t r = 1; r < _comm.size(); ++r)
    {
        const std::string text = _comm.receive(r, IslandComm::kTagState);
        size_t from = 0;
        while (from < text.size())
        {
            size_t nl = text.find('\n', from);
            if (nl == std::string::npos)
                nl = text.size();
            state.postCommands.emplace_back(text, from, nl - from);
            from = nl + 1;
        }
    }
    _savePending = false;
}
