#pragma once
// The report page of an alignment: one HTML file with everything inside it
// (the graph library, its script, its data), so it opens in a browser without
// a network connection. It shows the measures with their counts, the course of
// the run, the largest connected component of conserved interactions as a
// graph one can pan, zoom, search and click (with each pair's neighbourhood in
// both networks), and a searchable table of all pairs with their evidence
// (bitscore, shared GO terms) that downloads as TSV.
#include <cstdint>
#include <string>
#include <vector>

#include "GraphLayout.h"
#include "RunPlot.h"

class AlignmentMeasures;
class BitscoreTable;
struct FunctionMeasures;
class GoAnnotations;
class PlainNetwork;

class ReportPage
{
  public:
    // Proteins drawn at most: the component beyond this is cut (and the page
    // says so), as larger graphs draw too slowly to be looked at.
    static const size_t kMaxDrawn;

    struct Input
    {
        const PlainNetwork* net[2] = {nullptr, nullptr};
        std::string file[2];          // as the user named them
        bool sIsNet1 = true;          // net[0] is S (see AlignmentMeasures)
        const std::vector<uint32_t>* map = nullptr; // S into L
        const AlignmentMeasures* measures = nullptr;
        bool withTruth = false;       // measures hold NC
        std::string alignmentFile;
        const std::vector<RunPlot::Row>* log = nullptr; // kestan's search; none: no panels of it
        std::string logFile;
        // The whole run from one record (start, kestan's search, local search);
        // none or empty: the page shows kestan's log alone and says so.
        const std::vector<RunPlot::CoursePoint>* course = nullptr;
        size_t maxDrawn = kMaxDrawn;
        GraphLayout::Method layout = GraphLayout::Method::Own;
        // Evidence per pair, when given: BLAST bitscores between net[0] and
        // net[1] (BitscoreTable::scores by net[0], net[1] index), and the GO
        // annotations of net[0] and of net[1] (either may be missing).
        const BitscoreTable* bitscores = nullptr;
        const GoAnnotations* go[2] = {nullptr, nullptr};
        // The functional measures, shown when withGo (GOC, Jaccard) or
        // withOrthologs (the share of orthologs).
        const FunctionMeasures* function = nullptr;
        bool withGo = false;
        bool withOrthologs = false;
    };
    static std::string html(const Input& in);

    // `text` as a JSON string, safe inside an HTML <script> element.
    static std::string jsonString(const std::string& text);
    // `text` safe as HTML text or an attribute value.
    static std::string htmlText(const std::string& text);
};
