/*
 * Seeding fills a block of 624 state words and _twist() renews it in place; nextWord() then takes
 * words by cursor until none are left and twists again.
 */
#include "MTRand.h"

uint32_t MTRand::differ = 0;

MTRand::MTRand()
{
    seed(5489u);
}

MTRand::MTRand(uint32_t s)
{
    seed(s);
}

void MTRand::seed(uint32_t s)
{
    _state[0] = s;
    for (uint32_t i = 1; i < N; ++i)
        _state[i] = 1812433253u * (_state[i - 1] ^ (_state[i - 1] >> 30)) + i;
    // Also sets the cursor and the word count, which the constructors leave to this call.
    _twist();
}

uint32_t MTRand::hash(uint64_t t, uint64_t c)
{
    uint32_t h1 = 0;
    for (unsigned i = 0; i < 8; ++i)
        h1 = h1 * 257u + uint8_t(t >> (8 * i));
    uint32_t h2 = 0;
    for (unsigned i = 0; i < 8; ++i)
        h2 = h2 * 257u + uint8_t(c >> (8 * i));
    return (h1 + differ++) ^ h2;
}

void MTRand::_twist()
{
    static const uint32_t mag[2] = {0u, 0x9908B0DFu};
    uint32_t i = 0;
    for (; i < N - M; ++i)
    {
        uint32_t y = (_state[i] & 0x80000000u) | (_state[i + 1] & 0x7FFFFFFFu);
        _state[i] = _state[i + M] ^ (y >> 1) ^ mag[y & 1u];
    }
    // From here i + M would pass the end, so the index wraps: i = 227 reads word 0, already
    // renewed in this pass.
    for (; i < N - 1; ++i)
    {
        uint32_t y = (_state[i] & 0x80000000u) | (_state[i + 1] & 0x7FFFFFFFu);
        _state[i] = _state[i + M - N] ^ (y >> 1) ^ mag[y & 1u];
    }
    uint32_t y = (_state[N - 1] & 0x80000000u) | (_state[0] & 0x7FFFFFFFu);
    _state[N - 1] = _state[M - 1] ^ (y >> 1) ^ mag[y & 1u];
    _cursor = 0;
    _wordsLeft = N;
}
