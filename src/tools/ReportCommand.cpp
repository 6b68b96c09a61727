/*
 * Gathers all that is known about an alignment and has ReportPage turn it into one HTML page. run
 * reads both networks first, since the alignment, the truth, the bitscores and the annotations are
 * all read against them. It then measures the alignment, loads the optional inputs and collects
 * everything in a ReportPage::Input. An input that cannot be read ends the command with status 1
 * before the page is written.
 */
#include "ReportCommand.h"

#include <CLI/CLI.hpp>

#include "AlignmentInput.h"
#include "AlignmentMeasures.h"
#include "BitscoreTable.h"
#include "GoAnnotations.h"
#include "PlainNetwork.h"
#include "PlotCommand.h"
#include "ReportPage.h"
#include "ToolCommon.h"

namespace
{
const char* kName = "report";
} // namespace

// _maxDrawn has no default in the class and must be set before the options are added:
// capture_default_str() takes the value it holds at that moment for the help text.
ReportCommand::ReportCommand(CLI::App& app) : _maxDrawn(ReportPage::kMaxDrawn)
{
    _sub = app.add_subcommand(kName, "Write one HTML page about an alignment of NET1 and NET2 that opens offline: "
                                     "the measures, the course of the run, the conserved subnetwork as a graph "
                                     "and a searchable table of the pairs.");
    ToolCommon::addAlignmentArguments(_sub, _net, _alignment);
    _sub->add_option("-o,--output", _output, "The HTML file to write (replaced only when complete)")
        ->type_name("FILE")
        ->required();
    _sub->add_option("--log", _log, "kestan's statistics log of the run: draws its course")->type_name("LOG");
    _sub->add_option("--course", _course,
                     "The record of a whole run (PHASE SECONDS EC per line, as align writes it): draws the EC "
                     "from the start through kestan's search to the local search")
        ->type_name("FILE");
    _sub->add_option("--bitscores", _bitscores,
                     "BLAST bitscores between NET1 and NET2 (as align reads them): each pair's bitscore")
        ->type_name("FILE");
    _function.addOptions(_sub, "the GO terms each pair shares, GOC and the mean Jaccard index (neither counts the "
                               "three roots nor protein binding, GO:0005515)");
    _sub->add_option("--truth", _truth, "The true pairs, in the same form as ALIGNMENT: gives NC")
        ->type_name("MAPPING");
    ToolCommon::wholeNumber(
        _sub->add_option("--max-drawn", _maxDrawn, "Draw at most this many proteins of the conserved subnetwork")
            ->type_name("N")
            ->capture_default_str(),
        1, 100000);
    _sub->add_option("--layout", _layout,
                     "How the graph is laid out: own (the default: fewest crossings and overlaps on real "
                     "alignments), fr (igraph's Fruchterman-Reingold, faster) or drl (igraph's DrL)")
        ->type_name("L")
        ->check(CLI::IsMember({"own", "fr", "drl"}));
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
}

bool ReportCommand::selected() const
{
    return _sub->parsed();
}

int ReportCommand::run()
{
    PlainNetwork net[2];
    for (int g = 0; g < 2; ++g)
        if (!ToolCommon::readNetwork(kName, _net[g], _format, _group[g], net[g]))
            return 1;
    // From here on there are two orders. The map, the truth and the measures run from S to L,
    // while net, _net and _group keep the order of the command line. sIsNet1 translates between
    // them: when it is false, S is net[1] and L is net[0].
    const bool sIsNet1 = AlignmentMeasures::firstIsSmall(net[0].nodeCount(), net[1].nodeCount());
    const PlainNetwork& S = net[sIsNet1 ? 0 : 1];
    const PlainNetwork& L = net[sIsNet1 ? 1 : 0];

    AlignmentInput input;
    std::vector<uint32_t> map;
    if (!input.load(kName, _alignment, net, _net, sIsNet1, false, map))
        return 1;
    AlignmentMeasures m = AlignmentMeasures::of(S, L, map);
    if (!_truth.empty())
    {
        // The truth has one entry per protein of S, like the map, and each starts as unaligned, so
        // the two can be compared entry by entry.
        std::vector<uint32_t> truth(S.nodeCount(), AlignmentMeasures::kUnaligned);
        AlignmentInput truthInput;
        if (!truthInput.load(kName, _truth, net, _net, sIsNet1, true, truth))
            return 1;
        m.compareWith(map, truth);
    }
    std::vector<PlotCommand::Row> rows;
    if (!_log.empty())
    {
        std::string error;
        if (!PlotCommand::readLog(_log, rows, error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
        // An empty log does not fail the command, as the rest of the page does not depend on it.
        if (rows.empty())
            ToolCommon::say(kName, "\"" + _log + "\" holds no log rows: the page has no course of the run");
    }

    std::vector<RunPlot::CoursePoint> course;
    if (!_course.empty())
    {
        std::string error;
        if (!RunPlot::readCourse(_course, course, error))
        {
            ToolCommon::say(kName, error);
            return 1;
        }
    }
    // The table is declared outside the condition because the page points to it later. Without
    // --bitscores it stays empty and nothing is read.
    BitscoreTable bits;
    if (!_bitscores.empty() && !ToolCommon::readBitscores(kName, _bitscores, net[0], net[1], bits))
        return 1;
    // Without any functional options load() succeeds and measure() returns its default values, so
    // both can be called unconditionally.
    if (!_function.load(kName, net))
        return 1;
    const FunctionMeasures function = _function.measure(map, sIsNet1);

    // The page input mostly holds pointers to locals of this method and to _function, so it can be
    // used only until run() returns.
    ReportPage::Input page;
    // A null pointer tells the page that a part is absent, but the tests differ. course is null
    // whenever no points were read, even if a file was given. bitscores and log are null only when
    // their option is missing, so a log without rows is passed as an empty vector.
    page.course = course.empty() ? nullptr : &course;
    page.bitscores = _bitscores.empty() ? nullptr : &bits;
    if (_function.withGo())
        page.go[0] = &_function.go[0], page.go[1] = &_function.go[1];
    // The measures are always passed, even when nothing was measured; the two flags after it tell
    // which of them mean something.
    page.function = &function;
    page.withGo = _function.withGo();
    page.withOrthologs = _function.withOrthologs();
    page.net[0] = &net[0];
    page.net[1] = &net[1];
    page.file[0] = _net[0];
    page.file[1] = _net[1];
    page.sIsNet1 = sIsNet1;
    page.map = &map;
    page.measures = &m;
    page.withTruth = !_truth.empty();
    page.alignmentFile = _alignment;
    page.log = _log.empty() ? nullptr : &rows;
    page.logFile = _log;
    page.maxDrawn = _maxDrawn;
    // The option check lets only own, fr and drl through, so the last branch stands for own. A new
    // layout needs both a name in that check and a case here.
    page.layout = _layout == "fr"    ? GraphLayout::Method::IgraphFR
                  : _layout == "drl" ? GraphLayout::Method::IgraphDrL
                                     : GraphLayout::Method::Own;
    return ToolCommon::writeText(kName, _output, ReportPage::html(page)) ? 0 : 1;
}
