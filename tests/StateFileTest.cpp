// Saving and loading the state file, and the results file written with it.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "PreparedRun.h"
#include "TextUtils.h"

namespace
{
// Group A is a path, group B a star; neither name occurs in the other group.
//   A: a1 - a2 - a3 - a4      B: b1 - b2, b1 - b3, b1 - b4
void writeNetworks()
{
    PreparedRun::writeNtw("nets.ntw", undirected({{"a1", "a2"}, {"a2", "a3"}, {"a3", "a4"}}),
                          undirected({{"b1", "b2"}, {"b1", "b3"}, {"b1", "b4"}}));
}

// Runs in this order: the tables made by PREPARE depend on the groups, networks and settings
// before it. The weight has more digits than the state file keeps, so a reload shows the rounding.
const std::vector<std::string> kSetup = {"GRPN A B", "NTW nets.ntw", "V maxAgents 7", "V weightGED 0.123456789",
                                         "PREPARE"};

std::vector<std::string> filesInCwd()
{
    // readdir promises no order, so the names are sorted to be comparable with fixed lists.
    // Skipping names with a leading dot drops the entries for the directory itself and its parent.
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string agentLine(const Agent* a)
{
    // Every id is followed by a space, the last one too, so the expected line ends in a space and
    // is compared with it.
    std::string s = "AGENT ";
    for (uint32_t id : a->_mapping.ids)
        s += std::to_string(id) + " ";
    return s;
}

// Holds the expected values apart from any run: the run that was saved is gone when another one
// loads the file.
struct SavedAgent
{
    std::vector<uint32_t> ids;
    uint32_t life;
    float health;
};

// Saves a prepared run with three distinct agents to run.state.
std::vector<SavedAgent> saveSampleRun()
{
    // Local on purpose: it ends with this function, so what a test later finds in its own run can
    // only come from the file.
    PreparedRun run;
    run.exec(kSetup);
    run.state.iterations = 42;
    // The saved run time is this base plus the seconds spent since, hence the range 100 to 102
    // below instead of one value.
    run.state.runtimeBase = 100;
    // Each mapping has eight ids: 1 to 4 once each and four zeros, in different places. The health
    // values 42.5, 100 and 0.25 are exact in binary, so they can be compared for equality after a
    // trip through text.
    const std::vector<SavedAgent> agents = {
        {{1, 2, 3, 4, 0, 0, 0, 0}, 3, 42.5f},
        {{4, 3, 2, 1, 0, 0, 0, 0}, 0, 100.0f},
        {{2, 0, 0, 1, 3, 0, 4, 0}, 11, 0.25f},
    };
    for (const SavedAgent& s : agents)
    {
        Agent* a = run.addAgent(s.ids);
        a->_life = s.life;
        a->_health = s.health;
    }

    testing::internal::CaptureStdout();
    const bool ok = run.state.SaveState("run.state");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ProgramState: Saving state to 'run.state' ...\n");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(run.solver.savingSeen);
    EXPECT_FALSE(ProgramState::_isSaving);

    // Sections: counters, settings, inputs, population.
    const std::vector<std::string> lines = splitLines(readFile("run.state"));
    // Two counters, 36 settings, three input commands and three lines per agent: 2 + 36 + 3 + 9 =
    // 50 lines here. A new setting changes the 36 and moves every fixed index below.
    EXPECT_EQ(lines.size(), 2 + 36 + 3 + 3 * agents.size());
    // EXPECT_EQ does not end the function, and ASSERT_EQ cannot be used in one that returns a
    // value. Leaving here keeps the indexing below inside the vector.
    if (lines.size() != 2 + 36 + 3 + 3 * agents.size())
        return agents;
    EXPECT_EQ(lines[0], "ITERATIONS 42");
    EXPECT_EQ(lines[1].compare(0, 12, "RUNTIMESECS "), 0) << lines[1];
    const unsigned long secs = std::stoul(lines[1].substr(12));
    EXPECT_LE(100u, secs);
    EXPECT_GE(102u, secs);
    for (size_t i = 2; i < 38; ++i)
        EXPECT_EQ(lines[i].compare(0, 2, "V "), 0) << lines[i];
    // Loading runs the lines from top to bottom, so the inputs must come after the settings and
    // before PREPARE, and the agents after it.
    EXPECT_EQ(lines[38], "GRPN A B");
    EXPECT_EQ(lines[39], "NTW nets.ntw");
    EXPECT_EQ(lines[40], "PREPARE");
    for (size_t k = 0; k < agents.size(); ++k)
    {
        EXPECT_EQ(lines[41 + 3 * k], agentLine(run.solver.mgr.agents[k]));
        EXPECT_EQ(lines[42 + 3 * k], "AGENT_LIFE " + std::to_string(agents[k].life));
        // Only the keyword is checked, not how the number is written; its value is compared once
        // the file is loaded again.
        EXPECT_EQ(lines[43 + 3 * k].compare(0, 13, "AGENT_HEALTH "), 0);
    }
    return agents;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text. For "\n" to "\r\n" it would otherwise find the
    // newline it has just put back, without end. `from` must not be empty.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}
}  // namespace

// The tests use relative file names and compare whole directory listings, so each of them needs to
// start in an empty working directory.
class StateFileTest : public TempDirTest
{
};

TEST_F(StateFileTest, SavedStateRestoresSettingsInputsAndAgents)
{
    writeNetworks();
    const std::vector<SavedAgent> saved = saveSampleRun();
    const std::string lf = readFile("run.state");

    struct Case { const char* name; std::string text; } cases[] = {
        {"LF", lf},
        {"CRLF", replaceAll(lf, "\n", "\r\n")},
        {"no final line end", lf.substr(0, lf.size() - 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("variant.state", c.text);
        PreparedRun run;  // a new process: nothing read yet
        testing::internal::CaptureStdout();
        EXPECT_TRUE(run.state.Load("variant.state"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Failed to exec"), std::string::npos) << out;

        EXPECT_EQ(run.state.iterations, 42u);
        // The saved seconds become the new base, so run time adds up over several runs.
        EXPECT_EQ(run.state.runtimeBase >= 100 && run.state.runtimeBase <= 102, true) << run.state.runtimeBase;
        EXPECT_EQ(run.state.settings.maxAgents, 7u);
        // 0.123456789 was set, but the file holds it as rounded text, so the reloaded value is
        // 0.123457.
        EXPECT_EQ(run.state.settings.weightGED, 0.123457);
        EXPECT_TRUE(run.state.dataHolder.precalcDone);
        EXPECT_EQ(run.state.proteinHolder.groupNames[1], "B");
        // Only the input commands are remembered here, not the settings or the agents, which have
        // sections of their own in the file.
        EXPECT_EQ(run.state.manualList, (std::vector<std::string>{"GRPN A B", "NTW nets.ntw", "PREPARE"}));
        ASSERT_EQ(run.solver.mgr.agents.size(), saved.size());
        for (size_t k = 0; k < saved.size(); ++k)
        {
            const Agent* a = run.solver.mgr.agents[k];
            EXPECT_EQ(a->_mapping.ids, saved[k].ids) << k;
            EXPECT_EQ(a->_life, saved[k].life) << k;
            EXPECT_EQ(a->_health, saved[k].health) << k;
        }
    }
}

TEST_F(StateFileTest, FailedLinesAreReportedWithTheirNumbers)
{
    writeNetworks();
    writeFile("bad.state",
              "# comment\n"
              "\n"
              "AGENT_LIFE 3\r\n"  // no agent accepted yet
              "GRPN A B\n"
              "NTW nets.ntw\n"
              "FOO 1\r\n"
              "NTW missing.ntw\n"
              "PREPARE\n"
              "AGENT 1 2\n"  // too few ids
              "ITERATIONS 9");
    PreparedRun run;
    testing::internal::CaptureStdout();
    // Failed lines do not make Load fail: it returns true although four of them are reported.
    EXPECT_TRUE(run.state.Load("bad.state"));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out.rfind("ProgramState: Loading state 'bad.state'\n", 0), 0u) << out;
    std::vector<std::string> failed;
    for (const std::string& line : splitLines(out))
        if (line.rfind("ProgramState: Failed to exec", 0) == 0)
            failed.push_back(line);
    EXPECT_EQ(failed, (std::vector<std::string>{
                          "ProgramState: Failed to exec \"AGENT_LIFE 3\" (line 3)",
                          "ProgramState: Failed to exec \"FOO 1\" (line 6)",
                          "ProgramState: Failed to exec \"NTW missing.ntw\" (line 7)",
                          "ProgramState: Failed to exec \"AGENT 1 2\" (line 9)",
                      }));
    // Loading goes on after a failed line; the unterminated last line is read.
    EXPECT_TRUE(run.state.dataHolder.precalcDone);
    EXPECT_EQ(run.state.iterations, 9u);
    // The only AGENT line was refused, so nothing entered the population.
    EXPECT_TRUE(run.solver.IsEmpty());
}

// Lines after PREPARE (a hand-edited or concatenated file) must not leave the
// data of the old inputs or settings in place: the variable group is read
// from the settings, the agents were checked against the old tables, and a
// failed preparation may have renumbered the store.
TEST_F(StateFileTest, ChangesAfterPreparationPrepareAgain)
{
    writeNetworks();
    saveSampleRun();
    // Adds a protein a5 to group A, so agents made for four proteins there meet a larger network.
    writeFile("more.ntw", "group a b\nA a4 a5\n");
    struct Case
    {
        // Appended behind the PREPARE and the agents of the saved file. In the last case the
        // settings name group 5 where there are only two, so the second PREPARE fails and the
        // first one's tables must not count as ready.
        const char* tail;
        bool preparesAgain;  // a later Prepare succeeds
    } cases[] = {
        {"V varGroup 1\n", true},
        {"NTW more.ntw\n", true},
        {"NTW more.ntw\nV varGroup 5\nPREPARE\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tail);
        writeFile("late.state", readFile("run.state") + c.tail);
        PreparedRun run;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(run.state.Load("late.state"));
        // Load itself succeeds, but the late change has withdrawn the earlier preparation.
        EXPECT_FALSE(run.state.dataHolder.precalcDone);
        // The && skips Prepare where it is not expected to work, so `prepared` is false there
        // without a call.
        const bool prepared = c.preparesAgain && run.state.Prepare();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(prepared, c.preparesAgain);
        if (!c.preparesAgain)
            continue;
        EXPECT_TRUE(run.state.dataHolder.precalcDone);
        // How many agents remain is left open; those that do must have the size of the new
        // variable mapping and pass their own check.
        for (const Agent* a : run.solver.mgr.agents)
            EXPECT_TRUE(a->_mapping.size() == run.state.dataHolder.varMapping.size() && a->sanityCheck())
                << agentLine(a);
    }
}

// A signal while a state is loaded (its preparation included) ends the load:
// no further line is run, no agent is read, and the file stays as it was.
TEST_F(StateFileTest, InterruptedLoadStopsAndLeavesTheFile)
{
    writeNetworks();
    saveSampleRun();
    const std::string before = readFile("run.state");
    PreparedRun run;
    // The flag is static and would stop loads in later tests of the same process. The destructor
    // clears it on every way out, a failed assertion included.
    struct Reset
    {
        ~Reset() { ProgramState::_mustQuit = false; }
    } reset;
    ProgramState::_mustQuit = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run.state.Load("run.state"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ProgramState: Loading interrupted"), std::string::npos) << out;
    // An interruption is not reported as a bad line.
    EXPECT_EQ(out.find("Failed to exec"), std::string::npos) << out;
    EXPECT_FALSE(run.state.dataHolder.precalcDone);
    EXPECT_TRUE(run.solver.mgr.agents.empty());
    EXPECT_EQ(readFile("run.state"), before);
}

TEST_F(StateFileTest, LoadFailsOnlyWithoutAFile)
{
    struct Case { const char* path; const char* message; } cases[] = {
        {"", "ProgrmState: No state file specified, starting fresh.\n"},
        {"nothere.state", "ProgramState: State file not found: nothere.state\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // No solver is needed: neither the missing file nor the empty one below has agents to hand
        // over.
        ProgramState state(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(state.Load(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    ProgramState state(nullptr);
    writeFile("empty.state", "");
    testing::internal::CaptureStdout();
    // An empty file still counts as found, so loading it succeeds; only a missing name or file
    // gives false.
    EXPECT_TRUE(state.Load("empty.state"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ProgramState: Loading state 'empty.state'\n");
}

TEST_F(StateFileTest, SaveStateRefusals)
{
    // With noSave set the refusal is silent, even for a usable name. An empty name is refused
    // before the "Saving state" line is printed, while a path that cannot be opened fails after
    // it.
    struct Case { const char* path; bool noSave; const char* message; } cases[] = {
        {"x.state", true, ""},
        {"", false, "ProgramState::Save() ERROR: No file name set!\n"},
        {"nodir/x.state", false,
         "ProgramState: Saving state to 'nodir/x.state' ...\n"
         "ProgramState: FAILED to open file for writing: nodir/x.state\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ProgramState state(nullptr);
        state.settings.noSave = c.noSave;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(state.SaveState(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(ProgramState::_isSaving);
        // A refused save leaves no file behind, not even an empty one.
        EXPECT_EQ(filesInCwd(), std::vector<std::string>{});
    }
}

// The report takes the state file's name plus ".txt" and is written first. The two are
// independent: noSave holds back only the state, and a report that cannot be opened does not keep
// the state from being tried.
TEST_F(StateFileTest, SaveDataWritesResultsThenState)
{
    writeNetworks();
    // {name} is the state file name: the given one, or a fresh time stamp + ".state".
    struct Case
    {
        const char* saveFile;
        bool noSave;
        const char* output;
        std::vector<std::string> files;  // sorted
    } cases[] = {
        {"run.state", false,
         "Writing results to '{name}.txt' ...\n"
         "ProgramState: Saving state to '{name}' ...\n",
         {"nets.ntw", "run.state", "run.state.txt"}},
        {"run.state", true, "Writing results to '{name}.txt' ...\n", {"nets.ntw", "run.state.txt"}},
        {"", false,
         "Writing results to '{name}.txt' ...\n"
         "ProgramState: Saving state to '{name}' ...\n",
         {"{name}", "{name}.txt", "nets.ntw"}},
        {"nodir/run.state", false,
         "Failed to open '{name}.txt' for writing!\n"
         "ProgramState: Saving state to '{name}' ...\n"
         "ProgramState: FAILED to open file for writing: {name}\n",
         {"nets.ntw"}},
    };
    // umask can only be read by setting it, so the second call puts the old value back.
    const mode_t mask = umask(0);
    umask(mask);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saveFile);
        // Clears what the case before wrote, but keeps the network file that the setup commands
        // read.
        for (const std::string& f : filesInCwd())
            if (f != "nets.ntw")
                remove(f.c_str());
        PreparedRun run;
        run.exec(kSetup);
        run.addIdentityAgent();
        run.state.settings.saveFile = c.saveFile;
        run.state.settings.noSave = c.noSave;
        testing::internal::CaptureStdout();
        run.state.SaveData();
        const std::string out = testing::internal::GetCapturedStdout();

        std::string name = c.saveFile;
        if (name.empty())
        {
            const std::vector<std::string> files = filesInCwd();
            ASSERT_FALSE(files.empty());
            // The generated name is not known beforehand. It sorts before its own ".txt" file and
            // before nets.ntw, so it is the first entry.
            name = files[0];
            EXPECT_TRUE(matchesDigits(name, kTimestampPattern + std::string(".state"))) << name;
        }
        EXPECT_EQ(out, replaceAll(c.output, "{name}", name));
        std::vector<std::string> expectedFiles;
        for (const std::string& f : c.files)
            expectedFiles.push_back(replaceAll(f, "{name}", name));
        EXPECT_EQ(filesInCwd(), expectedFiles);
        // New files get the usual permissions, not those of a private temporary file.
        for (const std::string& f : filesInCwd())
        {
            struct stat st;
            ASSERT_EQ(stat(f.c_str(), &st), 0);
            // What a plainly created file would get: with a mask of 022, for example, 0644.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << f;
        }
    }
}

// A save that cannot be completed (here: the file size limit is hit, as on a
// full disk) must leave the previous files as they were, and nothing else.
TEST_F(StateFileTest, FailedWriteKeepsThePreviousFiles)
{
    writeNetworks();
    PreparedRun run;
    run.exec(kSetup);
    run.addIdentityAgent();
    run.state.settings.saveFile = "run.state";
    // Short known contents, both far below the limit set later, so an overwritten or truncated
    // file is easy to tell from an untouched one.
    writeFile("run.state", "ITERATIONS 1\n");
    writeFile("run.state.txt", "old report\n");

    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards.
    small.rlim_cur = 512;  // below both files, above the captured output
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the saving code can report, so it must be set before the
    // limit.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    run.state.SaveData();
    // A direct second save, for its return value; this is why the state messages appear twice in
    // the expected output.
    const bool saved = run.state.SaveState("run.state");
    const std::string out = testing::internal::GetCapturedStdout();
    // The limit holds for every file the process writes, so it is lifted before the checks, whose
    // own output may go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(ProgramState::_isSaving);
    EXPECT_EQ(out,
              "Writing results to 'run.state.txt' ...\n"
              "Failed to write 'run.state.txt'!\n"
              "ProgramState: Saving state to 'run.state' ...\n"
              "ProgramState: FAILED to write file: run.state\n"
              "ProgramState: Saving state to 'run.state' ...\n"
              "ProgramState: FAILED to write file: run.state\n");
    EXPECT_EQ(readFile("run.state"), "ITERATIONS 1\n");
    EXPECT_EQ(readFile("run.state.txt"), "old report\n");
    // The listing also shows that no partly written file was left next to the old ones.
    EXPECT_EQ(filesInCwd(), (std::vector<std::string>{"nets.ntw", "run.state", "run.state.txt"}));

    // Once writing works again the old files are replaced.
    testing::internal::CaptureStdout();
    run.state.SaveData();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(splitLines(readFile("run.state"))[0], "ITERATIONS 0");
    // Both finished files are larger than 512 bytes, which confirms that the limit above really
    // did cut off each of the two writes.
    EXPECT_GT(readFile("run.state").size(), small.rlim_cur);
    EXPECT_GT(readFile("run.state.txt").size(), small.rlim_cur);
    EXPECT_EQ(readFile("run.state.txt").rfind("## Group 1:                A\n", 0), 0u);
    EXPECT_EQ(filesInCwd(), (std::vector<std::string>{"nets.ntw", "run.state", "run.state.txt"}));
}

// A state file reached through a symbolic link is replaced where it lives;
// the link stays.
TEST_F(StateFileTest, SaveThroughSymlinkReplacesTheTarget)
{
    ProgramState state(nullptr);
    writeFile("real.state", "old\n");
    // The link holds a relative name, which is resolved from the link's own directory.
    ASSERT_EQ(symlink("real.state", "link.state"), 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(state.SaveState("link.state"));
    testing::internal::GetCapturedStdout();
    struct stat st;
    // lstat describes the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat("link.state", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(splitLines(readFile("real.state"))[0], "ITERATIONS 0");
    EXPECT_EQ(filesInCwd(), (std::vector<std::string>{"link.state", "real.state"}));
}
