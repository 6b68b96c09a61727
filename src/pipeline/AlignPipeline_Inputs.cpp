/*
 * Prepares what kestan needs for one run: it settles the paths, writes both networks and their
 * graphlet signatures into the work folder, brings in sequence data and builds the argument list.
 * Network and signature files are named by a hash of the network's text, so a later run on the
 * same interactions finds them again, while a changed network gets new names. _WriteSif has to run
 * before _Signatures and _CheckResume, which rely on the hash or file name it sets. _PlanMemory
 * looks at _graphlets and _blast, so these must be settled before it picks the population and the
 * number of seeds.
 */
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sys/mman.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "AlignPipeline.h"
#include "AlignmentMeasures.h"
#include "AtomicFile.h"
#include "BitscoreTable.h"
#include "ChildProcess.h"
#include "ContentHash.h"
#include "KestanProcess.h"
#include "KestanResults.h"
#include "PhaseProgress.h"
#include "ProgramState.h"
#include "RunProgress.h"
#include "RunSeed.h"
#include "SeedStart.h"
#include "SignatureLine.h"
#include "TextUtils.h"

namespace
{
const char* kName = "align";

// The first step that fails stops the others, and errno is read right after it, before another
// call can change it.
bool writeText(const std::string& path, const std::string& text)
{
    AtomicFile file(path);
    if (file.open(false) && file.write(text) && file.commit())
        return true;
    RunProgress::say(kName, "cannot write \"" + path + "\": " + strerror(errno));
    return false;
}

// The file name without its folder and its last extension.
std::string stem(const std::string& path)
{
    // The folder goes first, so a dot in a folder name does no harm: "v1.2/net" gives "net" and
    // "a/b.c.sif" gives "b.c". A dot in first place is part of the name, so ".net" stays whole.
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// An absolute form of a path whose folder exists; "" (errno set) otherwise.
std::string absolute(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // realpath fails on a path that does not exist, so it is given the folder alone; the file
    // itself may be yet to be made. "x" resolves ".", "/x" resolves "/" and "out/x" resolves
    // "out".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real)
        return "";
    std::string r = real;
    free(real);
    // The root already ends in a slash: "/" and "x" give "/x", not "//x".
    return (r == "/" ? r : r + "/") + base;
}

// An empty file counts as read and gives an empty text; false means that the file could not be
// opened or that reading broke off.
bool readWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The interactions as "A u B" lines, names in byte order within a line and
// lines sorted: the same network gives the same text whatever file it came from.
std::string sifText(const PlainNetwork& net)
{
    // Pointers into net.names spare a copy of two names per edge. They hold as long as the network
    // is not changed, which is why the text is built before returning.
    std::vector<std::pair<const std::string*, const std::string*>> lines;
    lines.reserve(net.edges.size());
    for (const auto& e : net.edges)
    {
        const std::string* a = &net.names[e.first];
        const std::string* b = &net.names[e.second];
        if (*b < *a)
            std::swap(a, b);
        lines.emplace_back(a, b);
    }
    // Compares the names behind the pointers. Comparing the pointers themselves would sort by the
    // position in memory and give the same network a different hash from one load to the next.
    std::sort(lines.begin(), lines.end(),
              [](const auto& x, const auto& y)
              { return *x.first != *y.first ? *x.first < *y.first : *x.second < *y.second; });
    std::string text;
    for (const auto& l : lines)
        text += *l.first + " u " + *l.second + "\n";
    return text;
}
} // namespace

// Sets side.hash and side.sifFile even when the file is already there, since the signature cache,
// the arguments and the resume check are built on them.
bool AlignPipeline::_WriteSif(Side& side)
{
    const std::string text = sifText(*side.net);
    side.hash = ContentHash::hex(text);
    side.sifFile = "net-" + side.hash + ".sif";
    const std::string path = _workDir + "/" + side.sifFile;
    std::string old;
    // The old content is compared in full and not taken on the strength of its name, so a damaged
    // file is written again.
    if (readWhole(path, old) && old == text)
        return true;
    return writeText(path, text);
}

// Fills side.sigs from the cache file or by counting, and leaves the file kestan reads under
// side.sigFile. False can also mean that the counting was given up and the run goes on without
// signatures; _countingGaveUp tells that case apart.
bool AlignPipeline::_Signatures(Side& side, const char* label)
{
    side.sigFile = "net-" + side.hash + ".gdv73";
    const std::string path = _workDir + "/" + side.sigFile;
    const PlainNetwork& net = *side.net;

    // A cached file is used when it has a valid line for every protein with
    // interactions; anything else is counted again.
    std::string text;
    if (readWhole(path, text))
    {
        // Rows start at zero and are filled by node number. A protein without interactions may be
        // missing from the file and then keeps its zeros.
        std::vector<SignatureMaker::Counts> rows(net.nodeCount(), SignatureMaker::Counts{});
        std::vector<bool> seen(net.nodeCount(), false);
        std::istringstream in(text);
        std::string line, name;
        bool ok = true;
        while (ok && std::getline(in, line))
        {
            chompNewline(line);
            if (line.empty())
                continue;
            SignatureMaker::Counts counts;
            unsigned index = 0;
            bool excess = false;
            ok = SignatureLine::parse(line, name, counts.data(), index, excess) == SignatureLine::OK && !excess;
            const int64_t v = ok ? net.find(name) : -1;
            // A name unknown to the network or a second line for the same protein spoils the whole
            // file. The place in rows comes from the name, so the order of the lines does not
            // matter.
            ok = ok && v >= 0 && !seen[size_t(v)];
            if (ok)
            {
                rows[size_t(v)] = counts;
                seen[size_t(v)] = true;
            }
        }
        // Every end of an edge must have had its line; this catches a file that was cut short
        // between two lines.
        for (const auto& e : net.edges)
            ok = ok && seen[e.first] && seen[e.second];
        if (ok)
        {
            RunProgress::say(kName, std::string("graphlet signatures of ") + label + " from " + path);
            // The rows move to the side once the whole file has passed, so a file that fails
            // halfway leaves nothing behind in side.sigs.
            side.sigs.swap(rows);
            return true;
        }
    }

    // The index is the distance of the side from the start of _side, so this method must be given
    // an element of that array, not a copy.
    RunProgress::say(kName, std::string("counting the graphlet signatures of ") + label + " (" +
                                _o.netPath[&side - _side] + ")");
    // 0 means that no time limit applies to the counting, and it is then done in this process.
    const double until = _plan ? _plan->countUntil() : 0;
    if (until == 0)
    {
        PhaseProgress progress(kName, std::string("counted the graphlet signatures of ") + label);
        side.sigs = SignatureMaker::count(net, _threads, &progress);
    }
    else if (!_CountInChild(net, label, until, side.sigs))
        return false;
    // The parent writes the file after the rows are complete, so a count that was killed leaves no
    // signature file for a later run to find.
    return writeText(path, SignatureMaker::text(net, side.sigs, true));
}

// The limit is compared with KestanProcess::monotonicNow(), so it must be a moment on that clock
// and not a time of day or a number of seconds to wait.
bool AlignPipeline::_CountInChild(const PlainNetwork& net, const char* label, double until,
                                  std::vector<SignatureMaker::Counts>& rows)
{
    // In a child process, so that a count the budget cannot wait for ends at
    // once; the rows come back through memory shared with it.
    const size_t n = net.nodeCount();
    // mmap refuses a length of 0, so a network without proteins still asks for one byte.
    const size_t bytes = std::max<size_t>(1, n * sizeof(SignatureMaker::Counts));
    // MAP_SHARED is what lets the parent see the child's writes; with a private mapping the rows
    // would stay in the child.
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return _Fail(std::string("no memory for the graphlet signatures: ") + strerror(errno));
    // Gives the mapping back on every way out of the method, including the early returns below.
    struct Unmap
    {
        void* p;
        size_t n;
        ~Unmap() { munmap(p, n); }
    } unmap{shared, bytes};
    ChildProcess child;
    ChildProcess::Options options;
    options.ownGroup = false;
    std::string error;
    const bool started = child.fork(
        [&](int)
        {
            PhaseProgress progress(kName, std::string("counted the graphlet signatures of ") + label);
            const std::vector<SignatureMaker::Counts> counted = SignatureMaker::count(net, _threads, &progress);
            // This copies the bytes of the counts across processes, so Counts must hold its
            // numbers in itself: a pointer to the child's heap would mean nothing in the parent.
            std::copy(counted.begin(), counted.end(), static_cast<SignatureMaker::Counts*>(shared));
            return 0;
        },
        options, error);
    if (!started)
        return _Fail("cannot count the graphlet signatures: " + error);
    child.closeOut();
    bool late = false;
    // The limit is looked at between waits, so the child can run past it by up to one wait.
    while (!child.waitSome(200))
        if (KestanProcess::monotonicNow() >= until)
        {
            child.killNow();
            late = true;
            break;
        }
    // The shared rows are used only after an exit with status 0. A child that was killed or failed
    // may have filled none or part of them.
    if (late || !child.exited() || child.exitStatus() != 0)
    {
        // The run goes on without signatures: the degrees compare proteins.
        char text[240];
        snprintf(text, sizeof(text),
                 late ? "counting the graphlet signatures of %s did not end within %.0f%% of the time budget "
                        "(--maxsecs): aligning without them, by degrees (signatures already counted are kept "
                        "for the next run)"
                      : "counting the graphlet signatures of %s failed: aligning without them, by degrees",
                 label, 100 * AlignPlan::kCountShare);
        RunProgress::say(kName, text);
        // Signatures of one network alone compare nothing, so both sides are cleared, also the one
        // already counted. With _graphlets off, _KestanArgs leaves out --grsig and the cleared
        // file names are not used.
        _graphlets = false;
        _side[0].sigs.clear();
        _side[1].sigs.clear();
        _side[0].sigFile.clear();
        _side[1].sigFile.clear();
        _countingGaveUp = true;
        return false;
    }
    const SignatureMaker::Counts* out = static_cast<const SignatureMaker::Counts*>(shared);
    // The rows are copied out here because the mapping ends with this method.
    rows.assign(out, out + n);
    return true;
}

// Turns the bitscore table into similarities twice over: as _seqPairs for this program and as a
// text file that _seqsim then names, so kestan gets it by the same --seqsim option as a file from
// the user.
bool AlignPipeline::_Bitscores()
{
    BitscoreTable table;
    std::string error;
    if (!table.read(_o.bitscores, *_side[0].net, *_side[1].net, error))
    {
        RunProgress::say(kName, error);
        return false;
    }
    const std::string note = table.skippedNote();
    if (!note.empty())
        RunProgress::say(kName, _o.bitscores + ": " + note);
    _seqPairs.clear();
    for (const BitscoreTable::Pair& p : table.pairs())
        _AddSeqPair(p.node1, p.node2, table.similarity(p));
    const std::string text = table.seqSimText(*_side[0].net, *_side[1].net);
    // The name carries the hash of the content, so other bitscores get a file of their own and do
    // not overwrite one an earlier search was started with.
    const std::string path = _workDir + "/seqsim-" + ContentHash::hex(text) + ".txt";
    std::string old;
    if (!(readWhole(path, old) && old == text) && !writeText(path, text))
        return false;
    _seqsim = path;
    return true;
}

// Reads leniently: a line without two names and a number, or with a protein that is not in its
// network, is passed over without a message.
bool AlignPipeline::_ReadSeqSim()
{
    std::ifstream in(_seqsim, std::ios::binary);
    if (!in)
    {
        RunProgress::say(kName, "cannot read \"" + _seqsim + "\"");
        return false;
    }
    _seqPairs.clear();
    std::string line;
    while (std::getline(in, line))
    {
        chompNewline(line);
        std::istringstream fields(line);
        std::string a, b;
        double v = 0;
        if (!(fields >> a >> b >> v))
            continue;
        fixProteinName(a);
        fixProteinName(b);
        const int64_t x = _side[0].net->find(a), y = _side[1].net->find(b);
        // Values are clamped to 0..1, so 1.7 counts as 1 and -0.2 as 0.
        if (x >= 0 && y >= 0)
            _AddSeqPair(uint32_t(x), uint32_t(y), std::min(1.0, std::max(0.0, v)));
    }
    return true;
}

// Takes the NET1 node first and stores the pair in the order _s asks for: with _s at 1, nodes 5
// and 9 become {9, 5}. _s must therefore be settled before the pairs are read.
void AlignPipeline::_AddSeqPair(uint32_t p1, uint32_t p2, double value)
{
    if (_s == 0)
        _seqPairs.push_back({p1, p2, value});
    else
        _seqPairs.push_back({p2, p1, value});
}

bool AlignPipeline::_LinkBlast()
{
    // kestan caches the BLAST table as the text's path plus ".bin" and trusts
    // that file whatever the text holds now. Behind one link name, the file's
    // identity is kept beside the link, and a table cached for another file
    // (or an earlier state of this one) is removed before kestan can read it.
    struct stat st;
    if (stat(_blast.c_str(), &st) != 0)
    {
        RunProgress::say(kName, "cannot read \"" + _blast + "\": " + strerror(errno));
        return false;
    }
    char id[160];
    snprintf(id, sizeof(id), "%llu %llu %lld %lld.%09ld\n", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
             (long)st.st_mtim.tv_nsec);
    const std::string link = _workDir + "/blast.txt", idFile = link + ".id";
    const std::string identity = _blast + "\n" + id;
    std::string old, target;
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof(buf));
    // readlink does not end the text with a zero byte, so the length it returns is needed. With no
    // link there it returns -1 and the target stays empty, which matches no path.
    if (n > 0)
        target.assign(buf, size_t(n));
    // Identity and target are both checked. If a run switching from file A to B ends after the
    // link is made but before the identity is written, the old identity still fits A; the target,
    // now B, gives it away.
    if (!(readWhole(idFile, old) && old == identity && target == _blast))
    {
        // The cached table goes first and the identity is written last, so a run that breaks off
        // in between does the work again next time. The old link must go too, as symlink does not
        // replace a file.
        unlink((link + ".bin").c_str());
        unlink(link.c_str());
        if (symlink(_blast.c_str(), link.c_str()) != 0)
        {
            RunProgress::say(kName, "cannot link \"" + _blast + "\" into the work folder: " + strerror(errno));
            return false;
        }
        if (!writeText(idFile, identity))
            return false;
    }
    _blast = link;
    return true;
}

// A resumed or seeded run passes the state file in place of networks, weights and population. The
// SIF and signature names have no folder because kestan runs in the work folder; the state and log
// paths are absolute for the same reason.
std::vector<std::string> AlignPipeline::_KestanArgs(unsigned maxSecs) const
{
    std::vector<std::string> a;
    if (_o.resume || _seeded)
        a = {"--resume", _statePath};
    else
    {
        a = {"--groups", "NET1", "NET2", "--sif", _side[0].sifFile, "NET1", "--sif", _side[1].sifFile, "NET2"};
        if (_graphlets)
            a.insert(a.end(), {"--grsig", _side[0].sigFile, "NET1", "--grsig", _side[1].sigFile, "NET2"});
        if (!_blast.empty())
            a.insert(a.end(), {"--blast", _blast});
        // The sequence enters the pair score and the final score, each with
        // weight A beside the topology's 1 - A; at A = 0 it is left out.
        if (!_seqsim.empty() && _o.seqWeight > 0)
        {
            // With A = 0.3 the sequence gets 0.3 and the topology 0.7, in the pair score and in
            // the final score alike.
            const std::string w = BitscoreTable::number(_o.seqWeight), rest = BitscoreTable::number(1 - _o.seqWeight);
            a.insert(a.end(),
                     {"--seqsim", _seqsim, "NET1", "--config", "pairWeightSeqSim=" + w, "--config",
                      "pairWeightGraphlets=" + rest, "--config", "weightSeqSim=" + w, "--config", "weightGED=" + rest});
        }
        a.insert(a.end(), {"--save", _statePath, "--pop", std::to_string(_pop)});
        if (!_prematch)
            a.push_back("--no-prematch");
    }
    a.insert(a.end(), {"--logfile", _logPath, "--threads", std::to_string(_threads)});
    if (maxSecs > 0)
        a.insert(a.end(), {"--maxsecs", std::to_string(maxSecs)});
    // The user's own kestan options come last, after everything set here.
    a.insert(a.end(), _o.kestanOptions.begin(), _o.kestanOptions.end());
    return a;
}

void AlignPipeline::_PlanMemory()
{
    // kestan reads the proteins with interactions (the SIF files).
    for (int k = 0; k < 2; ++k)
    {
        // Counts proteins, not edge ends: with five proteins and the edges 0-1 and 1-2, three are
        // linked and two never reach the SIF file.
        std::vector<char> linked(_side[k].net->nodeCount(), 0);
        for (const auto& e : _side[k].net->edges)
            linked[e.first] = linked[e.second] = 1;
        _pair.proteins[k] = uint64_t(std::count(linked.begin(), linked.end(), 1));
    }
    _pair.edges = _side[0].net->edges.size() + _side[1].net->edges.size();
    _pair.graphlets = _graphlets;
    _pair.blast = !_blast.empty();
    _pair.seqsim = _o.withSequence();
    // The list is built just to see whether --no-workfiles is among the options; the --pop value
    // in it is not settled yet and plays no part.
    const std::vector<std::string> args = _KestanArgs(0);
    _pair.workfiles = std::find(args.begin(), args.end(), "--no-workfiles") == args.end();
    _pop = _o.pop > 0 ? _o.pop : AlignPlan::populationFor(_pair, AlignOptions::kDefaultPop);
    // 0 seeds is a choice the user can make, so a negative number stands for "not given"; for the
    // population, 0 does.
    _seeds = _o.seeds >= 0 ? unsigned(_o.seeds) : AlignPlan::seedsFor(_pair, AlignOptions::kDefaultSeeds, _threads);
}

bool AlignPipeline::_CheckResume()
{
    struct stat st;
    if (stat(_statePath.c_str(), &st) != 0)
    {
        RunProgress::say(kName, "nothing to resume: there is no \"" + _statePath + "\"");
        return false;
    }
    KestanResults saved;
    std::string error;
    if (!saved.readState(_statePath, error))
    {
        RunProgress::say(kName, error);
        return false;
    }
    // The SIF name holds the hash of the interactions, so a renamed input with the same network
    // can be resumed, while one changed edge makes it another network.
    for (int g = 0; g < 2; ++g)
        if (saved.networks[g] != std::vector<std::string>{_side[g].sifFile})
        {
            RunProgress::say(kName, "\"" + _statePath +
                                        "\" holds a search on other networks; run without --resume "
                                        "to start a new one");
            return false;
        }
    // Whether signatures are used follows the saved search, not the options of this run.
    _graphlets = !saved.signatures[0].empty();
    return true;
}

bool AlignPipeline::_Paths()
{
    // The default prefix has no folder: "in/a.sif" and "in/b.sif" give "a-b" in the current
    // folder.
    _prefix = _o.prefix.empty() ? stem(_o.netPath[0]) + "-" + stem(_o.netPath[1]) : _o.prefix;
    const std::string absPrefix = absolute(_prefix);
    if (absPrefix.empty())
        return _Fail("cannot write \"" + _prefix + ".aln\": " + strerror(errno));
    _statePath = absPrefix + ".state";
    _logPath = absPrefix + ".log";
    _workDir = absPrefix + ".work";
    _result.workDir = _workDir;
    _result.statePath = _statePath;
    _result.logPath = _logPath;
    _result.reportPath = _statePath + ".txt";
    // kestan runs in the work folder.
    _blast = _o.blast;
    _seqsim = _o.seqsim;
    for (std::string* f : {&_blast, &_seqsim})
        if (!f->empty())
        {
            // Made absolute while the current folder is still the one the user's relative paths
            // refer to.
            const std::string abs = absolute(*f);
            if (abs.empty() || access(abs.c_str(), R_OK) != 0)
                return _Fail("cannot read \"" + *f + "\": " + strerror(errno));
            *f = abs;
        }
    return true;
}
