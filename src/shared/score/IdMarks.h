#pragma once
// Marks on node ids with two bits each, for the neighbours of one node at a
// time. A stamp per mark: marks of an earlier round read as unmarked, so
// nothing is cleared between rounds. Small enough to stay in the first-level
// cache for the networks this program aligns, where a table of edges would be
// of the size of the network's square.
#include <algorithm>
#include <cstdint>
#include <vector>

class IdMarks
{
public:
    // A new round over ids 0 .. ids - 1, all unmarked.
    void begin(size_t ids)
    {
        if (_at.size() < ids)
            _at.assign(ids, 0);
        if (++_stamp >= (1u << 30))
        {
            std::fill(_at.begin(), _at.end(), 0);
            _stamp = 1;
        }
        _mark = _stamp << 2;
    }
    void set(uint32_t id, uint32_t bits) { _at[id] = _mark | bits; }
    // The bits of an id marked in this round, 0 for any other.
    uint32_t bits(uint32_t id) const
    {
        const uint32_t e = _at[id];
        return (e >> 2) == _stamp ? (e & 3u) : 0u;
    }
    bool has(uint32_t id) const { return (_at[id] >> 2) == _stamp; }

private:
    std::vector<uint32_t> _at;
    uint32_t _stamp = 0;
    uint32_t _mark = 0;
};
