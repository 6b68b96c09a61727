#include <cstdio>

#include "Adler32.h"
#include "ProgressBar.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

std::string _MakeConnectivityMatrixFilename(const std::map<std::string, ProteinNode*>& nodes)
{
    // One call per name and one per degree text: the chaining is part of the
    // name, since the sums are reduced at the end of every call.
    uint32_t a = adler32(0, nullptr, 0);
    uint32_t b = a;
    char text[64];
    for (const auto& kv : nodes)
    {
        const ProteinNode* n = kv.second;
        a = adler32(a, reinterpret_cast<const unsigned char*>(kv.first.c_str()), kv.first.size() + 1);
        int len = snprintf(text, sizeof(text), "[%u/%u/%u]", unsigned(n->neighbors.size()),
                           unsigned(n->outNeighbors.size()), unsigned(n->inNeighbors.size()));
        b = adler32(b, reinterpret_cast<const unsigned char*>(text), size_t(len));
    }
    snprintf(text, sizeof(text), "conn-matrix-%u-%u.bin", a, b);
    return text;
}

bool ProteinHolder::_ReadConnectivityMatrixBin(uint32_t group)
{
    return connMatrix[group].readFromFile(_MakeConnectivityMatrixFilename(nodesByName[group]));
}

bool ProteinHolder::_WriteConnectivityMatrixBin(uint32_t group)
{
    if (settings.noWorkfiles)
        return false;
    return connMatrix[group].writeToFile(_MakeConnectivityMatrixFilename(nodesByName[group]), true);
}

// True when the matrix holds exactly the group's interactions. The cache file
// name only ties a file to names and degree triples, so a rewired network with
// the same degrees would otherwise load another network's edges.
static bool matchesInteractions(const Matrix<unsigned char>& m, const std::map<std::string, ProteinNode*>& nodes)
{
    size_t edges = 0;
    for (const auto& kv : nodes)
    {
        const ProteinNode* src = kv.second;
        for (const Node* t : src->outNeighbors)
        {
            if (m.at(src->id, static_cast<const ProteinNode*>(t)->id) != 1)
                return false;
            ++edges;
        }
    }
    size_t set = 0;
    for (unsigned char b : m.data)
        set += b != 0;
    return set == edges;
}

void ProteinHolder::_SetupConnectivityMatrix(uint32_t group)
{
    printf("Setting up connectivity matrix for group %u ...\n", group);

    Matrix<unsigned char>& m = connMatrix[group];
    const uint32_t side = uint32_t(nodesByName[group].size() + 1);
    // The file name only ties the cache to names and degrees; a file of the
    // wrong size would make every id lookup run past the table.
    if (_ReadConnectivityMatrixBin(group) && m.width == side && m.height == side &&
        matchesInteractions(m, nodesByName[group]))
        return;

    m.clear();
    m.resize(side, side);  // all zero, row 0 and column 0 included
    ProgressBar bar(side - 1);
    // Same bytes as testing every (source, target) pair: members of
    // outNeighbors become 1, everything else stays 0.
    for (const auto& kv : nodesByName[group])
    {
        const ProteinNode* src = kv.second;
        for (const Node* t : src->outNeighbors)
            m.at(src->id, static_cast<const ProteinNode*>(t)->id) = 1;
        bar.Step(false);
    }
    _WriteConnectivityMatrixBin(group);
}

bool ProteinHolder::Prepare()
{
    const unsigned n0 = unsigned(nodesByName[0].size());
    const unsigned n1 = unsigned(nodesByName[1].size());
    printf("Group sizes: {name->Node} = [%u, %u]\n", n0, n1);
    if (n0 == 0 || n1 == 0)
    {
        puts("ERROR: At least one network is empty. Did the files load correctly?");
        return false;
    }

    printf("Raw BLAST matrix size: %u\n", blastMatrix.height * blastMatrix.width);
    printf("Raw BLAST matrix group sizes: [%u, %u]\n", unsigned(blastNodes[0].size()),
           unsigned(blastNodes[1].size()));
    if (blastLoaded)
    {
        if (blastNodes[0].size() != n0)
        {
            puts("Prepare: Different amount of BLAST matrix entries and proteins!");
            return false;
        }
        if (blastMatrix.height != blastNodes[0].size() || blastMatrix.width != blastNodes[1].size())
        {
            puts("Prepare: BLAST matrix has incorrect size!");
            return false;
        }
    }

    _SetupNodeIDs();

    unsigned errors = 0;
    for (uint32_t g = 0; g < 2; ++g)
    {
        for (const auto& kv : nodesByName[g])
        {
            const ProteinNode* n = kv.second;
            const NodePrototype* p = n->proto;
            bool bad = !p || n->id == 0 || n->group > 1 || n->group != g;
            if (!bad && graphletsLoaded && !p->hasGraphlets)
                bad = true;
            if (!bad && blastLoaded &&
                (n->blastIndex >= blastNodes[g].size() || blastNodes[g][n->blastIndex] != n))
                bad = true;
            if (!bad && p->name.empty())
                bad = true;
            if (bad)
            {
                printf("Prepare: Something is wrong with %s\n", p ? p->name.c_str() : kv.first.c_str());
                ++errors;
            }
        }
    }
    if (errors)
    {
        printf("Prepare: %u ERRORS!\n", errors);
        return false;
    }
    puts("Prepare: Everything good!");

    if (graphletsLoaded)
        _PrecalcGraphletLogs();
    _PrecalcDegreeLogs();

    _SetupConnectivityMatrix(0);
    _SetupConnectivityMatrix(1);
    return true;
}
