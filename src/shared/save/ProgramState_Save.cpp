#include "ProgramState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FileSync.h"
#include "IProblemSolver.h"
#include "ResultPrinter.h"
#include "TextUtils.h"

namespace
{
// Writes through a temporary file next to the target and renames it over the
// target only after the whole content has been written, synced and closed, so
// an interrupt, crash or full disk never leaves a truncated file behind.
class AtomicFile
{
public:
    explicit AtomicFile(const std::string& path) : _path(_ResolveLinks(path)) {}
    ~AtomicFile() { _Abort(); }

    bool open()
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
            _Abort();
            return false;
        }
        return true;
    }

    bool write(const char* data, size_t len) { return len == 0 || fwrite(data, 1, len, _file) == len; }
    bool write(const std::string& s) { return write(s.data(), s.size()); }

    // Flushes, syncs, closes and renames; false (target untouched) on any error.
    bool commit()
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
            _Abort();
        return ok;
    }

private:
    void _Abort()
    {
        if (_file)
            fclose(_file);
        _file = nullptr;
        if (!_tmpPath.empty())
            unlink(_tmpPath.c_str());
        _tmpPath.clear();
    }

    // Replace the file a symlink points to, not the link itself.
    static std::string _ResolveLinks(const std::string& path)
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

    std::string _path;
    std::string _tmpPath;
    FILE* _file = nullptr;
};
}  // namespace

// Results report next to the state file; the previous report survives a failure.
static void writeResults(const ProgramState& state, const std::string& name)
{
    AtomicFile results(name);
    if (!results.open())
    {
        printf("Failed to open '%s' for writing!\n", name.c_str());
        return;
    }
    printf("Writing results to '%s' ...\n", name.c_str());
    std::ostringstream report;
    ResultPrinter::AsList(state, report);
    if (!report || !results.write(report.str()) || !results.commit())
        printf("Failed to write '%s'!\n", name.c_str());
}

void ProgramState::SaveData()
{
    std::string name = settings.saveFile.empty() ? generateTimestampStr() + ".state" : settings.saveFile;
    writeResults(*this, name + ".txt");
    SaveState(name);
}

bool ProgramState::SaveState(const std::string& path)
{
    if (settings.noSave)
        return false;
    if (path.empty())
    {
        puts("ProgramState::Save() ERROR: No file name set!");
        return false;
    }

    _isSaving = true;
    printf("ProgramState: Saving state to '%s' ...\n", path.c_str());

    preCommands.clear();
    postCommands.clear();
    settings.serialize(*this);
    if (solver)
        solver->serialize(*this);

    AtomicFile out(path);
    if (!out.open())
    {
        printf("ProgramState: FAILED to open file for writing: %s\n", path.c_str());
        _isSaving = false;
        return false;
    }

    char head[64];
    snprintf(head, sizeof(head), "ITERATIONS %u\nRUNTIMESECS %u\n", iterations,
             uint32_t(runtimeBase + GetRunningTime()));
    bool ok = out.write(head);
    for (const std::vector<std::string>* section : {&preCommands, &manualList, &postCommands})
        for (const std::string& line : *section)
            ok = ok && out.write(line) && out.write("\n", 1);
    ok = ok && out.commit();

    if (!ok)
        printf("ProgramState: FAILED to write file: %s\n", path.c_str());
    _isSaving = false;
    return ok;
}

bool ProgramState::Load(const std::string& path)
{
    if (path.empty())
    {
        puts("ProgrmState: No state file specified, starting fresh.");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        printf("ProgramState: State file not found: %s\n", path.c_str());
        return false;
    }
    printf("ProgramState: Loading state '%s'\n", path.c_str());

    std::string line;
    unsigned lineNo = 0;
    while (std::getline(in, line))
    {
        chompNewline(line);
        ++lineNo;
        if (!_ExecOneLine(line))
            printf("ProgramState: Failed to exec \"%s\" (line %u)\n", line.c_str(), lineNo);
    }
    return true;
}
