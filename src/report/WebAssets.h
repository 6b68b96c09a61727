#pragma once
// The scripts and style of the report page, embedded at build time (from web/,
// the graph library from npm) so that the page needs nothing from outside.
#include <string>

class WebAssets
{
  public:
    // The graph library, minified.
    static std::string cytoscape();
    // The page's own script (web/report.js) and style (web/report.css).
    static std::string script();
    static std::string style();
};
