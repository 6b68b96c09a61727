#include "TestUtil.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

void TempDirTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    _oldCwd = cwd;
    char tmpl[] = "/tmp/kestan-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    dir = d;
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

void TempDirTest::TearDown()
{
    if (!_oldCwd.empty())
        (void)!chdir(_oldCwd.c_str());
    if (!dir.empty())
    {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitFields(const std::string& text, char sep)
{
    std::vector<std::string> out(1);
    for (char c : text)
    {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines = splitFields(text, '\n');
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

static std::string shellQuote(const std::string& s)
{
    std::string r = "'";
    for (char c : s)
    {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

RunResult runKestan(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    // A seed in the caller's environment would change what every run prints.
    std::string cmd = "unset KESTAN_SEED; ";
    for (const auto& v : env)
        cmd += v.first + "=" + shellQuote(v.second) + " ";
    cmd += "exec " + shellQuote(KESTAN_BINARY);
    for (const std::string& a : args)
        cmd += " " + shellQuote(a);
    cmd += " 2>kestan-stderr.txt";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = readFile("kestan-stderr.txt");
    std::remove("kestan-stderr.txt");
    return r;
}
