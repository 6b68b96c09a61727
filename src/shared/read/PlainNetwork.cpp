/*
 * Builds a simple graph from interactions as a file lists them. read() checks the path and hands
 * the stream to the reader of the format, which adds nodes and raw records; finish() then merges
 * the records of each pair into one edge with its directions. Until finish() has run, the edges
 * and the counts of repeated and one-way interactions are not set. A failed read leaves the
 * network empty.
 */
#include "PlainNetwork.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

bool PlainNetwork::read(const std::string& path, NetworkFormat::Kind kind, const std::string& wanted,
                        std::string& error)
{
    _Clear();
    if (!wanted.empty() && kind != NetworkFormat::NTW)
    {
        error = "\"" + path + "\" is not an NTW file: it has no groups to pick from";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    // On some platforms a directory opens like a file and fails only when read, so it is refused
    // up front with a clear message.
    if (S_ISDIR(st.st_mode))
    {
        error = "cannot read \"" + path + "\": " + strerror(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }

    bool ok = false;
    switch (kind)
    {
    case NetworkFormat::SIF:
        ok = _ReadSIF(in, path, error);
        break;
    case NetworkFormat::NTW:
        ok = _ReadNTW(in, path, wanted, error);
        break;
    case NetworkFormat::LEDA:
        ok = _ReadLEDA(in, path, error);
        break;
    case NetworkFormat::EDGE_LIST:
        ok = _ReadEdgeList(in, path, error);
        break;
    }
    // To the readers a read error looks like the end of the input, so their success is withdrawn
    // here. A reader's own error message is left as it is.
    if (ok && in.bad())
    {
        error = "cannot read \"" + path + "\": " + strerror(EIO);
        ok = false;
    }
    if (!ok)
    {
        _Clear();
        return false;
    }
    finish();
    return true;
}

void PlainNetwork::_Clear()
{
    names.clear();
    edges.clear();
    directions.clear();
    interactions = selfLoops = repeated = oneWay = unknownTypes = sifAloneLines = sifMultiTargetLines = 0;
    group.clear();
    _index.clear();
    _records.clear();
}

uint32_t PlainNetwork::addNode(const std::string& name)
{
    // The current size is the index a new name would get. emplace() ignores it if the name is
    // known, and then the old index is returned.
    auto it = _index.emplace(name, uint32_t(names.size()));
    if (it.second)
        names.push_back(name);
    return it.first->second;
}

void PlainNetwork::addInteraction(uint32_t a, uint32_t b, bool directed)
{
    ++interactions;
    if (a == b)
    {
        // Only the interaction is dropped; its protein is already a node and stays one.
        ++selfLoops;
        return;
    }
    Record r;
    r.lo = std::min(a, b);
    r.hi = std::max(a, b);
    // The mask is relative to lo and hi: a directed 5 to 2 is stored as lo 2, hi 5, mask 2, and an
    // undirected one as mask 3.
    r.mask = directed ? (a < b ? 1 : 2) : 3;
    _records.push_back(r);
}

// Call it once, after the last interaction: it uses up the records, and a second call would
// rebuild the edges from none.
void PlainNetwork::finish()
{
    // Stable, so that each pair's interactions keep their file order.
    std::stable_sort(_records.begin(), _records.end(),
                     [](const Record& x, const Record& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });
    edges.clear();
    directions.clear();
    for (size_t i = 0; i < _records.size();)
    {
        const uint32_t lo = _records[i].lo, hi = _records[i].hi;
        uint8_t seen = 0;
        for (; i < _records.size() && _records[i].lo == lo && _records[i].hi == hi; ++i)
        {
            // An interaction repeats if it adds no new bit. Masks 1, 1, 2 make one repeat, and the
            // pair ends at 3. Mask 3 then 1 is a repeat but 1 then 3 is not, which is why the file
            // order has to survive the sort.
            if (seen && !(_records[i].mask & ~seen))
                ++repeated;
            seen |= _records[i].mask;
        }
        if (seen != 3)
            ++oneWay;
        edges.emplace_back(lo, hi);
        directions.push_back(seen);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Record>().swap(_records);
}

int64_t PlainNetwork::find(const std::string& name) const
{
    auto it = _index.find(name);
    return it == _index.end() ? -1 : int64_t(it->second);
}

namespace
{
std::string counted(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
} // namespace

std::string PlainNetwork::droppedSummary() const
{
    std::string dropped;
    if (selfLoops)
        dropped = counted(selfLoops, "self-loop", "self-loops");
    if (repeated)
        dropped +=
            (dropped.empty() ? "" : " and ") + counted(repeated, "repeated interaction", "repeated interactions");
    std::string out;
    if (!dropped.empty())
        out = "dropped " + dropped;
    // The std::string is needed because two character pointers cannot be joined with +.
    if (oneWay)
        out += (out.empty() ? "" : "; ") + std::string("ignored the direction of ") +
               counted(oneWay, "one-way interaction", "one-way interactions");
    if (unknownTypes)
        out += (out.empty() ? "" : "; ") + std::string("read ") + counted(unknownTypes, "interaction", "interactions") +
               " of unknown type as undirected";
    return out;
}
