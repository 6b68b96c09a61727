#pragma once
// Helpers shared by the test programs.
#include <string>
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
// Runs a program with the given arguments in the current directory.
RunResult runProgram(const std::string& binary, const std::vector<std::string>& args);
// Runs the real kestan binary with the given arguments in the current directory.
RunResult runKestan(const std::vector<std::string>& args);
// The same for kestan-tools.
RunResult runTools(const std::vector<std::string>& args);
// The same with the address space limited to this many KiB (ulimit -v).
RunResult runKestanWithAddressLimit(const std::vector<std::string>& args, unsigned long kib);
// The same as a user without special rights: as root, the program runs as
// nobody (uid and gid 65534), so that file permissions apply to it.
RunResult runKestanUnprivileged(const std::vector<std::string>& args);
// The program's output without the lines "Worker thread #N started." and
// "Worker thread #N exiting.": the workers print them at their own pace, so
// they may fall between any two lines of the main thread.
std::string withoutWorkerLines(const std::string& out);
