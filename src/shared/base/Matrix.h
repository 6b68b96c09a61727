#pragma once
// Dense row-major table (element (x, y) at y * width + x) with the compressed
// cache-file form used for every large precomputed table. Instantiated for
// double and unsigned char only.
#include <cstdint>
#include <string>
#include <vector>

template <typename T>
class Matrix
{
public:
    std::vector<T> data;
    uint32_t width = 0;
    uint32_t height = 0;

    // Keeps existing elements at their array indices; new elements are zero.
    void resize(uint32_t w, uint32_t h)
    {
        width = w;
        height = h;
        data.resize(size_t(w) * size_t(h), T(0));
    }
    // Back to 0 x 0 with the storage released.
    void clear()
    {
        width = height = 0;
        std::vector<T>().swap(data);
    }
    T& at(uint32_t x, uint32_t y) { return data[size_t(y) * width + x]; }
    const T& at(uint32_t x, uint32_t y) const { return data[size_t(y) * width + x]; }

    // Replaces the file at path only once the new one is complete; a table of
    // more than 2^32 - 1 bytes is not written. Compression is used only if it
    // saves space.
    bool writeToFile(const std::string& path, bool compress) const;
    // The same file from cells held elsewhere (w * h of them, rows of w), so
    // that a table need not be copied into a Matrix to be cached.
    static bool writeCells(const std::string& path, const T* cells, uint32_t w, uint32_t h, bool compress);
    // On a header this element type cannot take, or a raw payload longer than
    // its table, the matrix is left as it was; on damaged content (including a
    // payload too short for the table) it ends up 0 x 0.
    bool readFromFile(const std::string& path);
    // The cells of an uncompressed file of exactly w x h straight into
    // `cells`, checksum checked, without a message; false for any other file
    // (which readFromFile may still take) and on a mismatch.
    static bool readRawCells(const std::string& path, T* cells, uint32_t w, uint32_t h);
};

extern template class Matrix<double>;
extern template class Matrix<unsigned char>;
