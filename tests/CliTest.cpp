// Runs the real program on tiny inputs and checks its output and exit status.
#include <gtest/gtest.h>

#include "TestUtil.h"

namespace
{
// Closes the output of each command line error below, so that whole outputs can be compared
// instead of searched.
const std::string kHint = "There were command line errors, bailing out...\n"
                          "Run the program with no parameters for a quick help.\n\n";

class Cli : public TempDirTest
{
};
}  // namespace

TEST_F(Cli, NoArgumentsPrintsBannerAndHelp)
{
    RunResult r = runKestan({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readFile(std::string(KESTAN_SOURCE_DIR) + "/tests/data/CliHelp.txt"));
    EXPECT_EQ(splitLines(r.out).size(), 50u);
    // ls -A also lists names that start with a dot, so a hidden file left by the run would fail
    // this too.
    EXPECT_EQ(system("test -z \"$(ls -A)\""), 0) << "the help run must create no file";
}

TEST_F(Cli, CommandLineErrorsExitWithStatusTwo)
{
    // An option's name is echoed before its value is judged, so --pop 0 prints "Option: pop" and
    // then just the hint, while a missing value is reported with no echo of that option. A word
    // starting with a dash is not taken as a value: in --maxiter --no-save, maxiter gets 0 params.
    struct Case
    {
        std::vector<std::string> args;
        // \264 in these texts is an octal escape for the single byte 0xB4, the acute accent in
        // Latin-1. Such an escape takes at most three digits, so the letters after it are plain
        // text.
        std::string out;
    } cases[] = {
        {{"--maxiter", "--no-save"}, "Error: Option \"maxiter\": Need 1 params, got 0\n"},
        {{"--no-save", "--maxiter"}, "Option: no-save\nError: Option \"maxiter\": Need 1 params, got 0\n"},
        {{"--groups", "A", "B", "C"}, "Option: groups\nError: No context for \"C\"\n"},
        {{"stray"}, "Error: No context for \"stray\"\n"},
        {{"--"}, "Error: Malformed command line: empty option\n"},
        {{"--bogus"}, "Error: Unknown option: \"bogus\"\n"},
        {{"---Threads", "2"}, "Error: Unknown option: \"Threads\"\n"},
        {{"--pop", "0"}, "Option: pop\n"},
        {{"--pop", "abc"}, "Option: pop\n"},
        {{"--config", "weightGED"}, "Option: config\n"},
        {{"--config", "a b=1"}, "Option: config\n"},
        {{"--save", ""}, "Option: save\n"},
        {{"--sif", "net.sif", "X"}, "Option: sif\nError: option \264sif\264: Unknown group \"X\"\n"},
        {{"--grsig", "g.txt", "X"}, "Option: grsig\nError: option \264grsig\264: Unknown group \"X\"\n"},
        {{"--seqsim", "s.txt", "X"}, "Option: seqsim\nError: option \264seqsim\264: Unknown group \"X\"\n"},
        // Syntax errors are found in pass 0, before any file is read.
        {{"--ntw", "missing.ntw", "--maxiter"}, "Error: Option \"maxiter\": Need 1 params, got 0\n"},
        {{"--ntw", "missing.ntw"}, "Option: ntw\nReadNetwork ERROR: File not found: missing.ntw\n"},
    };
    for (const Case& c : cases)
    {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        RunResult r = runKestan(c.args);
        // Status 2 marks a bad command line; a start-up that fails after the line was accepted
        // gives 1, as the tests further down expect.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out + kHint);
    }
}

TEST_F(Cli, DashCountDoesNotMatterAndSifNeedsKnownGroup)
{
    writeFile("net.sif", "a u b\n");
    // The closing --bogus makes each run fail right after the echo, so no search starts.
    for (const char* opt : {"-threads", "--threads", "---threads"})
    {
        SCOPED_TRACE(opt);
        RunResult r = runKestan({opt, "4", "--bogus"});
        EXPECT_EQ(r.out, "Option: threads\nError: Unknown option: \"bogus\"\n" + kHint);
    }
    // --groups anywhere on the line names the groups before pass 1 reads files.
    RunResult r = runKestan({"--sif", "net.sif", "X", "--groups", "X", "Y", "--bogus"});
    // No "Option: sif" appears: the error ends the run before net.sif is read.
    EXPECT_EQ(r.out, "Option: groups\nError: Unknown option: \"bogus\"\n" + kHint);
    // A bad value for --pop stops the run at the same point as an unknown option, again with no
    // echo of sif.
    r = runKestan({"--sif", "net.sif", "X", "--groups", "X", "Y", "--pop", "0"});
    EXPECT_EQ(r.out, "Option: groups\nOption: pop\n" + kHint);
}

TEST_F(Cli, MissingOrEmptyNetworksFailAtStartUp)
{
    RunResult r = runKestan({"--threads", "1", "--no-save"});
    EXPECT_EQ(r.status, 1);
    // Some texts searched for below span two lines, and a worker thread's message landing between
    // them would break the match, so those messages are taken out first.
    std::string out = withoutWorkerLines(r.out);
    EXPECT_NE(out.find("ERROR: At least one network is empty. Did the files load correctly?\n"), std::string::npos);
    EXPECT_NE(out.find("ERROR: ProgramState::Prepare() failed!\n"
                       "Something isn't right, exiting. Re-check your settings.\n"),
              std::string::npos)
        << r.out;

    writeFile("a.sif", "p u q\n");
    writeFile("empty.sif", "");
    // empty.sif loads without complaint as a network of 0 nodes, and it is the check at start-up
    // that turns it down. The sizes are 2 for p and q in A and 0 for B.
    r = runKestan({"--groups", "A", "B", "--sif", "a.sif", "A", "--sif", "empty.sif", "B", "--threads", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(withoutWorkerLines(r.out).find("Group sizes: {name->Node} = [2, 0]\n"
                                             "ERROR: At least one network is empty. Did the files load correctly?\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(system("ls *.state *.txt >/dev/null 2>&1"), 0) << "a failed start-up saves nothing";
}

TEST_F(Cli, UnknownConfigKeyFailsWhenPrepared)
{
    writeFile("a.sif", "p u q\n");
    // Both groups get the same usable network, which leaves the setting as the sole reason to
    // fail. The command line itself is accepted, since nonsense=1 has the shape of a setting, so
    // the status is 1 and not 2. The pair comes back as "nonsense 1", with a space for the equals
    // sign.
    RunResult r = runKestan({"--groups", "A", "B", "--sif", "a.sif", "A", "--sif", "a.sif", "B", "--config",
                             "nonsense=1", "--threads", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(withoutWorkerLines(r.out).find("UserSettings::unserialize(): Unknown variable nonsense = 1\n"
                                             "ProgramState: Unknown command-line setting: \"nonsense 1\"\n"
                                             "ERROR: ProgramState::Prepare() failed!\n"),
              std::string::npos)
        << r.out;
}
