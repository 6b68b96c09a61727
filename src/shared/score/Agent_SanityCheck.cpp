/*
 * Checks that an agent's mapping and its id-to-position index agree with each other and with the
 * reference mapping. The checks run in order of dependence: sizes, then each position, then
 * completeness of the ids, then the index in both directions, so later steps can index arrays with
 * values already proven in range. The first failed check prints a message to stderr, stops under a
 * debugger if one is attached, and makes the result false. Scores and their stale flags are not
 * examined.
 */
#include "Agent.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DataHolder.h"
#include "GED.h"
#include "ProteinNode.h"
#include "UserSettings.h"

namespace
{
const char* const kSource = "src/shared/Agent";

void report(const char* text, unsigned line)
{
    fprintf(stderr, "SANITY CHECK FAILED: \"%s\", File: %s:%u\n", text, kSource, line);
    TriggerBreakpoint();
}

bool debuggerAttached()
{
    // Linux reports the process id of the tracer here, 0 when there is none. If the file can't be
    // opened, the answer is "no debugger".
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof(line), f))
    {
        if (strncmp(line, "TracerPid:", 10) == 0)
        {
            traced = strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    fclose(f);
    return traced;
}
} // namespace

void TriggerBreakpoint()
{
    // Unhandled, SIGTRAP ends the process by default, so it is raised only when a debugger can
    // catch it.
    if (debuggerAttached())
        raise(SIGTRAP);
}

// Returns from the enclosing function, so it fits only where a bool result is expected. The
// do/while wrapper makes it one statement, which the unbraced if/else chains below rely on.
#define SANITY_FAIL(text, line)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        report(text, line);                                                                                            \
        return false;                                                                                                  \
    } while (0)

bool Agent::sanityCheck() const
{
    const uint32_t sz = uint32_t(_mapping.size());
    if (sz != _refMapping.size())
        SANITY_FAIL("sz == _refMapping.size()", 317);

    const uint32_t nVar = _holder.maxNodeId[_settings.varGroup ? 1 : 0];
    char msg[256];
    // Ids run from 1 to nVar and 0 means an empty position, so id v has its flag at v - 1.
    std::vector<unsigned char> seen(nVar, 0);
    bool wasPrematched = true;
    for (uint32_t i = 0; i < sz; ++i)
    {
        const uint32_t nodeId = _mapping.ids[i];
        const ProteinNode* node = _mapping.node[i];
        if (node)
        {
            if (!(nodeId > 0))
                SANITY_FAIL("nodeId > 0", 331);
            if (!(node->id == nodeId))
                SANITY_FAIL("node->id == nodeId", 332);
            // An id outside the variable network would index past the flags.
            if (!(nodeId <= nVar))
                SANITY_FAIL("nodeId <= nVar", 333);
            if (seen[nodeId - 1])
            {
                snprintf(msg, sizeof(msg), "Node %u exists twice (k = %u)!\n", nodeId, nodeId - 1);
                SANITY_FAIL(msg, 337);
            }
            seen[nodeId - 1] = 1;
            // Prematched nodes must precede all others; empty positions don't count. Prematched,
            // empty, prematched, free passes, while prematched, free, prematched fails at the
            // third.
            if (!node->prematched)
                wasPrematched = false;
            else if (!wasPrematched)
                SANITY_FAIL("!(node->prematched && !wasPrematched)", 342);
            if (!(!_refMapping.node[i] || (_refMapping.node[i]->prematched == node->prematched)))
                SANITY_FAIL("!_refMapping.node[i] || (_refMapping.node[i]->prematched == node->prematched)", 348);
        }
        else if (!(nodeId == 0))
            SANITY_FAIL("nodeId == 0", 351);
    }
    // With duplicates already excluded, this proves that each variable id sits at exactly one
    // position.
    for (uint32_t k = 0; k < nVar; ++k)
    {
        if (!seen[k])
        {
            snprintf(msg, sizeof(msg), "Node %u does not exist!\n", k + 1);
            SANITY_FAIL(msg, 358);
        }
    }

    std::vector<unsigned char> marked(sz, 0);
    const uint32_t nIndex = uint32_t(_indexv.size());
    for (uint32_t k = 0; k < nIndex; ++k)
    {
        // Entry k holds the position of id k + 1: if id 5 is at position 2, _indexv[4] must be 2.
        // The range test comes first because p then indexes the mapping.
        const uint32_t p = _indexv[k];
        if (!(p < sz))
        {
            snprintf(msg, sizeof(msg), "Index vector out of range: Is %u but should be < %u\n", p, sz);
            SANITY_FAIL(msg, 370);
        }
        if (!_mapping.node[p])
        {
            snprintf(msg, sizeof(msg), "Index vector points to NULL-node (%u at %u)\n", p, k);
            SANITY_FAIL(msg, 374);
        }
        if (_mapping.ids[p] != k + 1)
        {
            snprintf(msg, sizeof(msg), "Index vector has wrong entry (%u at %u, should be %u)\n", p, k,
                     _mapping.ids[p] - 1);
            SANITY_FAIL(msg, 378);
        }
        if (marked[p])
            printf("Index vector duplicate (%u at index %u)!\n", p, k);
        marked[p] = 1;
    }
    // Every occupied position must be reachable through the index; a short
    // index vector would otherwise pass unnoticed.
    for (uint32_t p = 0; p < sz; ++p)
    {
        if (_mapping.node[p] && !marked[p])
        {
            snprintf(msg, sizeof(msg), "Index vector missing entry (%u at index %u)\n", p, _mapping.ids[p] - 1);
            SANITY_FAIL(msg, 391);
        }
    }

    // Rebuilds the index from the mapping alone and compares, so the maintained index must equal
    // what GEDPopulateIndex yields.
    std::vector<uint32_t> indexv(_indexv.size(), 0);
    GEDPopulateIndex(_mapping, indexv);
    for (uint32_t i = 0; i < nIndex; ++i)
        if (!(_indexv[i] == indexv[i]))
            SANITY_FAIL("_indexv[i] == indexv[i]", 400);
    return true;
}
