#pragma once
// The command lists a state file is written from: lines added before the manual
// list (settings), the manual list (inputs as given), and lines after it
// (agents). Objects that save themselves write their lines here, so they do not
// need to know the program state that owns the script.
#include <string>
#include <vector>

class ProgramState;

class CommandScript
{
public:
    void AddCmd(const std::string& command, const std::string& args, bool beforeManual);
    // Adds a line once; a repeated input is recorded only the first time.
    void _AddToManualList(const std::string& line);

    // The script part of a program state. The program state installs the
    // conversion, so this stage needs no knowledge of its layout.
    static CommandScript& of(ProgramState& state) { return _scriptOf(state); }

    std::vector<std::string> postCommands;
    std::vector<std::string> preCommands;
    std::vector<std::string> manualList;

protected:
    static CommandScript& (*_scriptOf)(ProgramState& state);
};
