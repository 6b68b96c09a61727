// Arbitrary bytes as a network file in each of the four formats (and as an NTW
// file with a group picked): a read either fails with a message and leaves the
// network empty, or gives a simple graph whose tallies add up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "PlainNetwork.h"

namespace
{
const std::string& tempPath()
{
    static const std::string path = [] {
        const char* dir = getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/kestan-plain-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

void check(bool ok)
{
    if (!ok)
        abort();
}

void checkNetwork(const PlainNetwork& n)
{
    std::set<std::string> names(n.names.begin(), n.names.end());
    check(names.size() == n.names.size());
    for (size_t i = 0; i < n.names.size(); ++i)
    {
        check(!n.names[i].empty() && n.names[i].find_first_of("|\t\r\n") == std::string::npos);
        check(n.find(n.names[i]) == int64_t(i));
    }
    for (size_t k = 0; k < n.edges.size(); ++k)
    {
        check(n.edges[k].first < n.edges[k].second && n.edges[k].second < n.names.size());
        if (k > 0)
            check(n.edges[k - 1] < n.edges[k]);
    }
    // Every interaction read is an edge, a self-loop or a repeat, except the
    // second directions that make a one-way pair mutual.
    check(n.edges.size() + n.selfLoops + n.repeated <= n.interactions);
    check(n.oneWay <= n.edges.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = tempPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    struct Case
    {
        NetworkFormat::Kind kind;
        const char* group;
    } cases[] = {{NetworkFormat::SIF, ""},
                 {NetworkFormat::NTW, ""},
                 {NetworkFormat::NTW, "A"},
                 {NetworkFormat::LEDA, ""},
                 {NetworkFormat::EDGE_LIST, ""}};
    for (const Case& c : cases)
    {
        PlainNetwork n;
        std::string error;
        if (n.read(path, c.kind, c.group, error))
        {
            check(error.empty());
            checkNetwork(n);
        }
        else
            check(!error.empty() && error.find('\n') == std::string::npos && n.nodeCount() == 0 && n.edges.empty());
    }
    unlink(path.c_str());
    return 0;
}
