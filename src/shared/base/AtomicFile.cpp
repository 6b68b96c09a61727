#include "AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "FileSync.h"

AtomicFile::AtomicFile(const std::string& path) : _path(_ResolveLinks(path)) {}

AtomicFile::~AtomicFile()
{
    abort();
}

bool AtomicFile::open()
{
    _tmpPath = _path + ".tmp-XXXXXX";
    int fd = mkstemp(&_tmpPath[0]);
    if (fd < 0)
    {
        _tmpPath.clear();
        return false;
    }
    // mkstemp creates 0600; keep the mode of the file we replace, or the
    // usual mode of a new file.
    struct stat st;
    mode_t mode;
    if (stat(_path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else
    {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    _file = fdopen(fd, "wb");
    if (!_file)
    {
        ::close(fd);
        abort();
        return false;
    }
    return true;
}

bool AtomicFile::commit()
{
    bool ok = !ferror(_file) && syncFile(_file);
    ok = (fclose(_file) == 0) && ok;
    _file = nullptr;
    if (ok)
        ok = rename(_tmpPath.c_str(), _path.c_str()) == 0;
    if (ok)
    {
        _tmpPath.clear();
        syncParentDir(_path);  // the rename itself; the file is complete either way
    }
    else
        abort();
    return ok;
}

void AtomicFile::abort()
{
    if (_file)
        fclose(_file);
    _file = nullptr;
    if (!_tmpPath.empty())
        unlink(_tmpPath.c_str());
    _tmpPath.clear();
}

std::string AtomicFile::_ResolveLinks(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string r = real;
    free(real);
    return r;
}
