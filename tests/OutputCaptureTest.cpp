// An island's own output: captured while it starts, its end shown in whole
// lines, then thrown away for good.
#include "OutputCapture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestUtil.h"

namespace
{
bool stdoutIsDevNull()
{
    struct stat out, null;
    return fstat(STDOUT_FILENO, &out) == 0 && stat("/dev/null", &null) == 0 && out.st_rdev == null.st_rdev &&
           S_ISCHR(out.st_mode);
}
}  // namespace

TEST(OutputCapture, CapturedLinesAreShownFromTheEndInWholeLines)
{
    OutputCapture capture;
    ASSERT_TRUE(capture.begin());
    printf("first line\nsecond line\n");
    printf("third\n");
    EXPECT_EQ(capture.tail(1000), "first line\nsecond line\nthird\n");
    // 16 bytes reach into "second line": only the whole lines after it.
    EXPECT_EQ(capture.tail(16), "third\n");
    EXPECT_EQ(capture.tail(18), "second line\nthird\n");
    EXPECT_EQ(capture.tail(3), "");
    capture.restore();
    EXPECT_EQ(capture.tail(1000), "");
    EXPECT_FALSE(stdoutIsDevNull());
}

TEST(OutputCapture, SilencedOutputGoesNowhereForGood)
{
    fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        int failed = 0;
        {
            OutputCapture capture;
            if (!capture.begin())
                _exit(10);
            printf("captured\n");
            capture.silence();
            failed |= stdoutIsDevNull() ? 0 : 1;
            failed |= capture.tail(100).empty() ? 0 : 2;
            printf("thrown away\n");
        }
        // Leaving the capture does not bring the output back.
        failed |= stdoutIsDevNull() ? 0 : 4;
        fflush(stdout);
        _exit(failed);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
