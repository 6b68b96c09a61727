#pragma once
// The report page of an alignment: one HTML file with everything inside it
// (the graph library, its script, its data), so it opens in a browser without
// a network connection. It shows the measures with their counts, the course of
// the run from kestan's statistics log, the largest connected component of
// conserved interactions as a graph one can pan, zoom and click, and a
// searchable table of all pairs.
#include <cstdint>
#include <string>
#include <vector>

#include "RunPlot.h"

class AlignmentMeasures;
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
        const std::vector<RunPlot::Row>* log = nullptr; // none: no run panels
        std::string logFile;
        size_t maxDrawn = kMaxDrawn;
    };
    static std::string html(const Input& in);

    // `text` as a JSON string, safe inside an HTML <script> element.
    static std::string jsonString(const std::string& text);
    // `text` safe as HTML text or an attribute value.
    static std::string htmlText(const std::string& text);
};
