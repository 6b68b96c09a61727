#include "AlignCommand.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AlignBudget.h"
#include "BitscoreTable.h"
#include "KestanProcess.h"
#include "MemoryCheck.h"
#include "RunSeed.h"
#include "SeedStart.h"
#include "ToolCommon.h"

const unsigned AlignCommand::kDefaultPop = 400;
const unsigned AlignCommand::kDefaultSeeds = 16;
const double AlignCommand::kDefaultRefineShare = 0.9;
const double AlignCommand::kDefaultSeqWeight = 0.435;

namespace
{
const char* kName = "align";

// The file name without its folder and its last extension.
std::string stem(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// An absolute form of a path whose folder exists; "" (errno set) otherwise.
std::string absolute(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real)
        return "";
    std::string r = real;
    free(real);
    return (r == "/" ? r : r + "/") + base;
}

// kestan is installed and built beside this program.
std::string siblingKestan()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "";
    std::string path(self, size_t(n));
    return path.substr(0, path.find_last_of('/') + 1) + "kestan";
}
void outOfTime(int)
{
    static const char text[] = "\nkestan-tools align: the time budget (--maxsecs) ran out while counting the graphlet "
                               "signatures; signatures already counted are kept for the next run\n";
    if (write(STDERR_FILENO, text, sizeof(text) - 1) < 0)
    {
    }
    _exit(1);
}

// While it lives, the process ends at `until` (monotonic seconds; 0: never).
class CountingDeadline
{
  public:
    explicit CountingDeadline(double until)
    {
        if (until <= 0)
            return;
        const double left = std::max(0.001, until - KestanProcess::monotonicNow());
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = outOfTime;
        sigemptyset(&sa.sa_mask);
        _armed = sigaction(SIGALRM, &sa, &_old) == 0;
        itimerval t{};
        t.it_value.tv_sec = time_t(left);
        t.it_value.tv_usec = suseconds_t((left - double(time_t(left))) * 1e6);
        _armed = _armed && setitimer(ITIMER_REAL, &t, nullptr) == 0;
    }
    ~CountingDeadline()
    {
        if (!_armed)
            return;
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &_old, nullptr);
    }
    CountingDeadline(const CountingDeadline&) = delete;
    CountingDeadline& operator=(const CountingDeadline&) = delete;

  private:
    bool _armed = false;
    struct sigaction _old;
};
} // namespace

AlignCommand::AlignCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Align two networks in one command: make kestan's inputs (graphlet "
                                     "signatures included), run the search within the time budget, complete the "
                                     "alignment on the smaller network and print its EC, ICS and S3.");
    _sub->add_option("NET1", _side[0].path, "First network: .sif, .ntw, .gw (LEDA) or else an edge list")->required();
    _sub->add_option("NET2", _side[1].path, "Second network, in any of the same formats")->required();
    _sub->add_option("-o,--output", _prefix,
                     "Write PREFIX.aln, PREFIX.state (+ .txt report), PREFIX.log and the work folder PREFIX.work "
                     "(default: the two file names, NET1-NET2)")
        ->type_name("PREFIX");
    _sub->add_option("--maxsecs", _maxSecs,
                     "Time budget of the whole command in seconds, counting included (default 600; 0: no limit, "
                     "until Ctrl-C)")
        ->type_name("S");
    _sub->add_option("--threads", _threads, "Worker threads (default 0: one per processor)")->type_name("N");
    _sub->add_option("--pop", _pop, "Population size of the search (default " + std::to_string(kDefaultPop) + ")")
        ->type_name("N");
    CLI::Option* prematch = _sub->add_flag("--prematch", _prematch,
                                           "Pair proteins of the same name in advance (default: when at least half "
                                           "the proteins of the smaller network have a namesake in the other)");
    _sub->add_flag("--no-prematch", _noPrematch, "Do not pair proteins of the same name in advance")
        ->excludes(prematch);
    _sub->add_flag("--no-graphlets", _noGraphlets, "Align without graphlet signatures");
    _sub->add_option("--blast", _blast, "kestan's BLAST score matrix (group 1 = NET1, 2 = NET2)")->type_name("F");
    _sub->add_option("--seqsim", _seqsim, "Sequence similarities, each line a protein of NET1, one of NET2, a value")
        ->type_name("F");
    _sub->add_option("--bitscores", _bitscores,
                     "BLAST bitscores between the proteins of NET1 and NET2: BLAST's tabular output (-outfmt 6, or "
                     "three columns a b bitscore), either protein first")
        ->type_name("F");
    _sub->add_option("--seq-weight", _seqWeight,
                     "With --bitscores or --seqsim: the share of the sequence similarity beside the topology, from 0 "
                     "(topology only) to 1 (sequence only), in the seed alignments, kestan's pair scores and final "
                     "score, and the objective of the final alignment (default " + BitscoreTable::number(kDefaultSeqWeight) + ")")
        ->type_name("A")
        ->check(CLI::Range(0.0, 1.0));
    _sub->add_flag("--resume", _resume, "Continue the search saved in PREFIX.state");
    _sub->add_option("--seed", _seed,
                     "Run kestan with KESTAN_SEED=N: a repeatable search, the same on any number of threads (repeated "
                     "exactly when it ends by a round limit: --maxsecs 0 -- --maxiter R)")
        ->type_name("N")
        ->check(
            [](const std::string& text) {
                uint64_t seed;
                return RunSeed::parse(text.c_str(), seed) ? std::string()
                                                          : "must be an unsigned decimal number, not \"" + text + "\"";
            },
            "");
    _sub->add_option("--seeds", _seeds,
                     "Start the search from N seed-and-extend alignments, the rest of the population random "
                     "(default " + std::to_string(kDefaultSeeds) + ")")
        ->type_name("N");
    _sub->add_flag("--no-seed", _noSeed, "Start the search from random alignments only, as kestan does");
    CLI::Option* withKestan =
        _sub->add_flag("--kestan-search", _kestanSearch, "Run kestan's evolutionary search before the local search");
    _sub->add_flag("--no-kestan-search", _noKestanSearch,
                   "Give kestan's share of the time to the local search on the seed alignments")
        ->excludes(withKestan);
    _sub->add_option("--objective", _objectiveText,
                     "The measure the alignment must raise: s3, ec or ics (default s3; ec with --bitscores or "
                     "--seqsim at a weight above 0, weighed with the sequence). The result is never worse by it "
                     "than the best start; a local search on it takes part of the time")
        ->type_name("M")
        ->check(
            [](const std::string& text) {
                LocalSearch::Objective o;
                return LocalSearch::parseObjective(text, o) ? std::string()
                                                            : "must be s3, ec or ics, not \"" + text + "\"";
            },
            "");
    _sub->add_option("--refine-share", _refineShare,
                     "Share of the time after the start that goes to the local search on the objective, the rest to "
                     "kestan's search (default " + std::to_string(kDefaultRefineShare).substr(0, 3) + ")")
        ->type_name("F")
        ->check(CLI::Range(0.0, 1.0));
    ToolCommon::addFormatOptions(_sub, _format, _side[0].group, _side[1].group);
    _sub->footer("Arguments after -- go to kestan unchanged, after the pipeline's own (see kestan's help).\n"
                 "Ctrl-C ends the search and saves, as for kestan; a second Ctrl-C ends it without saving.");
}

int AlignCommand::takeKestanOptions(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != kName)
        return argc;
    for (int i = 2; i < argc; ++i)
        if (std::string(argv[i]) == "--")
        {
            _kestanOptions.assign(argv + i + 1, argv + argc);
            return i;
        }
    return argc;
}

bool AlignCommand::selected() const
{
    return _sub->parsed();
}

int AlignCommand::run()
{
    const double started = KestanProcess::monotonicNow();
    const std::string kestan = _kestanBinary.empty() ? siblingKestan() : _kestanBinary;
    if (kestan.empty() || access(kestan.c_str(), X_OK) != 0)
    {
        ToolCommon::say(kName, (_kestanBinary.empty() ? "cannot find kestan beside kestan-tools (looked for \""
                                                      : "cannot run kestan (\"") +
                                   kestan + "\")");
        return 1;
    }
    if (_pop == 0)
    {
        ToolCommon::say(kName, "--pop must be at least 1");
        return 1;
    }
    if (_prefix.empty())
        _prefix = stem(_side[0].path) + "-" + stem(_side[1].path);
    std::string absPrefix = absolute(_prefix);
    if (absPrefix.empty())
    {
        ToolCommon::say(kName, "cannot write \"" + _prefix + ".aln\": " + strerror(errno));
        return 1;
    }
    _alnPath = _prefix + ".aln";
    _statePath = absPrefix + ".state";
    _logPath = absPrefix + ".log";
    _workDir = absPrefix + ".work";

    const char* labels[2] = {"NET1", "NET2"};
    for (int k = 0; k < 2; ++k)
        if (!ToolCommon::readNetwork(kName, _side[k].path, _format, _side[k].group, _side[k].net) ||
            !ToolCommon::namesWithoutBlanks(kName, _side[k].path, _side[k].net))
            return 1;
    for (int k = 0; k < 2; ++k)
    {
        if (_side[k].net.edges.empty())
        {
            ToolCommon::say(kName, _side[k].path + ": no interactions to align");
            return 1;
        }
        // kestan's report writes "-" for an empty place.
        if (_side[k].net.find("-") >= 0)
        {
            ToolCommon::say(kName, _side[k].path + ": a protein named \"-\" cannot be told from an empty place in "
                                                   "kestan's report; rename it");
            return 1;
        }
    }
    if (!_bitscores.empty() && !_seqsim.empty())
    {
        ToolCommon::say(kName, "give the sequence similarity once: --seqsim or --bitscores");
        return 1;
    }
    // Before any long work: the population that suits the pair, and a refusal
    // when kestan's tables and population cannot fit.
    _PlanMemory();
    const std::string refusal = AlignBudget::refusal(_pair, _pop, MemoryCheck::availableBytes());
    if (!refusal.empty())
    {
        ToolCommon::say(kName, refusal);
        return 1;
    }
    // kestan runs in the work folder.
    for (std::string* f : {&_blast, &_seqsim})
        if (!f->empty())
        {
            std::string abs = absolute(*f);
            if (abs.empty() || access(abs.c_str(), R_OK) != 0)
            {
                ToolCommon::say(kName, "cannot read \"" + *f + "\": " + strerror(errno));
                return 1;
            }
            *f = abs;
        }

    if (mkdir(_workDir.c_str(), 0777) != 0 && errno != EEXIST)
    {
        ToolCommon::say(kName, "cannot make the work folder \"" + _workDir + "\": " + strerror(errno));
        return 1;
    }
    struct stat st;
    if (stat(_workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        ToolCommon::say(kName, "\"" + _workDir + "\" is in the way of the work folder");
        return 1;
    }
    for (int k = 0; k < 2; ++k)
        if (!_WriteSif(_side[k]))
            return 1;
    if (!_blast.empty() && !_LinkBlast())
        return 1;
    if (!_bitscores.empty() && !_Bitscores())
        return 1;
    if (_bitscores.empty() && !_seqsim.empty() && !_ReadSeqSim())
        return 1;
    // With the sequence weighed in, the objective is (1 - A) * T + A * Q for
    // the measure T: EC unless asked otherwise, the measure the balance of
    // topology and sequence has always been judged by.
    if (_objectiveText.empty())
        _objective = !_seqPairs.empty() && _seqWeight > 0 ? LocalSearch::Objective::EC : LocalSearch::Objective::S3;
    else
        LocalSearch::parseObjective(_objectiveText, _objective);
    if (_resume && !_CheckResume())
        return 1;
    if (!_resume)
        _noPrematch = !ToolCommon::choosePrematch(kName, _side[0].net, _side[1].net,
                                                  _prematch ? 1 : _noPrematch ? -1 : 0);
    if (!_noGraphlets)
    {
        // Counting cannot stop half-way: should the budget run out meanwhile,
        // the command ends then (the files are written whole or not at all,
        // and signatures already counted are kept for the next run).
        CountingDeadline limit(_maxSecs > 0 ? started + _maxSecs : 0);
        for (int k = 0; k < 2; ++k)
            if (!_Signatures(_side[k], labels[k]))
                return 1;
    }
    // The budget covers everything. What is left after the preparation and
    // the start, less reserves for kestan's save and for the completion and
    // the writing, goes first to kestan's search and then, a share of
    // --refine-share, to the local search on the objective. The seeded start
    // must end in time for kestan's own preparation (estimated) and a fifth
    // of the budget of search.
    double deadline = 0, saveBy = 0;
    unsigned searchSecs = 0;
    const double kestanPrepare = AlignBudget::kestanPrepareSeconds(_pair, _threads);
    if (_maxSecs > 0)
    {
        // kestan's state file holds some 4 * pop agents of all positions, and
        // is written at about 20 MB/s (2.5 bytes per position).
        const double positions = double(_pair.proteins[0] + _pair.proteins[1]);
        const double saveReserve = 0.75 + double(_pop) * positions / 2e6;
        // Reading the report, completing, measuring and writing the alignment.
        const double edges = double(_side[0].net.edges.size() + _side[1].net.edges.size());
        const double writeReserve = 0.25 + edges / 2e6;
        _refineUntil = started + _maxSecs - writeReserve;
        saveBy = _refineUntil - saveReserve;
        deadline = saveBy;
    }
    // The local search improves the seed alignments even when kestan gets no
    // round in, so the seeds may take all but a fifth of what is left.
    if (!_resume && !_noSeed && _seeds > 0)
        _SeedTheSearch(deadline > 0 ? deadline - 0.2 * std::max(0.0, deadline - KestanProcess::monotonicNow()) : 0);
    // kestan counts its --maxsecs from the end of its preparation; the
    // interrupt at the deadline ends a search whose preparation took longer.
    if (_maxSecs > 0)
    {
        const double now = KestanProcess::monotonicNow();
        const double left = std::max(0.0, saveBy - now);
        deadline = now + left * (1 - _refineShare);
        searchSecs = deadline - now < 1 ? 1 : unsigned(deadline - now);
        // On large pairs kestan's preparation alone would take more than half
        // of what is left: the seed alignments get all of it instead. (Small
        // pairs prepare in seconds: kestan's run and files stay.)
        if (_noKestanSearch && !_starts.empty())
            return _Finish(false, true);
        if (!_starts.empty() && kestanPrepare > 20 && kestanPrepare > 0.5 * left)
        {
            char text[200];
            snprintf(text, sizeof(text),
                     "kestan's preparation would take about %.0f s of the %.0f s left: the local search on the "
                     "seed alignments takes the time instead",
                     kestanPrepare, left);
            ToolCommon::say(kName, text);
            return _Finish(false, true);
        }
    }

    const std::string console = _workDir + "/kestan-console.txt";
    ToolCommon::say(kName, (searchSecs ? "searching for up to " + std::to_string(searchSecs) + " s"
                                       : std::string("searching until Ctrl-C or a perfect alignment")) +
                               " (kestan's console: " + console + ")");
    KestanProcess child(kestan, _KestanArgs(searchSecs), _workDir, console);
    if (!_seed.empty())
        child.setEnvironment("KESTAN_SEED", _seed);
    // Not even kestan's preparation may outlast the budget.
    if (_maxSecs > 0)
        child.hardDeadline = started + _maxSecs;
    const time_t launched = time(nullptr);
    const double kestanBegan = KestanProcess::monotonicNow();
    std::string error;
    if (!child.run(deadline, isatty(STDERR_FILENO) != 0, error))
    {
        ToolCommon::say(kName, error);
        return 1;
    }
    if (child.searchBegan)
    {
        char ended[128];
        snprintf(ended, sizeof(ended), "the search ended after %u round%s (best EC %.4f); kestan ran %.1f s",
                 child.rounds, child.rounds == 1 ? "" : "s", child.bestEC, KestanProcess::monotonicNow() - kestanBegan);
        ToolCommon::say(kName, ended);
    }
    // A preparation that outlasted kestan's share of the budget (or a Ctrl-C
    // during it) leaves no results, but the seed alignments stand.
    const bool noSearch = !child.searchBegan && child.interrupts == 1 && !_starts.empty();
    if (noSearch)
    {
        ToolCommon::say(kName, "kestan was stopped before its search began; the alignment is made from the seed "
                               "alignments");
        return _Finish(true, true);
    }
    if (!child.exited || child.exitStatus != 0)
    {
        std::string why = child.exited ? "kestan failed (exit status " + std::to_string(child.exitStatus) + ")"
                                       : "kestan was ended by signal " + std::to_string(child.termSignal);
        if (child.exited && child.exitStatus == 3)
            why = "kestan could not write its final results or state (exit status 3)";
        if (!child.exited && child.interrupts > 1)
            why = "a second interrupt ended kestan without saving";
        else if (child.interrupts > 0 && !child.searchBegan)
            why = "interrupted before the search began; nothing was saved";
        else if (child.stoppedAtDeadline && !child.searchBegan)
            why = "the time budget (--maxsecs) ran out during kestan's preparation (about " +
                  std::to_string(unsigned(kestanPrepare + 0.5)) + " s for this pair); nothing was saved";
        ToolCommon::say(kName, why + "; the end of its console (" + console + "):");
        for (const std::string& line : child.tail)
            fprintf(stderr, "  %s\n", line.c_str());
        return 1;
    }
    struct stat rs;
    if (stat((_statePath + ".txt").c_str(), &rs) != 0 || rs.st_mtime < launched)
    {
        ToolCommon::say(kName, "kestan wrote no results to \"" + _statePath + ".txt\"");
        return 1;
    }
    _searchEndedEarly = deadline > 0 && KestanProcess::monotonicNow() < deadline - 2.0;
    return _Finish(child.interrupts > 0);
}
