#include "SequencePolish.h"

#include <algorithm>

SequencePolish::SequencePolish(const SimpleGraph& s, const SimpleGraph& l, const std::vector<Similarity>& pairs,
                               double weight)
    : _s(s), _l(l), _weight(std::min(1.0, std::max(0.0, weight))), _start(size_t(s.nodeCount()) + 1, 0),
      _fixed(s.nodeCount(), false)
{
    std::vector<Similarity> sorted;
    sorted.reserve(pairs.size());
    for (const Similarity& p : pairs)
        if (p.s < s.nodeCount() && p.l < l.nodeCount() && p.value > 0)
            sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end(),
              [](const Similarity& a, const Similarity& b) { return a.s != b.s ? a.s < b.s : a.l < b.l; });
    for (const Similarity& p : sorted)
    {
        // A pair given twice keeps its highest value.
        if (!_partner.empty() && _start[p.s + 1] > 0 && _partner.back() == p.l)
        {
            _value.back() = std::max(_value.back(), std::min(1.0, p.value));
            continue;
        }
        _partner.push_back(p.l);
        _value.push_back(std::min(1.0, p.value));
        ++_start[p.s + 1];
    }
    for (size_t i = 1; i < _start.size(); ++i)
        _start[i] += _start[i - 1];
}

void SequencePolish::fix(uint32_t s)
{
    if (s < _fixed.size())
        _fixed[s] = true;
}

double SequencePolish::_Sim(uint32_t s, uint32_t l) const
{
    const uint32_t* first = _partner.data() + _start[s];
    const uint32_t* last = _partner.data() + _start[s + 1];
    const uint32_t* it = std::lower_bound(first, last, l);
    return it != last && *it == l ? _value[size_t(it - _partner.data())] : 0.0;
}

int64_t SequencePolish::_ConservedAt(const std::vector<uint32_t>& map, uint32_t s, uint32_t l, uint32_t skip) const
{
    int64_t c = 0;
    const uint32_t* n = _s.neighbours(s);
    for (uint32_t k = 0; k < _s.degree(s); ++k)
        if (n[k] != skip && _l.hasEdge(l, map[n[k]]))
            ++c;
    return c;
}

double SequencePolish::sequence(const std::vector<uint32_t>& map) const
{
    double q = 0;
    for (uint32_t s = 0; s < map.size(); ++s)
        q += _Sim(s, map[s]);
    return map.empty() ? 0 : q / double(map.size());
}

double SequencePolish::value(const std::vector<uint32_t>& map) const
{
    int64_t conserved = 0;
    for (uint32_t s = 0; s < map.size(); ++s)
        conserved += _ConservedAt(map, s, map[s], 0xFFFFFFFFu);
    const double ec = _s.edgeCount() ? double(conserved / 2) / double(_s.edgeCount()) : 0;
    return (1 - _weight) * ec + _weight * sequence(map);
}

uint64_t SequencePolish::improve(std::vector<uint32_t>& map, unsigned passes) const
{
    const uint32_t nS = _s.nodeCount();
    if (_weight <= 0 || map.size() != nS || nS == 0)
        return 0;
    const uint32_t kNone = 0xFFFFFFFFu;
    std::vector<uint32_t> owner(_l.nodeCount(), kNone);
    for (uint32_t s = 0; s < nS; ++s)
        owner[map[s]] = s;
    // Gains in units of one conserved interaction.
    const double perEdge = _s.edgeCount() ? (1 - _weight) / double(_s.edgeCount()) : 0;
    const double perSim = _weight / double(nS);
    const double eps = 1e-12;
    uint64_t moves = 0;
    for (unsigned pass = 0; pass < passes; ++pass)
    {
        uint64_t before = moves;
        for (uint32_t a = 0; a < nS; ++a)
        {
            if (_fixed[a])
                continue;
            for (uint64_t k = _start[a]; k < _start[a + 1]; ++k)
            {
                const uint32_t x = map[a], y = _partner[k];
                if (y == x)
                    continue;
                const uint32_t b = owner[y];
                if (b != kNone && _fixed[b])
                    continue;
                double gain;
                if (b == kNone)
                    gain = perEdge * double(_ConservedAt(map, a, y, kNone) - _ConservedAt(map, a, x, kNone)) +
                           perSim * (_value[k] - _Sim(a, x));
                else
                    gain = perEdge * double(_ConservedAt(map, a, y, b) - _ConservedAt(map, a, x, b) +
                                            _ConservedAt(map, b, x, a) - _ConservedAt(map, b, y, a)) +
                           perSim * (_value[k] + _Sim(b, x) - _Sim(a, x) - _Sim(b, y));
                if (gain <= eps)
                    continue;
                map[a] = y;
                owner[y] = a;
                if (b == kNone)
                    owner[x] = kNone;
                else
                {
                    map[b] = x;
                    owner[x] = b;
                }
                ++moves;
            }
        }
        if (moves == before)
            break;
    }
    return moves;
}
