/*
 * Numbers the algorithms that index per-algorithm settings; ALGO_MAX sizes the array.
 */
#pragma once
#include <cstdint>

enum AlgoID : uint32_t
{
    ALGO_BEES = 0,
    ALGO_EVO = 1,
    ALGO_MAX = 2
};
