#pragma once
// How much memory the process can still take, roughly, so that a run whose
// tables or population cannot fit is refused before they are allocated
// instead of ending in an allocation failure. Counts the memory the system can
// give (available RAM and free swap, or the commit limit under strict
// overcommit), the limit of the process's memory cgroup and its address-space
// and data limits.
#include <cstdint>
#include <string>

class MemoryCheck
{
public:
    // UINT64_MAX when nothing is known.
    static uint64_t availableBytes();
    static bool fits(uint64_t bytes) { return bytes <= availableBytes(); }
    // For messages: "512 MB", "3.4 GB".
    static std::string formatBytes(uint64_t bytes);
    // Several processes of one run on this machine (islands) draw on the same
    // memory: each is counted this share of what the machine and its memory
    // cgroup have left (process limits stay whole). 1 by default.
    static void shareAmong(unsigned processes);

    // Parts, on the texts of the kernel's files; UINT64_MAX when they tell nothing.
    // /proc/meminfo; strictOvercommit: vm.overcommit_memory is 2.
    static uint64_t _FromMeminfo(const std::string& meminfo, bool strictOvercommit);
    // A cgroup's memory.max (or v1 memory.limit_in_bytes) and its current use.
    static uint64_t _FromCgroupLimit(const std::string& limit, const std::string& usage);

private:
    static unsigned _sharers;
};
