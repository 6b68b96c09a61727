/*
 * Builds a one-to-one alignment that favours sequence similarity, and scores an alignment by its
 * mean similarity. The constructor packs the usable pairs into one row per protein of S; _Sim
 * searches these rows and build() ranks them. Calls to fix() must come before build(), which reads
 * the fixed marks and changes no member. The stages of build() share `out` and `taken`, so a later
 * stage only fills what earlier ones left open.
 */
#include "SequenceLedStart.h"

#include <algorithm>

SequenceLedStart::SequenceLedStart(const SimpleGraph& s, const SimpleGraph& l, const std::vector<Similarity>& pairs)
    : _s(s), _l(l), _start(size_t(s.nodeCount()) + 1, 0),
      _fixed(s.nodeCount(), false)
{
    std::vector<Similarity> sorted;
    sorted.reserve(pairs.size());
    for (const Similarity& p : pairs)
        if (p.node1 < s.nodeCount() && p.node2 < l.nodeCount() && p.similarity > 0)
            sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end(),
              [](const Similarity& a, const Similarity& b) {
        return a.node1 != b.node1 ? a.node1 < b.node1 : a.node2 < b.node2;
    });
    // During this loop _start[node1 + 1] is only the row's count so far. Above 0 it tells that the
    // last stored partner belongs to this same row, so an equal partner is a repeat and not the
    // end of the row before.
    for (const Similarity& p : sorted)
    {
        // A pair given twice keeps its highest value.
        if (!_partner.empty() && _start[p.node1 + 1] > 0 && _partner.back() == p.node2)
        {
            _value.back() = std::max(_value.back(), std::min(1.0, p.similarity));
            continue;
        }
        _partner.push_back(p.node2);
        _value.push_back(std::min(1.0, p.similarity));
        ++_start[p.node1 + 1];
    }
    // Running sums turn the counts into row bounds: rows of 2, 0 and 1 pairs stand as 0, 2, 0, 1
    // and become 0, 2, 2, 3, which leaves the middle row empty.
    for (size_t i = 1; i < _start.size(); ++i)
        _start[i] += _start[i - 1];
}

void SequenceLedStart::fix(uint32_t s)
{
    if (s < _fixed.size())
        _fixed[s] = true;
}

double SequenceLedStart::_Sim(uint32_t s, uint32_t l) const
{
    const uint32_t* first = _partner.data() + _start[s];
    const uint32_t* last = _partner.data() + _start[s + 1];
    // The binary search relies on the partners ascending within a row. An unlisted pair counts as
    // similarity 0.
    const uint32_t* it = std::lower_bound(first, last, l);
    return it != last && *it == l ? _value[size_t(it - _partner.data())] : 0.0;
}

double SequenceLedStart::sequence(const std::vector<uint32_t>& map) const
{
    double q = 0;
    for (uint32_t s = 0; s < map.size(); ++s)
        q += _Sim(s, map[s]);
    return map.empty() ? 0 : q / double(map.size());
}

std::vector<uint32_t> SequenceLedStart::build(const std::vector<uint32_t>& map) const
{
    const uint32_t nS = _s.nodeCount(), kNone = 0xFFFFFFFFu;
    std::vector<uint32_t> out(nS, kNone);
    std::vector<bool> taken(_l.nodeCount(), false);
    for (uint32_t a = 0; a < nS; ++a)
        if (_fixed[a])
        {
            out[a] = map[a];
            taken[map[a]] = true;
        }
    std::vector<uint64_t> order(_partner.size());
    std::vector<uint32_t> rowOf(_partner.size());
    for (uint32_t a = 0; a < nS; ++a)
        for (uint64_t k = _start[a]; k < _start[a + 1]; ++k)
            rowOf[k] = a;
    for (uint64_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Indices are sorted, not the rows, which _Sim still needs in place. The choice is greedy:
    // with 0-0 at 0.9, 1-0 at 0.85 and 0-1 at 0.8, pair 0-0 is taken and blocks both others.
    std::stable_sort(order.begin(), order.end(), [&](uint64_t x, uint64_t y) { return _value[x] > _value[y]; });
    for (uint64_t k : order)
    {
        const uint32_t a = rowOf[k], b = _partner[k];
        if (out[a] == kNone && !taken[b])
        {
            out[a] = b;
            taken[b] = true;
        }
    }
    for (uint32_t a = 0; a < nS; ++a)
        if (out[a] == kNone && !taken[map[a]])
        {
            out[a] = map[a];
            taken[map[a]] = true;
        }
    // The rest by the interactions they would conserve with what is placed.
    std::vector<uint32_t> freeL;
    for (uint32_t b = 0; b < _l.nodeCount(); ++b)
        if (!taken[b])
            freeL.push_back(b);
    size_t next = 0;
    for (uint32_t a = 0; a < nS; ++a)
    {
        if (out[a] != kNone)
            continue;
        uint32_t best = kNone;
        int64_t bestGain = -1;
        const uint32_t* n = _s.neighbours(a);
        for (uint32_t i = 0; i < _s.degree(a); ++i)
        {
            const uint32_t m = out[n[i]];
            if (m == kNone)
                continue;
            const uint32_t* nl = _l.neighbours(m);
            for (uint32_t j = 0; j < _l.degree(m); ++j)
                if (!taken[nl[j]])
                {
                    int64_t gain = 0;
                    for (uint32_t t = 0; t < _s.degree(a); ++t)
                        gain += out[n[t]] != kNone && _l.hasEdge(nl[j], out[n[t]]);
                    if (gain > bestGain)
                    {
                        bestGain = gain;
                        best = nl[j];
                    }
                }
        }
        if (best == kNone)
        {
            // The cursor never has to step back, since a taken protein stays taken. It cannot run
            // off the end while `map` is one-to-one, because L then has at least as many proteins
            // as S.
            while (taken[freeL[next]])
                ++next;
            best = freeL[next];
        }
        out[a] = best;
        taken[best] = true;
    }
    return out;
}
