#pragma once
// The only random generator of the system: 32-bit Mersenne Twister MT19937.
// Not thread-safe; every worker owns one.
#include <cstdint>

class MTRand
{
public:
    MTRand();
    explicit MTRand(uint32_t s);

    void seed(uint32_t s);
    // Seed from wall time and processor time; a process-wide counter makes two
    // calls within the same clock tick differ. Main thread only.
    static uint32_t hash(uint64_t t, uint64_t c);

    uint32_t nextWord();
    // Uniform on [0, n], both ends included (masked rejection).
    uint32_t uniformInt(uint32_t n);

private:
    void _twist();

    enum { N = 624, M = 397 };
    uint32_t _state[N];
    uint32_t _cursor;  // index, not a pointer, so that copies stay self-contained
    int32_t _wordsLeft;
    static uint32_t differ;
};
