#pragma once
// Helpers shared by the test programs.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Runs each test in a fresh temporary working directory, so work files
// (conn-matrix-*.bin, grsigs-*.bin, ...) never leak between tests.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;  // absolute path of the temporary directory

private:
    std::string _oldCwd;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Lines without their '\n' (no empty piece after a final '\n').
std::vector<std::string> splitLines(const std::string& text);
// Every field between separators, empty ones included.
std::vector<std::string> splitFields(const std::string& text, char sep);

struct RunResult
{
    int status;       // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs a program with the given arguments in the current directory, with
// KESTAN_SEED unset unless `env` (name, value) sets it.
RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {});
// The same for the real kestan binary.
RunResult runKestan(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env = {});
// The same for kestan-tools.
RunResult runTools(const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env = {});
// The same with the address space limited to this many KiB (ulimit -v).
RunResult runKestanWithAddressLimit(const std::vector<std::string>& args, unsigned long kib);
// The same as a user without special rights: as root, the program runs as
// nobody (uid and gid 65534), so that file permissions apply to it.
RunResult runKestanUnprivileged(const std::vector<std::string>& args);
// Gives up root's rights in this process (to nobody); true when not root.
bool becomeUnprivileged();
// The kestan binary that runKestanUnprivileged runs: the build's, or a copy
// when nobody cannot reach the build folder; empty when there is none.
const std::string& unprivilegedKestan();
// Why a test as a user without special rights (running kestan, if runsKestan)
// cannot run here; empty if it can.
std::string unprivilegedSkipReason(bool runsKestan);
// The program's output without the lines "Worker thread #N started." and
// "Worker thread #N exiting.": the workers print them at their own pace, so
// they may fall between any two lines of the main thread.
std::string withoutWorkerLines(const std::string& out);
