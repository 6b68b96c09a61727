#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "Adler32.h"
#include "DataHolder.h"
#include "Lockable.h"
#include "MTRand.h"
#include "ProgressBar.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "RunFlags.h"
#include "ThreadPool.h"
#include "UserSettings.h"

namespace
{
// w_i = 1 - ln(o_i) / ln(73), o_i the number of orbits orbit i depends on.
// These stored values are used, not the rule.
const double ORBIT_WEIGHTS[GRAPHLET_ORBITS] = {
    1.0,
    0.838444532557004,
    0.838444532557004,
    0.676889065114007,
    0.743940642316373,
    0.676889065114007,
    0.743940642316373,
    0.743940642316373,
    0.582385174873377,
    0.624879821261446,
    0.515333597671011,
    0.546456463288587,
    0.44110990776397,
    0.42082970743038,
    0.368820463577819,
    0.676889065114007,
    0.582385174873377,
    0.624879821261446,
    0.676889065114007,
    0.624879821261446,
    0.582385174873377,
    0.582385174873377,
    0.676889065114007,
    0.676889065114007,
    0.487881284632746,
    0.44110990776397,
    0.384900995845591,
    0.582385174873377,
    0.46332435381845,
    0.42082970743038,
    0.46332435381845,
    0.515333597671011,
    0.42082970743038,
    0.46332435381845,
    0.487881284632746,
    0.546456463288587,
    0.487881284632746,
    0.42082970743038,
    0.46332435381845,
    0.402173731591086,
    0.269193833681854,
    0.29039710560496,
    0.29039710560496,
    0.29039710560496,
    0.402173731591086,
    0.42082970743038,
    0.313724084901656,
    0.301768886375453,
    0.259274239987384,
    0.384900995845591,
    0.402173731591086,
    0.29039710560496,
    0.339648030025923,
    0.259274239987384,
    0.231821926949119,
    0.223345528402594,
    0.353778130228015,
    0.158384326393324,
    0.223345528402594,
    0.158384326393324,
    0.123357261084647,
    0.192222662785018,
    0.249759642522892,
    0.164770349746754,
    0.19962249927108,
    0.128841638161964,
    0.065989729025416,
    0.0617900609595979,
    0.065989729025416,
    0.158384326393324,
    0.038067031828084,
    0.0131344759982275,
    0.00321488230375711,
};
const double ORBIT_WEIGHT_NORM = 30.24731991;

// ln(count + 2); computed in double so that a huge count cannot wrap.
inline double lnPlus2(uint64_t count)
{
    return std::log(double(count) + 2.0);
}

// One term of either distance. lnMax is ln(max(count a, count b) + 2); the table
// builders pass the precomputed logarithm of the larger count, which is the same
// value, so table cells equal the direct function bit for bit.
inline double distTerm(double la, double lb, double lnMax)
{
    return std::fabs(la - lb) / lnMax;
}
inline double grletTerm(double la, double lb, double w, double lnMax)
{
    return std::fabs(la - lb) * w / lnMax;
}

// Degree data of one node, with the logarithms of the denominators done once.
struct DegreeInfo
{
    double inLog, outLog, lnIn2, lnOut2;
    size_t in, out;

    explicit DegreeInfo(const ProteinNode* n)
        : inLog(n->proto->inDegreeLog), outLog(n->proto->outDegreeLog), lnIn2(lnPlus2(n->inNeighbors.size())),
          lnOut2(lnPlus2(n->outNeighbors.size())), in(n->inNeighbors.size()), out(n->outNeighbors.size())
    {
    }
};

inline double degreeDistance(const DegreeInfo& a, const DegreeInfo& b)
{
    const double dIn = distTerm(a.inLog, b.inLog, a.in >= b.in ? a.lnIn2 : b.lnIn2);
    const double dOut = distTerm(a.outLog, b.outLog, a.out >= b.out ? a.lnOut2 : b.lnOut2);
    return (dIn + dOut) * 0.5;
}

struct GraphletInfo
{
    const uint64_t* counts;
    const double* logs;
    double lnCount2[GRAPHLET_ORBITS];

    explicit GraphletInfo(const ProteinNode* n) : counts(n->proto->graphletCounts), logs(n->proto->graphletLogs)
    {
        for (int i = 0; i < GRAPHLET_ORBITS; ++i)
            lnCount2[i] = lnPlus2(counts[i]);
    }
};

inline double graphletDistance(const GraphletInfo& a, const GraphletInfo& b)
{
    double sum = 0;
    for (int i = 0; i < GRAPHLET_ORBITS; ++i)
    {
        const double lnMax = a.counts[i] >= b.counts[i] ? a.lnCount2[i] : b.lnCount2[i];
        sum += grletTerm(a.logs[i], b.logs[i], ORBIT_WEIGHTS[i], lnMax);
    }
    return sum / ORBIT_WEIGHT_NORM;
}

// Shared by all row jobs of one graphlet table; only the bar needs the lock.
struct GrletContext
{
    explicit GrletContext(unsigned steps) : bar(steps) {}
    ProgressBar bar;
    Lockable lock;
    std::vector<GraphletInfo> var;
    std::vector<GraphletInfo> ref;
    std::vector<uint32_t> varIds;
    std::vector<uint32_t> refIds;
    double* cells = nullptr;
    uint64_t width = 0;
    // The variable nodes' logarithms, denominators and counts (as doubles) by
    // orbit, entry [orbit * var.size() + j], for the row kernel.
    std::vector<double> varLog, varLn, varCount;
};

// An AVX2 copy picked at load time where the processor has it. The pick runs
// before ThreadSanitizer's runtime is up and crashes there, so a TSan build
// keeps the one portable copy.
#ifdef KESTAN_NO_TARGET_CLONES
#define KESTAN_ROW_KERNEL_CLONES
#else
#define KESTAN_ROW_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#endif

typedef double Lanes __attribute__((vector_size(32)));
const unsigned kLanes = sizeof(Lanes) / sizeof(double);

// The graphlet distance of reference node r to the variable nodes [j0, j0 +
// n) into out, n a multiple of kLanes. Several cells at once, each summed
// over the orbits in the same order with the same operations as
// graphletDistance, so every cell is the same bit for bit; the larger count
// is chosen by its double, whose logarithm is the same where two counts
// convert to one double.
KESTAN_ROW_KERNEL_CLONES void graphletRowKernel(const GrletContext& ctx, const GraphletInfo& r, size_t j0, size_t n,
                                                double* out)
{
    const size_t nv = ctx.var.size();
    for (size_t t = 0; t < n; t += kLanes)
    {
        Lanes sum = {};
        for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        {
            const size_t at = size_t(i) * nv + j0 + t;
            Lanes vl, vn, vc;
            std::memcpy(&vl, &ctx.varLog[at], sizeof(Lanes));
            std::memcpy(&vn, &ctx.varLn[at], sizeof(Lanes));
            std::memcpy(&vc, &ctx.varCount[at], sizeof(Lanes));
            const double rc = double(r.counts[i]);
            const Lanes rl = Lanes{} + r.logs[i], rn = Lanes{} + r.lnCount2[i], rcv = Lanes{} + rc;
            Lanes d = vl - rl;
            d = d < 0 ? -d : d;
            const Lanes lnMax = vc >= rcv ? vn : rn;
            sum += d * ORBIT_WEIGHTS[i] / lnMax;
        }
        const Lanes cell = sum / ORBIT_WEIGHT_NORM;
        std::memcpy(out + t, &cell, sizeof(Lanes));
    }
}

// Row 0 and column 0 stand for the empty side.
void setBorder(double* base, uint64_t stride, uint64_t w, uint64_t h, double nullValue)
{
    for (uint64_t c = 0; c < w; ++c)
        base[c] = nullValue;
    for (uint64_t r = 1; r < h; ++r)
        base[r * stride] = nullValue;
    base[0] = 0;
}
} // namespace

double calcNodeDegreeDistance(const ProteinNode* a, const ProteinNode* b)
{
    const size_t inA = a->inNeighbors.size(), inB = b->inNeighbors.size();
    const size_t outA = a->outNeighbors.size(), outB = b->outNeighbors.size();
    const double dIn = distTerm(a->proto->inDegreeLog, b->proto->inDegreeLog, lnPlus2(std::max(inA, inB)));
    const double dOut = distTerm(a->proto->outDegreeLog, b->proto->outDegreeLog, lnPlus2(std::max(outA, outB)));
    return (dIn + dOut) * 0.5;
}

double calcDegreeDistance(uint64_t inA, uint64_t outA, uint64_t inB, uint64_t outB)
{
    const double dIn = distTerm(std::log(double(inA) + 1.0), std::log(double(inB) + 1.0), lnPlus2(std::max(inA, inB)));
    const double dOut =
        distTerm(std::log(double(outA) + 1.0), std::log(double(outB) + 1.0), lnPlus2(std::max(outA, outB)));
    return (dIn + dOut) * 0.5;
}

double calcGraphletDistance(const NodePrototype& a, const NodePrototype& b)
{
    const uint64_t* ca = a.graphletCounts;
    const uint64_t* cb = b.graphletCounts;
    double sum = 0;
    for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        sum += grletTerm(a.graphletLogs[i], b.graphletLogs[i], ORBIT_WEIGHTS[i], lnPlus2(std::max(ca[i], cb[i])));
    return sum / ORBIT_WEIGHT_NORM;
}

double calcGraphletDistance(const ProteinNode* a, const ProteinNode* b)
{
    return calcGraphletDistance(*a->proto, *b->proto);
}

uint32_t DataHolder::_NodeNamesChecksum() const
{
    uint32_t c = adler32(0, nullptr, 0);
    for (const std::vector<ProteinNode*>* list : {&_VarNodes(), &_RefNodes()})
        for (const ProteinNode* n : *list)
        {
            const std::string& name = n->name();
            c = adler32(c, reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
        }
    return c;
}

uint32_t DataHolder::_GraphletCacheKey() const
{
    uint32_t c = _NodeNamesChecksum();
    for (const std::vector<ProteinNode*>* list : {&_VarNodes(), &_RefNodes()})
        for (const ProteinNode* n : *list)
            c = adler32(c, reinterpret_cast<const unsigned char*>(n->proto->graphletCounts),
                        sizeof(n->proto->graphletCounts));
    // The border of the table holds the null value.
    const double null = settings.pairNullValue;
    return adler32(c, reinterpret_cast<const unsigned char*>(&null), sizeof(null));
}

namespace
{
// What the degree distance reads of a node, as the key of its class.
struct DegreeKey
{
    uint64_t in, out, inLog, outLog;
    explicit DegreeKey(const ProteinNode* n)
        : in(n->inNeighbors.size()), out(n->outNeighbors.size()), inLog(bitsOf(n->proto->inDegreeLog)),
          outLog(bitsOf(n->proto->outDegreeLog))
    {
    }
    static uint64_t bitsOf(double x)
    {
        uint64_t b;
        std::memcpy(&b, &x, sizeof(b));
        return b;
    }
    bool operator<(const DegreeKey& o) const
    {
        return std::tie(in, out, inLog, outLog) < std::tie(o.in, o.out, o.inLog, o.outLog);
    }
};

// Class 0 is the empty side (id 0); the nodes of equal degree data share one
// of the classes from 1 up. byId[id] is the class of node id, first[k] a node
// of class k.
void degreeClasses(const std::vector<ProteinNode*>& nodes, std::vector<uint32_t>& byId,
                   std::vector<const ProteinNode*>& first)
{
    std::map<DegreeKey, uint32_t> index;
    byId.assign(nodes.size() + 1, 0);
    first.assign(1, nullptr);
    for (const ProteinNode* n : nodes)
    {
        auto it = index.emplace(DegreeKey(n), uint32_t(first.size())).first;
        if (it->second == first.size())
            first.push_back(n);
        byId[n->id] = it->second;
    }
}
}  // namespace

void DataHolder::_SetupNodeDistanceMatrix()
{
    const std::vector<ProteinNode*>& var = _VarNodes();
    const std::vector<ProteinNode*>& ref = _RefNodes();
    puts("DataHolder: Precalculating node distance scores...");
    ProgressBar bar(unsigned(ref.size() + 1));

    // The distance depends on the degree data of the two nodes alone: one cell
    // per pair of classes gives every cell of the table.
    std::vector<uint32_t> refClass, varClass;
    std::vector<const ProteinNode*> refFirst, varFirst;
    degreeClasses(ref, refClass, refFirst);
    degreeClasses(var, varClass, varFirst);
    const uint32_t nr = uint32_t(refFirst.size()), nv = uint32_t(varFirst.size());
    std::vector<double> cells(size_t(nr) * nv);
    const double nullValue = settings.pairNullValue;
    for (uint32_t c = 0; c < nv; ++c)
        cells[c] = c ? nullValue : 0.0;
    bar.Step();
    std::vector<DegreeInfo> varInfo;
    varInfo.reserve(nv);
    for (uint32_t c = 1; c < nv; ++c)
        varInfo.emplace_back(varFirst[c]);
    for (uint32_t k = 1; k < nr; ++k)
    {
        const DegreeInfo ri(refFirst[k]);
        double* row = &cells[size_t(k) * nv];
        row[0] = nullValue;
        for (uint32_t c = 1; c < nv; ++c)
            row[c] = degreeDistance(varInfo[c - 1], ri);
    }
    for (size_t k = 0; k < ref.size(); ++k)
        bar.Step();
    nodeDistScores.setClasses(var.size() + 1, ref.size() + 1, std::move(refClass), std::move(varClass),
                              std::move(cells), nv);
}

bool DataHolder::_SetupGraphletMatrix()
{
    char filename[64];
    snprintf(filename, sizeof(filename), "grsigs-%u.bin", _GraphletCacheKey());
    const uint64_t w = _VarNodes().size() + 1, h = _RefNodes().size() + 1;

    if (!proteins->graphletsLoaded)
    {
        puts("DataHolder: No graphlet data present, using node distance values...");
        // The same cells as the node distance, so the same classes.
        const PairTable& nd = nodeDistScores;
        graphletScores.setClasses(nd.width, nd.height,
                                  std::vector<uint32_t>(nd.refClass(), nd.refClass() + nd.height),
                                  std::vector<uint32_t>(nd.varClass(), nd.varClass() + nd.width),
                                  std::vector<double>(nd.classCells(),
                                                      nd.classCells() + size_t(nd.refClasses()) * nd.varClasses()),
                                  nd.varClasses());
        return true;
    }

    printf("DataHolder: Setting up graphlet score lookup matrix (file: %s)...\n", filename);
    // The cells go straight into the table, which is written to the cache from
    // where it stands: no second copy of a table of n^2 doubles at the peak.
    graphletScores.allocate(w, h);
    // An uncompressed cache (as written here) is read in place; any other
    // file the usual way, through a copy.
    bool fromFile = Matrix<double>::readRawCells(filename, graphletScores.rowForWriting(0), uint32_t(w), uint32_t(h));
    if (!fromFile)
    {
        Matrix<double> m;
        // A file of the wrong size can only be foreign or stale: recompute rather than trust it.
        if (m.readFromFile(filename) && m.width == w && m.height == h)
        {
            memcpy(graphletScores.rowForWriting(0), m.data.data(), size_t(w) * h * sizeof(double));
            fromFile = true;
        }
    }
    if (!fromFile)
    {
        if (!_PrecalcGraphletScores(graphletScores.rowForWriting(0), w, h))
            return false;
        if (!settings.noWorkfiles &&
            Matrix<double>::writeCells(filename, graphletScores.row(0), uint32_t(w), uint32_t(h), false))
            printf("DataHolder: Dumped graphlet score lookup matrix to file %s\n", filename);
    }
    graphletScores.finish(false);
    return true;
}

bool DataHolder::_PrecalcGraphletScores(double* cells, uint64_t w, uint64_t h)
{
    const std::vector<ProteinNode*>& var = _VarNodes();
    const std::vector<ProteinNode*>& ref = _RefNodes();

    puts("DataHolder: Precalculating graphlet scores...");
    GrletContext ctx{unsigned(h)};
    ctx.cells = cells;
    ctx.width = w;
    ctx.var.reserve(var.size());
    ctx.ref.reserve(ref.size());
    for (const ProteinNode* v : var)
    {
        ctx.var.emplace_back(v);
        ctx.varIds.push_back(v->id);
    }
    for (const ProteinNode* r : ref)
    {
        ctx.ref.emplace_back(r);
        ctx.refIds.push_back(r->id);
    }

    const size_t nv = ctx.var.size();
    ctx.varLog.resize(GRAPHLET_ORBITS * nv);
    ctx.varLn.resize(GRAPHLET_ORBITS * nv);
    ctx.varCount.resize(GRAPHLET_ORBITS * nv);
    for (size_t j = 0; j < nv; ++j)
        for (int i = 0; i < GRAPHLET_ORBITS; ++i)
        {
            ctx.varLog[i * nv + j] = ctx.var[j].logs[i];
            ctx.varLn[i * nv + j] = ctx.var[j].lnCount2[i];
            ctx.varCount[i * nv + j] = double(ctx.var[j].counts[i]);
        }

    setBorder(cells, w, w, h, settings.pairNullValue);
    ctx.bar.Step();

    MTRand unused(0);
    // A pool without workers would never drain its queue.
    if (pool && pool->numWorkers() > 0)
    {
        std::vector<size_t> refused;
        pool->_sync.lock();
        for (size_t k = 0; k < ref.size(); ++k)
            if (!pool->addJobUnsafe(_CalcGrletMatrixRow, reinterpret_cast<void*>(k), &ctx, nullptr))
                refused.push_back(k);
        pool->_sync.unlock();
        pool->waitUntilEmpty();
        // Rows the pool turned down (it is quitting) are still needed.
        for (size_t k : refused)
            _CalcGrletMatrixRow(unused, reinterpret_cast<void*>(k), &ctx, nullptr);
    }
    else
    {
        for (size_t k = 0; k < ref.size(); ++k)
            _CalcGrletMatrixRow(unused, reinterpret_cast<void*>(k), &ctx, nullptr);
    }
    return !_Interrupted();
}

void DataHolder::_CalcGrletMatrixRow(MTRand&, void* item, void* context, void*)
{
    GrletContext& ctx = *static_cast<GrletContext*>(context);
    const size_t k = reinterpret_cast<size_t>(item);
    const GraphletInfo& r = ctx.ref[k];
    // Asked to stop: the rows left are not needed (the preparation ends).
    if (RunFlags::_mustQuit)
        return;
    double* row = ctx.cells + size_t(ctx.refIds[k]) * ctx.width;
    const size_t nv = ctx.var.size(), whole = nv / kLanes * kLanes;
    thread_local std::vector<double> out;
    out.resize(whole);
    graphletRowKernel(ctx, r, 0, whole, out.data());
    for (size_t j = 0; j < whole; ++j)
        row[ctx.varIds[j]] = out[j];
    for (size_t j = whole; j < nv; ++j)
        row[ctx.varIds[j]] = graphletDistance(ctx.var[j], r);
    ctx.lock.lock();
    ctx.bar.Step();
    ctx.lock.unlock();
}

void DataHolder::_TransferBLASTScores()
{
    const std::vector<ProteinNode*>& var = _VarNodes();
    const std::vector<ProteinNode*>& ref = _RefNodes();
    const uint64_t w = var.size() + 1, h = ref.size() + 1;

    if (!proteins->blastLoaded)
    {
        // Every cell would be -1, which no later step takes: no table at all.
        blastScores.release();
        puts("DataHolder: No BLAST data present, using dummy entries...");
        return;
    }
    // This storage becomes the combined pair table (_CalcCombinedScores).
    blastScores.allocate(w, h);

    puts("DataHolder: Transferring BLAST lookup matrix...");
    ProgressBar bar(unsigned(ref.size()));
    blastScores.rowForWriting(0)[0] = 0;

    const Matrix<double>& raw = proteins->blastMatrix;
    const bool refIsGroup0 = refGroup() == 0;
    double sum = 0, lowest = -1, highest = -1;
    uint32_t used = 0, invalid = 0;
    for (const ProteinNode* r : ref)
    {
        double* row = blastScores.rowForWriting(r->id);
        for (const ProteinNode* v : var)
        {
            const uint32_t y = refIsGroup0 ? r->blastIndex : v->blastIndex;
            const uint32_t x = refIsGroup0 ? v->blastIndex : r->blastIndex;
            // A node the BLAST file does not list has no entry: count it invalid
            // instead of reading outside the raw matrix.
            const double b = (y < raw.height && x < raw.width) ? raw.data[size_t(y) * raw.width + x] : -1.0;
            row[v->id] = b;
            if (b < 0)
                ++invalid;
            else
            {
                sum += b;
                if (used == 0)
                    lowest = highest = b;
                else
                {
                    lowest = std::min(lowest, b);
                    highest = std::max(highest, b);
                }
                ++used;
            }
        }
        bar.Step();
    }
    for (uint64_t r = 1; r < h; ++r)
        blastScores.rowForWriting(r)[0] = -1;
    for (uint64_t c = 1; c < w; ++c)
        blastScores.rowForWriting(0)[c] = -1;

    const double pairs = double(ref.size()) * double(var.size());
    printf("BLAST: Score Sum: %f  (used %u entries, %.3f%%)\n", sum, used, used / pairs * 100.0);
    printf("BLAST: Score Avg: %f\n", sum / (pairs - invalid));
    printf("BLAST: Score Lowest: %f\n", lowest);
    printf("BLAST: Score Highest: %f\n", highest);
    printf("BLAST: Invalid Entries: %u  (%.3f%%)\n", invalid, invalid / pairs * 100.0);
}

bool DataHolder::_CalcCombinedScores()
{
    puts("DataHolder: Precalculating BLAST & graphlets combined score...");
    const uint64_t w = nodeDistScores.width, h = nodeDistScores.height;
    const bool useSeq =
        settings.pairWeightSeqSim > 0 && seqSimScores.width != 0 && seqSimScores.width == w && seqSimScores.height == h;
    const bool haveBlast = blastScores.stored() && blastScores.width == w && blastScores.height == h;
    const double wNode = settings.pairWeightNodeDist, wGrlet = settings.pairWeightGraphlets;
    const double wSeq = settings.pairWeightSeqSim, threshold = settings.thresholdBLAST;
    const PairTable& nd = nodeDistScores;
    const PairTable& gr = graphletScores;

    if (!haveBlast && !useSeq && gr.byClasses() && nd.byClasses() && gr.varClasses() == nd.varClasses() &&
        std::equal(gr.refClass(), gr.refClass() + h, nd.refClass()) &&
        std::equal(gr.varClass(), gr.varClass() + w, nd.varClass()))
    {
        // Only degree data takes part (no BLAST value is taken, and the
        // graphlet table is the node distance): the classes serve here too.
        const size_t cells = size_t(nd.refClasses()) * nd.varClasses();
        std::vector<double> out(cells);
        for (size_t i = 0; i < cells; ++i)
            out[i] = nd.classCells()[i] * wNode + gr.classCells()[i] * wGrlet;
        combinedScores.setClasses(w, h, std::vector<uint32_t>(nd.refClass(), nd.refClass() + h),
                                  std::vector<uint32_t>(nd.varClass(), nd.varClass() + w), std::move(out),
                                  nd.varClasses());
    }
    else
    {
        // Each cell depends only on the same cell of the inputs, so the
        // storage of an input that is not kept becomes the combined table:
        // the BLAST table's, or else the graphlet table's when only the search
        // reads it. One table fewer at the peak.
        PairTable out;
        const bool inGraphlets = !haveBlast && gr.stored() && gr.width == w && gr.height == h &&
                                 !settings.useGraphlets;
        if (haveBlast)
            out.takeFrom(blastScores);
        else if (inGraphlets)
            out.takeFrom(graphletScores);
        else
            out.allocate(w, h);
        const PairTable& grIn = inGraphlets ? out : gr;
        _InPieces(h, 64, [&](uint64_t from, uint64_t to) {
            if (RunFlags::_mustQuit)
                return;
            for (uint64_t r = from; r < to; ++r)
            {
                double* o = out.rowForWriting(r);
                const double* g = grIn.stored() ? grIn.row(r) : nullptr;
                for (uint64_t c = 0; c < w; ++c)
                {
                    const double b = haveBlast ? o[c] : -1.0;
                    if (b >= 0 && b <= threshold)
                        continue; // the BLAST value itself, already in place
                    double x = nd(r, c) * wNode + (g ? g[c] : grIn(r, c)) * wGrlet;
                    if (useSeq)
                        x += seqSimScores(r, c) * wSeq;
                    o[c] = x;
                }
            }
        });
        if (_Interrupted())
            return false;
        // Trial exchanges and the greedy initialisation walk it by variable
        // node; on a large table they walk the columns instead, as a copy by
        // variable node would double the largest allocation of the run.
        out.finish(false);
        if (_WithByVarCopy(w, h))
        {
            out.allocateByVar();
            _InPieces(w, 64, [&](uint64_t from, uint64_t to) { out.fillByVar(from, to); });
        }
        combinedScores.takeFrom(out);
    }
    blastScores.release();
    puts("DataHolder: BLAST matrix cleared, no longer needed");
    // Read after preparation only by the final score; the tables by classes
    // cost next to nothing and stay.
    if (!settings.useGraphlets && graphletScores.stored())
        graphletScores.release();
    if (!settings.useSeqSim && !keepSeqSim)
        seqSimScores.release();
    return !_Interrupted();
}

bool DataHolder::_WithByVarCopy(uint64_t w, uint64_t h)
{
    return w * h * sizeof(double) <= kByVarCopyLimit;
}
