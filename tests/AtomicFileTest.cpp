// Whole-file replacement: temporary names that fit, clean-up of what killed
// writers left, writing in place where no temporary file can be made, and
// targets that are not regular files.
#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "FileSync.h"
#include "TestUtil.h"

namespace
{
class AtomicFileTest : public TempDirTest
{
};

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Sets a file's modification time this many seconds into the past.
void age(const std::string& path, int seconds)
{
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

bool save(const std::string& path, const std::string& text, bool allowInPlace = true)
{
    AtomicFile f(path);
    return f.open(allowInPlace) && f.write(text) && f.commit();
}
}  // namespace

TEST(AtomicFileNames, TemporaryNamesFitTheNameLimit)
{
    const std::string longA = std::string(250, 'a') + ".state";
    const std::string longB = std::string(250, 'a') + ".other";
    struct Case
    {
        std::string name;
        size_t nameMax;
    } cases[] = {{"run.state", 255}, {std::string(244, 'x'), 255}, {std::string(245, 'x'), 255},
                 {longA, 255},       {longA + ".txt", 255},         {std::string(100, 'y'), 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.size());
        const std::string prefix = AtomicFile::tempPrefix(c.name, c.nameMax);
        EXPECT_LE(prefix.size() + 6, c.nameMax);
        EXPECT_EQ(prefix.substr(prefix.size() - 5), ".tmp-");
        if (c.name.size() + 11 <= c.nameMax)
        {
            EXPECT_EQ(prefix, c.name + ".tmp-");
        }
    }
    // Cut names keep apart through their hash.
    EXPECT_NE(AtomicFile::tempPrefix(longA, 255), AtomicFile::tempPrefix(longB, 255));
}

TEST_F(AtomicFileTest, ReplacesTheWholeFileAndKeepsItsMode)
{
    writeFile("t.state", "old\n");
    ASSERT_EQ(chmod("t.state", 0640), 0);
    EXPECT_TRUE(save("t.state", "new content\n"));
    EXPECT_EQ(readFile("t.state"), "new content\n");
    struct stat st;
    ASSERT_EQ(stat("t.state", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"t.state"});

    // Without commit nothing changes and nothing stays behind.
    {
        AtomicFile f("t.state");
        ASSERT_TRUE(f.open(true));
        ASSERT_TRUE(f.write("half"));
    }
    EXPECT_EQ(readFile("t.state"), "new content\n");
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"t.state"});
}

// A name of more than 244 bytes is legal; its temporary name must be too.
// What commit asks of the file system, in order, as lines with absolute paths.
std::vector<std::string> placeLog;

std::string absolute(const std::string& path)
{
    char cwd[4096];
    return path[0] == '/' || !getcwd(cwd, sizeof(cwd)) ? path : std::string(cwd) + "/" + path;
}

bool recordSync(FILE* f)
{
    const bool ok = syncFile(f);
    char link[64], path[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fileno(f));
    const ssize_t n = readlink(link, path, sizeof(path) - 1);
    struct stat st;
    const long long size = fstat(fileno(f), &st) == 0 ? (long long)st.st_size : -1;
    placeLog.push_back("sync " + std::string(path, n > 0 ? size_t(n) : 0) + " " + std::to_string(size));
    return ok;
}
int recordRename(const char* from, const char* to)
{
    placeLog.push_back("rename " + absolute(from) + " " + absolute(to));
    return rename(from, to);
}
bool recordSyncDir(const std::string& path)
{
    placeLog.push_back("syncdir " + absolute(path));
    return syncParentDir(path);
}

// A crash right after the rename must find the whole new content under the
// target's name: the temporary file is synced, complete, before it is renamed
// over the target, and the directory after.
TEST_F(AtomicFileTest, TheTemporaryFileIsSyncedWholeBeforeItIsRenamed)
{
    writeFile("t.state", "the old content\n");
    const std::string text(100000, 'x');
    const AtomicFile::PlaceCalls real = AtomicFile::placeCalls;
    AtomicFile::placeCalls = {recordSync, recordRename, recordSyncDir};
    placeLog.clear();
    const bool saved = save("t.state", text);
    AtomicFile::placeCalls = real;
    ASSERT_TRUE(saved);
    EXPECT_EQ(readFile("t.state"), text);
    ASSERT_EQ(placeLog.size(), 3u) << testing::PrintToString(placeLog);
    const std::string target = dir + "/t.state";
    // "rename <temporary> <target>": the temporary file is the one synced.
    const std::string renamePrefix = "rename ";
    ASSERT_EQ(placeLog[1].rfind(renamePrefix, 0), 0u) << placeLog[1];
    const std::string tmp = placeLog[1].substr(renamePrefix.size(), placeLog[1].size() - renamePrefix.size() -
                                                                        target.size() - 1);
    EXPECT_EQ(placeLog[1], "rename " + tmp + " " + target);
    EXPECT_EQ(tmp.rfind(target + ".tmp-", 0), 0u) << tmp;
    EXPECT_EQ(placeLog[0], "sync " + tmp + " " + std::to_string(text.size()));
    EXPECT_EQ(placeLog[2], "syncdir " + target);
}

TEST_F(AtomicFileTest, LongTargetNamesCanBeWritten)
{
    for (size_t len : {244u, 245u, 255u})
    {
        SCOPED_TRACE(len);
        const std::string name(len, 'n');
        EXPECT_TRUE(save(name, "x\n"));
        EXPECT_EQ(readFile(name), "x\n");
        EXPECT_EQ(filesIn("."), std::vector<std::string>{name});
        remove(name.c_str());
    }
}

// What a killed writer leaves is removed by the next write of the same
// target; files in use, fresh ones, other targets' and look-alikes stay.
TEST_F(AtomicFileTest, StaleTemporaryFilesOfTheTargetAreRemoved)
{
    const std::string cut = AtomicFile::tempPrefix(std::string(250, 'l'), 255);
    struct Case
    {
        std::string name;
        int ageSeconds;
        bool removed;
    } cases[] = {
        {"t.state.tmp-Ab12Cd", 3600, true},
        {"t.state.tmp-12345-7", 3600, true},  // the older cache writers' names
        {"t.state.tmp-Zz99zz", 1, false},     // may be a writer that has not locked it yet
        {"t.state.tmp-backup1", 3600, false},
        {"t.state.tmp-Ab12C", 3600, false},
        {"t.state.tmp-12a-7", 3600, false},
        {"t.state.txt.tmp-Ab12Cd", 3600, false},
        {"u.state.tmp-Ab12Cd", 3600, false},
        {cut + "Ab12Cd", 3600, false},
    };
    for (const Case& c : cases)
    {
        writeFile(c.name, "left over\n");
        age(c.name, c.ageSeconds);
    }
    // One in use by a writer, which holds its lock.
    writeFile("t.state.tmp-InUse1", "busy\n");
    age("t.state.tmp-InUse1", 3600);
    const int held = open("t.state.tmp-InUse1", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // A link with a temporary name is not followed, nor removed.
    writeFile("elsewhere", "keep\n");
    ASSERT_EQ(symlink("elsewhere", "t.state.tmp-Link00"), 0);

    EXPECT_TRUE(save("t.state", "new\n"));
    close(held);

    for (const Case& c : cases)
        EXPECT_EQ(fileExists(c.name), !c.removed) << c.name;
    EXPECT_TRUE(fileExists("t.state.tmp-InUse1"));
    EXPECT_EQ(readFile("elsewhere"), "keep\n");
    struct stat st;
    EXPECT_EQ(lstat("t.state.tmp-Link00", &st), 0);
    EXPECT_EQ(readFile("t.state"), "new\n");
}

// A device or a pipe is written directly: it cannot be replaced by renaming
// (and must not be: as root that would replace the device node).
TEST_F(AtomicFileTest, PipesAreWrittenDirectly)
{
    ASSERT_EQ(mkfifo("p.state", 0600), 0);
    // No reader: refused at once rather than waiting for one.
    {
        AtomicFile f("p.state");
        EXPECT_FALSE(f.open(true));
    }
    std::string got;
    std::thread reader([&got] {
        int fd = open("p.state", O_RDONLY);
        char buf[256];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buf, sizeof(buf))) > 0)
            got.append(buf, size_t(n));
        if (fd >= 0)
            close(fd);
    });
    bool ok = false;
    for (int attempt = 0; attempt < 2000 && !ok; ++attempt)
    {
        AtomicFile f("p.state");
        if (f.open(true))
            ok = f.write("through the pipe\n") && f.commit();
        else
            usleep(1000);  // until the reader has opened its end
    }
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, "through the pipe\n");
    struct stat st;
    ASSERT_EQ(lstat("p.state", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"p.state"});
}

// In a child without the right to create files in `dir`, saving a writable
// target there; exits 0 when it went as expected. Root may create files
// anywhere, so it first becomes nobody.
static void saveInReadOnlyDirectory(const std::string& dir)
{
    if (!becomeUnprivileged())
        _exit(10);
    if (!freopen((dir + "/../out.txt").c_str(), "w", stdout))
        _exit(11);
    const bool inPlace = save(dir + "/t.state", "new and longer than before\n");
    const bool cacheRefused = !save(dir + "/t.state", "cache\n", false);
    const bool absentRefused = !save(dir + "/absent.state", "x\n");
    fflush(stdout);
    _exit(inPlace && cacheRefused && absentRefused ? 0 : 12);
}

TEST_F(AtomicFileTest, ReadOnlyDirectoryFallsBackToWritingInPlace)
{
    const std::string why = unprivilegedSkipReason(false);
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(mkdir("ro", 0777), 0);
    writeFile("ro/t.state", "old, long enough to be cut back by the new one\n");
    ASSERT_EQ(chmod("ro/t.state", 0666), 0);
    ASSERT_EQ(chmod("ro", 0555), 0);
    EXPECT_EXIT(saveInReadOnlyDirectory(dir + "/ro"), testing::ExitedWithCode(0), "");
    ASSERT_EQ(chmod("ro", 0755), 0);
    EXPECT_EQ(readFile("ro/t.state"), "new and longer than before\n");
    EXPECT_EQ(filesIn("ro"), std::vector<std::string>{"t.state"});
    const std::string line = "WARNING: Cannot create a temporary file next to '" + dir +
                             "/ro/t.state', writing it in place\n";
    EXPECT_EQ(readFile("out.txt"), line);
}
