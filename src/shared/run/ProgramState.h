#pragma once
// The run's central object: owns the store, the precomputed data, the settings
// and the log; counts rounds and run time; executes the command script that the
// command line, the state file and the inputs share. One per process; main
// thread only (workers only read its settings and data during batches).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "CommandScript.h"
#include "DataHolder.h"
#include "Logger.h"
#include "ProteinHolder.h"
#include "RunFlags.h"
#include "UserSettings.h"

class IProblemSolver;
class ThreadPool;

class ProgramState : public CommandScript, public RunFlags
{
public:
    explicit ProgramState(ThreadPool* pool);
    ~ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    static ProgramState* GetInstance() { return _instance; }

    bool Init(IProblemSolver& solver);
    bool Prepare();
    void NextIteration();
    bool IsDone();
    // False when the final results or state could not be written.
    bool Shutdown();

    // State file and results (ProgramState_Save.cpp). SaveData is true when
    // both were written (the state only as far as noSave asks for it).
    bool SaveData();
    bool SaveState(const std::string& path);
    bool Load(const std::string& path);

    unsigned GetRunningTime() const;
    static void HookSignals();
    static void _OnSignal(int sig);

    bool HandleCommandlineCmd(const char* text);
    bool _ExecOneLine(const std::string& line);
    bool _ExecCommand(const std::string& name, const std::string& args);

    bool ReadNetwork(const std::string& path);
    void SetGroupNames(const std::string& name0, const std::string& name1);
    bool ReadNetworkSIF(const std::string& path, uint32_t group);
    bool ReadGraphletSigs(const std::string& path, uint32_t group);
    bool ReadBLASTMatrix(const std::string& path);
    bool ReadSeqSimData(const std::string& path, uint32_t group);

    IProblemSolver* GetSolver() const { return solver; }

    // Declared first: the store and the data keep a reference to it.
    UserSettings settings;
    ProteinHolder proteinHolder;
    DataHolder dataHolder;
    uint32_t iterations = 0;
    int64_t startTime = 0;
    uint64_t sameCount = 0;
    double bestScore = 9999999.0;
    uint32_t startIterations = 0;
    uint32_t runtimeBase = 0;
    uint32_t lastAutosave = 0;
    IProblemSolver* solver = nullptr;
    std::vector<std::string> cmdlineSettings;
    Logger logger;
    ThreadPool* threadPool;

    // The population's part of the memory check before a run (the tables'
    // is DataHolder::EstimateTableBytes), for groups of these sizes.
    static uint64_t EstimatePopulationBytes(uint64_t proteins0, uint64_t proteins1, const UserSettings& settings);

private:
    static ProgramState* _instance;

    // An input or a setting changed after the data was prepared.
    void _InputsChanged();
    // False, with one line, when the population (and the tables, when they
    // are still to be built) cannot fit into the memory left.
    bool _CheckMemory(bool withTables);

    static bool _Cmd_GRPN(const std::string& args);
    static bool _Cmd_GRSIGS(const std::string& args);
    static bool _Cmd_NTW(const std::string& args);
    static bool _Cmd_NTWSIF(const std::string& args);
    static bool _Cmd_BLASTMTX(const std::string& args);
    static bool _Cmd_PREPARE(const std::string& args);
    static bool _Cmd_V(const std::string& args);
    static bool _Cmd_ITERATIONS(const std::string& args);
    static bool _Cmd_RUNTIMESECS(const std::string& args);
    static bool _Cmd_SEQSIM(const std::string& args);

    struct CommandEntry
    {
        const char* name;
        bool (*handler)(const std::string& args);
    };
    static const CommandEntry internalVars[];
};
