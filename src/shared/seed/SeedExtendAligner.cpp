/*
 * Aligns two networks by growing a one-to-one node mapping: pairing two nodes turns their free
 * neighbours into candidate pairs, and the candidate with the most aligned neighbour pairs is
 * taken next, or a seed when no candidate is left. Inside, the smaller network is A and the other
 * B; the setters and results translate from and to the caller's order. The setters fill the
 * similarity tables and prepare() ranks seeds from them, so it belongs after the signatures and
 * sequence similarities are set; unprepared rows are ranked during growth. The changing state of a
 * run lives in its own Growth object, so several seeds can share one aligner across threads. A
 * finished growth is polished by hill climbing, and improve() applies only that step to a given
 * alignment.
 */
#include "SeedExtendAligner.h"
#include "AlignmentObjective.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

#include "MTRand.h"
#include "ThreadPool.h"

namespace
{

// For each orbit, the number of orbits it depends on (itself included); an orbit
// that many others imply says less on its own and weighs less.
const unsigned kOrbitDependencies[SeedExtendAligner::kOrbits] = {
    1,  2,  2,  4,  3,  4,  3,  3,  6,  5,  8,  7,  11, 12, 15, 4,  6,  5,  4,  5,  6,  6,  4,  4,  9,
    11, 14, 6,  10, 12, 10, 8,  12, 10, 9,  7,  9,  12, 10, 13, 23, 21, 21, 21, 13, 12, 19, 20, 24, 14,
    13, 21, 17, 24, 27, 28, 16, 37, 28, 37, 43, 32, 25, 36, 31, 42, 55, 56, 55, 37, 62, 69, 72};

// Four floats computed on at once. _Similarity steps through a signature row four entries at a
// time, so kStride has to be a multiple of four.
typedef float Lanes __attribute__((vector_size(16)));

std::string str(uint64_t v)
{
    return std::to_string(v);
}

// Candidate pairs of one growing alignment: pair -> (aligned neighbour pairs, similarity rank).
class PairTable
{
public:
    // The key holds a in its high 32 bits and b in its low 32. A reference returned by get() is
    // valid only until the next get(), which may move the slots.
    struct Slot
    {
        uint64_t key;
        uint32_t count;
        uint32_t rank;
    };

    // The slot count starts at a power of two and only doubles, so size - 1 works as a bit mask
    // for wrapping indices.
    PairTable() : _size(0) { _slots.assign(1024, Slot{kEmpty, 0, 0}); }

    // The slot of (a, b); `fresh` tells whether it was just made (count 0).
    Slot& get(uint32_t a, uint32_t b, bool& fresh)
    {
        // At most half of the slots are in use, so a probe for an absent key always meets an empty
        // slot and ends. With 1024 slots and 512 pairs stored, the next call doubles the table
        // first.
        if ((_size + 1) * 2 > _slots.size())
            _grow();
        const uint64_t key = uint64_t(a) << 32 | b;
        const size_t mask = _slots.size() - 1;
        for (size_t i = _hash(key) & mask;; i = (i + 1) & mask)
        {
            Slot& s = _slots[i];
            if (s.key == key)
            {
                fresh = false;
                return s;
            }
            if (s.key == kEmpty)
            {
                s.key = key;
                ++_size;
                fresh = true;
                return s;
            }
        }
    }

    // Gives 0 for a pair that was never stored. It doesn't insert, so Slot references held by a
    // caller stay valid; push() relies on this while pair() holds one.
    uint32_t count(uint32_t a, uint32_t b) const
    {
        const uint64_t key = uint64_t(a) << 32 | b;
        const size_t mask = _slots.size() - 1;
        for (size_t i = _hash(key) & mask;; i = (i + 1) & mask)
        {
            if (_slots[i].key == key)
                return _slots[i].count;
            if (_slots[i].key == kEmpty)
                return 0;
        }
    }

private:
    // Marks an unused slot. It equals the key of the pair with all bits set in both node numbers,
    // so that pair cannot be stored.
    static const uint64_t kEmpty = ~uint64_t(0);

    static size_t _hash(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20); }

    // Each key is placed again by probing, because its position depends on the mask. Keys are
    // unique in the old table, so looking for an empty slot is enough and no key needs comparing.
    void _grow()
    {
        std::vector<Slot> old(_slots.size() * 2, Slot{kEmpty, 0, 0});
        old.swap(_slots);
        const size_t mask = _slots.size() - 1;
        for (const Slot& s : old)
        {
            if (s.key == kEmpty)
                continue;
            size_t i = _hash(s.key) & mask;
            while (_slots[i].key != kEmpty)
                i = (i + 1) & mask;
            _slots[i] = s;
        }
    }

    std::vector<Slot> _slots;
    size_t _size;
};

// One heap entry per increase of a pair's count, so a pair can be in the heap several times;
// Growth::live() tells which entry is current. The largest entry is on top: count 3 with rank 10
// comes before count 2 with rank 900, and the rank matters only between equal counts.
struct Entry
{
    uint32_t count; // aligned neighbour pairs when pushed
    uint32_t rank;  // similarity rank
    uint32_t tie;   // random
    uint32_t a, b;
    bool operator<(const Entry& o) const
    {
        if (count != o.count)
            return count < o.count;
        if (rank != o.rank)
            return rank < o.rank;
        return tie < o.tie;
    }
};

// One node's offer in the seed queue. Its rank may be out of date by the time it reaches the top,
// so nextSeed() checks it against the row before using it.
struct SeedEntry
{
    uint32_t rank; // of the node's best untaken candidate
    uint32_t tie;  // random
    uint32_t a;
    bool operator<(const SeedEntry& o) const
    {
        if (rank != o.rank)
            return rank < o.rank;
        return tie < o.tie;
    }
};

// A half-open range of rows [begin, end) of A for one job. The ranges don't overlap and each row
// has its own part of _seeds, so the jobs write without a lock.
struct RowChunk
{
    SeedExtendAligner* self;
    uint32_t begin, end;
};

// The result goes straight to *out, an element of the vector that alignMany() returns; that vector
// must not be resized while jobs are running.
struct AlignJob
{
    const SeedExtendAligner* self;
    uint32_t seed;
    std::vector<uint32_t>* out;
};

} // namespace

SeedExtendAligner::SeedExtendAligner(const SimpleGraph& g1, const SimpleGraph& g2)
    : SeedExtendAligner(g1, g2, Options())
{
}

// Keeps the addresses of both graphs, so they must outlive the aligner. Networks of equal size are
// not swapped. _seqStart begins as zeros, which makes every sequence row empty.
SeedExtendAligner::SeedExtendAligner(const SimpleGraph& g1, const SimpleGraph& g2, const Options& options)
    : _g1(g1), _g2(g2), _options(options), _swapped(g2.nodeCount() < g1.nodeCount()), _a(_swapped ? &g2 : &g1),
      _b(_swapped ? &g1 : &g2), _haveSignatures(false), _seqStart(size_t(_a->nodeCount()) + 1, 0), _seedsPerRow(0),
      _prepared(false)
{
    // The raw weight is 1 for an orbit that depends only on itself and nears 0 as the dependency
    // count nears kOrbits. Dividing by the sum makes the weights add up to 1, which bounds the
    // topological distance in _Similarity by 1.
    double sum = 0;
    for (unsigned i = 0; i < kOrbits; ++i)
        sum += 1.0 - std::log(double(kOrbitDependencies[i])) / std::log(double(kOrbits));
    _weights.fill(0.f);
    for (unsigned i = 0; i < kOrbits; ++i)
        _weights[i] = float((1.0 - std::log(double(kOrbitDependencies[i])) / std::log(double(kOrbits))) / sum);
    const uint32_t maxDegrees = _a->maxDegree() + _b->maxDegree();
    // Scales the degree sum of a pair to at most 1 in _SeedScore. Networks without edges get 0
    // instead of a division by zero.
    _degreeNorm = maxDegrees == 0 ? 0.0 : 1.0 / maxDegrees;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(_options.tieTolerance >= 0))
        _options.tieTolerance = 0;
    // std::max returns its first argument when the comparison is false, so a NaN weight turns into
    // 0 here as well.
    _options.sequenceWeight = std::min(1.0, std::max(0.0, _options.sequenceWeight));
    _options.seedDegreeWeight = std::min(1.0, std::max(0.0, _options.seedDegreeWeight));
    // Zero asks for an automatic limit that shrinks as B gains edges: 100,000 edges give 10,737
    // combinations, and from 262,144 edges on the lower bound of 4096 holds.
    if (_options.windowAbove == 0)
        _options.windowAbove = std::max<uint64_t>(4096, (uint64_t(1) << 30) / std::max<uint64_t>(1, _b->edgeCount()));
    // With zero, refresh() would ask for no candidates for an empty row, and growth without
    // prepared rows would find no seed.
    if (_options.seedsPerNode == 0)
        _options.seedsPerNode = 1;
}

// Both sizes are checked before anything is written, so a failed call leaves the earlier
// signatures in use. The arguments follow the caller's order of networks, and the rows are stored
// by A and B.
bool SeedExtendAligner::setSignatures(const std::vector<Signature>& s1, const std::vector<Signature>& s2,
                                      std::string& error)
{
    if (s1.size() != _g1.nodeCount())
    {
        error = "SeedExtendAligner: " + str(s1.size()) + " signatures for the " + str(_g1.nodeCount()) +
                " nodes of the first network";
        return false;
    }
    if (s2.size() != _g2.nodeCount())
    {
        error = "SeedExtendAligner: " + str(s2.size()) + " signatures for the " + str(_g2.nodeCount()) +
                " nodes of the second network";
        return false;
    }
    const std::vector<Signature>& sa = _swapped ? s2 : s1;
    const std::vector<Signature>& sb = _swapped ? s1 : s2;
    // Per orbit: the log count, and the weight over log(count + 2); the pair's
    // term is |log difference| over the log of the larger count, so the smaller
    // of the two quotients.
    auto fill = [this](const std::vector<Signature>& sigs, std::vector<float>& logs, std::vector<float>& scaled) {
        // Rows are kStride long, and entries from kOrbits on stay zero, so the padding adds
        // nothing to the sum in _Similarity.
        logs.assign(sigs.size() * kStride, 0.f);
        scaled.assign(sigs.size() * kStride, 0.f);
        for (size_t v = 0; v < sigs.size(); ++v)
            for (unsigned i = 0; i < kOrbits; ++i)
            {
                const double c = double(sigs[v][i]);
                logs[v * kStride + i] = float(std::log1p(c));
                // Adding 2 keeps the logarithm above zero even for a count of 0. Counts of 3 and 7
                // give |log 4 - log 8| / log 9, about 0.32 of the orbit's weight as distance.
                scaled[v * kStride + i] = float(_weights[i] / std::log(c + 2.0));
            }
    };
    fill(sa, _logA, _denA);
    fill(sb, _logB, _denB);
    _haveSignatures = true;
    // The seed rows were ranked with the old similarity. Until prepare() runs again, startSeeds()
    // ignores them and each growth ranks its own rows.
    _prepared = false;
    return true;
}

// The range check covers the whole list before the table is built, and members change only after
// the build succeeds, so an error keeps the earlier similarities. An empty table makes _Similarity
// use topology alone.
bool SeedExtendAligner::setSequenceSimilarity(const std::vector<SequenceSimilarity>& pairs, std::string& error)
{
    for (const SequenceSimilarity& p : pairs)
        if (p.node1 >= _g1.nodeCount() || p.node2 >= _g2.nodeCount())
        {
            error = "SeedExtendAligner: sequence similarity of the pair (" + str(p.node1) + ", " + str(p.node2) +
                    ") outside networks of " + str(_g1.nodeCount()) + " and " + str(_g2.nodeCount()) + " nodes";
            return false;
        }
    // The shared table's rules (clamped, a pair listed twice keeps the last),
    // in rows of A and in floats, which the growth reads at every step.
    SequenceTable table;
    if (!table.build(pairs, _g1.nodeCount(), _g2.nodeCount(), error))
        return false;
    // The table's rows are nodes of the first network, while _Sequence looks up rows of A, which
    // is the second network when swapped.
    if (_swapped)
        table = table.transposed();
    _seqStart.assign(size_t(_a->nodeCount()) + 1, 0);
    _seqNode.assign(table.size(), 0);
    _seqValue.assign(table.size(), 0.0f);
    // Row a covers [_seqStart[a], _seqStart[a + 1]): rows of 2, 0 and 3 entries give the starts 0,
    // 2, 2, 5. _Sequence searches a row by bisection, so the partners within a row must be
    // ascending.
    for (uint32_t a = 0; a < _a->nodeCount(); ++a)
    {
        for (uint64_t k = table.begin(a); k < table.end(a); ++k)
        {
            _seqNode[k] = table.partner(k);
            _seqValue[k] = float(table.value(k));
        }
        _seqStart[a + 1] = table.end(a);
    }
    _prepared = false;
    return true;
}

// Replaces the whole anchor set, and only after every pair has passed. The prepared seed rows stay
// valid, since anchors don't enter the seed score and growth skips nodes that are already paired.
bool SeedExtendAligner::setAnchors(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, std::string& error)
{
    std::vector<char> used1(_g1.nodeCount(), 0), used2(_g2.nodeCount(), 0);
    for (const auto& p : pairs)
    {
        const std::string what = "SeedExtendAligner: anchor (" + str(p.first) + ", " + str(p.second) + ")";
        if (p.first >= _g1.nodeCount() || p.second >= _g2.nodeCount())
        {
            error = what + " outside networks of " + str(_g1.nodeCount()) + " and " + str(_g2.nodeCount()) +
                    " nodes";
            return false;
        }
        // Keeps the anchors one-to-one. Repeating the same pair is an error too, because its nodes
        // are marked by the first occurrence.
        if (used1[p.first] || used2[p.second])
        {
            error = what + " shares a node with an earlier anchor";
            return false;
        }
        used1[p.first] = used2[p.second] = 1;
    }
    _anchors.clear();
    for (const auto& p : pairs)
        _anchors.push_back(_swapped ? std::make_pair(p.second, p.first) : p);
    return true;
}

double SeedExtendAligner::similarity(uint32_t u, uint32_t v) const
{
    return _swapped ? _Similarity(v, u) : _Similarity(u, v);
}

// Bisects the row of a for b. A pair without an entry counts as similarity 0.
double SeedExtendAligner::_Sequence(uint32_t a, uint32_t b) const
{
    const uint32_t* first = _seqNode.data() + _seqStart[a];
    const uint32_t* last = _seqNode.data() + _seqStart[a + 1];
    const uint32_t* it = std::lower_bound(first, last, b);
    return it != last && *it == b ? _seqValue[it - _seqNode.data()] : 0.0;
}

// Combines topology, from signatures if they were set and from degrees otherwise, with sequence
// similarity if there is any. The result is the same whichever thread asks, as it only reads the
// tables.
double SeedExtendAligner::_Similarity(uint32_t a, uint32_t b) const
{
    double topo;
    if (_haveSignatures)
    {
        const float* la = &_logA[size_t(a) * kStride];
        const float* lb = &_logB[size_t(b) * kStride];
        const float* wa = &_denA[size_t(a) * kStride];
        const float* wb = &_denB[size_t(b) * kStride];
        Lanes sum = {0, 0, 0, 0};
        for (unsigned i = 0; i < kStride; i += 4)
        {
            Lanes x, y, p, q;
            // Copied with memcpy because the float rows need not be aligned to 16 bytes, which
            // reading through a Lanes pointer would assume.
            std::memcpy(&x, la + i, sizeof x);
            std::memcpy(&y, lb + i, sizeof y);
            std::memcpy(&p, wa + i, sizeof p);
            std::memcpy(&q, wb + i, sizeof q);
            const Lanes d = x - y;
            // Both choices are made lane by lane: the first gives the absolute difference, the
            // second the quotient that belongs to the larger count.
            sum += (d < 0 ? -d : d) * (p < q ? p : q);
        }
        topo = 1.0 - (double(sum[0]) + sum[1] + sum[2] + sum[3]);
    }
    else
    {
        const double da = _a->degree(a), db = _b->degree(b);
        // Degrees 1 and 3 give 1 - |log 2 - log 4| / log 5, about 0.57; equal degrees give 1.
        // Adding 2 avoids dividing by log 1 = 0 when one degree is 1, and stays defined for two
        // isolated nodes.
        topo = 1.0 - std::fabs(std::log1p(da) - std::log1p(db)) / std::log(std::max(da, db) + 2.0);
    }
    // Float rounding can push the sum slightly past either end of the range.
    topo = std::max(0.0, std::min(1.0, topo));
    // Without sequence data the weight is ignored. With it, a pair missing from the table is
    // marked down: topology 0.8 at weight 0.5 becomes 0.4.
    if (_seqNode.empty())
        return topo;
    const double w = _options.sequenceWeight;
    return (1.0 - w) * topo + w * _Sequence(a, b);
}

// Used for ranking seeds only; growth candidates are ranked by _Similarity. With weight 0.1,
// similarity 0.6 and degrees 30 and 50 against a largest sum of 100, the score is 0.54 + 0.08 =
// 0.62.
double SeedExtendAligner::_SeedScore(uint32_t a, uint32_t b, double similarity) const
{
    const double w = _options.seedDegreeWeight;
    return (1.0 - w) * similarity + w * double(_a->degree(a) + _b->degree(b)) * _degreeNorm;
}

uint32_t SeedExtendAligner::_HubSeeds(uint32_t seed) const
{
    // Anchors and sequence similarity give the growth evidence of its own, which a
    // pairing of hubs on topology alone would override.
    const uint32_t k = _seqNode.empty() && _anchors.empty() ? _options.hubSeeds : 0;
    if (!_options.varyHubSeeds)
        return k;
    // Draws take turns at k, 2k, none and k/2 hubs: which one wins depends on the
    // pair, and the caller keeps the best draw.
    switch (seed % 4)
    {
    // With hubSeeds at 40, the seeds 1, 2, 3 and 4 pair 40, 80, 0 and 20 hubs.
    case 1: return k;
    case 2: return 2 * k;
    case 3: return 0;
    default: return k / 2;
    }
}

// Finds the k best partners of a by going through B once with a heap that has its worst member in
// front, where a better score replaces it. A null partnerB admits every node; otherwise paired
// nodes are left out. The return value can be below k when fewer nodes are free. k must be at
// least 1 if B has nodes, since the heap's front is read as soon as k are held.
uint32_t SeedExtendAligner::_RankRow(uint32_t a, uint32_t k, const uint32_t* partnerB, std::vector<Candidate>& heap,
                                     Candidate* out) const
{
    auto worse = [](const Candidate& x, const Candidate& y) { return x.score > y.score; };
    heap.clear();
    for (uint32_t b = 0, nb = _b->nodeCount(); b < nb; ++b)
    {
        if (partnerB && partnerB[b] != kNone)
            continue;
        const float score = float(_SeedScore(a, b, _Similarity(a, b)));
        if (heap.size() < k)
        {
            heap.push_back(Candidate{b, score});
            std::push_heap(heap.begin(), heap.end(), worse);
        }
        else if (score > heap.front().score)
        {
            std::pop_heap(heap.begin(), heap.end(), worse);
            heap.back() = Candidate{b, score};
            std::push_heap(heap.begin(), heap.end(), worse);
        }
    }
    // Sorting by the reversed comparison puts the best score first, the order that refresh() and
    // nextSeed() count on.
    std::sort_heap(heap.begin(), heap.end(), worse);
    std::copy(heap.begin(), heap.end(), out);
    return uint32_t(heap.size());
}

// No partner filter is passed and _seedsPerRow is at most the size of B, so each row is filled
// completely. startSeeds() can therefore use _seedsPerRow as the row's size.
void SeedExtendAligner::_RankRows(uint32_t begin, uint32_t end)
{
    std::vector<Candidate> heap;
    for (uint32_t a = begin; a < end; ++a)
        _RankRow(a, _seedsPerRow, nullptr, heap, _seeds.data() + size_t(a) * _seedsPerRow);
}

void SeedExtendAligner::_RankRows_MT(MTRand&, void* item, void*, void*)
{
    RowChunk* c = static_cast<RowChunk*>(item);
    c->self->_RankRows(c->begin, c->end);
}

void SeedExtendAligner::prepare(unsigned threads)
{
    // Zero means one thread per core, and at least one if the core count is reported as 0.
    if (threads == 0)
        threads = std::max(1u, countCPUCores());
    ThreadPool pool;
    if (threads > 1)
        pool.start(threads);
    prepare(pool);
    pool.quit(true);
}

// Ranks the rows of A in about eight chunks per worker, so that a slow chunk holds up little. For
// 1000 nodes and 4 workers that is 32 pieces of 32 rows, the last one shorter. Without workers the
// calling thread does it all.
void SeedExtendAligner::prepare(ThreadPool& pool)
{
    const uint32_t na = _a->nodeCount();
    _seedsPerRow = std::min(_options.seedsPerNode, _b->nodeCount());
    _seeds.assign(size_t(na) * _seedsPerRow, Candidate{0, 0.f});
    const size_t workers = pool.numWorkers();
    const uint32_t pieces = uint32_t(std::max<size_t>(1, workers * 8));
    const uint32_t step = std::max<uint32_t>(1, (na + pieces - 1) / pieces);
    std::vector<RowChunk> chunks;
    for (uint32_t r = 0; r < na; r += step)
        chunks.push_back(RowChunk{this, r, std::min(na, r + step)});
    // Collects pointers into chunks, which is complete by now; adding to it later could move its
    // elements under the jobs.
    std::vector<RowChunk*> refused;
    if (workers == 0)
        for (RowChunk& c : chunks)
            refused.push_back(&c);
    else
    {
        pool._sync.lock();
        for (RowChunk& c : chunks)
            if (!pool.addJobUnsafe(_RankRows_MT, &c, nullptr, nullptr))
                refused.push_back(&c);
        pool._sync.unlock();
        // The jobs point into the local chunks, so they have to finish before this function
        // returns.
        pool.waitUntilEmpty();
    }
    for (RowChunk* c : refused)
        _RankRows(c->begin, c->end);
    // Set last, when both the pool's chunks and the refused ones are done, because startSeeds()
    // then takes every row as ranked.
    _prepared = true;
}

// State of one run. partA and partB are inverse to each other and change together; kNone marks a
// free node. alignedNeighboursB has to match partB whenever polish() starts: pair() keeps it up to
// date, and improve(), which fills the partners directly, counts it afterwards.
struct SeedExtendAligner::Growth
{
    // Seed candidates of one node of A, best first; `next` skips taken ones.
    struct Row
    {
        // Points into the aligner's prepared rows at first, and into own[a] once this growth has
        // ranked the row itself.
        const Candidate* list;
        uint32_t size;
        uint32_t next;
    };

    const SeedExtendAligner& s;
    const uint32_t hubSeeds;
    const SimpleGraph& ga;
    const SimpleGraph& gb;
    MTRand rng;
    std::vector<uint32_t> partA, partB;
    uint32_t unpairedA, unpairedB;
    PairTable table;
    // A heap of candidates, most of which go stale as their nodes are paired; it
    // is cleared of them whenever it has doubled since the last time.
    std::vector<Entry> queue;
    size_t compactAt = 1 << 16;
    static constexpr unsigned kHubRestarts = 8; // hill climbings of the hub pairing
    // Working space of pair(), kept between calls to save allocations; it holds nothing from one
    // call to the next.
    std::vector<uint32_t> freeNeighbours, freeDegrees;
    std::vector<uint32_t> alignedNeighboursB; // per node of B: its aligned neighbours
    std::vector<Row> rows;
    std::vector<std::vector<Candidate>> own; // rows ranked by this growth
    std::priority_queue<SeedEntry> seedQueue;
    std::vector<Candidate> heap;
    std::vector<uint32_t> ties;

    Growth(const SeedExtendAligner& aligner, uint32_t seed)
        : s(aligner), hubSeeds(aligner._HubSeeds(seed)), ga(*aligner._a), gb(*aligner._b), rng(seed), partA(ga.nodeCount(), kNone),
          partB(gb.nodeCount(), kNone), unpairedA(ga.nodeCount()), unpairedB(gb.nodeCount()),
          alignedNeighboursB(gb.nodeCount(), 0)
    {
    }

    // Turns a similarity into an integer where equal ranks are ties. With a tolerance of 0.05,
    // 0.83 and 0.81 both fall into step 16 and 0.79 into step 15. The smallest divisor and the cap
    // keep the step number within 32 bits. The clamp matters for the bit pattern too, since a
    // negative float would sort above the positive ones.
    uint32_t rankOf(double similarity) const
    {
        const double tol = s._options.tieTolerance;
        similarity = std::max(0.0, std::min(1.0, similarity));
        if (tol > 0)
            return uint32_t(std::min(4.0e9, std::floor(similarity / std::max(tol, 1e-9))));
        const float f = float(similarity);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits; // non-negative floats order like their bit patterns
    }

    // Both nodes must be free. Besides recording the pair, this raises the count of every free
    // neighbour of a with the free neighbours of b, because each such pair has just gained (a, b)
    // as an aligned neighbour pair.
    void pair(uint32_t a, uint32_t b)
    {
        partA[a] = b;
        partB[b] = a;
        --unpairedA;
        --unpairedB;
        freeNeighbours.clear();
        const uint32_t* nb = gb.neighbours(b);
        for (uint32_t k = 0, d = gb.degree(b); k < d; ++k)
        {
            ++alignedNeighboursB[nb[k]];
            if (partB[nb[k]] == kNone)
                freeNeighbours.push_back(nb[k]);
        }
        if (freeNeighbours.empty())
            return;
        const uint32_t* na = ga.neighbours(a);
        const uint32_t window = s._options.candidateWindow;
        // Limits the work when two hubs meet. Degree 200 and 100 free neighbours make 20,000
        // combinations; with a limit of 10,737 and a window of 32, each x tries 32 nodes instead
        // of 100. The last condition also guarantees that a full window fits, so to - window below
        // cannot go under zero.
        const bool windowed =
            window > 0 && uint64_t(ga.degree(a)) * freeNeighbours.size() > s._options.windowAbove &&
            freeNeighbours.size() > window;
        if (windowed)
        {
            // Sorted by degree so that the window can be found by bisection; the node number
            // settles equal degrees, which keeps the order reproducible.
            std::sort(freeNeighbours.begin(), freeNeighbours.end(), [this](uint32_t p, uint32_t q) {
                return gb.degree(p) != gb.degree(q) ? gb.degree(p) < gb.degree(q) : p < q;
            });
            freeDegrees.resize(freeNeighbours.size());
            for (size_t i = 0; i < freeNeighbours.size(); ++i)
                freeDegrees[i] = gb.degree(freeNeighbours[i]);
        }
        for (uint32_t k = 0, d = ga.degree(a); k < d; ++k)
        {
            const uint32_t x = na[k];
            if (partA[x] != kNone)
                continue;
            size_t from = 0, to = freeNeighbours.size();
            if (windowed)
            {
                // The window centred on x's degree, shifted to fit.
                const size_t at = size_t(std::lower_bound(freeDegrees.begin(), freeDegrees.end(), ga.degree(x)) -
                                         freeDegrees.begin());
                // With 100 free neighbours and a window of 32, position 95 gives 79 to 100, moved
                // back to 68 to 100, and position 10 gives 0 to 32.
                from = at > window / 2 ? at - window / 2 : 0;
                to = std::min(freeNeighbours.size(), from + window);
                from = to - window;
            }
            for (size_t j = from; j < to; ++j)
            {
                const uint32_t y = freeNeighbours[j];
                bool fresh;
                PairTable::Slot& slot = table.get(x, y, fresh);
                // The similarity of a pair is computed once and its rank kept in the slot, however
                // often its count rises.
                if (fresh)
                    slot.rank = rankOf(s._Similarity(x, y));
                ++slot.count;
                // The raised count outdates the pair's earlier entries. They are left in the heap,
                // where finding them would be costly, and dropped by live() later.
                push(Entry{slot.count, slot.rank, rng.nextWord(), x, y});
            }
        }
    }

    // A pair counted three times has entries with counts 1, 2 and 3, and only the last still
    // matches the table. Pairing either node ends them all.
    bool live(const Entry& e) const
    {
        return partA[e.a] == kNone && partB[e.b] == kNone && table.count(e.a, e.b) == e.count;
    }

    void push(const Entry& e)
    {
        // If 50,000 live entries remain at the first limit of 65,536, the next clearing comes at
        // 100,000; if 20,000 remain, the limit stays. Removing entries breaks the heap order, so
        // it is rebuilt before the push.
        if (queue.size() >= compactAt)
        {
            queue.erase(std::remove_if(queue.begin(), queue.end(), [this](const Entry& x) { return !live(x); }),
                        queue.end());
            std::make_heap(queue.begin(), queue.end());
            compactAt = std::max(compactAt, queue.size() * 2);
        }
        queue.push_back(e);
        std::push_heap(queue.begin(), queue.end());
    }

    // Takes entries off the heap until one is live. On false, a and b are untouched and the heap
    // is empty, which tells run() to ask for a seed.
    bool nextCandidate(uint32_t& a, uint32_t& b)
    {
        while (!queue.empty())
        {
            std::pop_heap(queue.begin(), queue.end());
            const Entry e = queue.back();
            queue.pop_back();
            if (!live(e))
                continue;
            a = e.a;
            b = e.b;
            return true;
        }
        return false;
    }

    // Each unpaired node of A offers its best untaken candidate as a seed; the
    // queue holds one offer per node, re-offered lazily when its candidate is taken.
    // Skips taken candidates; ranks the row again among the untaken nodes of B,
    // twice as deep, when none is left. False when B has no node left.
    bool refresh(uint32_t a)
    {
        Row& r = rows[a];
        // The skip never has to go back, since growth doesn't undo a pairing.
        while (r.next < r.size && partB[r.list[r.next].node] != kNone)
            ++r.next;
        if (r.next < r.size)
            return true;
        if (unpairedB == 0)
            return false;
        // A row of 10 is ranked again with 20, then 40 candidates, up to the number of free nodes
        // in B. A row that was never ranked has size 0 and starts with seedsPerNode.
        const uint32_t k = std::min(unpairedB, std::max(r.size * 2, s._options.seedsPerNode));
        own[a].resize(k);
        const uint32_t got = s._RankRow(a, k, partB.data(), heap, own[a].data());
        // Must directly follow the ranking: resizing own[a] may have moved the memory the old list
        // pointed to.
        r = Row{own[a].data(), got, 0};
        return got > 0;
    }

    // Queues the node's best free candidate. A node for which nothing is left is not queued.
    void offer(uint32_t a)
    {
        if (refresh(a))
            seedQueue.push(SeedEntry{rankOf(rows[a].list[rows[a].next].score), rng.nextWord(), a});
    }

    // Called after the anchors are paired, so their nodes get no offer. rows and own are sized
    // once here and not resized later.
    void startSeeds()
    {
        const uint32_t na = ga.nodeCount();
        rows.assign(na, Row{nullptr, 0, 0});
        own.resize(na);
        for (uint32_t a = 0; a < na; ++a)
        {
            if (partA[a] != kNone)
                continue;
            // Otherwise the row stays empty and offer() has it ranked at once among the free
            // nodes.
            if (s._prepared)
                rows[a] = Row{s._seeds.data() + size_t(a) * s._seedsPerRow, s._seedsPerRow, 0};
            offer(a);
        }
    }

    // Returns the best seed, with offers brought up to date only when they reach the top. The
    // returned node's offer is used up, so the caller has to pair it.
    bool nextSeed(uint32_t& a, uint32_t& b)
    {
        while (!seedQueue.empty())
        {
            const SeedEntry e = seedQueue.top();
            seedQueue.pop();
            if (partA[e.a] != kNone || !refresh(e.a))
                continue;
            const Row& r = rows[e.a];
            const uint32_t rank = rankOf(r.list[r.next].score);
            // Candidates are only ever taken, so a node's best rank can fall but not rise. An
            // offer that still matches at the top of the queue is therefore at least as good as
            // all others; one that has fallen goes back with its new rank.
            if (rank != e.rank)
            {
                seedQueue.push(SeedEntry{rank, rng.nextWord(), e.a});
                continue;
            }
            // A random one of the row's untaken candidates that tie with its best.
            ties.clear();
            for (uint32_t j = r.next; j < r.size && rankOf(r.list[j].score) == rank; ++j)
                if (partB[r.list[j].node] == kNone)
                    ties.push_back(r.list[j].node);
            a = e.a;
            // ties holds at least one node, because refresh() left next on a free candidate. With
            // exactly one, no random number is drawn.
            b = ties[ties.size() == 1 ? 0 : rng.uniformInt(uint32_t(ties.size() - 1))];
            return true;
        }
        return false;
    }

    // Interactions of x conserved if x sat on y, leaving out the one with `skip`.
    uint32_t conservedAt(uint32_t x, uint32_t y, uint32_t skip) const
    {
        uint32_t c = 0;
        const uint32_t* na = ga.neighbours(x);
        for (uint32_t k = 0, d = ga.degree(x); k < d; ++k)
            if (na[k] != skip && partA[na[k]] != kNone && gb.hasEdge(partA[na[k]], y))
                ++c;
        return c;
    }

    // Hill climbing on S3, conserved interactions C over (interactions of A + those
    // of B among aligned nodes, I, - C): each node of A in turn takes the free node
    // of B, or swaps partners with the node of A, that raises S3 the most. Only
    // nodes of B next to partners of its neighbours are tried. A swap leaves the
    // aligned nodes of B and so I as they are: it helps exactly when it conserves
    // more. A move may also help by conserving less but inducing less. Anchored
    // pairs stay.
    void polish(unsigned passes)
    {
        if (passes == 0)
            return;
        const uint32_t na = ga.nodeCount(), nb = gb.nodeCount();
        std::vector<char> anchored(na, 0);
        for (const auto& p : s._anchors)
            anchored[p.first] = 1;
        // here[a]: interactions of a conserved where it sits.
        std::vector<uint32_t> order, here(na, 0);
        // Signed, because a move can lower either count and the changes are added as they are.
        int64_t conserved = 0, induced = 0;
        for (uint32_t x = 0; x < na; ++x)
            if (partA[x] != kNone)
            {
                here[x] = conservedAt(x, partA[x], kNone);
                conserved += here[x];
                if (!anchored[x])
                    order.push_back(x);
            }
        // Each conserved interaction was counted from both of its nodes; the same holds for the
        // induced ones below.
        conserved /= 2;
        for (uint32_t y = 0; y < nb; ++y)
            if (partB[y] != kNone)
                induced += alignedNeighboursB[y];
        induced /= 2;
        const double edgesA = double(ga.edgeCount());
        // With C = 60, I = 80 and 100 interactions in A, S3 is 60 / 120 = 0.5; a swap that
        // conserves one more gives 61 / 119, about 0.513.
        auto s3 = [edgesA](int64_t c, int64_t i) {
            return AlignmentObjective::measure(AlignmentObjective::Measure::S3, double(c), double(i), edgesA);
        };
        // A partner change of one node shifts the counts of its paired neighbours.
        auto shift = [&](uint32_t a, uint32_t from, uint32_t to) {
            const uint32_t* n = ga.neighbours(a);
            for (uint32_t k = 0, d = ga.degree(a); k < d; ++k)
            {
                const uint32_t f = partA[n[k]];
                // The unsigned difference may wrap: losing an interaction adds 2^32 - 1, which
                // takes one off the count. The caller must have stored the new partners first.
                if (f != kNone)
                    here[n[k]] += uint32_t(gb.hasEdge(f, to)) - uint32_t(gb.hasEdge(f, from));
            }
        };

        // tally[m]: interactions of x conserved if x sat on m. Marks tell the
        // neighbours of x in A and of its partner in B.
        std::vector<uint32_t> tally(nb, 0), touched, markA(na, 0), markB(nb, 0);
        // Raised for every node visited, so old marks expire without clearing. It is at least 1
        // when first used, so the initial zeros match nothing.
        uint32_t stamp = 0;
        for (unsigned pass = 0; pass < passes; ++pass)
        {
            // A new random order for each pass, so that draws with different seeds climb along
            // different paths.
            for (uint32_t i = uint32_t(order.size()); i > 1; --i)
                std::swap(order[i - 1], order[rng.uniformInt(i - 1)]);
            bool moved = false;
            for (uint32_t x : order)
            {
                // Never kNone: order holds only paired nodes, and a move or swap leaves both of
                // its nodes of A paired.
                const uint32_t y = partA[x];
                ++stamp;
                touched.clear();
                const uint32_t* nx = ga.neighbours(x);
                for (uint32_t k = 0, d = ga.degree(x); k < d; ++k)
                {
                    markA[nx[k]] = stamp;
                    const uint32_t f = partA[nx[k]];
                    if (f == kNone)
                        continue;
                    const uint32_t* nf = gb.neighbours(f);
                    // Each paired neighbour of x adds one to every node next to its partner, so
                    // the counts for all reachable m come from one walk. A node enters touched
                    // only on its first count.
                    for (uint32_t j = 0, e = gb.degree(f); j < e; ++j)
                        if (tally[nf[j]]++ == 0)
                            touched.push_back(nf[j]);
                }
                const uint32_t* ny = gb.neighbours(y);
                for (uint32_t j = 0, e = gb.degree(y); j < e; ++j)
                    markB[ny[j]] = stamp;
                const int64_t now = here[x];
                // Starting from the present value means that only a strict improvement is made, so
                // the climb cannot go round in circles among equal alignments.
                double best = s3(conserved, induced);
                uint32_t target = kNone;
                int64_t targetGain = 0, targetInduced = 0, targetShared = 0, targetOther = 0;
                // Swaps only where x itself conserves more: one that raises the total
                // does so for one of its two nodes, and is found from there.
                for (uint32_t m : touched)
                {
                    if (m == y)
                        continue;
                    const uint32_t other = partB[m];
                    const int64_t nearY = markB[m] == stamp ? 1 : 0;
                    int64_t gain, di = 0, shared = 0, otherThen = 0;
                    if (other == kNone)
                    {
                        gain = int64_t(tally[m]) - now;
                        // Moving to m brings in m's aligned neighbours, without y, which becomes
                        // free, and gives up those of y. If m has 5 of them including y, and y has
                        // 3, the change is 5 - 1 - 3 = 1.
                        di = int64_t(alignedNeighboursB[m]) - nearY - int64_t(alignedNeighboursB[y]);
                    }
                    else
                    {
                        // A swap would move the anchored node as well.
                        if (anchored[other])
                            continue;
                        // An interaction between x and `other` maps onto the same pair
                        // either way; tally[m] left it out, here[x] counted it.
                        shared = markA[other] == stamp && nearY ? 1 : 0;
                        if (int64_t(tally[m]) + shared <= now)
                            continue;
                        // Counts what `other` would conserve on y, leaving out x, whose
                        // interaction with it is handled by shared.
                        const uint32_t* no = ga.neighbours(other);
                        for (uint32_t k = 0, d = ga.degree(other); k < d; ++k)
                        {
                            const uint32_t f = partA[no[k]];
                            if (no[k] != x && f != kNone && markB[f] == stamp)
                                ++otherThen;
                        }
                        // The shared interaction exists before and after, so it is taken out of
                        // both old counts. With tally 4, now 4, shared 1, otherThen 2 and
                        // here[other] 3, the gain is 4 - 3 + 2 - 2 = 1.
                        gain = int64_t(tally[m]) - (now - shared) + otherThen - (int64_t(here[other]) - shared);
                    }
                    const double after = s3(conserved + gain, induced + di);
                    if (after > best)
                    {
                        best = after;
                        target = m;
                        targetGain = gain;
                        targetInduced = di;
                        targetShared = shared;
                        targetOther = otherThen;
                    }
                }
                // Read before the next loop clears tally. Only the touched entries are reset,
                // which is cheaper than clearing the array for each node.
                const uint32_t atTarget = target == kNone ? 0 : tally[target];
                for (uint32_t m : touched)
                    tally[m] = 0;
                if (target == kNone)
                    continue;
                const uint32_t other = partB[target];
                // Only a move to a free node changes which nodes of B are aligned: y leaves and
                // target joins. After a swap these counts still hold.
                if (other == kNone)
                {
                    for (uint32_t j = 0, e = gb.degree(y); j < e; ++j)
                        --alignedNeighboursB[ny[j]];
                    const uint32_t* nt = gb.neighbours(target);
                    for (uint32_t j = 0, e = gb.degree(target); j < e; ++j)
                        ++alignedNeighboursB[nt[j]];
                }
                partA[x] = target;
                partB[target] = x;
                // Covers both cases: for a move other is kNone, which frees y.
                partB[y] = other;
                if (other != kNone)
                    partA[other] = y;
                // The shifts come before the direct assignments on purpose. If x and `other` are
                // neighbours, each shift also alters the count of the other node of the swap, and
                // the assignments to here[other] and here[x] then overwrite that with the right
                // totals.
                shift(x, y, target);
                if (other != kNone)
                {
                    shift(other, target, y);
                    here[other] = uint32_t(targetOther + targetShared);
                }
                here[x] = atTarget + uint32_t(targetShared);
                conserved += targetGain;
                induced += targetInduced;
                moved = true;
            }
            // If no node found a better place, the alignment is unchanged and another pass would
            // find nothing either.
            if (!moved)
                break;
        }
    }

    // Pairs the k largest hubs of A with hubs of B (twice as many, as a protein
    // missing from A lowers its neighbours' ranks) so that the neighbours hubs share
    // agree: a hill climbing, from the degree order, on S3 of the two complete
    // graphs weighted by shared neighbours over the root of the degrees' product
    // (which a uniform loss of interactions changes little). Hubs already paired
    // are left out.
    void pairHubs(uint32_t k)
    {
        if (k == 0)
            return;
        // A hub has at least twice the mean degree: on a nearly regular graph the
        // largest degrees say nothing. Equal degrees in a random order, so that
        // draws differ.
        auto hubs = [this](const SimpleGraph& g, const std::vector<uint32_t>& part, uint32_t want) {
            std::vector<std::pair<uint64_t, uint32_t>> v;
            // The mean degree is 2E / N, so 4E / N is twice that: 1000 nodes and 3000 interactions
            // require a degree of 12. The minimum of 1 keeps out isolated nodes, whose degree
            // would be a divisor of zero further down.
            const uint64_t least = g.nodeCount() == 0 ? 1 : std::max<uint64_t>(1, 4 * g.edgeCount() / g.nodeCount());
            for (uint32_t x = 0; x < g.nodeCount(); ++x)
                if (part[x] == kNone && g.degree(x) >= least)
                    v.emplace_back(uint64_t(g.degree(x)) << 32 | rng.nextWord(), x);
            want = std::min<uint32_t>(want, uint32_t(v.size()));
            std::partial_sort(v.begin(), v.begin() + want, v.end(), std::greater<std::pair<uint64_t, uint32_t>>());
            std::vector<uint32_t> h(want);
            for (uint32_t i = 0; i < want; ++i)
                h[i] = v[i].second;
            return h;
        };
        // B's hubs are chosen first so that their number can limit those of A; each hub of A then
        // has a different hub of B to start on.
        const std::vector<uint32_t> hb = hubs(gb, partB, 2 * k);
        const std::vector<uint32_t> ha = hubs(ga, partA, std::min<uint32_t>(k, uint32_t(hb.size())));
        const uint32_t na = uint32_t(ha.size()), nb = uint32_t(hb.size());
        if (na < 3)
            return;
        // Builds a symmetric n by n matrix of neighbourhood overlap. Hubs of degree 40 and 90 that
        // share 12 neighbours get 12 / sqrt(3600) = 0.2. The marks of one hub are removed again
        // before the next is handled.
        auto shared = [](const SimpleGraph& g, const std::vector<uint32_t>& h) {
            const uint32_t n = uint32_t(h.size());
            std::vector<double> w(size_t(n) * n, 0.0);
            std::vector<char> mark(g.nodeCount(), 0);
            for (uint32_t i = 0; i < n; ++i)
            {
                const uint32_t* ni = g.neighbours(h[i]);
                for (uint32_t t = 0, d = g.degree(h[i]); t < d; ++t)
                    mark[ni[t]] = 1;
                for (uint32_t j = i + 1; j < n; ++j)
                {
                    uint32_t c = 0;
                    const uint32_t* nj = g.neighbours(h[j]);
                    for (uint32_t t = 0, d = g.degree(h[j]); t < d; ++t)
                        c += mark[nj[t]];
                    w[size_t(i) * n + j] = w[size_t(j) * n + i] =
                        c / std::sqrt(double(g.degree(h[i])) * g.degree(h[j]));
                }
                for (uint32_t t = 0, d = g.degree(h[i]); t < d; ++t)
                    mark[ni[t]] = 0;
            }
            return w;
        };
        const std::vector<double> wa = shared(ga, ha), wb = shared(gb, hb);
        double edgesA = 0;
        for (uint32_t i = 0; i < na; ++i)
            for (uint32_t j = i + 1; j < na; ++j)
                edgesA += wa[size_t(i) * na + j];
        std::vector<uint32_t> f(na), owner(nb), bestF; // hub i of A on hub f[i] of B
        // For each two hubs the smaller weight counts as conserved. If the weights 0.3 in A and
        // 0.2 in B were the only ones, the score would be 0.2 / (0.3 + 0.2 - 0.2), about 0.67.
        // Zero is returned early when nothing agrees, which also avoids 0 / 0.
        auto score = [&]() {
            double c = 0, e = 0;
            for (uint32_t i = 0; i < na; ++i)
                for (uint32_t j = i + 1; j < na; ++j)
                {
                    const double x = wa[size_t(i) * na + j], y = wb[size_t(f[i]) * nb + f[j]];
                    c += std::min(x, y);
                    e += y;
                }
            return c <= 0 ? 0.0 : c / (edgesA + e - c);
        };
        double bestScore = -1;
        // Restarts from the degree order shaken by swaps of near ranks; the best wins.
        for (unsigned restart = 0; restart < kHubRestarts; ++restart)
        {
            std::vector<uint32_t> order(nb);
            for (uint32_t t = 0; t < nb; ++t)
                order[t] = t;
            // The first attempt keeps the plain degree order. Later ones exchange some ranks with
            // one a few places further on, limited to the last rank.
            if (restart > 0)
                for (uint32_t t = 0; t + 1 < nb; ++t)
                    if (rng.uniformInt(2) == 0)
                        std::swap(order[t], order[std::min(nb - 1, t + 1 + rng.uniformInt(3))]);
            // owner is the inverse of f; kNone marks a hub of B that no hub of A sits on.
            std::fill(owner.begin(), owner.end(), kNone);
            for (uint32_t i = 0; i < na; ++i)
            {
                f[i] = order[i];
                owner[f[i]] = i;
            }
            double best = score();
            for (unsigned pass = 0; pass < 20; ++pass)
            {
                bool moved = false;
                for (uint32_t i = 0; i < na; ++i)
                    for (uint32_t t = 0; t < nb; ++t)
                    {
                        const uint32_t from = f[i], other = owner[t];
                        if (t == from)
                            continue;
                        // Tries the change in f alone, with the hub that sits on t, if any, taking
                        // the place given up. owner is updated only if the change is kept, so
                        // undoing it needs just f.
                        f[i] = t;
                        if (other != kNone)
                            f[other] = from;
                        const double now = score();
                        // The margin keeps rounding differences from passing as improvements,
                        // which could make the climb repeat the same exchanges.
                        if (now > best + 1e-12)
                        {
                            best = now;
                            owner[t] = i;
                            owner[from] = other;
                            moved = true;
                        }
                        else
                        {
                            f[i] = from;
                            if (other != kNone)
                                f[other] = t;
                        }
                    }
                if (!moved)
                    break;
            }
            // bestScore starts at -1, so the first attempt always fills bestF, even with a score
            // of 0.
            if (best > bestScore)
            {
                bestScore = best;
                bestF = f;
            }
        }
        f = bestF;
        // Only now are the hubs really paired. They were all free when chosen and are distinct on
        // both sides, as pair() requires.
        for (uint32_t i = 0; i < na; ++i)
            pair(ha[i], hb[f[i]]);
    }

    void run()
    {
        // Anchors come first so that nothing else can take their nodes. Offers that startSeeds()
        // makes for hubs are dropped by nextSeed() once pairHubs() has paired them.
        for (const auto& p : s._anchors)
            pair(p.first, p.second);
        startSeeds();
        pairHubs(hubSeeds);
        uint32_t a = 0, b = 0;
        while (unpairedA > 0 && unpairedB > 0)
        {
            // A seed is used only when no live candidate is left, that is, to begin a new region.
            // B has at least as many nodes as A, so the loop ends with all of A paired.
            if (!nextCandidate(a, b) && !nextSeed(a, b))
                break;
            pair(a, b);
        }
        polish(s._options.polishPasses);
    }
};

// The result is indexed by nodes of the first network and holds their partners in the second, or
// kNone. The seed sets both the random numbers and the number of hubs, so the same seed on the
// same tables gives the same alignment.
std::vector<uint32_t> SeedExtendAligner::align(uint32_t seed) const
{
    Growth g(*this, seed);
    g.run();
    return _swapped ? g.partB : g.partA;
}

// Polishes an alignment given in the caller's order. The vector is written only at the end, so an
// error leaves it as it was. Nodes without a partner stay without one, since polish() only moves
// nodes that are paired.
bool SeedExtendAligner::improve(std::vector<uint32_t>& alignment, uint32_t seed, std::string& error) const
{
    if (alignment.size() != _g1.nodeCount())
    {
        error = "SeedExtendAligner: an alignment of " + str(alignment.size()) + " entries for the " +
                str(_g1.nodeCount()) + " nodes of the first network";
        return false;
    }
    Growth g(*this, seed);
    std::vector<uint32_t>& part1 = _swapped ? g.partB : g.partA;
    std::vector<uint32_t>& part2 = _swapped ? g.partA : g.partB;
    for (uint32_t u = 0; u < alignment.size(); ++u)
    {
        const uint32_t v = alignment[u];
        if (v == kNone)
            continue;
        // The range is tested first, so part2 is not read past its end.
        if (v >= _g2.nodeCount() || part2[v] != kNone)
        {
            error = "SeedExtendAligner: node " + str(u) + " of the first network is aligned to " +
                    (v >= _g2.nodeCount() ? str(v) + ", outside the second network"
                                          : "node " + str(v) + ", which is aligned twice");
            return false;
        }
        part1[u] = v;
        part2[v] = u;
    }
    // polish() keeps anchored nodes where they are but doesn't put them there, so the alignment
    // has to contain the anchors already. They are stored as (A, B) and turned back for the
    // message.
    for (const auto& p : _anchors)
        if (g.partA[p.first] != p.second)
        {
            const uint32_t u = _swapped ? p.second : p.first, v = _swapped ? p.first : p.second;
            error = "SeedExtendAligner: the anchor (" + str(u) + ", " + str(v) + ") is not in the alignment";
            return false;
        }
    // pair() was not used to set the partners, so the counts polish() needs are made here. The
    // candidate table, the queues and the unpaired counts stay untouched, as polish() doesn't read
    // them.
    for (uint32_t b = 0; b < g.gb.nodeCount(); ++b)
        if (g.partB[b] != kNone)
        {
            const uint32_t* nb = g.gb.neighbours(b);
            for (uint32_t k = 0, d = g.gb.degree(b); k < d; ++k)
                ++g.alignedNeighboursB[nb[k]];
        }
    g.polish(_options.polishPasses);
    alignment = part1;
    return true;
}

void SeedExtendAligner::_Align_MT(MTRand&, void* item, void*, void*)
{
    AlignJob* job = static_cast<AlignJob*>(item);
    *job->out = job->self->align(job->seed);
}

// Result i belongs to seeds[i], whatever order the jobs finish in. The runs share this aligner's
// tables, so no setter or prepare() may run meanwhile.
std::vector<std::vector<uint32_t>> SeedExtendAligner::alignMany(ThreadPool& pool,
                                                                const std::vector<uint32_t>& seeds) const
{
    // Sized in advance, so the pointers to its elements that the jobs carry stay valid.
    std::vector<std::vector<uint32_t>> out(seeds.size());
    std::vector<AlignJob> jobs;
    for (size_t i = 0; i < seeds.size(); ++i)
        jobs.push_back(AlignJob{this, seeds[i], &out[i]});
    std::vector<AlignJob*> refused;
    if (pool.numWorkers() == 0)
        for (AlignJob& j : jobs)
            refused.push_back(&j);
    else
    {
        pool._sync.lock();
        for (AlignJob& j : jobs)
            if (!pool.addJobUnsafe(_Align_MT, &j, nullptr, nullptr))
                refused.push_back(&j);
        pool._sync.unlock();
        // jobs and out are local and still in use by the workers until this returns.
        pool.waitUntilEmpty();
    }
    // Jobs the pool didn't take, or all of them if it has no workers, run on the calling thread.
    for (AlignJob* j : refused)
        *j->out = align(j->seed);
    return out;
}
