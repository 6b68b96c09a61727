/*
 * Reads interactions from two text formats and stores them through _AddPairByName, which creates
 * missing nodes. ReadNetwork takes a table with a header line whose first column names the group,
 * so SetGroupNames must run before it; ReadNetworkSIF gets the group from its caller. Both return
 * false only when the file cannot be opened: pairs that cannot be added are just left out of the
 * count.
 */
#include <cstdio>
#include <fstream>

#include "NetworkFormat.h"
#include "ProteinHolder.h"
#include "TextUtils.h"

bool ProteinHolder::ReadNetwork(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
    {
        printf("ReadNetwork ERROR: File not found: %s\n", path.c_str());
        return false;
    }

    std::string line;
    std::getline(in, line);  // header, never examined

    unsigned connections = 0;
    std::string tok[3];
    while (std::getline(in, line))
    {
        unsigned n = NetworkFormat::splitTokens(line, tok, 3);
        if (n == 0)
            continue;
        uint32_t group;
        if (tok[0] == groupNames[0])
            group = 0;
        else if (tok[0] == groupNames[1])
            group = 1;
        else
        {
            printf("ReadNetwork: Unknown group %s\n", tok[0].c_str());
            continue;
        }
        // The group is tested first, so a short line with an unknown group is still reported.
        if (n < 3)
            continue;  // no interaction on this line
        fixProteinName(tok[1]);
        fixProteinName(tok[2]);
        if (_AddPairByName(group, tok[1], tok[2]))
            ++connections;
    }

    printf("ReadNetwork: %s -> %u connections\n", path.c_str(), connections);
    return true;
}

bool ProteinHolder::ReadNetworkSIF(const std::string& path, uint32_t group)
{
    std::ifstream in(path);
    if (!in)
    {
        printf("ReadNetworkSIF ERROR: File not found: %s\n", path.c_str());
        return false;
    }

    unsigned connections = 0;
    std::string a, type, b;
    while (NetworkFormat::readSifTriple(in, a, type, b))
    {
        NetworkFormat::SifType t = NetworkFormat::sifType(type);
        if (t == NetworkFormat::SIF_DIRECTED)
        {
            if (_AddPairByName(group, a, b))
                ++connections;
            continue;
        }
        if (t == NetworkFormat::SIF_UNKNOWN)
            printf("ReadNetwork: WARNING: Unknown interaction type '%s', assuming undirected!\n", type.c_str());
        // An undirected interaction is stored once in each direction but counted once. A self-loop
        // fails in the first call and && skips the second, so its message is printed once.
        if (_AddPairByName(group, a, b) && _AddPairByName(group, b, a))
            ++connections;
    }

    printf("ReadNetworkSIF: %s -> %u connections (group %u)\n", path.c_str(), connections, group);
    return true;
}
