/*
 * Packs scored node pairs into compressed sparse rows and looks them up. build() checks, sorts and
 * deduplicates the pairs, then fills _node and _value in parallel, with _start bounding each row's
 * slice. The ascending partners within a row are what the binary search in at() relies on, and
 * sumOver() adds up its results. transposed() sends the swapped pairs through build() again.
 */
#include "SequenceTable.h"

#include <algorithm>
#include <cmath>

bool SequenceTable::build(const std::vector<Pair>& pairs, uint32_t n1, uint32_t n2, std::string& error)
{
    struct Entry
    {
        uint32_t a, b;
        double value;
        size_t order;
    };
    std::vector<Entry> entries;
    entries.reserve(pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k)
    {
        const Pair& p = pairs[k];
        if (p.node1 >= n1 || p.node2 >= n2)
        {
            error = "the sequence pair (" + std::to_string(p.node1) + ", " + std::to_string(p.node2) +
                    ") is outside the networks";
            return false;
        }
        const double s = std::isnan(p.similarity) ? 0.0 : std::min(1.0, std::max(0.0, p.similarity));
        entries.push_back({p.node1, p.node2, s, k});
    }
    // The last of a pair listed twice wins.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) {
                  // Of equal pairs the later listing sorts first, so the loop below keeps it and
                  // skips the rest.
                  return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.order > y.order;
              });
    // Members change only from here on, so a rejected list leaves the earlier table intact.
    _n1 = n1;
    _n2 = n2;
    _start.assign(size_t(n1) + 1, 0);
    _node.clear();
    _value.clear();
    for (size_t k = 0; k < entries.size(); ++k)
    {
        if (k > 0 && entries[k].a == entries[k - 1].a && entries[k].b == entries[k - 1].b)
            continue;
        _node.push_back(entries[k].b);
        _value.push_back(entries[k].value);
        ++_start[entries[k].a + 1];
    }
    // Turns counts into offsets: rows of 2, 0 and 1 entries go from 0,2,0,1 to 0,2,2,3.
    for (size_t u = 0; u < n1; ++u)
        _start[u + 1] += _start[u];
    return true;
}

SequenceTable SequenceTable::transposed() const
{
    std::vector<Pair> pairs;
    pairs.reserve(_node.size());
    for (uint32_t u = 0; u < _n1; ++u)
        for (uint64_t k = _start[u]; k < _start[u + 1]; ++k)
            pairs.push_back({_node[k], u, _value[k]});
    SequenceTable t;
    std::string error;
    // Stored ids already lie below _n1 and _n2, so the range check cannot fail.
    t.build(pairs, _n2, _n1, error);
    return t;
}

double SequenceTable::sumOver(const std::vector<uint32_t>& partner) const
{
    double sum = 0;
    // Rows beyond a shorter partner list add nothing; surplus partners are ignored.
    for (uint32_t u = 0; u < partner.size() && u < _n1; ++u)
        if (partner[u] != 0xffffffffu)
            sum += at(u, partner[u]);
    return sum;
}

double SequenceTable::at(uint32_t u, uint32_t b) const
{
    if (u >= _n1 || _node.empty())
        return 0;
    const uint32_t* first = _node.data() + _start[u];
    const uint32_t* last = _node.data() + _start[u + 1];
    const uint32_t* it = std::lower_bound(first, last, b);
    // A b outside the second network is simply not found and gives 0.
    return it != last && *it == b ? _value[size_t(it - _node.data())] : 0.0;
}
