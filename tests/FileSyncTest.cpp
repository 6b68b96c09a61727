// Whether the data reach the disk cannot be seen from a test; what can is that
// failures are reported and that the right directory is found.
#include "FileSync.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestUtil.h"

class FileSyncTest : public TempDirTest
{
};

TEST_F(FileSyncTest, FileSyncReportsAFailedFlush)
{
    FILE* f = fopen("ok.bin", "wb");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    EXPECT_TRUE(syncFile(f));
    EXPECT_EQ(readFile("ok.bin"), "data");  // flushed before the close
    fclose(f);

    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    FILE* full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    fputs("data", full);
    EXPECT_FALSE(syncFile(full));
    fclose(full);
}

TEST_F(FileSyncTest, ParentDirectoryOfThePath)
{
    ASSERT_EQ(mkdir("sub", 0777), 0);
    writeFile("plain", "");
    struct Case
    {
        std::string path;
        bool ok;
    } cases[] = {
        {"x.bin", true},
        {"sub/x.bin", true},
        {dir + "/sub/x.bin", true},
        {"missing/x.bin", false},
        {"plain/x.bin", false},  // a file where the directory should be
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(syncParentDir(c.path), c.ok);
    }
}
