/*
 * Estimates how many more bytes the process can take as the smallest of several limits read from
 * the kernel. Each source gives a byte count or kUnknown, the largest uint64_t, so std::min drops
 * a source that tells nothing without a special case. System memory and cgroup limits are combined
 * first and divided among the sharing processes; the process's own limits are applied after that
 * division.
 */
#include "MemoryCheck.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const uint64_t kUnknown = UINT64_MAX;

// A small text file of the kernel in one piece ("" when unreadable).
std::string readSmallFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return std::string();
    std::string text;
    char buf[4096];
    size_t n;
    // Kernel files often report no useful size, so this reads to the end, giving up near 1 MiB.
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < (1u << 20))
        text.append(buf, n);
    fclose(f);
    return text;
}

// The "kB" value of a /proc/meminfo field, in bytes; false when absent.
bool meminfoField(const std::string& text, const char* name, uint64_t& bytes)
{
    const std::string key = std::string(name) + ":";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos)
    {
        // The key counts only at the start of a line; otherwise "Cached:" would also match inside
        // "SwapCached:".
        if (at == 0 || text[at - 1] == '\n')
        {
            bytes = strtoull(text.c_str() + at + key.size(), nullptr, 10) * 1024;
            return true;
        }
        at += key.size();
    }
    return false;
}

// Stops at 0 because use can exceed a limit, where the unsigned difference would wrap to a huge
// amount.
uint64_t minus(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

uint64_t fromCgroups()
{
    uint64_t best = kUnknown;
    const std::string self = readSmallFile("/proc/self/cgroup");
    size_t start = 0;
    while (start < self.size())
    {
        size_t end = self.find('\n', start);
        if (end == std::string::npos)
            end = self.size();
        const std::string line = self.substr(start, end - start);
        start = end + 1;
        // v2: "0::/path"; v1: "N:memory:/path" (controllers may be listed together).
        const size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos)
            continue;
        const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
        std::string path = line.substr(c2 + 1);
        const bool v2 = controllers.empty();
        // The added commas make whole names match: "cpu,memory" becomes ",cpu,memory," and is
        // found, while a longer name that merely contains "memory" is not.
        if (!v2 && ("," + controllers + ",").find(",memory,") == std::string::npos)
            continue;
        const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        // Every level up to the root may set a limit.
        for (;;)
        {
            const std::string dir = root + (path == "/" ? "" : path);
            const uint64_t left =
                v2 ? MemoryCheck::_FromCgroupLimit(readSmallFile(dir + "/memory.max"),
                                                   readSmallFile(dir + "/memory.current"))
                   : MemoryCheck::_FromCgroupLimit(readSmallFile(dir + "/memory.limit_in_bytes"),
                                                   readSmallFile(dir + "/memory.usage_in_bytes"));
            // Missing files read as "" and give kUnknown, so such a level changes nothing.
            best = std::min(best, left);
            if (path.empty() || path == "/")
                break;
            const size_t slash = path.rfind('/');
            // Climbs one level at a time: "/a/b", then "/a", then "/", which is looked up as the
            // root itself before the loop ends.
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return best;
}

uint64_t fromRlimits()
{
    uint64_t best = kUnknown;
    // statm: total and data+stack size in pages.
    unsigned long long total = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    const std::string statm = readSmallFile("/proc/self/statm");
    const bool haveStatm =
        sscanf(statm.c_str(), "%llu %llu %llu %llu %llu %llu", &total, &resident, &shared, &text, &lib, &data) == 6;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    struct
    {
        int resource;
        unsigned long long used;
    } limits[] = {{RLIMIT_AS, total}, {RLIMIT_DATA, data}};
    for (const auto& l : limits)
    {
        rlimit r;
        if (getrlimit(l.resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
            continue;
        // With a 1 GiB soft limit and 65536 pages of 4096 bytes in use, 768 MiB remain. If statm
        // cannot be parsed, use counts as 0.
        best = std::min(best, minus(uint64_t(r.rlim_cur), haveStatm ? uint64_t(l.used) * page : 0));
    }
    return best;
}
}  // namespace

// For example MemAvailable 1000 kB and SwapFree 200 kB give 1200 kB; under strict overcommit a
// CommitLimit of 1500 kB with 900 kB committed lowers that to 600 kB. Without either memory field
// the result is unknown, even if the commit fields are present.
uint64_t MemoryCheck::_FromMeminfo(const std::string& meminfo, bool strictOvercommit)
{
    uint64_t available, swapFree = 0, best = kUnknown;
    if (!meminfoField(meminfo, "MemAvailable", available) && !meminfoField(meminfo, "MemFree", available))
        return kUnknown;
    meminfoField(meminfo, "SwapFree", swapFree);
    best = available + swapFree;
    uint64_t limit, committed;
    if (strictOvercommit && meminfoField(meminfo, "CommitLimit", limit) &&
        meminfoField(meminfo, "Committed_AS", committed))
        best = std::min(best, minus(limit, committed));
    return best;
}

uint64_t MemoryCheck::_FromCgroupLimit(const std::string& limit, const std::string& usage)
{
    char* end = nullptr;
    const unsigned long long max = strtoull(limit.c_str(), &end, 10);
    if (end == limit.c_str())
        return kUnknown;  // "max", or no such file
    // v1 reports "no limit" as a huge page-rounded number.
    if (max >= (1ull << 62))
        return kUnknown;
    return minus(max, strtoull(usage.c_str(), nullptr, 10));
}

unsigned MemoryCheck::_sharers = 1;

// Zero counts as one process, which keeps the division in availableBytes defined.
void MemoryCheck::shareAmong(unsigned processes)
{
    _sharers = processes ? processes : 1;
}

uint64_t MemoryCheck::availableBytes()
{
    const bool strict = readSmallFile("/proc/sys/vm/overcommit_memory").compare(0, 1, "2") == 0;
    uint64_t best = _FromMeminfo(readSmallFile("/proc/meminfo"), strict);
    best = std::min(best, fromCgroups());
    // kUnknown must stay whole: divided, it would look like a real amount. With 8 GB left and 4
    // sharers, this process counts 2 GB.
    if (best != kUnknown)
        best /= _sharers;
    best = std::min(best, fromRlimits());
    return best;
}

std::string MemoryCheck::formatBytes(uint64_t bytes)
{
    char text[32];
    const double mb = double(bytes) / (1024.0 * 1024.0);
    if (mb < 1024)
        snprintf(text, sizeof(text), "%.0f MB", mb);
    else
        snprintf(text, sizeof(text), "%.1f GB", mb / 1024.0);
    return text;
}
