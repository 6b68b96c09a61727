#pragma once
// The results report of the best alignment.
#include <cstdint>
#include <ostream>

class ProgramState;

struct SortableHelper
{
    double value;
    uint32_t payload;
    bool operator<(const SortableHelper& o) const { return value < o.value; }
};

class ResultPrinter
{
public:
    static void AsList(const ProgramState& state, std::ostream& out);
};
