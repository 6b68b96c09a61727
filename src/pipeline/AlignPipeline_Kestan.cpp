/*
 * Runs kestan's search as a child process, shows its progress and decides what its end means for
 * the alignment. The outcome rests on three things: whether the search began, how the child
 * exited, and whether the run has seed alignments to fall back on. True therefore does not promise
 * results from kestan; _kestanRan is set only after a clean exit with a fresh report.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "AlignPipeline.h"
#include "KestanProcess.h"
#include "RunProgress.h"
#include "StopRequest.h"

namespace
{
const char* kName = "align";
} // namespace

bool AlignPipeline::_RunKestan(const AlignPlan::Search& search)
{
    const std::string console = _workDir + "/kestan-console.txt";
    RunProgress::say(kName, (search.kestanSecs ? "searching for up to " + std::to_string(search.kestanSecs) + " s"
                                               : std::string("searching until Ctrl-C or a perfect alignment")) +
                                " (kestan's console: " + console + ")");
    KestanProcess child(_kestan, _KestanArgs(search.kestanSecs), _workDir, console, _logPath);
    if (!_o.seed.empty())
        child.setEnvironment("KESTAN_SEED", _o.seed);
    // Not even kestan's preparation may outlast the budget.
    child.hardDeadline = _plan->end();
    // With starts of its own the run needs nothing of a preparation that a
    // stop cuts short.
    child.killBeforeSearch = !_starts.empty();
    // Two clocks for two uses: launched is a time of day, to be compared with the report's file
    // time, and began is monotonic, so that setting the system clock does not disturb the measured
    // durations.
    const time_t launched = time(nullptr);
    const double began = KestanProcess::monotonicNow();
    RunProgress progress(kName, _o.showProgress);
    progress.begin("kestan's search");
    auto tick = [&]
    {
        _SayStopping(progress);
        const double now = KestanProcess::monotonicNow();
        char line[160];
        if (!child.searchBegan)
            snprintf(line, sizeof(line), "preparing, %.0f s", now - began);
        else if (search.deadline > 0)
            snprintf(line, sizeof(line), "round %u, best EC %.4f, %.0f s left", child.rounds, child.bestEC,
                     std::max(0.0, search.deadline - now));
        else
            snprintf(line, sizeof(line), "round %u, best EC %.4f", child.rounds, child.bestEC);
        progress.update(line);
    };
    std::string error;
    if (!child.run(search.deadline, tick, error))
    {
        progress.end("kestan did not start");
        return _Fail(error);
    }
    // Once set, _stopped stays set, whether the stop reached the child or was noted by this
    // program.
    _stopped = _stopped || child.stops > 0 || StopRequest::requested();
    if (child.searchBegan)
    {
        char ended[128];
        snprintf(ended, sizeof(ended), "the search ended after %u round%s (best EC %.4f); kestan ran", child.rounds,
                 child.rounds == 1 ? "" : "s", child.bestEC);
        progress.end(ended);
    }
    else
        progress.end("kestan's preparation ended");
    // A best EC of -1 marks a search that never began, where 0 would look like a measured value.
    _Phase("kestan's search", began, -1, child.searchBegan ? child.bestEC : -1);
    for (const auto& row : child.course)
        _Point("search", row.first, row.second);

    // A preparation cut short (by the budget or a stop) leaves no results,
    // nor does a kestan ended by a second stop; the seed alignments stand.
    const bool ok = child.exited && child.exitStatus == 0;
    // With seed alignments, a search that never began is no failure, and neither is a bad exit
    // after a stop. A kestan that fails during its search without a stop still goes on to the
    // error below.
    if (!_starts.empty() && (!child.searchBegan || (!ok && _stopped)))
    {
        RunProgress::say(kName, child.searchBegan
                                    ? "kestan ended without its results; the alignment is made from the seed "
                                      "alignments"
                                    : "kestan was stopped before its search began; the alignment is made from "
                                      "the seed alignments");
        return true;
    }
    if (!ok)
    {
        // The later tests replace this general reason with a closer one: a stop or a spent budget
        // explains more than the exit status or signal it led to.
        std::string why = child.exited ? "kestan failed (exit status " + std::to_string(child.exitStatus) + ")"
                                       : "kestan was ended by signal " + std::to_string(child.termSignal);
        if (child.exited && child.exitStatus == 3)
            why = "kestan could not write its final results or state (exit status 3)";
        if (child.stops > 0 && !child.searchBegan)
            why = "stopped before the search began; nothing was saved";
        else if (child.stoppedAtDeadline && !child.searchBegan)
            why = "the time budget (--maxsecs) ran out during kestan's preparation (about " +
                  std::to_string(unsigned(AlignPlan::kestanPrepareSeconds(_pair, _threads) + 0.5)) +
                  " s for this pair); nothing was saved";
        RunProgress::say(kName, why + "; the end of its console (" + console + "):");
        for (const std::string& line : child.tail)
            fprintf(stderr, "  %s\n", line.c_str());
        // The reason and the end of the console are already printed, so no further text is passed.
        return _Fail("");
    }
    struct stat rs;
    // A report left by an earlier run has an older file time and is refused. The comparison is in
    // whole seconds, so a report written in the second of the launch counts as new.
    if (stat(_result.reportPath.c_str(), &rs) != 0 || rs.st_mtime < launched)
        return _Fail("kestan wrote no results to \"" + _result.reportPath + "\"");
    _kestanRan = true;
    // The 2 seconds are a margin for winding up: with the deadline at 100, an end at 97 is early
    // and one at 99 is not. Without a deadline the search never counts as early.
    _searchEndedEarly = search.deadline > 0 && KestanProcess::monotonicNow() < search.deadline - 2.0;
    return true;
}
