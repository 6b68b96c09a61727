/*
 * Manages the memory of a pair-score table and the copies derived from its cells. A stored table
 * is allocated, written by rows, then finished, which gathers column 0 and can build the copy by
 * variable id; a table by classes arrives complete in one call. Replacing or releasing contents
 * advances the version, so derived data can notice. Live and peak byte counts are atomic and
 * shared by all tables.
 */
#include "PairTable.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace
{
const uint64_t HUGE_PAGE = uint64_t(2) << 20;

std::atomic<uint64_t> g_live{0};
std::atomic<uint64_t> g_peak{0};

void countCells(int64_t bytes)
{
    // A negative count wraps to a large unsigned value, and addition modulo 2^64 then subtracts
    // it: 800 live bytes plus -800 gives 0. fetch_add returns the old total, hence the second
    // addition.
    const uint64_t now = g_live.fetch_add(uint64_t(bytes)) + uint64_t(bytes);
    uint64_t peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this total is recorded or another
    // thread has stored one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now))
    {
    }
}

// Asks for transparent huge pages before the memory is first written: the
// scoring reads one cell per position from all over a stored table, and with
// small pages nearly every such read also misses the TLB. Only advice.
void adviseHugePages(void* p, uint64_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= 2 * HUGE_PAGE)
        madvise(p, bytes & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
}  // namespace

uint64_t PairTable::liveBytes()
{
    return g_live.load();
}

uint64_t PairTable::peakBytes()
{
    return g_peak.load();
}

void PairTable::resetPeakBytes()
{
    g_peak.store(g_live.load());
}

void PairTable::Cells::reset(uint64_t n)
{
    std::free(_data);
    // _size still holds the old count here, so exactly what was added at allocation is taken off.
    if (_size)
        countCells(-int64_t(_size * sizeof(double)));
    _data = nullptr;
    _size = 0;
    if (n == 0)
        return;
    const uint64_t bytes = n * sizeof(double);
    void* p = nullptr;
    // From 4 MiB up the block starts on a 2 MiB boundary, otherwise on 64 bytes. The size is
    // rounded up to the alignment: 9 doubles are 72 bytes and take 128, but only the 72 are
    // counted.
    const uint64_t align = bytes >= 2 * HUGE_PAGE ? HUGE_PAGE : 64;
    if (posix_memalign(&p, size_t(align), size_t((bytes + align - 1) / align * align)) != 0)
        throw std::bad_alloc();
    adviseHugePages(p, bytes);
    _data = static_cast<double*>(p);
    _size = n;
    countCells(int64_t(bytes));
}

void PairTable::allocate(uint64_t w, uint64_t h)
{
    ++_version;
    release();
    if (w == 0 || h == 0)
        return;
    width = w;
    height = h;
    _cells.reset(w * h);
}

void PairTable::takeFrom(PairTable& other)
{
    if (&other == this)
        return;
    release();
    ++other._version;
    width = other.width;
    height = other.height;
    std::swap(_cells, other._cells);
    std::swap(_byVar, other._byVar);
    _col0.swap(other._col0);
    _refClass.swap(other._refClass);
    _varClass.swap(other._varClass);
    _classCells.swap(other._classCells);
    _varClasses = other._varClasses;
    other.release();
}

void PairTable::setClasses(uint64_t w, uint64_t h, std::vector<uint32_t> refClass, std::vector<uint32_t> varClass,
                           std::vector<double> classCells, uint32_t varClasses)
{
    ++_version;
    release();
    if (w == 0 || h == 0)
        return;
    width = w;
    height = h;
    _refClass = std::move(refClass);
    _varClass = std::move(varClass);
    _classCells = std::move(classCells);
    _varClasses = varClasses;
}

void PairTable::finish(bool withByVar)
{
    ++_version;
    if (!stored())
        return;
    _col0.resize(height);
    for (uint64_t r = 0; r < height; ++r)
        _col0[r] = _cells[r * width];
    if (!withByVar)
        return;
    allocateByVar();
    fillByVar(0, width);
}

void PairTable::allocateByVar()
{
    ++_version;
    _byVar.reset(stored() ? width * height : 0);
}

void PairTable::dropByVar()
{
    ++_version;
    _byVar.reset(0);
}

void PairTable::fillByVar(uint64_t c0, uint64_t c1)
{
    // In tiles: a plain column walk misses the cache on every write.
    const uint64_t T = 64;
    // Each c writes only its own row of the copy, so calls over disjoint column ranges can run in
    // parallel once the copy is allocated.
    for (uint64_t r0 = 0; r0 < height; r0 += T)
        for (uint64_t cb = c0; cb < c1; cb += T)
        {
            const uint64_t r1 = std::min(height, r0 + T), ce = std::min(c1, cb + T);
            for (uint64_t r = r0; r < r1; ++r)
            {
                const double* src = row(r);
                for (uint64_t c = cb; c < ce; ++c)
                    _byVar[c * height + r] = src[c];
            }
        }
}

void PairTable::set(uint64_t r, uint64_t c, double value)
{
    ++_version;
    if (byClasses())
    {
        // The classes are expanded into a local block while operator() can still read them;
        // release() then drops them and zeroes width and height, hence the saved w and h.
        const uint64_t w = width, h = height;
        Cells cells;
        cells.reset(w * h);
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x)
                cells[y * w + x] = (*this)(y, x);
        release();
        width = w;
        height = h;
        std::swap(_cells, cells);
        finish(false);
    }
    _cells[r * width + c] = value;
    // _col0 is empty until finish() has run, so the size test skips it before then.
    if (c == 0 && r < _col0.size())
        _col0[r] = value;
    if (hasByVar())
        _byVar[c * height + r] = value;
}

void PairTable::release()
{
    ++_version;
    width = height = 0;
    _cells.reset(0);
    _byVar.reset(0);
    std::vector<double>().swap(_col0);
    std::vector<uint32_t>().swap(_refClass);
    std::vector<uint32_t>().swap(_varClass);
    std::vector<double>().swap(_classCells);
    _varClasses = 0;
}

uint64_t PairTable::bytes() const
{
    return (_cells.size() + _byVar.size() + _col0.size() + _classCells.size()) * sizeof(double) +
           (_refClass.size() + _varClass.size()) * sizeof(uint32_t);
}
