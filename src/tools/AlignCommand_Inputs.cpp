/*
 * Prepares what kestan reads and decides how its search starts. The networks and bitscore
 * similarities are written to the work folder under names that hold a hash of their content, and
 * an existing file is reused only after its content has been checked. The order of calls matters:
 * _WriteSif sets the hash that _Signatures needs for its file name, and _KestanArgs reads the
 * names and flags the other methods leave in the object. _SeedTheSearch hands that argument list
 * to a forked child, and once it has set _seeded, _KestanArgs yields a resume command instead of a
 * fresh start.
 */
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "AlignCommand.h"
#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "ContentHash.h"
#include "KestanProcess.h"
#include "KestanResults.h"
#include "PhaseProgress.h"
#include "RunSeed.h"
#include "SeedStart.h"
#include "SignatureLine.h"
#include "TextUtils.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "align";

// An empty file is a success with empty text: inserting no characters sets the failbit of `s`,
// while the result asks only `in`.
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
    // Pointers into net.names, so that sorting moves no strings; they hold as long as `net` is
    // unchanged. Edges C-A and B-A come out as "A u B", then "A u C".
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
    std::sort(lines.begin(), lines.end(),
              [](const auto& x, const auto& y)
              { return *x.first != *y.first ? *x.first < *y.first : *x.second < *y.second; });
    std::string text;
    for (const auto& l : lines)
        text += *l.first + " u " + *l.second + "\n";
    return text;
}
} // namespace

// Sets side.hash and side.sifFile even when the file is already there, since _Signatures,
// _KestanArgs and _CheckResume depend on them. False only when the file cannot be written.
bool AlignCommand::_WriteSif(Side& side)
{
    const std::string text = sifText(side.net);
    side.hash = ContentHash::hex(text);
    side.sifFile = "net-" + side.hash + ".sif";
    const std::string path = _workDir + "/" + side.sifFile;
    std::string old;
    // The bytes are compared although the name holds their hash: a file cut short or edited since
    // keeps its name and must be written again.
    if (readWhole(path, old) && old == text)
        return true;
    return ToolCommon::writeText(kName, path, text);
}

// Needs side.hash from _WriteSif. Leaves one row per protein in side.sigs, in the index order of
// the network, either from the cached file or from a new count.
bool AlignCommand::_Signatures(Side& side, const char* label)
{
    side.sigFile = "net-" + side.hash + ".gdv73";
    const std::string path = _workDir + "/" + side.sigFile;
    const PlainNetwork& net = side.net;

    // A cached file is used when it has a valid line for every protein with
    // interactions; anything else is counted again.
    std::string text;
    if (readWhole(path, text))
    {
        // A protein without interactions may be missing from the file; its row then stays at zero.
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
            // The order of the tests matters: an unknown name gives a negative v, which must not
            // reach `seen` as an index. A name that comes twice rejects the whole file, like a
            // line that does not parse.
            ok = ok && v >= 0 && !seen[size_t(v)];
            if (ok)
            {
                rows[size_t(v)] = counts;
                seen[size_t(v)] = true;
            }
        }
        // Finds a file that ends too early: its lines are all valid, but some endpoint of an
        // interaction was never seen.
        for (const auto& e : net.edges)
            ok = ok && seen[e.first] && seen[e.second];
        if (ok)
        {
            ToolCommon::say(kName, std::string("graphlet signatures of ") + label + " from " + path);
            // Swapped in only after the whole file has passed, so rows of a rejected file never
            // reach side.sigs.
            side.sigs.swap(rows);
            return true;
        }
    }

    ToolCommon::say(kName, std::string("counting the graphlet signatures of ") + label + " (" + side.path + ")");
    PhaseProgress progress(kName, std::string("counted the graphlet signatures of ") + label);
    side.sigs = SignatureMaker::count(net, _threads, &progress);
    return ToolCommon::writeText(kName, path, SignatureMaker::text(net, side.sigs, true));
}

// Feeds both users of the scores from one table: _seqPairs for the local search and a file for
// kestan. _seqsim is set last, so a failure leaves it as it was.
bool AlignCommand::_Bitscores()
{
    BitscoreTable table;
    std::string error;
    if (!table.read(_bitscores, _side[0].net, _side[1].net, error))
    {
        ToolCommon::say(kName, error);
        return false;
    }
    const std::string note = table.skippedNote();
    if (!note.empty())
        ToolCommon::say(kName, _bitscores + ": " + note);
    _seqPairs.clear();
    for (const BitscoreTable::Pair& p : table.pairs())
        _AddSeqPair(p.node1, p.node2, table.similarity(p));
    const std::string text = table.seqSimText(_side[0].net, _side[1].net);
    const std::string path = _workDir + "/seqsim-" + ContentHash::hex(text) + ".txt";
    std::string old;
    if (!(readWhole(path, old) && old == text) && !ToolCommon::writeText(kName, path, text))
        return false;
    _seqsim = path;
    return true;
}

// Fills only _seqPairs; kestan reads the user's file itself. Lines that do not begin with two
// names and a number, such as a heading or a blank line, are passed over.
bool AlignCommand::_ReadSeqSim()
{
    std::ifstream in(_seqsim, std::ios::binary);
    if (!in)
    {
        ToolCommon::say(kName, "cannot read \"" + _seqsim + "\"");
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
        const int64_t x = _side[0].net.find(a), y = _side[1].net.find(b);
        // Values are brought into 0..1: 1.7 counts as 1 and -0.2 as 0.
        if (x >= 0 && y >= 0)
            _AddSeqPair(uint32_t(x), uint32_t(y), std::min(1.0, std::max(0.0, v)));
    }
    return true;
}

// _seqPairs is indexed smaller network first, by the same firstIsSmall rule with which _Finish
// picks S; the two must stay alike. With NET2 as the smaller one, protein 3 of NET1 and 7 of NET2
// are kept as {7, 3}.
void AlignCommand::_AddSeqPair(uint32_t p1, uint32_t p2, double value)
{
    if (AlignmentMeasures::firstIsSmall(_side[0].net.nodeCount(), _side[1].net.nodeCount()))
        _seqPairs.push_back({p1, p2, value});
    else
        _seqPairs.push_back({p2, p1, value});
}

// To be called once, with an absolute path in _blast: a relative link target would be looked up
// from the work folder, and afterwards _blast names the link itself, which a second call would
// link to itself.
bool AlignCommand::_LinkBlast()
{
    // kestan caches the BLAST table as the text's path plus ".bin" and trusts
    // that file whatever the text holds now. Behind one link name, the file's
    // identity is kept beside the link, and a table cached for another file
    // (or an earlier state of this one) is removed before kestan can read it.
    struct stat st;
    if (stat(_blast.c_str(), &st) != 0)
    {
        ToolCommon::say(kName, "cannot read \"" + _blast + "\": " + strerror(errno));
        return false;
    }
    char id[160];
    // Replacing the file changes the inode, and editing it in place changes the size or the time.
    // The nanoseconds are padded to nine digits, so 5 s and 42 ns read 5.000000042.
    snprintf(id, sizeof(id), "%llu %llu %lld %lld.%09ld\n", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
             (long)st.st_mtim.tv_nsec);
    const std::string link = _workDir + "/blast.txt", idFile = link + ".id";
    const std::string identity = _blast + "\n" + id;
    std::string old, target;
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof(buf));
    if (n > 0)
        target.assign(buf, size_t(n));
    // The link's target is compared too, since the id file may still match when the link is gone
    // or points elsewhere. A failed readlink leaves `target` empty and so leads to a new link.
    if (!(readWhole(idFile, old) && old == identity && target == _blast))
    {
        // symlink refuses a name that exists, so the old link goes first. The id file is written
        // last: a run that stops in between leaves an identity or target that does not match, and
        // the next run does all of this again.
        unlink((link + ".bin").c_str());
        unlink(link.c_str());
        if (symlink(_blast.c_str(), link.c_str()) != 0)
        {
            ToolCommon::say(kName, "cannot link \"" + _blast + "\" into the work folder: " + strerror(errno));
            return false;
        }
        if (!ToolCommon::writeText(kName, idFile, identity))
            return false;
    }
    _blast = link;
    return true;
}

// A maxSecs of 0 leaves out the time limit, as planning and seeding want it. The SIF and signature
// files are named without a folder, so the arguments fit only a process that works in _workDir.
std::vector<std::string> AlignCommand::_KestanArgs(unsigned maxSecs) const
{
    std::vector<std::string> a;
    // On a resume the networks, similarity files, weights and population are not passed; only the
    // log, threads, time limit and the user's own options are added to the state's path.
    if (_resume || _seeded)
        a = {"--resume", _statePath};
    else
    {
        a = {"--groups", "NET1", "NET2", "--sif", _side[0].sifFile, "NET1", "--sif", _side[1].sifFile, "NET2"};
        if (!_noGraphlets)
            a.insert(a.end(), {"--grsig", _side[0].sigFile, "NET1", "--grsig", _side[1].sigFile, "NET2"});
        if (!_blast.empty())
            a.insert(a.end(), {"--blast", _blast});
        // The sequence enters the pair score and the final score, each with
        // weight A beside the topology's 1 - A; at A = 0 it is left out.
        if (!_seqsim.empty() && _seqWeight > 0)
        {
            // The same split goes to the pair score and the final score: a weight of 0.25 leaves
            // 0.75 for the topology in both.
            const std::string w = BitscoreTable::number(_seqWeight), rest = BitscoreTable::number(1 - _seqWeight);
            a.insert(a.end(), {"--seqsim", _seqsim, "NET1", "--config", "pairWeightSeqSim=" + w, "--config",
                               "pairWeightGraphlets=" + rest, "--config", "weightSeqSim=" + w, "--config",
                               "weightGED=" + rest});
        }
        a.insert(a.end(), {"--save", _statePath, "--pop", std::to_string(_pop)});
        if (_noPrematch)
            a.push_back("--no-prematch");
    }
    a.insert(a.end(), {"--logfile", _logPath, "--threads", std::to_string(_threads)});
    if (maxSecs > 0)
        a.insert(a.end(), {"--maxsecs", std::to_string(maxSecs)});
    a.insert(a.end(), _kestanOptions.begin(), _kestanOptions.end());
    return a;
}

// Needs both networks loaded. _pair is filled completely before AlignBudget is asked, and a value
// given on the command line is left alone.
void AlignCommand::_PlanMemory()
{
    // kestan reads the proteins with interactions (the SIF files).
    for (int k = 0; k < 2; ++k)
    {
        // Marks each endpoint once, however many interactions it has: five proteins with the edges
        // 0-1 and 1-2 count as three.
        std::vector<char> linked(_side[k].net.nodeCount(), 0);
        for (const auto& e : _side[k].net.edges)
            linked[e.first] = linked[e.second] = 1;
        _pair.proteins[k] = uint64_t(std::count(linked.begin(), linked.end(), 1));
    }
    _pair.graphlets = !_noGraphlets;
    _pair.blast = !_blast.empty();
    // Either option ends in a similarity file for kestan, so this holds whether or not _Bitscores
    // has set _seqsim yet.
    _pair.seqsim = !_seqsim.empty() || !_bitscores.empty();
    // The finished argument list is searched because --no-workfiles can come in through the
    // options after "--".
    const std::vector<std::string> args = _KestanArgs(0);
    _pair.workfiles = std::find(args.begin(), args.end(), "--no-workfiles") == args.end();
    if (_sub->count("--pop") == 0)
        _pop = AlignBudget::populationFor(_pair, kDefaultPop);
    if (_sub->count("--seeds") == 0)
        _seeds = AlignBudget::seedsFor(_pair, kDefaultSeeds, _threads);
}

namespace
{
// What the child that makes the seeds reports through its pipe.
struct SeedReport
{
    // Sent as raw bytes between two processes of the same program, so it may hold only plain
    // values: a std::string would carry a pointer that means nothing in the parent.
    unsigned agents = 0;
    double bestEC = 0, bestS3 = 0;
    // An empty text means success. snprintf cuts a longer message to 399 characters and the end
    // mark.
    char error[400] = {};
};

// A pipe may take fewer bytes than offered: if 300 of 800 go through, the loop offers the other
// 500. A signal only repeats the call.
bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The end of the pipe before `size` bytes is a failure, which is how the parent notices a child
// that died.
bool readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

// The child sends a SeedReport, then, if that has no error, the number and length of the seed
// alignments, then their rows; the parent must read in this order. On each failing path the method
// returns without setting _seeded, and the search starts at random.
void AlignCommand::_SeedTheSearch(double until)
{
    const double began = KestanProcess::monotonicNow();
    const std::string console = _workDir + "/kestan-seed-console.txt";
    // Different draws on every run, as kestan's own start differs; with --seed
    // the draws come from it, so that the whole run repeats.
    uint32_t base = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    uint64_t runSeed = 0;
    if (!_seed.empty() && RunSeed::parse(_seed.c_str(), runSeed))
        base = uint32_t(RunSeed::mix(runSeed, 0x5eedu));

    // In a child process: its tables go with it, the budget can end it at any
    // moment, and the state file it writes is either whole or not there.
    int fds[2];
    if (pipe(fds) != 0)
    {
        ToolCommon::say(kName, std::string("no seeded start, the search starts at random: ") + strerror(errno));
        return;
    }
    // The child inherits a copy of the stdio buffers; emptied before the fork, pending output
    // cannot appear twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // Ends with this program, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before prctl took effect, and then no signal would come. A
        // changed parent process shows this.
        if (getppid() != parent)
            _exit(1);
        SeedReport report;
        SeedStart start(_KestanArgs(0), _workDir, _statePath, console);
        start.setSequenceWeight(_seqWeight);
        std::string error;
        // The draws stop early enough for the state to be saved by `until`.
        const double drawsUntil = until > 0 ? until - std::max(1.0, 0.05 * (until - began)) : 0;
        // Of 60 s for the seeds the last 3 s are kept for saving, of 10 s the last 1 s, which is
        // the least.
        if (start.write(_seeds, base, _threads, error, drawsUntil))
        {
            report.agents = start.agents;
            report.bestEC = start.bestEC;
            report.bestS3 = start.bestS3;
        }
        else
            snprintf(report.error, sizeof(report.error), "%s", error.empty() ? "failed" : error.c_str());
        // Sent only after write() has returned, so a report without an error tells the parent that
        // the state can be resumed.
        bool sent = writeAll(fds[1], &report, sizeof(report));
        // The seed alignments follow, for the local search at the end.
        if (sent && report.error[0] == 0)
        {
            _KeepStarts(start);
            // One length stands for all rows, as each maps the same smaller network. _starts here
            // is the child's own copy; the parent gets its rows through the pipe.
            const uint64_t head[2] = {_starts.size(), _starts.empty() ? 0 : _starts[0].size()};
            sent = writeAll(fds[1], head, sizeof(head));
            for (size_t k = 0; sent && k < _starts.size(); ++k)
                sent = writeAll(fds[1], _starts[k].data(), _starts[k].size() * sizeof(uint32_t));
        }
        // _exit, not exit: the exit handlers and buffers copied from the parent must not run or be
        // flushed here.
        _exit(sent ? 0 : 1);
    }
    // With this end left open in the parent, reading would never meet the end of the pipe after
    // the child's death.
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        ToolCommon::say(kName, std::string("no seeded start, the search starts at random: ") + strerror(errno));
        return;
    }
    SeedReport report;
    bool got = false, late = false;
    for (;;)
    {
        int wait = -1;
        if (until > 0)
        {
            const double left = until - KestanProcess::monotonicNow();
            if (left <= 0)
            {
                late = true;
                break;
            }
            // The cap keeps the milliseconds within an int; a longer wait goes round the loop
            // again. The added 1 makes up for rounding down: 0.4 ms left would otherwise be a wait
            // of 0, repeated without pause.
            wait = int(std::min(left, 3600.0) * 1000) + 1;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, wait);
        // A timeout is seen at the top, an interrupted wait goes on.
        if (r == 0 || (r < 0 && errno == EINTR))
            continue;
        if (r > 0)
        {
            // poll also returns when the child has closed the pipe without a word; the read then
            // fails and `got` stays false.
            got = readAll(fds[0], &report, sizeof(report));
            uint64_t head[2] = {0, 0};
            // The starts are optional: when their head or rows do not arrive, the seeded state
            // still counts and only the local search goes without them.
            if (got && report.error[0] == 0 && readAll(fds[0], head, sizeof(head)) && head[0] <= report.agents)
            {
                _starts.assign(size_t(head[0]), std::vector<uint32_t>(size_t(head[1])));
                for (std::vector<uint32_t>& m : _starts)
                    if (!readAll(fds[0], m.data(), m.size() * sizeof(uint32_t)))
                    {
                        _starts.clear();
                        break;
                    }
            }
        }
        break;
    }
    // Closed before the wait, so that a child still writing rows fails at once instead of blocking
    // on a full pipe.
    close(fds[0]);
    if (late)
        kill(pid, SIGKILL);
    int status = 0;
    // Waiting also after the kill makes sure that the child's memory is free and that it no longer
    // writes the state when kestan starts.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::string error;
    // Tested first, because `got` is false as well when the time has run out.
    if (late)
    {
        char text[120];
        snprintf(text, sizeof(text), "the seeds were not ready within the time budget's share for them (%.0f s)",
                 until - began);
        error = text;
    }
    else if (!got)
        error = "the seeded start ended without a word (see " + console + ")";
    else if (report.error[0])
        error = report.error;
    if (!error.empty())
    {
        ToolCommon::say(kName, "no seeded start, the search starts at random: " + error);
        return;
    }
    _seeded = true;
    char figures[160];
    snprintf(figures, sizeof(figures), "%u seed alignments (best EC %.4f, S3 %.4f) in %.1f s", report.agents,
             report.bestEC, report.bestS3, KestanProcess::monotonicNow() - began);
    ToolCommon::say(kName, std::string("the search starts from ") + figures);
}

// Compares file names only, which is enough because they hold the content hash; _WriteSif must
// have run for both sides. The same networks given in the other order are refused too.
bool AlignCommand::_CheckResume()
{
    struct stat st;
    if (stat(_statePath.c_str(), &st) != 0)
    {
        ToolCommon::say(kName, "nothing to resume: there is no \"" + _statePath + "\"");
        return false;
    }
    KestanResults saved;
    std::string error;
    if (!saved.readState(_statePath, error))
    {
        ToolCommon::say(kName, error);
        return false;
    }
    for (int g = 0; g < 2; ++g)
        if (saved.networks[g] != std::vector<std::string>{_side[g].sifFile})
        {
            ToolCommon::say(kName, "\"" + _statePath +
                                       "\" holds a search on other networks; run without --resume "
                                       "to start a new one");
            return false;
        }
    // Overrides the command line, so that _Finish scores pairs with signatures only if the saved
    // search had them.
    _noGraphlets = saved.signatures[0].empty();
    return true;
}
