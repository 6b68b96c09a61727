#pragma once
// One island's whole run under MPI: the start that every island agrees on,
// the rounds with their reports and migrations, and the saves, which the
// first island writes for all. The first island speaks for the run; the
// others keep their output to themselves.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "IslandReport.h"
#include "OutputCapture.h"

class AgentMgr;
class Evo;
class IslandComm;
class IslandSolver;
class ProgramState;

class IslandRun
{
public:
    explicit IslandRun(IslandComm& comm);
    // The exit status, the same on every island.
    int run(int argc, char** argv);

    // Best agents each island passes on at a migration, unless
    // KESTAN_ISLANDS_MIGRANTS says otherwise.
    static const uint32_t kDefaultMigrants = 4;

private:
    struct Start
    {
        int32_t status;
        uint32_t stop;
        uint32_t threads;
        uint32_t unused;
        uint64_t fingerprint;
        uint64_t loaded;
        uint64_t dealt;
    };
    struct Tally
    {
        uint32_t migrations, sent, takenIn, refused;
        double migrationMs, migrationMaxMs, reportMs;
        uint32_t rounds;
    };

    bool _ReadMigrants();
    // Every island's start, gathered: the status every island exits with
    // (0 when all started), after the first island has said why not.
    int _AgreeOnStart(const Start& mine, bool afterInit, std::vector<Start>& all);
    // Identifies the prepared data, so that islands reading different inputs
    // are caught before they exchange agents.
    static uint64_t _Fingerprint(const ProgramState& state);
    void _PrintStart(const std::vector<Start>& all) const;

    void _Rounds();
    // Reports after a round: gathers them, brings the copy of the best agent
    // to the first island. Returns the best island.
    uint32_t _ExchangeReports(IslandReport mine);
    void _Migrate();
    void _PrintTallies();
    // Autosave or the final save: every island's population into one state
    // file, written by the first island with the results of the best agent.
    // True when the first island saved all it had to.
    bool _Save(bool final);
    void _SaveLines(ProgramState& state);
    uint32_t _RoundFlags();

    IslandComm& _comm;
    const bool _first;
    OutputCapture _capture;

    // Set for the rounds.
    ProgramState* _state = nullptr;
    Evo* _evo = nullptr;
    AgentMgr* _mgr = nullptr;
    IslandSolver* _solver = nullptr;

    uint32_t _migrants = kDefaultMigrants;
    uint32_t _autosaveSecs = 0;
    uint32_t _lastAutosave = 0;
    bool _saveState = true;
    bool _savePending = false;  // the other islands' lines are waiting for the save
    std::vector<uint64_t> _saveCounts;  // agents per island in the state being saved

    std::vector<IslandReport> _reports;
    bool _haveBest = false;
    uint64_t _bestHash[2] = {0, 0};
    Tally _tally = {};
};
