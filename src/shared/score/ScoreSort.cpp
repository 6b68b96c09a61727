#include "ScoreSort.h"

#include <algorithm>
#include <cmath>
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

namespace
{
// LSD radix sort on the bits of the scores: any values, at eight passes.
void radixSort(const double* score, const uint32_t* positions, uint32_t n, std::vector<uint32_t>& out)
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

// Stable insertion sort of out[from .. to) by score: for the small runs that
// a bucket holds.
void insertionSort(const double* score, uint32_t* out, uint32_t from, uint32_t to)
{
    for (uint32_t i = from + 1; i < to; ++i)
    {
        const uint32_t p = out[i];
        const double s = score[p];
        uint32_t j = i;
        while (j > from && s < score[out[j - 1]])
        {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = p;
    }
}
}  // namespace

void sortPositionsByScore(const double* score, const uint32_t* positions, uint32_t n, std::vector<uint32_t>& out)
{
    // Buckets by value: an index that never decreases with the score, so
    // buckets in order hold the scores in order; each bucket, kept in the
    // ascending order of the positions, is then sorted stably. A few passes
    // for scores spread over a range; with a value that is not finite, the
    // radix sort.
    if (n == 0)
    {
        out.clear();
        return;
    }
    double lo = score[positions[0]], hi = lo;
    for (uint32_t i = 1; i < n; ++i)
    {
        const double v = score[positions[i]];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const double width = hi - lo;
    const double buckets = double(n);
    const double scale = buckets / width;
    if (!(width >= 0) || !std::isfinite(width) || (width > 0 && !std::isfinite(scale)))
    {
        radixSort(score, positions, n, out);
        return;
    }
    out.resize(n);
    if (width == 0)  // every score equal (-0.0 and 0.0 included)
    {
        std::memcpy(out.data(), positions, sizeof(uint32_t) * n);
        return;
    }
    thread_local std::vector<uint32_t> start, bucketOf;
    start.assign(size_t(n) + 1, 0);
    bucketOf.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const double at = (score[positions[i]] - lo) * scale;
        const uint32_t b = at < buckets - 1 ? uint32_t(at) : n - 1;
        bucketOf[i] = b;
        ++start[b + 1];
    }
    for (uint32_t b = 0; b < n; ++b)
        start[b + 1] += start[b];
    for (uint32_t i = 0; i < n; ++i)
        out[start[bucketOf[i]]++] = positions[i];
    // start[b] is now the end of bucket b.
    uint32_t from = 0;
    for (uint32_t b = 0; b < n; ++b)
    {
        const uint32_t to = start[b];
        uint32_t* first = out.data() + from;
        uint32_t* last = out.data() + to;
        auto lower = [score](uint32_t a, uint32_t c) { return score[a] < score[c]; };
        // Many equal scores are common and come sorted already.
        if (to - from > 1 && !std::is_sorted(first, last, lower))
        {
            if (to - from <= 32)
                insertionSort(score, out.data(), from, to);
            else
                std::stable_sort(first, last, lower);
        }
        from = to;
    }
}
