/*
 * Sorts script lines into lists by position and finds a program state's script through a
 * replaceable function pointer, whose default aborts until another is installed.
 */
#include "CommandScript.h"

#include <cstdio>
#include <cstdlib>

static CommandScript& noProgramState(ProgramState&)
{
    // Only reachable through a program state, which installs the real conversion.
    fputs("CommandScript: no program state\n", stderr);
    abort();
}

CommandScript& (*CommandScript::_scriptOf)(ProgramState& state) = noProgramState;

void CommandScript::AddCmd(const std::string& command, const std::string& args, bool beforeManual)
{
    (beforeManual ? preCommands : postCommands).push_back(command + " " + args);
}

void CommandScript::_AddToManualList(const std::string& line)
{
    // A linear scan for exactly equal text, which keeps the order of first appearance.
    for (const std::string& l : manualList)
        if (l == line)
            return;
    manualList.push_back(line);
}
