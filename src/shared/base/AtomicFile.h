#pragma once
// Replaces a file only once its new content is complete. The content goes to a
// temporary file next to the target, which is synced and renamed over the
// target at commit, so an interrupt, a crash or a full disk never leaves a
// truncated file where an earlier one stood. Targets that are not regular
// files (devices, pipes) are written directly; they cannot be renamed over.
#include <cstddef>
#include <cstdio>
#include <string>

class AtomicFile
{
public:
    explicit AtomicFile(const std::string& path);
    // Without commit the target stays as it was and the temporary file goes.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Removes what earlier, killed writers of the same target left behind,
    // then creates the temporary file. With allowInPlace, a target that is a
    // writable regular file is written in place when no temporary file can be
    // made (a read-only directory, no free inode); that is said on one line.
    bool open(bool allowInPlace);
    bool write(const void* data, size_t length);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // True when the whole content reached the target.
    bool commit();
    bool writesInPlace() const { return _mode == Mode::InPlace; }

    // Temporary files of a target are named prefix + 6 random characters; the
    // prefix is the target's name + ".tmp-", or, where that would pass the
    // directory's limit on name length, a cut of the name and a hash of it.
    static std::string tempPrefix(const std::string& name, size_t nameMax);
    // A temporary file of the target that no writer holds (each keeps a lock
    // on its own) and that has not changed for this long is left over.
    static const int kStaleSeconds = 10;
    static void removeStaleTemps(const std::string& path);

    // The calls that put a temporary file in place at commit; a test may
    // replace them to see their order. The defaults are syncFile, rename(2)
    // and syncParentDir.
    struct PlaceCalls
    {
        bool (*sync)(FILE* f);
        int (*rename)(const char* from, const char* to);
        bool (*syncDir)(const std::string& path);
    };
    static PlaceCalls placeCalls;

private:
    enum class Mode
    {
        Closed,
        Temporary,  // _file is the temporary file
        InPlace,    // content collected in _pending, written over the target at commit
        Direct      // _file is the target itself (not a regular file)
    };

    bool _OpenDirect();
    bool _OpenInPlace();
    bool _CommitInPlace();
    void _Discard();

    std::string _path;      // the target, symbolic links resolved
    std::string _shownPath; // the target as the caller named it
    std::string _tmpPath;
    std::string _pending;
    FILE* _file = nullptr;
    int _fd = -1;  // in-place target
    Mode _mode = Mode::Closed;
};
