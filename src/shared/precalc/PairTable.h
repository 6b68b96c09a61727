#pragma once
// A score for every pair (reference id r, variable id c), r below height and c
// below width; id 0 stands for the empty side. Kept in one of two forms:
//  - stored: one double per cell, rows by reference id, no padding;
//  - by classes: each id has a class on its side and the cell is the value of
//    the two classes. A score that depends only on the degrees of the two
//    nodes needs no more than that, whatever the network size.
// A stored table also keeps column 0 apart (an empty variable side is read for
// every position of every alignment, and column 0 is the one the rows do not
// hold together), and on request a copy with variable ids as rows, for walks
// along one variable node. Both are filled by finish().
//
// allocate() is the only place where a stored table takes its memory.
#include <cstdint>
#include <utility>
#include <vector>

class PairTable
{
public:
    uint64_t width = 0;
    uint64_t height = 0;

    double operator()(uint64_t r, uint64_t c) const
    {
        if (!_cells.empty())
            return _cells[r * width + c];
        return _classCells[uint64_t(_refClass[r]) * _varClasses + _varClass[c]];
    }
    bool stored() const { return !_cells.empty(); }
    bool byClasses() const { return !_classCells.empty(); }

    // Stored form: row r (width cells), column 0 (height cells), and, when
    // finish() was asked for it, the cells of variable id c by reference id.
    const double* row(uint64_t r) const { return _cells.data() + r * width; }
    const double* emptyVarColumn() const { return _col0.data(); }
    bool hasByVar() const { return !_byVar.empty(); }
    const double* varRow(uint64_t c) const { return _byVar.data() + c * height; }

    // Class form: cell (r, c) = classCells()[refClass()[r] * varClasses() + varClass()[c]].
    const uint32_t* refClass() const { return _refClass.data(); }
    const uint32_t* varClass() const { return _varClass.data(); }
    const double* classCells() const { return _classCells.data(); }
    uint32_t varClasses() const { return _varClasses; }
    uint32_t refClasses() const { return _varClasses ? uint32_t(_classCells.size() / _varClasses) : 0; }

    // Stored form with undefined contents (a zero side releases everything).
    void allocate(uint64_t w, uint64_t h);
    double* rowForWriting(uint64_t r) { return _cells.data() + r * width; }
    // Takes over another table, which ends empty.
    void takeFrom(PairTable& other);
    void setClasses(uint64_t w, uint64_t h, std::vector<uint32_t> refClass, std::vector<uint32_t> varClass,
                    std::vector<double> classCells, uint32_t varClasses);
    // After the cells of a stored table are written: column 0, and the copy by
    // variable id when withByVar is set. Does nothing to a table by classes.
    void finish(bool withByVar);
    // The copy by variable id in two steps, so that pieces of columns can be
    // filled in parallel: allocateByVar, then fillByVar over [c0, c1).
    void allocateByVar();
    void fillByVar(uint64_t c0, uint64_t c1);
    // Without the copy, walks along a variable node read the column.
    void dropByVar();
    // One cell, in either form (a table by classes becomes stored first);
    // what finish() derived is kept in step.
    void set(uint64_t r, uint64_t c, double value);
    void release();
    // Memory held, in bytes.
    uint64_t bytes() const;
    // Changes with every change of the table, for what is derived from it.
    uint64_t version() const { return _version; }

    // Bytes of cells all stored tables hold now, and the most they held at
    // once since resetPeakBytes(): what a preparation really takes.
    static uint64_t liveBytes();
    static uint64_t peakBytes();
    static void resetPeakBytes();

    PairTable() = default;
    PairTable(const PairTable&) = delete;
    PairTable& operator=(const PairTable&) = delete;

private:
    // Uninitialised doubles, aligned for huge pages when large.
    class Cells
    {
    public:
        Cells() = default;
        ~Cells() { reset(0); }
        Cells(Cells&& o) noexcept : _data(o._data), _size(o._size) { o._data = nullptr, o._size = 0; }
        Cells& operator=(Cells&& o) noexcept
        {
            std::swap(_data, o._data);
            std::swap(_size, o._size);
            return *this;
        }
        void reset(uint64_t n);
        double* data() { return _data; }
        const double* data() const { return _data; }
        uint64_t size() const { return _size; }
        bool empty() const { return _size == 0; }
        double& operator[](uint64_t i) { return _data[i]; }
        const double& operator[](uint64_t i) const { return _data[i]; }

    private:
        double* _data = nullptr;
        uint64_t _size = 0;
    };

    Cells _cells;
    std::vector<double> _col0;
    Cells _byVar;
    std::vector<uint32_t> _refClass;
    std::vector<uint32_t> _varClass;
    std::vector<double> _classCells;
    uint32_t _varClasses = 0;
    uint64_t _version = 0;
};
