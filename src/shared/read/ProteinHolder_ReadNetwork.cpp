#include <cctype>
#include <cstdio>
#include <fstream>

#include "ProteinHolder.h"
#include "TextUtils.h"

namespace {

// Splits one line into at most `maxTokens` white-space separated tokens.
// Each line is split on its own, so a short line never inherits tokens
// from the line before it.
unsigned splitTokens(const std::string& line, std::string* tokens, unsigned maxTokens)
{
    unsigned n = 0;
    size_t i = 0, len = line.size();
    while (n < maxTokens)
    {
        while (i < len && isspace((unsigned char)line[i]))
            ++i;
        if (i == len)
            break;
        size_t start = i;
        while (i < len && !isspace((unsigned char)line[i]))
            ++i;
        tokens[n++].assign(line, start, i - start);
    }
    return n;
}

bool isDirectedType(const std::string& t)
{
    return t == "directededge" || t == "directed" || t == "d";
}

bool isUndirectedType(const std::string& t)
{
    return t == "undirectededge" || t == "undirected" || t == "u";
}

}  // namespace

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
        unsigned n = splitTokens(line, tok, 3);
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
    while (in >> a >> type >> b)
    {
        fixProteinName(a);
        fixProteinName(b);
        strToLower(type);
        if (isDirectedType(type))
        {
            if (_AddPairByName(group, a, b))
                ++connections;
            continue;
        }
        if (!isUndirectedType(type))
            printf("ReadNetwork: WARNING: Unknown interaction type '%s', assuming undirected!\n", type.c_str());
        if (_AddPairByName(group, a, b) && _AddPairByName(group, b, a))
            ++connections;
    }

    printf("ReadNetworkSIF: %s -> %u connections (group %u)\n", path.c_str(), connections, group);
    return true;
}
