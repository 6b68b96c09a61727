#pragma once
// What the fuzz targets of kestan-tools' readers share: the input
// written to a private temporary file, and the checks every read must pass
// (a failed read leaves an empty network and a one-line message; a good one
// gives a simple graph whose tallies add up).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "PlainNetwork.h"

namespace plainfuzz
{
inline void check(bool ok)
{
    if (!ok)
        abort();
}

inline const std::string& writeInput(const uint8_t* data, size_t size, const char* name)
{
    static const std::string dir = [] {
        const char* d = getenv("TMPDIR");
        return std::string(d && *d ? d : "/tmp");
    }();
    static std::string path;
    path = dir + "/kestan-fuzz-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size)
        check(fwrite(data, 1, size, f) == size);
    fclose(f);
    return path;
}

inline void checkNetwork(const PlainNetwork& n)
{
    std::set<std::string> names(n.names.begin(), n.names.end());
    check(names.size() == n.names.size());
    for (size_t i = 0; i < n.names.size(); ++i)
    {
        // Tab-separated files and GraphML may give names with blanks, never
        // with a '|', a tab or a line end.
        check(!n.names[i].empty() && n.names[i].find_first_of("|\t\r\n") == std::string::npos);
        check(n.find(n.names[i]) == int64_t(i));
    }
    for (size_t k = 0; k < n.edges.size(); ++k)
    {
        check(n.edges[k].first < n.edges[k].second && n.edges[k].second < n.names.size());
        if (k > 0)
            check(n.edges[k - 1] < n.edges[k]);
    }
    check(n.edges.size() + n.selfLoops + n.repeated <= n.interactions);
    check(n.oneWay <= n.edges.size());
    check(!n.readAs.empty());
}

// Reads `path` as `format` ("" for by name and content) and checks the outcome.
inline void readAndCheck(const std::string& path, const char* format, const PlainNetwork::Options& options)
{
    PlainNetwork n;
    std::string error;
    if (n.read(path, format, options, error))
    {
        check(error.empty());
        checkNetwork(n);
    }
    else
        check(!error.empty() && error.find('\n') == std::string::npos && n.nodeCount() == 0 && n.edges.empty());
}
} // namespace plainfuzz
