#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "FileSync.h"

namespace
{
const char kTempMark[] = ".tmp-";
const size_t kRandomChars = 6;  // mkstemp's XXXXXX

void splitPath(const std::string& path, std::string& dir, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        dir = ".";
        name = path;
    }
    else
    {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

size_t nameMaxOf(const std::string& dir)
{
    const long n = pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? size_t(n) : 255;
}

bool allOf(const char* s, size_t n, bool (*ok)(char))
{
    for (size_t i = 0; i < n; ++i)
        if (!ok(s[i]))
            return false;
    return n > 0;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One of our temporary names for the target: prefix + 6 random characters, or
// the older cache writers' name + ".tmp-<pid>-<counter>".
bool isTempOf(const char* entry, const std::string& prefix, const std::string& name)
{
    const size_t len = strlen(entry);
    if (len == prefix.size() + kRandomChars && strncmp(entry, prefix.data(), prefix.size()) == 0 &&
        allOf(entry + prefix.size(), kRandomChars, isAlnum))
        return true;
    const std::string old = name + kTempMark;
    if (len <= old.size() || strncmp(entry, old.data(), old.size()) != 0)
        return false;
    const char* rest = entry + old.size();
    const char* dash = strchr(rest, '-');
    return dash && allOf(rest, size_t(dash - rest), isDigit) && allOf(dash + 1, strlen(dash + 1), isDigit);
}

// The file a symbolic link points to is replaced, not the link itself.
std::string resolveLinks(const std::string& path)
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

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : _path(resolveLinks(path)), _shownPath(path) {}

AtomicFile::~AtomicFile()
{
    _Discard();
}

std::string AtomicFile::tempPrefix(const std::string& name, size_t nameMax)
{
    const size_t tail = sizeof(kTempMark) - 1 + kRandomChars;
    if (name.size() + tail <= nameMax)
        return name + kTempMark;
    // FNV-1a: different long names with a common beginning keep apart.
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    char hash[16];
    snprintf(hash, sizeof(hash), ".%08x", h);
    const size_t hashLen = strlen(hash);
    const size_t keep = nameMax > tail + hashLen ? nameMax - tail - hashLen : 0;
    return name.substr(0, keep) + hash + kTempMark;
}

void AtomicFile::removeStaleTemps(const std::string& path)
{
    std::string dir, name;
    splitPath(resolveLinks(path), dir, name);
    if (name.empty())
        return;
    const std::string prefix = tempPrefix(name, nameMaxOf(dir));
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    const int dfd = dirfd(d);
    const time_t now = time(nullptr);
    while (const dirent* e = readdir(d))
    {
        if (!isTempOf(e->d_name, prefix, name))
            continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // Unlocked and unchanged for a while: its writer is gone. The age also
        // covers a writer between creating its file and locking it.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && now - held.st_mtime >= kStaleSeconds &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    closedir(d);
}

bool AtomicFile::open(bool allowInPlace)
{
    _Discard();
    struct stat st;
    const bool exists = stat(_path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return _OpenDirect();

    removeStaleTemps(_path);
    std::string dir, name;
    splitPath(_path, dir, name);
    const std::string prefix = tempPrefix(name, nameMaxOf(dir));
    _tmpPath = (_path.size() > name.size() ? _path.substr(0, _path.size() - name.size()) : std::string()) + prefix +
               std::string(kRandomChars, 'X');
    const int fd = name.empty() ? -1 : mkostemp(&_tmpPath[0], O_CLOEXEC);
    if (fd < 0)
    {
        _tmpPath.clear();
        return allowInPlace && exists && _OpenInPlace();
    }
    // Held until the rename: tells a later run's clean-up that this file is in use.
    (void)flock(fd, LOCK_EX | LOCK_NB);
    // mkstemp makes the file private; keep the mode of the file we replace, or
    // give the usual mode of a new file.
    mode_t mode;
    if (exists)
        mode = st.st_mode & 07777;
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    (void)fchmod(fd, mode);
    _file = fdopen(fd, "wb");
    if (!_file)
    {
        ::close(fd);
        unlink(_tmpPath.c_str());
        _tmpPath.clear();
        return false;
    }
    _mode = Mode::Temporary;
    return true;
}

bool AtomicFile::_OpenDirect()
{
    // Non-blocking, so that a pipe without a reader fails instead of hanging.
    const int fd = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    _file = fdopen(fd, "wb");
    if (!_file)
    {
        ::close(fd);
        return false;
    }
    _mode = Mode::Direct;
    return true;
}

bool AtomicFile::_OpenInPlace()
{
    _fd = ::open(_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (_fd < 0)
        return false;
    printf("WARNING: Cannot create a temporary file next to '%s', writing it in place\n", _shownPath.c_str());
    _mode = Mode::InPlace;
    return true;
}

bool AtomicFile::write(const void* data, size_t length)
{
    if (length == 0)
        return _mode != Mode::Closed;
    switch (_mode)
    {
    case Mode::Temporary:
    case Mode::Direct: return fwrite(data, 1, length, _file) == length;
    case Mode::InPlace: _pending.append(static_cast<const char*>(data), length); return true;
    case Mode::Closed: break;
    }
    return false;
}

AtomicFile::PlaceCalls AtomicFile::placeCalls = {syncFile, ::rename, syncParentDir};

bool AtomicFile::commit()
{
    bool ok = false;
    switch (_mode)
    {
    case Mode::Temporary:
        // On the disk before the rename: otherwise a crash soon after could
        // leave an empty file under the final name.
        ok = !ferror(_file) && placeCalls.sync(_file) && placeCalls.rename(_tmpPath.c_str(), _path.c_str()) == 0;
        if (ok)
        {
            _tmpPath.clear();
            placeCalls.syncDir(_path);  // the rename itself; the file is complete either way
        }
        break;
    case Mode::Direct: ok = fflush(_file) == 0 && !ferror(_file); break;
    case Mode::InPlace: ok = _CommitInPlace(); break;
    case Mode::Closed: break;
    }
    _Discard();
    return ok;
}

// The whole content is at hand before the target is touched; the space it
// needs is reserved first, so a full disk usually fails before any byte of the
// old content is overwritten.
bool AtomicFile::_CommitInPlace()
{
    const size_t n = _pending.size();
    if (n > 0 && fallocate(_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(n)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    size_t done = 0;
    while (done < n)
    {
        const ssize_t w = pwrite(_fd, _pending.data() + done, n - done, off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return ftruncate(_fd, off_t(n)) == 0 && fsync(_fd) == 0;
}

void AtomicFile::_Discard()
{
    if (_file)
        fclose(_file);
    _file = nullptr;
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    if (!_tmpPath.empty())
        unlink(_tmpPath.c_str());
    _tmpPath.clear();
    _pending.clear();
    _mode = Mode::Closed;
}
