#include "ProgramState.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include <cmath>
#include <ctime>

#include <gtest/gtest.h>

#include "Agent.h"
#include "IProblemSolver.h"
#include "PreparedRun.h"
#include "TestUtil.h"

namespace
{
// A solver that rejects every line and reports a fixed best agent.
class FakeSolver : public IProblemSolver
{
public:
    void serialize(ProgramState&) override {}
    bool unserialize(const std::string& key, const std::string& value) override
    {
        seen.push_back(key + "|" + value);
        return false;
    }
    Agent* getBestAgent() const override { return best; }
    void Init() override {}
    bool IsEmpty() const override { return best == nullptr; }

    std::vector<std::string> seen;
    Agent* best = nullptr;
};

class ProgramStateCommands : public TempDirTest
{
protected:
    bool exec(const std::string& line)
    {
        testing::internal::CaptureStdout();
        bool ok = state._ExecOneLine(line);
        lastOut = testing::internal::GetCapturedStdout();
        return ok;
    }
    ProgramState state{nullptr};
    std::string lastOut;
};
}  // namespace

TEST_F(ProgramStateCommands, LineSyntaxAndCommandResults)
{
    writeFile("my file.sif", "a u b\n");
    writeFile("my net.ntw", "header\nA x y\n");
    struct Case
    {
        const char* line;
        bool ok;
    } cases[] = {
        {"", true},
        {"# NTW nothing.ntw", true},
        {"GRPN A B", true},
        {"GRPN A", false},
        {"NTW my net.ntw", true},
        {"NTW missing.ntw", false},
        {"NTWSIF 1 my file.sif", true},
        {"NTWSIF 2 my file.sif", false},
        {"NTWSIF -1 my file.sif", false},
        {"NTWSIF 1", false},
        {"GRSIGS 3 g.txt", false},
        {"SEQSIM 1 seq file.txt", true},
        {"SEQSIM 2 seq.txt", false},
        {"V maxAgents", false},
        {"V maxAgents 50 trailing", true},
        {"V nokey 1", false},
        {"ITERATIONS 12", true},
        {"RUNTIMESECS abc", true},
        {"FOO 1", false},
        {"ntw my net.ntw", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(exec(c.line), c.ok) << lastOut;
    }
    EXPECT_EQ(state.settings.maxAgents, 50u);
    EXPECT_EQ(state.iterations, 12u);
    EXPECT_EQ(state.runtimeBase, 0u);
    EXPECT_EQ(state.settings.seqSimFile, "seq file.txt");
    EXPECT_EQ(state.settings.seqSimGroup, 1u);
    EXPECT_EQ(state.proteinHolder.nodesByName[1].size(), 2u);  // from "my file.sif"
    EXPECT_EQ(state.proteinHolder.nodesByName[0].size(), 2u);  // from "my net.ntw"
    std::vector<std::string> expected = {"GRPN A B", "NTW my net.ntw", "NTWSIF 1 my file.sif",
                                         "SEQSIM 1 seq file.txt"};
    EXPECT_EQ(state.manualList, expected);
}

TEST_F(ProgramStateCommands, UnknownCommandsGoToTheSolver)
{
    FakeSolver solver;
    state.solver = &solver;
    EXPECT_FALSE(exec("FOO 1 2"));
    EXPECT_FALSE(exec("BAR"));
    std::vector<std::string> expected = {"FOO|1 2", "BAR|"};
    EXPECT_EQ(solver.seen, expected);
}

TEST_F(ProgramStateCommands, ManualListKeepsFirstOccurrences)
{
    exec("GRPN A B");
    exec("GRPN A B");
    exec("GRPN A C");
    std::vector<std::string> expected = {"GRPN A B", "GRPN A C"};
    EXPECT_EQ(state.manualList, expected);
    EXPECT_EQ(state.proteinHolder.groupNames[1], "C");
}

TEST_F(ProgramStateCommands, ConfigSettingsAreQueuedAndWinInPrepare)
{
    struct Case
    {
        const char* text;
        bool ok;
    } cases[] = {{"maxAgents=50", true}, {"a=b=c", true},     {"weightGED", false},
                 {"", false},            {"x =1", false},     {"nonsense=1", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(state.HandleCommandlineCmd(c.text), c.ok);
    }
    EXPECT_FALSE(state.HandleCommandlineCmd(nullptr));
    std::vector<std::string> queued = {"maxAgents 50", "a b=c", "nonsense 1"};
    EXPECT_EQ(state.cmdlineSettings, queued);

    // A state file's value is overridden by the queued one when preparing; the
    // unknown key then stops the preparation.
    state.cmdlineSettings = {"maxAgents 50", "nonsense 1"};
    exec("V maxAgents 400");
    EXPECT_FALSE(exec("PREPARE"));
    EXPECT_EQ(state.settings.maxAgents, 50u);
    EXPECT_NE(lastOut.find("ProgramState: Unknown command-line setting: \"nonsense 1\"\n"), std::string::npos);
}

TEST_F(ProgramStateCommands, StopCriteria)
{
    state.settings.maxIter = 5;
    state.iterations = 100;
    state.startIterations = 100;
    for (int round = 101; round <= 105; ++round)
    {
        state.iterations = round;
        EXPECT_EQ(state.IsDone(), round == 105) << round;
    }
    ProgramState other(nullptr);
    other.settings.maxSame = 3;
    other.sameCount = 5;
    EXPECT_FALSE(other.IsDone()) << "rounds without improvement need a solver";
    FakeSolver solver;
    other.solver = &solver;
    EXPECT_TRUE(other.IsDone());
    other.startTime = int64_t(time(nullptr)) - 20;
    other.settings.maxSecs = 10;
    other.sameCount = 0;
    EXPECT_TRUE(other.IsDone());
    other.settings.maxSecs = 30;
    EXPECT_FALSE(other.IsDone());
}

// IsDone with the run started `secs` seconds ago, asked again until the clock
// has not ticked during the call, so the running time was exactly `secs`.
static bool doneAfter(ProgramState& state, int64_t secs)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const time_t now = time(nullptr);
        state.startTime = int64_t(now) - secs;
        const bool done = state.IsDone();
        if (time(nullptr) == now)
            return done;
    }
    ADD_FAILURE() << "the clock ticked during every attempt";
    return false;
}

TEST_F(ProgramStateCommands, TimeLimitEndsTheRunOnlyAfterItsLastSecond)
{
    state.settings.maxSecs = 10;
    EXPECT_FALSE(doneAfter(state, 9));
    EXPECT_FALSE(doneAfter(state, 10));
    EXPECT_TRUE(doneAfter(state, 11));
}

class ProgramStateRounds : public TempDirTest
{
};

// The best agent's final score before each round, as NextIteration takes it,
// and the rounds without improvement counted after it, with --maxsame 2.
TEST_F(ProgramStateRounds, RoundsWithoutImprovementCountSinceTheLastLowerScore)
{
    PreparedRun run;
    PreparedRun::writeNtw("n.ntw", undirected({{"a", "b"}}), undirected({{"a", "b"}}));
    testing::internal::CaptureStdout();
    run.exec({"GRPN A B", "NTW n.ntw", "PREPARE"});
    testing::internal::GetCapturedStdout();
    Agent* best = run.addIdentityAgent();
    run.state.settings.maxSame = 2;
    const double nan = std::nan("");
    struct Round
    {
        double score;
        uint64_t same;
        bool done;
    } rounds[] = {
        {5.0, 0, false},  // beats the initial best score
        {5.0, 1, false},  // an equal score is no improvement
        {4.0, 0, false},  // an improvement starts the count afresh
        {4.0, 1, false},
        {4.0, 2, true},
        {nan, 3, true},
        {3.5, 0, false},
        {3.9, 1, false},  // worse than the best so far
    };
    uint32_t round = 0;
    for (const Round& r : rounds)
    {
        SCOPED_TRACE(testing::Message() << "round " << round + 1 << ", score " << r.score);
        best->_score = r.score;
        best->_dirtyScore = false;
        run.state.NextIteration();
        EXPECT_EQ(run.state.iterations, ++round);
        EXPECT_EQ(run.state.sameCount, r.same);
        EXPECT_EQ(run.state.IsDone(), r.done);
    }
}

// Ctrl-C, a batch system's SIGTERM and a closed terminal's SIGHUP all ask to
// stop and save; a second one forces the exit, except while the results or
// the state are being written.
TEST(ProgramStateSignals, FirstStopSignalAsksToStopSecondForcesExit)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(sig));
        ProgramState::_mustQuit = false;
        ProgramState::_isSaving = false;
        ProgramState::_OnSignal(SIGUSR1);
        EXPECT_FALSE(ProgramState::_mustQuit) << "not a stop signal";
        ProgramState::_OnSignal(sig);
        EXPECT_TRUE(ProgramState::_mustQuit);
        ProgramState::_isSaving = true;
        ProgramState::_OnSignal(sig);  // while saving: only the flag again
        EXPECT_TRUE(ProgramState::_mustQuit);
        ProgramState::_isSaving = false;
        EXPECT_EXIT(ProgramState::_OnSignal(sig), testing::KilledBySignal(SIGTERM),
                    "");  // the handler of SIGTERM itself must not catch it
    }
    // A broken output pipe stops the run quietly and never forces the exit:
    // every later line of output raises it again.
    ProgramState::_mustQuit = false;
    for (int i = 0; i < 3; ++i)
        ProgramState::_OnSignal(SIGPIPE);
    EXPECT_TRUE(ProgramState::_mustQuit);
    ProgramState::_mustQuit = false;
}

// In a child: hooks the signals with SIGHUP ignored, exits 0 when SIGHUP stays
// ignored and SIGINT and SIGTERM reach the handler.
static void hookWithHangupIgnored()
{
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    ProgramState::HookSignals();
    struct sigaction hup, term, intr;
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &intr);
    const bool ok = hup.sa_handler == SIG_IGN && term.sa_handler == &ProgramState::_OnSignal &&
                    intr.sa_handler == &ProgramState::_OnSignal;
    _exit(ok ? 0 : 1);
}

// One that the caller ignores (nohup ignores SIGHUP) stays ignored.
TEST(ProgramStateSignals, HookKeepsSignalsTheCallerIgnores)
{
    EXPECT_EXIT(hookWithHangupIgnored(), testing::ExitedWithCode(0), "");
}
