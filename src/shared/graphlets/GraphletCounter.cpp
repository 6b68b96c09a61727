#include "GraphletCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "ThreadPool.h"

namespace
{

typedef unsigned __int128 u128;
typedef __int128 i128;

[[noreturn]] void fatal(const char* what, int a = -1)
{
    fprintf(stderr, "GraphletCounter: inconsistent equation tables (%s, %d)\n", what, a);
    abort();
}

// ---------------------------------------------------------------------------
// The graphlets G0-G29: node count, edges, orbit of each node.

struct GraphletRow
{
    int nodes;
    const char* edges;
    int orbit[5];
};

const GraphletRow kGraphletRows[30] = {
    {2, "01", {0, 0}},
    {3, "01 02", {2, 1, 1}},
    {3, "01 02 12", {3, 3, 3}},
    {4, "01 02 13", {5, 5, 4, 4}},
    {4, "01 02 03", {7, 6, 6, 6}},
    {4, "01 02 13 23", {8, 8, 8, 8}},
    {4, "01 02 03 12", {11, 10, 10, 9}},
    {4, "01 02 03 12 13", {13, 13, 12, 12}},
    {4, "01 02 03 12 13 23", {14, 14, 14, 14}},
    {5, "01 02 13 24", {17, 16, 16, 15, 15}},
    {5, "01 02 03 14", {21, 20, 19, 19, 18}},
    {5, "01 02 03 04", {23, 22, 22, 22, 22}},
    {5, "01 02 03 12 14", {26, 26, 25, 24, 24}},
    {5, "01 02 03 12 34", {30, 29, 29, 28, 27}},
    {5, "01 02 03 04 12", {33, 32, 32, 31, 31}},
    {5, "01 02 13 24 34", {34, 34, 34, 34, 34}},
    {5, "01 02 03 14 24", {38, 37, 37, 35, 36}},
    {5, "01 02 03 04 12 13", {42, 41, 40, 40, 39}},
    {5, "01 02 03 04 12 34", {44, 43, 43, 43, 43}},
    {5, "01 02 03 12 13 24", {48, 48, 47, 46, 45}},
    {5, "01 02 03 14 24 34", {50, 49, 49, 49, 50}},
    {5, "01 02 03 12 14 34", {53, 53, 52, 51, 51}},
    {5, "01 02 03 04 12 13 14", {55, 55, 54, 54, 54}},
    {5, "01 02 03 04 12 13 23", {58, 57, 57, 57, 56}},
    {5, "01 02 03 04 12 13 24", {61, 60, 60, 59, 59}},
    {5, "01 02 03 12 13 24 34", {64, 64, 63, 63, 62}},
    {5, "01 02 03 04 12 13 14 23", {67, 67, 66, 66, 65}},
    {5, "01 02 03 04 12 13 24 34", {69, 68, 68, 68, 68}},
    {5, "01 02 03 04 12 13 14 23 24", {71, 71, 71, 70, 70}},
    {5, "01 02 03 04 12 13 14 23 24 34", {72, 72, 72, 72, 72}},
};

// Pair states of a pattern: an edge, a non-edge, or either (left open).
enum : int8_t
{
    NON = 0,
    EDGE = 1,
    OPEN = 2
};

struct Pattern
{
    int n = 0;
    int8_t pr[5][5] = {};  // node 0 is the root
    int edges() const
    {
        int e = 0;
        for (int u = 0; u < n; ++u)
            for (int v = u + 1; v < n; ++v)
                e += pr[u][v] == EDGE;
        return e;
    }
};

Pattern fromEdges(int n, const char* edges, int8_t others)
{
    Pattern p;
    p.n = n;
    for (int u = 0; u < 5; ++u)
        for (int v = 0; v < 5; ++v)
            p.pr[u][v] = u == v ? int8_t(NON) : others;
    for (const char* c = edges; *c; ++c)
        if (*c >= '0' && *c <= '4' && c[1] >= '0' && c[1] <= '4')
        {
            p.pr[c[0] - '0'][c[1] - '0'] = p.pr[c[1] - '0'][c[0] - '0'] = EDGE;
            ++c;
        }
    return p;
}

// Injective maps of pattern P into Q with the roots matched, where Q's node `root`
// takes P's node 0. exact: pair states must be equal (automorphisms of a
// pattern); otherwise open pairs of P match anything. fixLast: P's last node
// must go to Q's last node.
uint64_t countMaps(const Pattern& P, const Pattern& Q, int root, bool exact, bool fixLast = false)
{
    int rest[4], k = 0;
    for (int v = 0; v < Q.n; ++v)
        if (v != root)
            rest[k++] = v;
    uint64_t maps = 0;
    do
    {
        int img[5];
        img[0] = root;
        for (int i = 1; i < P.n; ++i)
            img[i] = rest[i - 1];
        bool ok = true;
        for (int u = 0; u < P.n && ok; ++u)
            for (int v = u + 1; v < P.n && ok; ++v)
            {
                const int8_t s = P.pr[u][v], t = Q.pr[img[u]][img[v]];
                ok = exact ? s == t : (s == OPEN || s == t);
            }
        maps += ok && (!fixLast || img[P.n - 1] == Q.n - 1);
    } while (std::next_permutation(rest, rest + k));
    return maps;
}

// ---------------------------------------------------------------------------
// Equations. For orbit o, a node x of the network and a pattern P whose edges
// form o's graphlet with x at o's place: the number of copies of P at x equals
// the sum over orbits o' of coef(P, o') * count_o'(x), and coef is non-zero only
// for o itself and for graphlets with more edges. Most patterns are the graphlet
// with one node w removed: the rest T is enumerated as an induced piece around x
// and w is any further node adjacent to w's neighbours S in T, its other pairs
// left open. Counting such w needs only degrees, common neighbours of x with one
// to three nodes, triangles on an edge, or (for one 4-cycle) common neighbours of
// two neighbours of x.

// Where x and the removed node w sit in graphlet g.
struct Removal
{
    int orbit, graphlet, x, w;
};

const Removal kRemovals[] = {
    {4, 3, 2, 3},    {5, 3, 0, 3},    {6, 4, 1, 2},    {7, 4, 0, 1},    {8, 5, 0, 1},    {9, 6, 3, 1},
    {10, 6, 1, 3},   {11, 6, 0, 3},   {12, 7, 2, 3},   {13, 7, 0, 2},   {15, 9, 3, 4},   {16, 9, 1, 4},
    {17, 9, 0, 3},   {18, 10, 4, 2},  {19, 10, 2, 3},  {20, 10, 1, 2},  {21, 10, 0, 4},  {22, 11, 1, 2},
    {23, 11, 0, 1},  {24, 12, 3, 4},  {25, 12, 2, 3},  {26, 12, 0, 4},  {27, 13, 4, 1},  {28, 13, 3, 4},
    {29, 13, 1, 4},  {30, 13, 0, 4},  {31, 14, 3, 4},  {32, 14, 1, 3},  {33, 14, 0, 3},  {34, 15, 0, 1},
    {36, 16, 4, 3},  {37, 16, 1, 3},  {38, 16, 0, 3},  {39, 17, 4, 2},  {40, 17, 2, 4},  {41, 17, 1, 4},
    {42, 17, 0, 4},  {43, 18, 1, 2},  {44, 18, 0, 1},  {45, 19, 4, 3},  {46, 19, 3, 4},  {47, 19, 2, 4},
    {48, 19, 0, 4},  {49, 20, 1, 2},  {50, 20, 0, 1},  {51, 21, 3, 4},  {53, 21, 0, 2},  {54, 22, 2, 3},
    {55, 22, 0, 2},  {57, 23, 1, 4},  {58, 23, 0, 4},  {59, 24, 3, 4},  {60, 24, 1, 3},  {61, 24, 0, 4},
    {62, 25, 4, 2},  {63, 25, 2, 4},  {64, 25, 0, 1},  {65, 26, 4, 0},  {66, 26, 2, 4},  {67, 26, 0, 4},
    {68, 27, 1, 2},  {69, 27, 0, 1},  {70, 28, 3, 0},  {71, 28, 0, 3},
};

// Patterns counted by hand-made sums; all pairs not listed are open. Root 0.
struct HandPattern
{
    int orbit;
    const char* edges;
};
const HandPattern kHandPatterns[] = {
    {14, "01 02 03 12 13 23"},                    // 4-cliques, enumerated
    {35, "01 12 23 34 41"},                       // x on a 4-cycle through its neighbour
    {52, "01 02 12 23 34 41"},                    // x on an edge that lies on a 4-cycle
    {56, "01 12 13 14 23 24 34"},                 // x on a 4-clique through its neighbour
    {72, "01 02 03 04 12 13 14 23 24 34"},        // 5-cliques, enumerated
};

// What counts the extra node w of a pattern, given the enumerated piece T.
enum Kind : uint8_t
{
    K_DEG,   // neighbours of one node
    K_C1,    // common neighbours of x and one node
    K_L2,    // common neighbours of x and two nodes
    K_L3,    // common neighbours of x and three nodes
    K_TRI,   // common neighbours of the two ends of an edge
    K_PAIR,  // common neighbours of T's nodes 1 and 2 (both beside x), supplied by the walk
};

struct Term
{
    uint8_t eq;    // orbit whose equation it feeds
    uint8_t kind;
    uint8_t a, b, c;  // positions in T (0 = x)
    uint8_t corr;  // nodes of T among those common neighbours
    uint8_t set;   // S as a bit set of positions
    uint8_t pb;    // pairBit(a, b) for the two-node kinds
};

// What a walked piece's terms need besides degrees: bits 0-5 common neighbours
// of x and the position pair with that pairBit, bits 8-13 triangles on that
// pair, NEED_L3 the three positions 1-3 with x, NEED_PAIR as K_PAIR.
enum : uint32_t
{
    NEED_L3 = 1u << 16,
    NEED_PAIR = 1u << 17
};

// Pieces with many copies around hubs are summed in closed form instead of
// walked: the terms then depend on no leaf (CONST) or on one leaf (leaf groups).
struct LeafGroup
{
    uint8_t eq, kind, corr, mult;
};
struct Closed
{
    std::vector<Term> consts;
    std::vector<LeafGroup> leaves;
};

// Position pairs of T in bit order: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3), or with
// three positions (0,1) (0,2) (1,2).
int pairBit(int u, int v, int tn)
{
    if (u > v)
        std::swap(u, v);
    if (tn == 3)
        return u == 0 ? v - 1 : 2;
    static const int idx[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
    return idx[u][v];
}

// The labelled pieces that passB produces (x is position 0): with three
// positions, x's two neighbours or a path x-1-2; with four, the triples of x's
// neighbours (1-2 an edge, or none at all), two neighbours and a node beside the
// first, or one neighbour with two nodes beside it or a path x-1-2-3.
bool walked(unsigned mask, int tn)
{
    if (tn == 3)
        return mask == 3 || mask == 5 || mask == 7;
    if ((mask & 7) == 7)
        return mask == 7 || (mask & 8);
    if ((mask & 7) == 3)
        return mask & 16;
    return mask == 25 || mask == 57 || mask == 41;
}

struct Tables
{
    Pattern graphlet[30];
    int orbitGraphlet[73];
    int orbitNode[73];
    std::vector<Term> t4[8], t5[64];
    uint32_t need4[8] = {}, need5[64] = {};
    Closed pair4, starCentre, starLeaf;
    std::vector<std::pair<uint8_t, int64_t>> row[73];  // off-diagonal coefficients
    int64_t diag[73] = {};
    std::vector<uint8_t> order4, order5;  // solving order: most edges first

    Tables();
    void addEquation(int orbit, const Pattern& P, bool fixLast);
    void addTerms(const Removal& r);
    Closed extract(std::vector<Term>& terms, unsigned leafMask, int leafCount);
};

Tables::Tables()
{
    for (int g = 0; g < 30; ++g)
    {
        graphlet[g] = fromEdges(kGraphletRows[g].nodes, kGraphletRows[g].edges, NON);
        for (int v = 0; v < kGraphletRows[g].nodes; ++v)
        {
            orbitGraphlet[kGraphletRows[g].orbit[v]] = g;
            orbitNode[kGraphletRows[g].orbit[v]] = v;
        }
    }
    for (const Removal& r : kRemovals)
        addTerms(r);
    for (const HandPattern& s : kHandPatterns)
        addEquation(s.orbit, fromEdges(s.orbit < 15 ? 4 : 5, s.edges, OPEN), false);
    for (int o = 4; o < 73; ++o)
        if (diag[o] == 0)
            fatal("orbit without equation", o);
    pair4 = extract(t4[3], 0x6, 2);
    starCentre = extract(t5[7], 0xe, 3);
    starLeaf = extract(t5[25], 0xc, 2);
    for (int o = 4; o < 73; ++o)
        (o < 15 ? order4 : order5).push_back(uint8_t(o));
    for (std::vector<uint8_t>* ord : {&order4, &order5})
        std::stable_sort(ord->begin(), ord->end(), [this](uint8_t a, uint8_t b) {
            return graphlet[orbitGraphlet[a]].edges() > graphlet[orbitGraphlet[b]].edges();
        });
}

// fixLast: the right-hand side counts each copy once per way to pick the piece
// T and the extra node, so only the symmetries that keep the extra node count.
void Tables::addEquation(int orbit, const Pattern& P, bool fixLast)
{
    if (diag[orbit] != 0)
        fatal("two equations", orbit);
    const uint64_t aut = countMaps(P, P, 0, true, fixLast);
    const int edges = P.edges();
    for (int o = 0; o < 73; ++o)
    {
        const Pattern& G = graphlet[orbitGraphlet[o]];
        if (G.n != P.n)
            continue;
        const uint64_t maps = countMaps(P, G, orbitNode[o], false);
        if (maps % aut != 0)
            fatal("copies not whole", orbit);
        const int64_t coef = int64_t(maps / aut);
        if (o == orbit)
            diag[o] = coef;
        else if (coef != 0)
        {
            if (G.edges() <= edges)
                fatal("not triangular", orbit);
            row[orbit].push_back({uint8_t(o), coef});
        }
    }
    if (diag[orbit] <= 0)
        fatal("pattern is not the orbit's graphlet", orbit);
}

void Tables::addTerms(const Removal& r)
{
    const Pattern& g = graphlet[r.graphlet];
    const int k = g.n, tn = k - 1;
    if (g.pr[0][0] != NON || r.x == r.w || kGraphletRows[r.graphlet].orbit[r.x] != r.orbit)
        fatal("bad removal", r.orbit);
    int lab[5], next = 1;
    for (int v = 0; v < k; ++v)
        lab[v] = v == r.x ? 0 : v == r.w ? k - 1 : next++;
    Pattern P;
    P.n = k;
    for (int u = 0; u < k; ++u)
        for (int v = 0; v < k; ++v)
        {
            int8_t s = g.pr[u][v];
            if ((u == r.w || v == r.w) && s == NON && u != v)
                s = OPEN;
            P.pr[lab[u]][lab[v]] = s;
        }
    unsigned S = 0;
    for (int t = 0; t < tn; ++t)
        if (P.pr[k - 1][t] == EDGE)
            S |= 1u << t;
    // T must be connected.
    unsigned seen = 1, grow = 1;
    while (grow)
    {
        grow = 0;
        for (int u = 0; u < tn; ++u)
            for (int v = 0; v < tn; ++v)
                if ((seen >> u & 1) && !(seen >> v & 1) && P.pr[u][v] == EDGE)
                    seen |= 1u << v, grow = 1;
    }
    if (seen != (1u << tn) - 1 || S == 0)
        fatal("removal disconnects", r.orbit);
    addEquation(r.orbit, P, true);

    const int npairs = tn * (tn - 1) / 2;
    for (unsigned mask = 0; mask < (1u << npairs); ++mask)
    {
        if (!walked(mask, tn))
            continue;
        int sigma[4] = {0, 1, 2, 3};
        std::vector<unsigned> images;
        do
        {
            bool ok = true;
            for (int u = 0; u < tn && ok; ++u)
                for (int v = u + 1; v < tn && ok; ++v)
                    ok = (P.pr[u][v] == EDGE) == bool(mask >> pairBit(sigma[u], sigma[v], tn) & 1);
            if (!ok)
                continue;
            unsigned img = 0;
            for (int t = 0; t < tn; ++t)
                if (S >> t & 1)
                    img |= 1u << sigma[t];
            if (std::find(images.begin(), images.end(), img) == images.end())
                images.push_back(img);
        } while (std::next_permutation(sigma + 1, sigma + tn));
        auto adj = [&](int u, int v) { return bool(mask >> pairBit(u, v, tn) & 1); };
        for (unsigned img : images)
        {
            Term t;
            t.eq = uint8_t(r.orbit);
            t.set = uint8_t(img);
            t.corr = 0;
            for (int p = 0; p < tn; ++p)
            {
                if (img >> p & 1)
                    continue;
                bool all = true;
                for (int s = 0; s < tn; ++s)
                    if (img >> s & 1)
                        all = all && adj(p, s);
                t.corr += all;
            }
            int others[3], m = 0;
            for (int p = 1; p < tn; ++p)
                if (img >> p & 1)
                    others[m++] = p;
            t.a = uint8_t(m > 0 ? others[0] : 0);
            t.b = uint8_t(m > 1 ? others[1] : 0);
            t.c = uint8_t(m > 2 ? others[2] : 0);
            if (img & 1)
                t.kind = m == 0 ? K_DEG : m == 1 ? K_C1 : m == 2 ? K_L2 : K_L3;
            else if (m == 1)
                t.kind = K_DEG;
            else if (m == 2 && adj(t.a, t.b))
                t.kind = K_TRI;
            else if (m == 2 && tn == 4 && img == 0x6 && adj(0, 1) && adj(0, 2) && !adj(0, 3))
                t.kind = K_PAIR;
            else
                fatal("common neighbours out of reach", r.orbit);
            t.pb = uint8_t(m >= 2 ? pairBit(t.a, t.b, tn) : 0);
            (tn == 3 ? t4 : t5)[mask].push_back(t);
            uint32_t& need = (tn == 3 ? need4 : need5)[mask];
            if (t.kind == K_L2)
                need |= 1u << t.pb;
            else if (t.kind == K_TRI)
                need |= 1u << (8 + t.pb);
            else if (t.kind == K_L3)
                need |= NEED_L3;
            else if (t.kind == K_PAIR)
                need |= NEED_PAIR;
        }
    }
}

Closed Tables::extract(std::vector<Term>& terms, unsigned leafMask, int leafCount)
{
    Closed c;
    std::vector<std::pair<LeafGroup, int>> groups;
    for (const Term& t : terms)
    {
        const unsigned leaves = t.set & leafMask;
        if (leaves == 0)
        {
            if (t.kind == K_PAIR)
                fatal("pair term on a summed piece", t.eq);
            c.consts.push_back(t);
            continue;
        }
        if ((leaves & (leaves - 1)) || !((t.kind == K_DEG && t.set == leaves) || (t.kind == K_C1 && t.set == (leaves | 1))))
            fatal("term on two leaves of a summed piece", t.eq);
        LeafGroup g{t.eq, t.kind, t.corr, 0};
        auto it = std::find_if(groups.begin(), groups.end(), [&](const std::pair<LeafGroup, int>& x) {
            return x.first.eq == g.eq && x.first.kind == g.kind && x.first.corr == g.corr;
        });
        if (it == groups.end())
            groups.push_back({g, 1});
        else
            ++it->second;
    }
    for (auto& gr : groups)
    {
        if (gr.second % leafCount != 0)
            fatal("asymmetric leaf terms", gr.first.eq);
        gr.first.mult = uint8_t(gr.second / leafCount);
        c.leaves.push_back(gr.first);
    }
    terms.clear();
    return c;
}

const Tables& tables()
{
    static const Tables t;
    return t;
}

// ---------------------------------------------------------------------------
// Per-worker scratch, all sized by the node count.

struct Marks
{
    std::vector<uint32_t> v;
    uint32_t cur = 0;
    void init(size_t n) { v.assign(n, 0), cur = 0; }
    void next()
    {
        if (++cur == 0)
        {
            std::fill(v.begin(), v.end(), 0);
            cur = 1;
        }
    }
    void set(uint32_t i) { v[i] = cur; }
    bool has(uint32_t i) const { return v[i] == cur; }
};

struct Scratch
{
    std::vector<int32_t> loc;      // local index of x's neighbours, else -1
    std::vector<uint32_t> c1;      // common neighbours with x (x itself: 0)
    std::vector<size_t> lstart;    // where that node's list starts in lbuf
    // Per node v with c1 > 0, one entry per neighbour a_j of x beside v, ascending
    // in j: j itself, triangles on edge a_j-v, and common neighbours of x, a_j, v.
    std::vector<uint32_t> lbuf, tbuf, wbuf;
    std::vector<uint32_t> touched; // nodes with c1 > 0
    std::vector<uint32_t> outer, outerTri, cij;
    // Indexed by local index: values on the edges a_i-a_k and a_j-a_k.
    std::vector<uint32_t> valI, triI, valJ, triJ;
    std::vector<uint32_t> cntI, gcnt, triA;
    std::vector<uint64_t> eL;
    Marks mI, mJ, mV, mIV, mC, gA;

    explicit Scratch(uint32_t n)
        : loc(n, -1), c1(n, 0), lstart(n, 0), valI(n, 0), triI(n, 0), valJ(n, 0), triJ(n, 0), cntI(n, 0),
          gcnt(n, 0), triA(n, 0), eL(n, 0)
    {
        mI.init(n), mJ.init(n), mV.init(n), mIV.init(n), mC.init(n), gA.init(n);
    }
};

inline uint64_t choose2(uint64_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }

// Values of the two- and three-node kinds for one walked piece, by pairBit.
struct Known
{
    uint32_t l2[6], tr[6], l3;
    uint64_t pair;
};

class Engine
{
public:
    explicit Engine(const SimpleGraph& g)
        : g(g), T(tables()), tri(g.adjacency().size()), quad(g.adjacency().size()), c4(g.nodeCount()),
          k4(g.nodeCount())
    {
    }

    void passA(uint32_t x, Scratch& s);
    void passB(uint32_t x, Scratch& s, uint64_t* out) const;

private:
    // Steps of pass B; acc holds the right-hand sides by orbit.
    uint64_t walkNeighbourhood(uint32_t x, Scratch& s, u128* acc, uint64_t* out) const;
    void walkBeyond(uint32_t x, uint32_t i, Scratch& s, u128* acc) const;
    void sumLeafPieces(uint32_t x, uint64_t E, const Scratch& s, u128* acc) const;
    void solve(const u128* acc, uint64_t* out) const;
    // Marks a_i's list and notes the values on its edges by local index.
    void markList(uint32_t x, uint32_t i, Scratch& s, Marks& m, std::vector<uint32_t>& val,
                  std::vector<uint32_t>& tr) const;

    uint32_t deg(uint32_t v) const { return g.degree(v); }
    const uint32_t* nb(uint32_t v) const { return g.neighbours(v); }
    uint64_t slot(uint32_t u, uint32_t v) const
    {
        const uint32_t* b = nb(u);
        return g.firstSlot(u) + uint64_t(std::lower_bound(b, b + deg(u), v) - b);
    }

    // withTri: fill tbuf too (pass B, once the triangles per edge are known).
    void build(uint32_t x, Scratch& s, bool withTri) const;
    void clear(uint32_t x, Scratch& s) const;
    static size_t at(const Scratch& s, uint32_t v) { return s.c1[v] ? s.lstart[v] : 0; }
    static const uint32_t* list(const Scratch& s, uint32_t v) { return s.lbuf.data() + at(s, v); }
    // Entries of v's list that carry the mark.
    static uint32_t marked(const Scratch& s, uint32_t v, const Marks& m)
    {
        const uint32_t* l = list(s, v);
        uint32_t n = 0;
        for (uint32_t q = 0, e = s.c1[v]; q < e; ++q)
            n += m.has(l[q]);
        return n;
    }
    uint64_t value(const Term& t, const uint32_t* nd, const Scratch& s, const Known& kn) const
    {
        uint64_t v;
        switch (t.kind)
        {
        case K_DEG:
            v = deg(nd[t.a]);
            break;
        case K_C1:
            v = s.c1[nd[t.a]];
            break;
        case K_L2:
            v = kn.l2[t.pb];
            break;
        case K_L3:
            v = kn.l3;
            break;
        case K_TRI:
            v = kn.tr[t.pb];
            break;
        default:
            v = kn.pair;
            break;
        }
        return v - t.corr;
    }
    void walk(const std::vector<Term>& terms, const uint32_t* nd, const Scratch& s, const Known& kn,
              u128* acc) const
    {
        for (const Term& t : terms)
            acc[t.eq] += value(t, nd, s, kn);
    }
    // Closed-form sums over the pieces that hang as pairs or triples of leaves.
    void addConst(const Closed& c, const uint32_t* nd, const Scratch& s, uint64_t copies, u128* acc) const
    {
        Known none{};
        for (const Term& t : c.consts)
            acc[t.eq] += u128(value(t, nd, s, none)) * copies;
    }

    const SimpleGraph& g;
    const Tables& T;
    // Filled by pass A, read by pass B. Per edge slot: triangles on the edge and
    // 4-cycles through it; per node: 4-cycles and 4-cliques through it.
    std::vector<uint32_t> tri;
    std::vector<uint64_t> quad;
    std::vector<uint64_t> c4, k4;
};

void Engine::build(uint32_t x, Scratch& s, bool withTri) const
{
    const uint32_t d = deg(x);
    const uint32_t* N1 = nb(x);
    for (uint32_t i = 0; i < d; ++i)
        s.loc[N1[i]] = int32_t(i);
    s.touched.clear();
    size_t total = 0;
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t a = N1[i];
        const uint32_t* na = nb(a);
        for (uint32_t k = 0, da = deg(a); k < da; ++k)
        {
            const uint32_t v = na[k];
            if (v == x)
                continue;
            if (s.c1[v]++ == 0)
                s.touched.push_back(v);
            ++total;
        }
    }
    if (s.lbuf.size() < total)
    {
        s.lbuf.resize(total);
        s.tbuf.resize(total);
        s.wbuf.resize(total);
    }
    size_t pos = 0;
    for (uint32_t v : s.touched)
        s.lstart[v] = pos, pos += s.c1[v];
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t a = N1[i];
        const uint32_t* na = nb(a);
        const uint64_t base = g.firstSlot(a);
        for (uint32_t k = 0, da = deg(a); k < da; ++k)
            if (na[k] != x)
            {
                const size_t p = s.lstart[na[k]]++;
                s.lbuf[p] = i;
                if (withTri)
                    s.tbuf[p] = tri[base + k];
            }
    }
    for (uint32_t v : s.touched)
        s.lstart[v] -= s.c1[v];
}

void Engine::clear(uint32_t x, Scratch& s) const
{
    for (uint32_t v : s.touched)
        s.c1[v] = 0;
    const uint32_t* N1 = nb(x);
    for (uint32_t i = 0, d = deg(x); i < d; ++i)
        s.loc[N1[i]] = -1;
}

void Engine::passA(uint32_t x, Scratch& s)
{
    build(x, s, false);
    const uint32_t d = deg(x);
    const uint32_t* N1 = nb(x);
    const uint64_t base = g.firstSlot(x);
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t b = N1[i];
        tri[base + i] = s.c1[b];
        // 4-cycles x-b-v-u-x: u is a common neighbour of x and v other than b.
        uint64_t q = 0;
        const uint32_t* nbb = nb(b);
        for (uint32_t k = 0, db = deg(b); k < db; ++k)
            if (nbb[k] != x)
                q += s.c1[nbb[k]] - 1;
        quad[base + i] = q;
    }
    uint64_t cycles = 0;
    for (uint32_t v : s.touched)
        cycles += choose2(s.c1[v]);
    c4[x] = cycles;
    uint64_t cliques = 0;
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t* Li = list(s, N1[i]);
        const uint32_t ni = s.c1[N1[i]];
        s.mI.next();
        for (uint32_t k = 0; k < ni; ++k)
            s.mI.set(Li[k]);
        for (uint32_t p = 0; p < ni; ++p)
        {
            const uint32_t j = Li[p];
            if (j < i)
                continue;
            const uint32_t* Lj = list(s, N1[j]);
            for (uint32_t k = 0, nj = s.c1[N1[j]]; k < nj; ++k)
                cliques += Lj[k] > j && s.mI.has(Lj[k]);
        }
    }
    k4[x] = cliques;
    clear(x, s);
}

void Engine::markList(uint32_t x, uint32_t i, Scratch& s, Marks& m, std::vector<uint32_t>& val,
                      std::vector<uint32_t>& tr) const
{
    const uint32_t a = nb(x)[i];
    const size_t base = at(s, a);
    m.next();
    for (uint32_t q = 0, n = s.c1[a]; q < n; ++q)
    {
        const uint32_t k = s.lbuf[base + q];
        m.set(k);
        val[k] = s.wbuf[base + q];
        tr[k] = s.tbuf[base + q];
    }
}

void Engine::passB(uint32_t x, Scratch& s, uint64_t* out) const
{
    build(x, s, true);
    const uint32_t* N1 = nb(x);
    // Common neighbours of x, v and each a_j beside v.
    for (uint32_t v : s.touched)
    {
        const size_t base = at(s, v);
        const uint32_t nv = s.c1[v];
        s.mV.next();
        for (uint32_t q = 0; q < nv; ++q)
            s.mV.set(s.lbuf[base + q]);
        for (uint32_t q = 0; q < nv; ++q)
            s.wbuf[base + q] = marked(s, N1[s.lbuf[base + q]], s.mV);
    }

    u128 acc[73] = {};
    const uint64_t E = walkNeighbourhood(x, s, acc, out);
    for (uint32_t i = 0, d = deg(x); i < d; ++i)
        walkBeyond(x, i, s, acc);
    sumLeafPieces(x, E, s, acc);
    clear(x, s);
    solve(acc, out);
}

// x's neighbourhood: its edges (triangles at x), their 4- and 5-cliques, and
// every node triple holding at least one such edge. Returns the edge count.
uint64_t Engine::walkNeighbourhood(uint32_t x, Scratch& s, u128* acc, uint64_t* out) const
{
    const uint32_t d = deg(x);
    const uint32_t* N1 = nb(x);
    auto tl = [&](uint32_t k) { return s.c1[N1[k]]; };  // neighbours of a_k beside x
    uint64_t E = 0, K4 = 0, K5 = 0;
    for (uint32_t i = 0; i < d; ++i)
        E += tl(i), s.eL[i] = 0;
    E /= 2;
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t ai = N1[i];
        const uint32_t* Li = list(s, ai);
        const uint32_t ni = tl(i);
        markList(x, i, s, s.mI, s.valI, s.triI);
        for (uint32_t p = 0; p < ni; ++p)
        {
            const uint32_t j = Li[p];
            if (j < i)
                continue;
            const uint32_t aj = N1[j];
            const uint32_t* Lj = list(s, aj);
            const uint32_t nj = tl(j);
            markList(x, j, s, s.mJ, s.valJ, s.triJ);
            const uint64_t kij = s.valI[j];
            s.eL[i] += kij, s.eL[j] += kij, K4 += kij;
            if (kij >= 2)
            {
                s.cij.clear();
                for (uint32_t q = 0; q < nj; ++q)
                    if (Lj[q] > j && s.mI.has(Lj[q]))
                        s.cij.push_back(Lj[q]);
                s.mC.next();
                for (uint32_t k : s.cij)
                    s.mC.set(k);
                for (uint32_t k : s.cij)
                {
                    const uint32_t* Lk = list(s, N1[k]);
                    for (uint32_t q = 0, nk = tl(k); q < nk; ++q)
                        K5 += Lk[q] > k && s.mC.has(Lk[q]);
                }
            }
            // Edge a_i-a_j on a 4-cycle, x not on it.
            acc[52] += quad[slot(ai, aj)] - (ni - 1) - (nj - 1);
            {
                Known kn{};
                kn.tr[2] = s.triI[j];
                const uint32_t nd[3] = {x, ai, aj};
                walk(T.t4[7], nd, s, kn, acc);
            }
            // Triples with a_i-a_j as their first edge.
            for (uint32_t k = 0; k < d; ++k)
            {
                if (k == i || k == j)
                    continue;
                const bool ik = s.mI.has(k), jk = s.mJ.has(k);
                if ((k < i && (ik || jk)) || (k < j && k > i && ik))
                    continue;
                const unsigned mask = 7u | 8u | (ik ? 16u : 0u) | (jk ? 32u : 0u);
                const uint32_t need = T.need5[mask];
                const uint32_t ak = N1[k];
                Known kn{};
                kn.l2[3] = uint32_t(kij);
                kn.tr[3] = s.triI[j];
                if (need & (1u << 4 | 1u << 12))
                    kn.l2[4] = ik ? s.valI[k] : marked(s, ak, s.mI), kn.tr[4] = s.triI[k];
                if (need & (1u << 5 | 1u << 13))
                    kn.l2[5] = jk ? s.valJ[k] : marked(s, ak, s.mJ), kn.tr[5] = s.triJ[k];
                if (need & NEED_L3)
                {
                    const uint32_t* Lk = list(s, ak);
                    uint32_t n3 = 0;
                    for (uint32_t q = 0, nk = tl(k); q < nk; ++q)
                        n3 += s.mI.has(Lk[q]) && s.mJ.has(Lk[q]);
                    kn.l3 = n3;
                }
                const uint32_t nd[4] = {x, ai, aj, ak};
                walk(T.t5[mask], nd, s, kn, acc);
            }
        }
    }
    for (uint32_t i = 0; i < d; ++i)
        s.eL[i] /= 2;  // 4-cliques on edge x-a_i
    out[0] = d;
    out[3] = E;
    out[2] = choose2(d) - E;
    {
        uint64_t paths = 0;
        for (uint32_t i = 0; i < d; ++i)
            paths += deg(N1[i]) - 1;
        out[1] = paths - 2 * E;
    }
    acc[14] = K4 / 3;
    acc[72] = K5;
    return E;
}

// Pieces through x's neighbour a_i and nodes beyond x's neighbourhood.
void Engine::walkBeyond(uint32_t x, uint32_t i, Scratch& s, u128* acc) const
{
    const uint32_t d = deg(x);
    const uint32_t* N1 = nb(x);
    auto tl = [&](uint32_t k) { return s.c1[N1[k]]; };  // neighbours of a_k beside x
    const uint32_t a = N1[i];
    const uint32_t* na = nb(a);
    const uint32_t da = deg(a), ni = tl(i);
    const uint64_t abase = g.firstSlot(a);
    markList(x, i, s, s.mI, s.valI, s.triI);
    s.outer.clear();
    s.outerTri.clear();
    s.gA.next();
    uint64_t cyc = 0;
    for (uint32_t k = 0; k < da; ++k)
    {
        const uint32_t v = na[k];
        s.gA.set(v);
        s.triA[v] = tri[abase + k];
        if (v == x)
            continue;
        cyc += s.c1[v] - 1;
        if (s.loc[v] < 0)
            s.outer.push_back(v), s.outerTri.push_back(tri[abase + k]);
    }
    // x hanging on a 4-cycle or a 4-clique through a, neither holding x.
    acc[35] += c4[a] - choose2(ni) - cyc;
    acc[56] += k4[a] - s.eL[i];

    for (uint32_t q = 0; q < s.outer.size(); ++q)
    {
        Known kn{};
        kn.tr[2] = s.outerTri[q];
        const uint32_t nd[3] = {x, a, s.outer[q]};
        walk(T.t4[5], nd, s, kn, acc);
    }

    // Two neighbours of x and one node beyond, beside a.
    for (uint32_t v : s.outer)
    {
        const uint32_t* Lv = list(s, v);
        for (uint32_t q = 0, nv = s.c1[v]; q < nv; ++q)
            ++s.cntI[Lv[q]];
    }
    for (uint32_t q = 0; q < s.outer.size(); ++q)
    {
        const uint32_t v = s.outer[q];
        const size_t vbase = at(s, v);
        const uint32_t nv = s.c1[v];
        s.mV.next();
        s.mIV.next();
        uint32_t liv = 0;
        for (uint32_t r = 0; r < nv; ++r)
        {
            const uint32_t k = s.lbuf[vbase + r];
            s.mV.set(k);
            if (s.mI.has(k))
                s.mIV.set(k), ++liv;
        }
        uint32_t pos = 0;  // v's entry for a_j while it is beside v
        for (uint32_t j = 0; j < d; ++j)
        {
            const bool vj = s.mV.has(j);
            const uint32_t here = pos;
            pos += vj;
            if (j == i || (vj && j < i))
                continue;
            const bool ij = s.mI.has(j);
            const unsigned mask = 1u | 2u | 16u | (ij ? 8u : 0u) | (vj ? 32u : 0u);
            const uint32_t need = T.need5[mask];
            const uint32_t aj = N1[j];
            Known kn{};
            if (need & (1u << 3 | 1u << 11 | NEED_PAIR))
                kn.l2[3] = ij ? s.valI[j] : marked(s, aj, s.mI), kn.tr[3] = s.triI[j];
            kn.l2[4] = liv;
            kn.tr[4] = s.outerTri[q];
            if (need & (1u << 5 | 1u << 13))
                kn.l2[5] = vj ? s.wbuf[vbase + here] : marked(s, aj, s.mV),
                kn.tr[5] = vj ? s.tbuf[vbase + here] : 0;
            if (need & NEED_L3)
                kn.l3 = marked(s, aj, s.mIV);
            if (need & NEED_PAIR)
                kn.pair = 1 + uint64_t(kn.l2[3]) + s.cntI[j];
            const uint32_t nd[4] = {x, a, aj, v};
            walk(T.t5[mask], nd, s, kn, acc);
        }
    }
    for (uint32_t v : s.outer)
    {
        const uint32_t* Lv = list(s, v);
        for (uint32_t q = 0, nv = s.c1[v]; q < nv; ++q)
            s.cntI[Lv[q]] = 0;
    }

    // One neighbour of x and two nodes beyond: paths x-a-v-w and triangles
    // a-v-w walked, the pairs of a's outer neighbours that are not adjacent summed.
    uint64_t outerEdges = 0;
    for (uint32_t q = 0; q < s.outer.size(); ++q)
    {
        const uint32_t v = s.outer[q];
        const uint32_t* nv = nb(v);
        const uint64_t vslot = g.firstSlot(v);
        const size_t vbase = at(s, v);
        s.mV.next();
        s.mIV.next();
        uint32_t lav = 0;
        for (uint32_t r = 0, n = s.c1[v]; r < n; ++r)
        {
            const uint32_t k = s.lbuf[vbase + r];
            s.mV.set(k);
            if (s.mI.has(k))
                s.mIV.set(k), ++lav;
        }
        for (uint32_t k = 0, dv = deg(v); k < dv; ++k)
        {
            const uint32_t w = nv[k];
            if (w == x || s.loc[w] >= 0)
                continue;
            const bool aw = s.gA.has(w);
            if (aw)
            {
                ++s.gcnt[v];
                if (w < v)
                    continue;
                ++outerEdges;
            }
            const unsigned mask = aw ? 57u : 41u;
            const uint32_t need = T.need5[mask];
            Known kn{};
            kn.l2[3] = lav;
            kn.tr[3] = s.outerTri[q];
            kn.tr[4] = aw ? s.triA[w] : 0;
            kn.tr[5] = tri[vslot + k];
            if (need & (1u << 4))
                kn.l2[4] = marked(s, w, s.mI);
            if (need & (1u << 5))
                kn.l2[5] = marked(s, w, s.mV);
            if (need & NEED_L3)
                kn.l3 = marked(s, w, s.mIV);
            const uint32_t nd[4] = {x, a, v, w};
            walk(T.t5[mask], nd, s, kn, acc);
        }
    }
    const uint64_t no = s.outer.size();
    {
        const uint32_t nd[4] = {x, a, x, x};
        addConst(T.starLeaf, nd, s, choose2(no) - outerEdges, acc);
    }
    for (const LeafGroup& lg : T.starLeaf.leaves)
    {
        u128 sum = 0;
        for (uint32_t v : s.outer)
        {
            const uint64_t f = (lg.kind == K_DEG ? deg(v) : s.c1[v]) - lg.corr;
            sum += u128(f) * (no - 1 - s.gcnt[v]);
        }
        acc[lg.eq] += sum * lg.mult;
    }
    for (uint32_t v : s.outer)
        s.gcnt[v] = 0;
}

// Pairs and triples of x's neighbours with no edge among them, in closed form.
void Engine::sumLeafPieces(uint32_t x, uint64_t E, const Scratch& s, u128* acc) const
{
    const uint32_t d = deg(x);
    const uint32_t* N1 = nb(x);
    auto tl = [&](uint32_t k) { return s.c1[N1[k]]; };  // neighbours of a_k beside x
    const uint32_t nd[4] = {x, x, x, x};
    addConst(T.pair4, nd, s, choose2(d) - E, acc);
    for (const LeafGroup& lg : T.pair4.leaves)
    {
        u128 sum = 0;
        for (uint32_t i = 0; i < d; ++i)
        {
            const uint64_t f = (lg.kind == K_DEG ? deg(N1[i]) : tl(i)) - lg.corr;
            sum += u128(f) * (d - 1 - tl(i));
        }
        acc[lg.eq] += sum * lg.mult;
    }
    // Triples around a_i: pairs of x's neighbours outside a_i's closed
    // neighbourhood, less the edges among them.
    u128 starSum = 0;
    for (uint32_t i = 0; i < d; ++i)
    {
        const uint32_t* Li = list(s, N1[i]);
        const uint32_t ni = tl(i);
        uint64_t touching = 0;
        for (uint32_t k = 0; k < ni; ++k)
            touching += tl(Li[k]);
        const uint64_t among = E + s.eL[i] - touching;
        const uint64_t st = choose2(d - 1 - ni) - among;
        starSum += st;
        for (const LeafGroup& lg : T.starCentre.leaves)
        {
            const uint64_t f = (lg.kind == K_DEG ? deg(N1[i]) : ni) - lg.corr;
            acc[lg.eq] += u128(f) * st * lg.mult;
        }
    }
    addConst(T.starCentre, nd, s, uint64_t(starSum / 3), acc);
}

// Most edges first: every other orbit in a row has more edges.
void Engine::solve(const u128* acc, uint64_t* out) const
{
    for (const std::vector<uint8_t>* ord : {&T.order4, &T.order5})
        for (uint8_t o : *ord)
        {
            i128 v = i128(acc[o]);
            for (const auto& c : T.row[o])
                v -= i128(c.second) * i128(out[c.first]);
            v /= T.diag[o];
            out[o] = uint64_t(v);
        }
}

// ---------------------------------------------------------------------------
// Running the two passes over node chunks.

struct Chunk;

struct RunState
{
    Engine* engine = nullptr;
    std::vector<GraphletCounter::Signature>* sigs = nullptr;
    int pass = 0;
    std::atomic<uint64_t> doneCost{0};
    std::atomic<uint32_t> doneChunks{0};
    std::mutex scratchLock;
    std::vector<std::unique_ptr<Scratch>> spare;
    uint32_t nodes = 0;

    std::unique_ptr<Scratch> take()
    {
        {
            std::lock_guard<std::mutex> hold(scratchLock);
            if (!spare.empty())
            {
                std::unique_ptr<Scratch> s = std::move(spare.back());
                spare.pop_back();
                return s;
            }
        }
        return std::unique_ptr<Scratch>(new Scratch(nodes));
    }
    void give(std::unique_ptr<Scratch> s)
    {
        std::lock_guard<std::mutex> hold(scratchLock);
        spare.push_back(std::move(s));
    }
};

struct Chunk
{
    uint32_t begin, end;
    uint64_t cost;
    RunState* state;
};

void runChunk(Chunk& c)
{
    RunState& st = *c.state;
    std::unique_ptr<Scratch> s = st.take();
    for (uint32_t x = c.begin; x < c.end; ++x)
    {
        if (st.pass == 0)
            st.engine->passA(x, *s);
        else
            st.engine->passB(x, *s, (*st.sigs)[x].data());
    }
    st.give(std::move(s));
    st.doneCost.fetch_add(c.cost, std::memory_order_relaxed);
    st.doneChunks.fetch_add(1, std::memory_order_release);
}

void chunkJob(MTRand&, void* item, void*, void*)
{
    runChunk(*static_cast<Chunk*>(item));
}

}  // namespace

GraphletCounter::GraphletCounter(const SimpleGraph& graph) : _g(graph)
{
    tables();
}

void GraphletCounter::run(unsigned threads, const Progress& progress)
{
    if (threads == 0)
        threads = std::max(1u, countCPUCores());
    if (threads == 1)
    {
        ThreadPool none;
        run(none, progress);
        return;
    }
    ThreadPool pool;
    pool.start(threads);
    run(pool, progress);
    pool.quit(true);
}

void GraphletCounter::run(ThreadPool& pool, const Progress& progress)
{
    const uint32_t n = _g.nodeCount();
    _sigs.assign(n, Signature());
    Engine engine(_g);
    RunState st;
    st.engine = &engine;
    st.sigs = &_sigs;
    st.nodes = n;

    // Cost of a node: the walks over two neighbours and one node beyond, and
    // over paths of length three, dominate.
    std::vector<uint64_t> reach(n, 0);
    for (uint32_t v = 0; v < n; ++v)
    {
        const uint32_t* nv = _g.neighbours(v);
        for (uint32_t k = 0, dv = _g.degree(v); k < dv; ++k)
            reach[v] += _g.degree(nv[k]);
    }
    std::vector<uint64_t> cost(n);
    uint64_t total = 0;
    for (uint32_t v = 0; v < n; ++v)
    {
        const uint32_t* nv = _g.neighbours(v);
        uint64_t c = 1 + uint64_t(_g.degree(v)) * (reach[v] + _g.degree(v));
        for (uint32_t k = 0, dv = _g.degree(v); k < dv; ++k)
            c += reach[nv[k]];
        cost[v] = c;
        total += c;
    }
    std::vector<uint64_t>().swap(reach);

    const size_t workers = pool.numWorkers();
    const uint64_t pieces = workers == 0 ? 64 : 32 * workers;
    const uint64_t target = std::max<uint64_t>(1, total / pieces);
    std::vector<Chunk> chunks;
    for (uint32_t v = 0; v < n;)
    {
        Chunk c{v, v, 0, &st};
        while (c.end < n && (c.cost == 0 || c.cost + cost[c.end] <= target))
            c.cost += cost[c.end++];
        chunks.push_back(c);
        v = c.end;
    }
    std::vector<uint64_t>().swap(cost);
    // Heavy chunks (single hubs) first, so that they do not finish last.
    std::vector<Chunk*> order;
    for (Chunk& c : chunks)
        order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const Chunk* a, const Chunk* b) { return a->cost > b->cost; });

    // Pass A is cheaper: one walk over two steps per node.
    const double weightA = 0.1;
    auto report = [&](int pass) {
        if (!progress || total == 0)
            return;
        const double f = double(st.doneCost.load(std::memory_order_relaxed)) / double(total);
        progress(pass == 0 ? weightA * f : weightA + (1 - weightA) * f);
    };
    for (int pass = 0; pass < 2; ++pass)
    {
        st.pass = pass;
        st.doneCost = 0;
        st.doneChunks = 0;
        if (workers == 0)
        {
            for (Chunk* c : order)
            {
                runChunk(*c);
                report(pass);
            }
            continue;
        }
        std::vector<Chunk*> refused;
        uint32_t queued = 0;
        pool._sync.lock();
        for (Chunk* c : order)
        {
            if (pool.addJobUnsafe(chunkJob, c, nullptr, nullptr))
                ++queued;
            else
                refused.push_back(c);
        }
        pool._sync.broadcast();
        pool._sync.unlock();
        if (progress)
            while (st.doneChunks.load(std::memory_order_acquire) < queued)
            {
                report(pass);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        pool.waitUntilEmpty();
        // Chunks the pool turned down (it is quitting) still have to be counted.
        for (Chunk* c : refused)
            runChunk(*c);
        report(pass);
    }
    if (progress)
        progress(1.0);
}
