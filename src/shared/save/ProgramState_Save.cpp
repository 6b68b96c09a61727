/*
 * Writes the results report and the state file, and reads a state back. A state is a list of
 * command lines: SaveState() collects them from the settings, the recorded inputs and the solver,
 * and Load() executes them one by one in file order to rebuild the run. Both files go through
 * AtomicFile and are finished by commit().
 */
#include "ProgramState.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "IProblemSolver.h"
#include "ResultPrinter.h"
#include "TextUtils.h"

// Results report next to the state file; the previous report survives a failure.
static bool writeResults(const ProgramState& state, const std::string& name)
{
    AtomicFile results(name);
    if (!results.open(true))
    {
        printf("Failed to open '%s' for writing!\n", name.c_str());
        return false;
    }
    printf("Writing results to '%s' ...\n", name.c_str());
    std::ostringstream report;
    ResultPrinter::AsList(state, report);
    if (!report || !results.write(report.str()) || !results.commit())
    {
        printf("Failed to write '%s'!\n", name.c_str());
        return false;
    }
    return true;
}

bool ProgramState::SaveData()
{
    // A further interrupt must not end the process between the two files.
    const bool wasSaving = _isSaving;
    _isSaving = true;
    std::string name = settings.saveFile.empty() ? generateTimestampStr() + ".state" : settings.saveFile;
    // A failed report does not stop the state from being saved. With saveFile "run.state" the
    // files are "run.state.txt" and "run.state"; with noSave just the report is written, and the
    // skipped state does not count as a failure.
    const bool results = writeResults(*this, name + ".txt");
    const bool state = SaveState(name) || settings.noSave;
    _isSaving = wasSaving;
    return results && state;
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

    const bool wasSaving = _isSaving;
    _isSaving = true;
    printf("ProgramState: Saving state to '%s' ...\n", path.c_str());

    // Rebuilt at each save, or an autosave would repeat the lines of the one before. manualList is
    // the run's own record of inputs and stays.
    preCommands.clear();
    postCommands.clear();
    settings.serialize(*this);
    if (solver)
        solver->serialize(*this);

    AtomicFile out(path);
    if (!out.open(true))
    {
        printf("ProgramState: FAILED to open file for writing: %s\n", path.c_str());
        _isSaving = wasSaving;
        return false;
    }

    char head[64];
    // A run resumed with runtimeBase 3600 that has worked for 120 seconds saves 3720.
    snprintf(head, sizeof(head), "ITERATIONS %u\nRUNTIMESECS %u\n", iterations,
             uint32_t(runtimeBase + GetRunningTime()));
    bool ok = out.write(head);
    // Load() executes the lines in this order. After the first failed write the rest is skipped,
    // and so is commit().
    for (const std::vector<std::string>* section : {&preCommands, &manualList, &postCommands})
        for (const std::string& line : *section)
            ok = ok && out.write(line) && out.write("\n", 1);
    ok = ok && out.commit();

    if (!ok)
        printf("ProgramState: FAILED to write file: %s\n", path.c_str());
    _isSaving = wasSaving;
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
        // A signal during the load (or the preparation it runs) ends it: the
        // rest would be read for nothing.
        if (_mustQuit)
        {
            puts("ProgramState: Loading interrupted");
            return false;
        }
        chompNewline(line);
        ++lineNo;
        // A line that fails is reported and the load goes on, so true means that the file was read
        // to its end, not that each command worked.
        if (!_ExecOneLine(line))
            printf("ProgramState: Failed to exec \"%s\" (line %u)\n", line.c_str(), lineNo);
    }
    return true;
}
