/*
 * Pushes buffered data and directory entries to the disk, returning false on failure.
 */
#include "FileSync.h"

#include <fcntl.h>
#include <unistd.h>

bool syncFile(FILE* f)
{
    return fflush(f) == 0 && fsync(fileno(f)) == 0;
}

bool syncParentDir(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a" gives ".", "/a" gives "/", and "x/y/a" gives "x/y".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}
