#include "RunSeed.h"

namespace
{
// The splitmix64 finaliser: a bijection that spreads every input bit.
uint64_t finalise(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t fold(uint64_t h)
{
    return uint32_t(h ^ (h >> 32));
}

// Keeps the main thread's seeds apart from every job's.
const uint64_t MAIN_STREAM = 0xFFFFFFFFFFFFFFFFull;
}  // namespace

uint64_t RunSeed::mix(uint64_t seed, uint64_t part)
{
    // An odd multiplier keeps distinct parts distinct before the finaliser.
    return finalise(seed ^ finalise((part + 1) * 0x9E3779B97F4A7C15ull));
}

uint32_t RunSeed::jobSeed(uint32_t round, uint32_t batch, uint32_t index) const
{
    return fold(mix(mix(mix(_seed, round), batch), index));
}

uint32_t RunSeed::mainSeed(Main purpose) const
{
    return fold(mix(mix(_seed, MAIN_STREAM), purpose));
}

bool RunSeed::parse(const char* text, uint64_t& seed)
{
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t d = uint64_t(*p - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    seed = v;
    return true;
}
