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

    // Inline: the search draws one per element of every list it shuffles.
    uint32_t nextWord()
    {
        if (_wordsLeft == 0)
            _twist();
        --_wordsLeft;
        uint32_t y = _state[_cursor++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
    // Uniform on [0, n], both ends included (masked rejection).
    uint32_t uniformInt(uint32_t n)
    {
        uint32_t mask = n;
        mask |= mask >> 1;
        mask |= mask >> 2;
        mask |= mask >> 4;
        mask |= mask >> 8;
        mask |= mask >> 16;
        uint32_t x;
        do
            x = nextWord() & mask;
        while (x > n);
        return x;
    }

private:
    void _twist();

    enum { N = 624, M = 397 };
    uint32_t _state[N];
    uint32_t _cursor;  // index, not a pointer, so that copies stay self-contained
    int32_t _wordsLeft;
    static uint32_t differ;
};
