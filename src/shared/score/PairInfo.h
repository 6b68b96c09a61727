#pragma once
// One scored mapping position, used by the mutation operators.
#include <cstdint>

struct PairInfo
{
    double score = -1.0;
    uint32_t pos = 0xFFFFFFFFu;
};
