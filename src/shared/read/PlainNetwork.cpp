/*
 * Reads one network file into names, edges and a report of how it was read. Both public read calls
 * end in _Read, which settles the format, refuses options that format cannot use, and hands the
 * opened text to one reader. The readers feed addNode and addInteraction, which number names and
 * pile up records; finish must run after them to turn the records into sorted edges, directions
 * and counts. A failed read ends with the network emptied.
 */
#include "PlainNetwork.h"

#include <algorithm>

#include "CsvReader.h"
#include "FormatGuess.h"
#include "GraphmlReader.h"
#include "InputText.h"
#include "MitabReader.h"
#include "StringLinksReader.h"

const std::string PlainNetwork::kPickGroup = ": pick one";

bool PlainNetwork::read(const std::string& path, NetworkFormat::Kind kind, const std::string& wanted,
                        std::string& error)
{
    // Taxon and minimum score keep their defaults, so of the option checks in _Read just the one
    // on the group can fail here.
    Options options;
    options.group = wanted;
    return _Read(path, &kind, options, error);
}

bool PlainNetwork::read(const std::string& path, const std::string& format, const Options& options,
                        std::string& error)
{
    NetworkFormat::Kind kind;
    if (!format.empty() && !NetworkFormat::fromName(format, kind))
    {
        // This path returns before _Read would clear, so without this call the network of an
        // earlier read would survive the failure.
        _Clear();
        error = "unknown format \"" + format + "\" (known: " + NetworkFormat::knownNames() + ")";
        return false;
    }
    // With no format named, `kind` was never set; the null pointer tells _Read to decide for
    // itself.
    return _Read(path, format.empty() ? nullptr : &kind, options, error);
}

namespace
{
std::string counted(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
} // namespace

bool PlainNetwork::_Read(const std::string& path, const NetworkFormat::Kind* forced, const Options& options,
                         std::string& error)
{
    _Clear();
    InputText text;
    if (!text.open(path, error))
        return false;
    bool known = true;
    // Computed even when the format is forced, since readAsNotable below compares the kind used
    // with it.
    const NetworkFormat::Kind byName = NetworkFormat::fromReadPath(path, known);
    std::string told;
    if (forced)
        kind = *forced;
    else if (!FormatGuess::tell(path, text.head(), byName, known, kind, told, error))
        return false;

    if (!options.group.empty() && kind != NetworkFormat::NTW)
    {
        error = "\"" + path + "\" is not an NTW file: it has no groups to pick from";
        return false;
    }
    if (!options.taxon.empty() && kind != NetworkFormat::MITAB && kind != NetworkFormat::STRING_LINKS)
    {
        error = "--taxon keeps the interactions of one species in PSI-MITAB and STRING files; \"" + path +
                "\" is read as " + NetworkFormat::describe(kind);
        return false;
    }
    // -1 stands for no score given; 0 already counts as given and is refused for other formats.
    if (options.minScore >= 0 && kind != NetworkFormat::STRING_LINKS)
    {
        error = "--min-score keeps the links of STRING files above a combined score; \"" + path + "\" is read as " +
                NetworkFormat::describe(kind);
        return false;
    }

    std::istream in(&text);
    bool ok = false;
    switch (kind)
    {
    case NetworkFormat::SIF:
        ok = _ReadSIF(in, path, error);
        break;
    case NetworkFormat::NTW:
        ok = _ReadNTW(in, path, options.group, error);
        break;
    case NetworkFormat::LEDA:
        ok = _ReadLEDA(in, path, error);
        break;
    case NetworkFormat::EDGE_LIST:
        ok = _ReadEdgeList(in, path, error);
        break;
    case NetworkFormat::CSV:
        ok = CsvReader::read(in, path, *this, error);
        break;
    case NetworkFormat::MITAB:
        ok = MitabReader::read(in, path, options.taxon, *this, error);
        break;
    case NetworkFormat::STRING_LINKS:
        ok = StringLinksReader::read(in, path, options.taxon, options.minScore, *this, error);
        break;
    case NetworkFormat::GRAPHML:
        // Takes the InputText itself, where the other readers take the stream over it.
        ok = GraphmlReader::read(text, path, *this, error);
        break;
    }
    // Damaged or binary data ends the text early: whatever was read of it
    // does not count.
    if (!text.error().empty())
    {
        error = text.error();
        ok = false;
    }
    if (!ok)
    {
        // Drops the names, records, counts and notes a reader gathered before it failed; `error`
        // is the caller's string and stays.
        _Clear();
        return false;
    }
    // Has to wait until the whole file is read, as it looks for the held names among all others,
    // and has to precede finish, as it may still add an interaction.
    settleFirstLine();

    readAs = NetworkFormat::describe(kind);
    if (!version.empty())
        readAs += " " + version;
    if (tabSeparated)
        readAs += " (tab-separated)";
    // An edge list needs another article: substr(3) cuts the "an " off "an edge list", giving "a
    // gzip-compressed edge list".
    if (!text.compression().empty())
        readAs = kind == NetworkFormat::EDGE_LIST ? "a " + text.compression() + "-compressed " + readAs.substr(3)
                                                  : text.compression() + "-compressed " + readAs;
    // Tabs are worth a word only where they kept a name whole.
    bool blankNames = false;
    for (size_t i = 0; tabSeparated && !blankNames && i < names.size(); ++i)
        blankNames = names[i].find(' ') != std::string::npos;
    // The last test leans on the order of the enum: CSV and the kinds declared after it are
    // notable even when the file's name gives them away.
    readAsNotable = !text.compression().empty() || blankNames || !version.empty() || kind != byName ||
                    kind >= NetworkFormat::CSV;
    if (!told.empty())
        notes.insert(notes.begin(), told);
    if (text.byteOrderMark())
        skipped.push_back("a UTF-8 byte-order mark");
    if (text.crLines())
        notes.push_back(counted(text.crLines(), "line", "lines") + " ended by CR alone (old Mac line ends)");
    finish();
    return true;
}

void PlainNetwork::holdFirstLine(const std::string& a, const std::string& b, bool directed)
{
    // There is room for one line; a second call before settleFirstLine replaces the first.
    _heldA = a;
    _heldB = b;
    _heldDirected = directed;
    _held = true;
}

void PlainNetwork::settleFirstLine()
{
    if (!_held)
        return;
    _held = false;
    // One known name is enough to make the line data. With nothing else in the file neither name
    // is found, so a lone held line is taken as a header and the network stays empty.
    if (find(_heldA) < 0 && find(_heldB) < 0)
    {
        skipped.push_back("the header line (" + _heldA + ", " + _heldB + ")");
        return;
    }
    // Names seen here for the first time are numbered after those of the rest of the file,
    // although their line came first.
    const uint32_t u = addNode(_heldA), v = addNode(_heldB);
    addInteraction(u, v, _heldDirected);
}

// Lets one object be read into again. A new member that a read fills must be reset here too, or it
// carries over into the next file.
void PlainNetwork::_Clear()
{
    names.clear();
    edges.clear();
    directions.clear();
    interactions = selfLoops = repeated = oneWay = unknownTypes = sifAloneLines = sifMultiTargetLines = 0;
    group.clear();
    kind = NetworkFormat::EDGE_LIST;
    readAs.clear();
    readAsNotable = tabSeparated = false;
    version.clear();
    notes.clear();
    skipped.clear();
    _held = false;
    _index.clear();
    _records.clear();
}

uint32_t PlainNetwork::addNode(const std::string& name)
{
    // emplace inserts nothing when the name is known, so names[i] and _index keep agreeing: the
    // size before push_back is the new name's index.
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
        // A self-loop counts as an interaction but leaves no record; its protein stays in the
        // network, possibly without edges.
        ++selfLoops;
        return;
    }
    Record r;
    r.lo = std::min(a, b);
    r.hi = std::max(a, b);
    // The mask is relative to lo and hi, not to the order written: a directed 5 to 2 is stored as
    // lo 2, hi 5, mask 2.
    r.mask = directed ? (a < b ? 1 : 2) : 3;
    _records.push_back(r);
}

// Call it once, after the last addInteraction: it uses up the records, so a second call would
// leave `edges` empty.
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
            // Masks 1, 1, 2 for a pair give one repeat, as the third adds the way back. Order
            // matters: 3 then 1 is a repeat, 1 then 3 is not, hence the stable sort.
            if (seen && !(_records[i].mask & ~seen))
                ++repeated;
            seen |= _records[i].mask;
        }
        if (seen != 3)
            ++oneWay;
        edges.emplace_back(lo, hi);
        directions.push_back(seen);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<Record>().swap(_records);
}

int64_t PlainNetwork::find(const std::string& name) const
{
    auto it = _index.find(name);
    return it == _index.end() ? -1 : int64_t(it->second);
}

std::string PlainNetwork::droppedSummary() const
{
    // Self-loops and repeats share one "dropped" clause, joined by "and"; later clauses follow
    // after "; ". One self-loop and two one-way pairs give "dropped 1 self-loop; ignored the
    // direction of 2 one-way interactions".
    std::string dropped;
    if (selfLoops)
        dropped = counted(selfLoops, "self-loop", "self-loops");
    if (repeated)
        dropped +=
            (dropped.empty() ? "" : " and ") + counted(repeated, "repeated interaction", "repeated interactions");
    std::string out;
    if (!dropped.empty())
        out = "dropped " + dropped;
    if (oneWay)
        out += (out.empty() ? "" : "; ") + std::string("ignored the direction of ") +
               counted(oneWay, "one-way interaction", "one-way interactions");
    if (unknownTypes)
        out += (out.empty() ? "" : "; ") + std::string("read ") + counted(unknownTypes, "interaction", "interactions") +
               " of unknown type as undirected";
    return out;
}
