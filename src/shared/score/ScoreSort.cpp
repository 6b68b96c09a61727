#include "ScoreSort.h"

#include <cstring>
#include <utility>

namespace
{
// Unsigned key in the order of the doubles: negative values have every bit
// flipped, the others only the sign bit.
inline uint64_t orderKey(double x)
{
    if (x == 0)
        x = 0;  // -0.0 equals 0.0
    uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    return (b >> 63) ? ~b : (b | (uint64_t(1) << 63));
}
}  // namespace

void sortPositionsByScore(const double* score, const uint32_t* positions, uint32_t n, std::vector<uint32_t>& out)
{
    // Two key arrays and two position arrays take turns as source and target.
    thread_local std::vector<uint64_t> keyStore;
    thread_local std::vector<uint32_t> idx2;
    out.resize(n);
    keyStore.resize(size_t(n) * 2);
    idx2.resize(n);
    std::vector<uint32_t>& idx = out;
    uint64_t* keys = keyStore.data();
    uint64_t* keys2 = keyStore.data() + n;
    uint64_t all = 0, any = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint64_t k = orderKey(score[positions[i]]);
        keys[i] = k;
        idx[i] = positions[i];
        all = i ? (all & k) : k;
        any |= k;
    }
    uint32_t* src = idx.data();
    uint32_t* dst = idx2.data();
    // LSD passes of 8 bits are stable, so equal keys keep ascending positions.
    // A byte that is the same in every key is skipped.
    for (int shift = 0; shift < 64; shift += 8)
    {
        if (((all ^ any) >> shift & 0xFF) == 0)
            continue;
        uint32_t count[257] = {};
        for (uint32_t i = 0; i < n; ++i)
            ++count[(keys[i] >> shift & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t at = count[keys[i] >> shift & 0xFF]++;
            keys2[at] = keys[i];
            dst[at] = src[i];
        }
        std::swap(keys, keys2);
        std::swap(src, dst);
    }
    if (src != idx.data())
        std::memcpy(idx.data(), src, sizeof(uint32_t) * n);
}
