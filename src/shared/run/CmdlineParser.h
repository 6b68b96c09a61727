#pragma once
// Turns the program's arguments into settings (pass 0) and inputs (pass 1).
class ProgramState;

class CmdlineParser
{
public:
    CmdlineParser(int argc, char** argv) : numArgs(argc - 1), args(argv + 1) {}
    bool Apply(ProgramState& state);
    bool _ApplyPass(ProgramState& state, int pass);
    int _HandleEntry(int index, ProgramState& state, int pass);

    int numArgs;
    char** args;
};
