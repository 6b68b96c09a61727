#pragma once
// Shared by the reader fuzz targets: writes the input to a private temp file,
// and checks the store's invariants after a read. Any violation aborts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProteinHolder.h"
#include "UserSettings.h"

namespace storefuzz {

inline const std::string& tempPath(const char* tag)
{
    static const std::string path = [tag] {
        const char* dir = getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/kestan-" + tag + "-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

inline bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return true;
}

inline void check(bool ok)
{
    if (!ok)
        abort();
}

inline void checkStore(const ProteinHolder& ph)
{
    for (uint32_t g = 0; g < 2; ++g)
    {
        for (const auto& kv : ph.nodesByName[g])
        {
            const ProteinNode* n = kv.second;
            check(n->group == g && n->proto && n->proto->name == kv.first);
            check(ph.protos[g].count(kv.first) && ph.protos[g].at(kv.first) == n->proto);
            check(!n->neighbors.count(const_cast<ProteinNode*>(n)));
            for (const Node* t : n->outNeighbors)
                check(t->inNeighbors.count(const_cast<ProteinNode*>(n)) && n->neighbors.count(const_cast<Node*>(t)));
            for (const Node* s : n->inNeighbors)
                check(s->outNeighbors.count(const_cast<ProteinNode*>(n)) && n->neighbors.count(const_cast<Node*>(s)));
            for (const Node* m : n->neighbors)
                check(m->neighbors.count(const_cast<ProteinNode*>(n)));
            if (n->blastIndex != 0xFFFFFFFFu)
                check(n->blastIndex < ph.blastNodes[g].size() && ph.blastNodes[g][n->blastIndex] == n);
            if (ph.settings.forceUndirectedEdges)
                check(n->outNeighbors == n->inNeighbors);
        }
        for (const ProteinNode* n : ph.blastNodes[g])
            check(n && ph.nodesByName[g].count(n->name()) && ph.nodesByName[g].at(n->name()) == n);
    }
    check(ph.blastMatrix.data.size() == size_t(ph.blastMatrix.width) * ph.blastMatrix.height);
}

// Prepare without work files; when it succeeds the ids and matrices must be whole.
inline void prepareAndCheck(ProteinHolder& ph)
{
    if (!ph.Prepare())
        return;
    for (uint32_t g = 0; g < 2; ++g)
    {
        const size_t n = ph.nodesByName[g].size();
        check(ph.nodesById[g].size() == n);
        for (size_t k = 0; k < n; ++k)
            check(ph.nodesById[g][k]->id == k + 1);
        check(ph.connMatrix[g].width == n + 1 && ph.connMatrix[g].height == n + 1);
        size_t ones = 0, edges = 0;
        for (unsigned char b : ph.connMatrix[g].data)
            ones += b;
        for (const auto& kv : ph.nodesByName[g])
            edges += kv.second->outNeighbors.size();
        check(ones == edges);
    }
}

// Settings varied by the input, so both edge modes and both prematch modes run.
inline void varySettings(UserSettings& s, size_t size)
{
    s.forceUndirectedEdges = size & 1;
    s.matchSameNames = (size >> 1) & 1;
    s.noWorkfiles = 1;
}

// LLVMFuzzerInitialize of a reader target: silence the readers and remove the
// temp file at exit (libFuzzer's own exit on a time limit skips it, hence the
// per-run file name).
inline int setUp(const char* tag)
{
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    tempPath(tag);
    atexit([] { remove(tempPath("").c_str()); });
    return 0;
}

// LLVMFuzzerTestOneInput of a reader target: the input as a file, a fresh store
// with the groups A and B, `read(store, path)` for the reader under test, then
// the store's invariants and a preparation.
template <typename Read>
int runReader(const char* tag, const uint8_t* data, size_t size, Read read)
{
    const std::string& path = tempPath(tag);
    if (!writeInput(path, data, size))
        return 0;
    UserSettings s;
    varySettings(s, size);
    ProteinHolder ph(s);
    ph.SetGroupNames("A", "B");
    read(ph, path);
    checkStore(ph);
    prepareAndCheck(ph);
    return 0;
}

}  // namespace storefuzz
