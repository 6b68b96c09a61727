#pragma once
// Dense table with a power-of-two row stride: cell [r][c] is data[(r << shift) | c].
// The scoring inner loops read these with one shift and one OR.
#include <cstdint>

template <typename T>
class LookupMatrix
{
public:
    LookupMatrix() = default;
    ~LookupMatrix() { delete[] data; }
    LookupMatrix(const LookupMatrix&) = delete;
    LookupMatrix& operator=(const LookupMatrix&) = delete;

    // Contents are undefined until written; a zero width or height releases all.
    void setSize(uint64_t w, uint64_t h)
    {
        release();
        if (w == 0 || h == 0)
            return;
        width = w;
        height = h;
        shift = 0;
        while ((uint64_t(1) << shift) < w)
            ++shift;
        data = new T[(uint64_t(1) << shift) * h];
    }
    void release()
    {
        delete[] data;
        data = nullptr;
        shift = width = height = 0;
    }
    // Takes over the other table's storage and dimensions; the other ends empty.
    void takeFrom(LookupMatrix& other)
    {
        if (&other == this)
            return;
        release();
        data = other.data;
        shift = other.shift;
        width = other.width;
        height = other.height;
        other.data = nullptr;
        other.shift = other.width = other.height = 0;
    }
    T& operator()(uint64_t r, uint64_t c) { return data[(r << shift) | c]; }
    const T& operator()(uint64_t r, uint64_t c) const { return data[(r << shift) | c]; }
    T* row(uint64_t r) { return data + (r << shift); }
    const T* row(uint64_t r) const { return data + (r << shift); }

    T* data = nullptr;
    uint64_t shift = 0;
    uint64_t width = 0;
    uint64_t height = 0;
};
