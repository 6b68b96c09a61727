/*
 * Turns a finished alignment into the command's outputs: the sorted pair file, the course file,
 * the report page and the measures on standard output. The pair file comes first and decides the
 * exit status; what follows only adds to it. Evidence that cannot be had, such as kestan's log or
 * the bitscores, leaves the page poorer but does not stop it.
 */
#include <algorithm>
#include <cstdio>

#include "AlignCommand.h"
#include "BitscoreTable.h"
#include "GoAnnotations.h"
#include "PlotCommand.h"
#include "ReportPage.h"
#include "RunPlot.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "align";
} // namespace

int AlignCommand::write(const AlignResult& r, const AlignOptions& o, const PlainNetwork& net1, const PlainNetwork& net2,
                        const GoAnnotations* go)
{
    // A failed result returns here, before any file is touched.
    if (!r.ok())
        return 1;
    const PlainNetwork& S = r.sIsNet1 ? net1 : net2;
    const PlainNetwork& L = r.sIsNet1 ? net2 : net1;
    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(r.map.size());
    for (uint32_t a = 0; a < r.map.size(); ++a)
    {
        const std::string& x = S.names[a];
        // The map is indexed by S and holds indices into L, used here unchecked, so every protein
        // of S must have a partner by now.
        const std::string& y = L.names[r.map[a]];
        // NET1's name goes in the first column whichever network is S; the sort below then makes
        // the line order independent of the numbering in S.
        lines.emplace_back(r.sIsNet1 ? x : y, r.sIsNet1 ? y : x);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines)
        text += l.first + "\t" + l.second + "\n";
    const std::string prefix = r.statePath.substr(0, r.statePath.size() - 6); // less ".state"
    // Without a prefix from the user the files go to the working directory: "out/run1.state" gives
    // "out/run1", then "run1" and "run1.aln". A path without a slash is kept whole, as npos + 1 is
    // 0.
    const std::string shown = o.prefix.empty() ? prefix.substr(prefix.find_last_of('/') + 1) : o.prefix;
    const std::string alnPath = shown + ".aln";
    if (!ToolCommon::writeText(kName, alnPath, text))
        return 1;

    // The report page, with the course of kestan's search when its log reads.
    std::vector<PlotCommand::Row> rows;
    std::string error;
    if (r.kestanRan && !PlotCommand::readLog(r.logPath, rows, error))
        ToolCommon::say(kName, error + ": the report page has no course of the run");
    // The whole run from one record, kept beside the alignment for `report --course`.
    std::vector<RunPlot::CoursePoint> course;
    for (const AlignResult::Point& p : r.points)
        course.push_back({p.phase, p.secs, p.ec});
    if (!course.empty())
        ToolCommon::writeText(kName, shown + ".course", RunPlot::courseText(course));
    // Evidence per pair: the bitscores the run used, the GO terms the pairs share.
    BitscoreTable bits;
    const bool withBits = !o.bitscores.empty() && bits.read(o.bitscores, net1, net2, error);
    ReportPage::Input page;
    page.net[0] = &net1;
    page.net[1] = &net2;
    page.file[0] = o.netPath[0];
    page.file[1] = o.netPath[1];
    page.sIsNet1 = r.sIsNet1;
    // The page holds pointers to the result and to locals of this method, so its HTML must be made
    // before they go out of scope.
    page.map = &r.map;
    page.measures = &r.measures;
    page.alignmentFile = alnPath;
    page.log = &rows;
    page.logFile = shown + ".log";
    page.course = course.empty() ? nullptr : &course;
    page.bitscores = withBits ? &bits : nullptr;
    page.go[0] = go ? &go[0] : nullptr;
    page.go[1] = go ? &go[1] : nullptr;
    // The alignment stands whatever becomes of its page.
    const bool pageWritten = ToolCommon::writeText(kName, shown + ".html", ReportPage::html(page));
    ToolCommon::say(kName, alnPath + ": " + std::to_string(r.map.size()) + " pairs (" + r.fromWhat + ", " +
                               std::to_string(r.completed) + " completed" +
                               (r.ledBySequence ? std::string(", led by the sequence") : std::string()) + ")" +
                               (r.kestanRan ? "; kestan's report " + r.reportPath : std::string()) +
                               (r.outcome == AlignResult::Outcome::Stopped ? "; stopped early: the best so far" : ""));
    printf("EC\t%.4f\nICS\t%.4f\nS3\t%.4f\n", r.measures.ec(), r.measures.ics(), r.measures.s3());
    if (r.withSequence)
        printf("SEQ\t%.4f\n", r.sequence);
    fflush(stdout);
    // A missing page is reported, yet the status stays 0 because the pair file was written.
    if (!pageWritten)
        ToolCommon::say(kName, "the alignment is written, its report page is not");
    return 0;
}
