#pragma once
// The built-in help text.
class CmdHelp
{
public:
    static void Print();
};
