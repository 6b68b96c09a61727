#pragma once
// Adapts an MTRand to list shuffling; the shuffle is the front-to-back exchange
// shuffle that every operator of the search uses.
#include <cstdint>
#include <utility>

#include "MTRand.h"

class RandomFunctor
{
public:
    explicit RandomFunctor(MTRand& rng) : _rng(rng) {}
    // For n >= 1: uniform on [0, n - 1].
    uint32_t operator()(uint32_t n) { return _rng.uniformInt(n - 1); }

private:
    MTRand& _rng;
};

// for i = 1 .. len-1: exchange elements i and uniformInt(i). Length 0 or 1 draws nothing.
template <typename It>
void shuffleList(It first, It last, MTRand& rng)
{
    RandomFunctor rf(rng);
    if (first == last)
        return;
    uint32_t len = uint32_t(last - first);
    for (uint32_t i = 1; i < len; ++i)
    {
        uint32_t j = rf(i + 1);
        using std::swap;
        swap(first[i], first[j]);
    }
}
