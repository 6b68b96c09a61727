/*
 * Climbs from a given alignment to one with a better weighted sum of conserved interactions and
 * sequence similarity. The constructor packs the similar pairs into rows per protein of S, and
 * fix() marks proteins before the search starts. improve() alternates two sweeps, single moves or
 * swaps and then the two-protein chains of _Chain, until neither finds a gain, the passes run out
 * or it is stopped. Both sweeps change `map` and its inverse `owner` together, and each step
 * relies on the two agreeing. bySequence() builds another alignment from the same rows.
 */
#include "SequencePolish.h"

#include <algorithm>

namespace
{
// Moves tried per protein and pass beyond its similar proteins: enough for the
// neighbourhoods of ordinary proteins, bounded at hubs.
const size_t kMaxCandidates = 256;
} // namespace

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
            // The sort compares only the two proteins, so repeats arrive in no particular order of
            // value and the maximum has to be taken here.
            _value.back() = std::max(_value.back(), std::min(1.0, p.value));
            continue;
        }
        _partner.push_back(p.l);
        _value.push_back(std::min(1.0, p.value));
        ++_start[p.s + 1];
    }
    // Until here _start[s + 1] is the length of row s; the sums make it the end of row s and the
    // beginning of the next.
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

// Only s is thought of as moved to l; its neighbours are read where `map` has them now. Passing
// 0xFFFFFFFF as `skip` leaves nothing out, as no protein has that index.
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
    // Proteins without a listed similarity still count in the divisor: similarities 0.8, 0.4, 0
    // and 0 give 1.2 / 4 = 0.3.
    return map.empty() ? 0 : q / double(map.size());
}

double SequencePolish::value(const std::vector<uint32_t>& map) const
{
    int64_t conserved = 0;
    for (uint32_t s = 0; s < map.size(); ++s)
        conserved += _ConservedAt(map, s, map[s], 0xFFFFFFFFu);
    // The loop meets each conserved interaction from both its ends, hence the halving. An S
    // without interactions has EC 0 instead of a division by zero.
    const double ec = _s.edgeCount() ? double(conserved / 2) / double(_s.edgeCount()) : 0;
    return (1 - _weight) * ec + _weight * sequence(map);
}

uint64_t SequencePolish::improve(std::vector<uint32_t>& map, unsigned passes, const std::function<bool()>& stop) const
{
    const uint32_t nS = _s.nodeCount();
    // With weight 0 the map is left as it is, even where a move would conserve more interactions.
    if (_weight <= 0 || map.size() != nS || nS == 0)
        return 0;
    const uint32_t kNone = 0xFFFFFFFFu;
    // The inverse of `map`, kNone where a protein of L is free. It needs every entry of `map` to
    // be set and no partner to occur twice.
    std::vector<uint32_t> owner(_l.nodeCount(), kNone);
    for (uint32_t s = 0; s < nS; ++s)
        owner[map[s]] = s;
    // Gains in units of one conserved interaction.
    const double perEdge = _s.edgeCount() ? (1 - _weight) / double(_s.edgeCount()) : 0;
    // With weight 0.5, 100 interactions and 50 proteins, an interaction is worth 0.005 and a full
    // similarity 0.01. A move that loses one interaction then pays only if it gains more than 0.5
    // in similarity.
    const double perSim = _weight / double(nS);
    const double eps = 1e-12;
    uint64_t moves = 0;
    std::vector<uint32_t> candidates;
    std::vector<uint32_t> mark(_l.nodeCount(), kNone);
    for (unsigned pass = 0; pass < passes; ++pass)
    {
        uint64_t before = moves;
        for (uint32_t a = 0; a < nS; ++a)
        {
            // Between two moves `map` is a complete one-to-one alignment, so stopping here leaves
            // the caller a usable result.
            if (a % 256 == 0 && stop && stop())
                return moves;
            if (_fixed[a])
                continue;
            // The similar proteins, then those beside the partners of a's
            // neighbours, where a would conserve interactions.
            candidates.assign(_partner.begin() + int64_t(_start[a]), _partner.begin() + int64_t(_start[a + 1]));
            for (uint32_t y : candidates)
                mark[y] = a;
            const uint32_t* n = _s.neighbours(a);
            // The limit covers the whole list, but the similar proteins are never cut: 200 of them
            // leave room for 56 more, 300 leave none.
            for (uint32_t i = 0; i < _s.degree(a) && candidates.size() < kMaxCandidates; ++i)
            {
                const uint32_t m = map[n[i]];
                const uint32_t* nl = _l.neighbours(m);
                for (uint32_t j = 0; j < _l.degree(m) && candidates.size() < kMaxCandidates; ++j)
                    if (mark[nl[j]] != a)
                    {
                        mark[nl[j]] = a;
                        candidates.push_back(nl[j]);
                    }
            }
            for (uint32_t y : candidates)
            {
                // Read anew for every candidate, because an accepted move changes where a stands
                // and the remaining candidates are then judged from there.
                const uint32_t x = map[a];
                if (y == x)
                    continue;
                const uint32_t b = owner[y];
                if (b != kNone && _fixed[b])
                    continue;
                // In a swap the interaction between a and b is skipped: it joins the same two
                // proteins of L before and after. Counting it would also go wrong, since `map`
                // still has b at y while a is tried there.
                double gain;
                if (b == kNone)
                    gain = perEdge * double(_ConservedAt(map, a, y, kNone) - _ConservedAt(map, a, x, kNone)) +
                           perSim * (_Sim(a, y) - _Sim(a, x));
                else
                    gain = perEdge * double(_ConservedAt(map, a, y, b) - _ConservedAt(map, a, x, b) +
                                            _ConservedAt(map, b, x, a) - _ConservedAt(map, b, y, a)) +
                           perSim * (_Sim(a, y) + _Sim(b, x) - _Sim(a, x) - _Sim(b, y));
                // Rounding noise must not pass for a gain, or proteins could be moved back and
                // forth without end.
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
        // Proteins still on a partner without similarity may be held back by an occupied place
        // that no single swap frees at a profit. A successful chain counts as one move although
        // two proteins change partners.
        for (uint32_t a = 0; a < nS; ++a)
        {
            if (a % 256 == 0 && stop && stop())
                return moves;
            if (!_fixed[a] && _Sim(a, map[a]) == 0 && _Chain(a, map, owner))
                ++moves;
        }
        if (moves == before)
            break;
    }
    return moves;
}

double SequencePolish::_ConservedAround(const std::vector<uint32_t>& map, const std::vector<uint32_t>& moved) const
{
    double c = 0;
    for (uint32_t u : moved)
    {
        const uint32_t* n = _s.neighbours(u);
        // Both ends are looked up in `map`, so this serves before and after a change. An
        // interaction between two moved proteins is met twice and adds 0.5 each time; one with an
        // unmoved protein is met once and adds 1.
        for (uint32_t k = 0; k < _s.degree(u); ++k)
            if (_l.hasEdge(map[u], map[n[k]]))
                c += std::find(moved.begin(), moved.end(), n[k]) != moved.end() ? 0.5 : 1.0;
    }
    return c;
}

// Takes the first chain that raises the value, not the best one. The caller must have checked that
// a itself is not fixed.
bool SequencePolish::_Chain(uint32_t a, std::vector<uint32_t>& map, std::vector<uint32_t>& owner) const
{
    const uint32_t kNone = 0xFFFFFFFFu;
    const double perEdge = _s.edgeCount() ? (1 - _weight) / double(_s.edgeCount()) : 0;
    const double perSim = _weight / double(_s.nodeCount());
    const uint32_t x = map[a];
    // chain[i] moves to place[i]; the place of the last is free (or x).
    std::vector<uint32_t> chain, place;
    std::vector<uint32_t> old;
    auto tryChain = [&]() {
        std::vector<uint32_t> moved = chain;
        old.clear();
        double simBefore = 0, simAfter = 0;
        for (size_t i = 0; i < chain.size(); ++i)
        {
            old.push_back(map[chain[i]]);
            simBefore += _Sim(chain[i], map[chain[i]]);
            simAfter += _Sim(chain[i], place[i]);
        }
        // The count before must be taken while `map` is unchanged. The trial is then written into
        // `map` itself and undone if it does not pay; `owner` is touched only on success.
        const double before = _ConservedAround(map, moved);
        for (size_t i = 0; i < chain.size(); ++i)
            map[chain[i]] = place[i];
        const double after = _ConservedAround(map, moved);
        if (perEdge * (after - before) + perSim * (simAfter - simBefore) > 1e-12)
        {
            // All old places are cleared before any new one is set, since they can overlap. If a
            // goes from x to y and b from y to x, a single loop would set owner[y] to a and then
            // wipe it while clearing b's old place.
            for (size_t i = 0; i < chain.size(); ++i)
                owner[old[i]] = kNone;
            for (size_t i = 0; i < chain.size(); ++i)
                owner[place[i]] = chain[i];
            return true;
        }
        for (size_t i = 0; i < chain.size(); ++i)
            map[chain[i]] = old[i];
        return false;
    };
    // a -> y (owned by b) -> z (free, or x).
    for (uint64_t i = _start[a]; i < _start[a + 1]; ++i)
    {
        const uint32_t y = _partner[i], b = owner[y];
        if (y == x || b == kNone || _fixed[b])
            continue; // free: a plain move, tried before
        for (uint64_t j = _start[b]; j < _start[b + 1]; ++j)
        {
            const uint32_t z = _partner[j];
            if (z == y)
                continue;
            // An occupied z ends the chain, as its owner would have to move too; x is the
            // exception, because a is just leaving it.
            const uint32_t c = owner[z];
            if (c != kNone && z != x)
                continue;
            chain = {a, b};
            place = {y, z};
            if (tryChain())
                return true;
        }
    }
    return false;
}

// Follows the same stages as SequenceLedStart::build, on this class's own rows; a change to one
// does not reach the other.
std::vector<uint32_t> SequencePolish::bySequence(const std::vector<uint32_t>& map) const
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
    // Being stable, the sort leaves equal values in order of the protein of S, then of L, so the
    // same input gives the same alignment.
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
        // Placements made earlier in this loop count as well, so the result depends on the order
        // of S. Among equal gains the first one found stays.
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
            // Reached when no placed neighbour has a free protein beside its partner: the lowest
            // free index is taken.
            while (taken[freeL[next]])
                ++next;
            best = freeL[next];
        }
        out[a] = best;
        taken[best] = true;
    }
    return out;
}
