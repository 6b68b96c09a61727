/*
 * Drives one alignment run from its checks to its result. run() builds the pipeline and _Run takes
 * the stages in order: options, kestan binary, network checks, memory plan, work folder, input
 * files, signatures, seeded start, kestan's search and finish. A check that fails here goes
 * through _Fail, which stores the outcome in _result, and _Run returns at once. Later stages read
 * fields that earlier ones set, such as _s, _threads, _objective and _plan, so the order matters.
 */
#include "AlignPipeline.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "AlignmentMeasures.h"
#include "KestanProcess.h"
#include "MemoryCheck.h"
#include "RunProgress.h"
#include "StopRequest.h"

namespace
{
const char* kName = "align";

// kestan is installed and built beside this program.
std::string siblingKestan()
{
    char self[PATH_MAX];
    // readlink does not end the text with a zero byte, so the path is built from the returned
    // length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "";
    std::string path(self, size_t(n));
    // Cutting one past the last slash keeps the slash: /opt/bin/kestan-tools gives
    // /opt/bin/kestan.
    return path.substr(0, path.find_last_of('/') + 1) + "kestan";
}

// The CPU quota of this process's cgroup (v2 "cpu.max", v1 cfs files), in
// processors, rounded up; 0 when none is set.
unsigned cgroupQuota()
{
    // Rounds up, so 150000 over 100000 gives 2 processors; the v1 quota of -1, which means no
    // limit, gives 0.
    auto quotaOf = [](double quota, double period) -> unsigned
    { return quota > 0 && period > 0 ? unsigned(std::ceil(quota / period)) : 0; };
    std::ifstream self("/proc/self/cgroup");
    std::string line, v2path, v1path;
    while (std::getline(self, line))
    {
        // A v2 line reads 0::/path, a v1 line names its controllers between colons; matching the
        // separators too keeps cpuset and cpuacct from passing for cpu.
        if (line.compare(0, 3, "0::") == 0)
            v2path = line.substr(3);
        else if (line.find(":cpu,") != std::string::npos || line.find(",cpu:") != std::string::npos ||
                 line.find(":cpu:") != std::string::npos)
            v1path = line.substr(line.rfind(':') + 1);
    }
    // The quota of the cgroup or of any cgroup above it, whichever is least.
    unsigned least = 0;
    // Climbs from the process's own cgroup to the root: /a/b, then /a, then the empty path, whose
    // cpu.max is tried before the break ends the loop. The loop condition only keeps it from
    // starting without a v2 path.
    for (std::string p = v2path; !v2path.empty();)
    {
        std::ifstream f("/sys/fs/cgroup" + p + "/cpu.max");
        std::string quota;
        double period = 0;
        if (f >> quota >> period && quota != "max")
        {
            const unsigned q = quotaOf(atof(quota.c_str()), period);
            if (q > 0 && (least == 0 || q < least))
                least = q;
        }
        if (p.empty() || p == "/")
            break;
        p = p.substr(0, p.find_last_of('/'));
    }
    // The v1 files are read only when v2 gave no quota, and only at the process's own cgroup.
    if (least == 0 && !v1path.empty())
    {
        std::ifstream q("/sys/fs/cgroup/cpu" + v1path + "/cpu.cfs_quota_us");
        std::ifstream per("/sys/fs/cgroup/cpu" + v1path + "/cpu.cfs_period_us");
        double quota = 0, period = 0;
        if (q >> quota && per >> period)
            least = quotaOf(quota, period);
    }
    return least;
}
} // namespace

// The affinity mask decides first and the online count stands in when that call fails. The quota
// can only lower the number: 16 allowed processors under a quota of 4 give 4, while a quota of 32
// leaves 16.
unsigned AlignPipeline::usableProcessors()
{
    unsigned n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = unsigned(CPU_COUNT(&set));
    if (n == 0)
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        n = online > 0 ? unsigned(online) : 1;
    }
    const unsigned quota = cgroupQuota();
    if (quota > 0 && quota < n)
        n = quota;
    return std::max(1u, n);
}

bool AlignPipeline::choosePrematch(const char* command, const PlainNetwork& net1, const PlainNetwork& net2,
                                   AlignOptions::Prematch asked)
{
    const bool firstSmall = AlignmentMeasures::firstIsSmall(net1.nodeCount(), net2.nodeCount());
    const PlainNetwork& s = firstSmall ? net1 : net2;
    const PlainNetwork& l = firstSmall ? net2 : net1;
    size_t shared = 0;
    for (const std::string& name : s.names)
        shared += l.find(name) >= 0;
    // Doubling the count avoids the rounding of a halved size: of 5 proteins, 2 shared are too few
    // (4 < 5) and 3 are enough (6 >= 5).
    const bool most = 2 * shared >= s.nodeCount();
    const bool forced = asked != AlignOptions::Prematch::Auto;
    const bool chosen = forced ? asked == AlignOptions::Prematch::Yes : most;
    const std::string counts = std::to_string(shared) + " of the " + std::to_string(s.nodeCount()) + " proteins of " +
                               (firstSmall ? "NET1" : "NET2") + " occur in " + (firstSmall ? "NET2" : "NET1");
    std::string text =
        chosen ? "pairing proteins of the same name in advance" : "not pairing proteins of the same name in advance";
    if (forced)
        text += std::string(", as ") + (chosen ? "--prematch" : "--no-prematch") + " asks (" + counts + ")";
    else
        text += ": " + counts +
                (most ? ", at least half of the smaller network (--no-prematch turns it off)"
                      : ", fewer than half of the smaller network (--prematch turns it on)");
    RunProgress::say(command, text);
    return chosen;
}

bool AlignPipeline::namesWithoutBlanks(const char* command, const std::string& path, const PlainNetwork& net)
{
    size_t blanks = 0;
    const std::string* example = nullptr;
    // Every name with a blank is counted, but example keeps the address of the first one only, for
    // the message.
    for (const std::string& name : net.names)
        if (name.find_first_of(" \t\v\f") != std::string::npos)
            ++blanks, example = example ? example : &name;
    if (!blanks)
        return true;
    RunProgress::say(command, path + ": " + std::to_string(blanks) +
                                  (blanks == 1 ? " protein name holds" : " protein names hold") + " blanks (\"" +
                                  *example +
                                  "\"), which the files kestan reads cannot hold; replace them "
                                  "(e.g. by '_')");
    return false;
}

AlignResult AlignPipeline::run(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& options)
{
    // Declared before the pipeline, so it is destroyed after it and covers the whole run.
    StopRequest::Scope stops;
    AlignPipeline p(net1, net2, options);
    return p._Run();
}

AlignPipeline::AlignPipeline(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& options)
    : _o(options)
{
    // Only the addresses are kept, while the options are copied. Index 0 is NET1 and index 1 is
    // NET2 whatever their sizes; _s tells which of them is S, and 1 - _s is L.
    _side[0].net = &net1;
    _side[1].net = &net2;
    // Decided once: every map of the run is of S into L.
    _s = AlignmentMeasures::firstIsSmall(net1.nodeCount(), net2.nodeCount()) ? 0 : 1;
    _result.sIsNet1 = _s == 0;
}

// Returns false in every case, so that a bool stage can end with "return _Fail(...)". An empty
// text records the failure without a message, for when the reason has been said already.
bool AlignPipeline::_Fail(const std::string& text)
{
    if (!text.empty())
        RunProgress::say(kName, text);
    _result.outcome = AlignResult::Outcome::Failed;
    _result.error = text;
    return false;
}

// Call it when the phase's work is over; began must come from the same monotonic clock, or the
// seconds mean nothing.
void AlignPipeline::_Phase(const std::string& name, double began, double startValue, double endValue)
{
    AlignResult::Phase p;
    p.name = name;
    p.seconds = KestanProcess::monotonicNow() - began;
    p.startValue = startValue;
    p.endValue = endValue;
    _result.course.push_back(p);
}

// Made to be called again and again from a loop that draws a live line: _saidStopping lets the
// message out once per run.
void AlignPipeline::_SayStopping(RunProgress& progress)
{
    if (_saidStopping || !StopRequest::requested())
        return;
    _saidStopping = true;
    progress.clear();
    RunProgress::say(kName, "stopping: the run ends with the best alignment so far (a second stop ends it at once, "
                            "without writing)");
}

// Times count from _started and never run backwards: a point at 3.0 s after one at 3.2 s is stored
// as 3.2. The EC is held within 0 to 1.
void AlignPipeline::_Point(const std::string& phase, double at, double ec)
{
    AlignResult::Point p;
    p.phase = phase;
    p.secs = std::max(at - _started, _result.points.empty() ? 0.0 : _result.points.back().secs);
    p.ec = std::min(1.0, std::max(0.0, ec));
    _result.points.push_back(p);
}

AlignResult AlignPipeline::_Run()
{
    _started = KestanProcess::monotonicNow();
    // Until a start exists a stop has nothing to keep.
    static const char kNothingYet[] =
        "\nkestan-tools align: stopped before any alignment existed; nothing was written\n";
    // kNothingYet is static, so the text outlives this function whatever StopRequest keeps of it.
    StopRequest::setExitLine(kNothingYet);
    const std::string problem = _o.problem();
    if (!problem.empty())
    {
        _Fail(problem);
        return _result;
    }
    _kestan = _o.kestanBinary.empty() ? siblingKestan() : _o.kestanBinary;
    if (_kestan.empty() || access(_kestan.c_str(), X_OK) != 0)
    {
        _Fail((_o.kestanBinary.empty() ? "cannot find kestan beside kestan-tools (looked for \""
                                       : "cannot run kestan (\"") +
              _kestan + "\")");
        return _result;
    }
    _threads = _o.threads > 0 ? _o.threads : usableProcessors();
    _graphlets = _o.graphlets;
    for (int k = 0; k < 2; ++k)
    {
        const PlainNetwork& net = *_side[k].net;
        if (!namesWithoutBlanks(kName, _o.netPath[k], net))
        {
            // namesWithoutBlanks has told the user why, so only the outcome is recorded.
            _Fail("");
            return _result;
        }
        if (net.edges.empty())
        {
            _Fail(_o.netPath[k] + ": no interactions to align");
            return _result;
        }
        // kestan's report writes "-" for an empty place.
        if (net.find("-") >= 0)
        {
            _Fail(_o.netPath[k] + ": a protein named \"-\" cannot be told from an empty place in kestan's "
                                  "report; rename it");
            return _result;
        }
    }
    if (!_Paths())
        return _result;
    // Before any long work: the population that suits the pair, and a refusal
    // when kestan's tables and population cannot fit.
    _PlanMemory();
    // kestan runs when asked, to resume, or as the only start there is.
    const bool withKestan = _o.kestanSearch || _o.resume || !_o.seeded || _seeds == 0;
    // An empty text means that the run fits. Asking before the work folder is made spares a
    // refused run that step.
    const std::string refusal = AlignPlan::refusal(_pair, _pop, MemoryCheck::availableBytes(), withKestan);
    if (!refusal.empty())
    {
        _Fail(refusal);
        return _result;
    }
    AlignPlan plan(_pair, _o, _threads, _pop, _started);
    // _plan points to a local of this function and is valid only until _Run returns; _Refine reads
    // it, which works because _Finish is called from here.
    _plan = &plan;

    // A folder left by an earlier run is welcome, hence EEXIST is let through. Something other
    // than a folder may bear that name too, which the stat below finds out.
    if (mkdir(_workDir.c_str(), 0777) != 0 && errno != EEXIST)
    {
        _Fail("cannot make the work folder \"" + _workDir + "\": " + strerror(errno));
        return _result;
    }
    struct stat st;
    if (stat(_workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        _Fail("\"" + _workDir + "\" is in the way of the work folder");
        return _result;
    }
    for (int k = 0; k < 2; ++k)
        if (!_WriteSif(_side[k]))
            return _result;
    if (!_blast.empty() && !_LinkBlast())
        return _result;
    // The sequence inputs must be read before the objective is chosen, since that choice depends
    // on whether _seqPairs is empty.
    if (!_o.bitscores.empty() && !_Bitscores())
        return _result;
    if (_o.bitscores.empty() && !_seqsim.empty() && !_ReadSeqSim())
        return _result;
    // With the sequence weighed in, the objective is (1 - A) * T + A * Q for
    // the measure T: EC unless asked otherwise, the measure the balance of
    // topology and sequence has always been judged by.
    if (_o.objective.empty())
        _objective = !_seqPairs.empty() && _o.seqWeight > 0 ? LocalSearch::Objective::EC : LocalSearch::Objective::S3;
    else
        LocalSearch::parseObjective(_o.objective, _objective);
    if (_o.resume && !_CheckResume())
        return _result;
    if (!_o.resume)
        _prematch = choosePrematch(kName, *_side[0].net, *_side[1].net, _o.prematch);
    if (_graphlets)
    {
        // Counting runs in a child process that the budget's share for it
        // ends; the files are written whole or not at all, and signatures
        // already counted are kept for the next run.
        const double began = KestanProcess::monotonicNow();
        const char* labels[2] = {"NET1", "NET2"};
        // A false from _Signatures ends the run unless _countingGaveUp is set, in which case the
        // run goes on without signatures. _graphlets is tested again for each side, so NET2 is not
        // counted once signatures are off.
        for (int k = 0; k < 2 && _graphlets; ++k)
            if (!_Signatures(_side[k], labels[k]) && !_countingGaveUp)
                return _result;
        if (_graphlets)
            _Phase("graphlet signatures", began);
    }

    // The seeded start; from here on a stop keeps what the run has.
    StopRequest::setExitLine(nullptr);
    if (!_o.resume && _o.seeded && _seeds > 0)
        _SeedTheSearch(plan.seedsUntil(KestanProcess::monotonicNow()));
    // A stop during the seeding that left no seed alignment has nothing to finish with, so the run
    // counts as failed; with at least one start it goes on to _Finish.
    if (StopRequest::requested() && _starts.empty())
    {
        StopRequest::setExitLine(kNothingYet);
        _Fail("stopped before any alignment existed; nothing was written");
        return _result;
    }
    // Taken after the seeding: a stop skips kestan's search but not _Finish, which still completes
    // and measures the best seed alignment.
    _stopped = StopRequest::requested();

    if (!_stopped)
    {
        const AlignPlan::Search search = plan.afterStart(KestanProcess::monotonicNow(), !_starts.empty());
        if (!search.why.empty())
            RunProgress::say(kName, search.why);
        if (search.kestan && !_RunKestan(search))
            return _result;
    }
    // The returned bool is not needed, because _Fail has already put a failure into _result.
    _Finish();
    return _result;
}
