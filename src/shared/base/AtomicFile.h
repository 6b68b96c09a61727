#pragma once
// Writes through a temporary file next to the target and renames it over the
// target only after the whole content has been written, synced and closed, so
// an interrupt, crash or full disk never leaves a truncated file behind.
#include <cstddef>
#include <cstdio>
#include <string>

class AtomicFile
{
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const char* data, size_t len) { return len == 0 || fwrite(data, 1, len, _file) == len; }
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    // The temporary file, for writers that format straight into it.
    FILE* stream() const { return _file; }

    // Flushes, syncs, closes and renames; false (target untouched) on any error.
    bool commit();
    // Drops what was written; the target stays as it was.
    void abort();

private:
    // Replace the file a symlink points to, not the link itself.
    static std::string _ResolveLinks(const std::string& path);

    std::string _path;
    std::string _tmpPath;
    FILE* _file = nullptr;
};
