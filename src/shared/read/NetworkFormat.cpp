/*
 * Holds the stateless rules by which a format is chosen and network text is split. Results come
 * back through return values and output arguments, and the caller decides what a failure means.
 */
#include "NetworkFormat.h"

#include <cctype>

#include "TextUtils.h"

// Matches lower case only, and leaves kind untouched when it returns false.
bool NetworkFormat::fromName(const std::string& n, Kind& kind)
{
    if (n == "sif")
        kind = SIF;
    else if (n == "ntw")
        kind = NTW;
    else if (n == "gw" || n == "leda")
        kind = LEDA;
    else if (n == "el" || n == "edgelist")
        kind = EDGE_LIST;
    else
        return false;
    return true;
}

const char* NetworkFormat::name(Kind kind)
{
    switch (kind)
    {
    case SIF:
        return "sif";
    case NTW:
        return "ntw";
    case LEDA:
        return "gw";
    // Leaves the switch for the shared return, so that a value outside the enum also gets a name.
    case EDGE_LIST:
        break;
    }
    return "el";
}

NetworkFormat::Kind NetworkFormat::fromPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "run.sif/net" has no extension and is an
    // edge list.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return EDGE_LIST;
    std::string ext = path.substr(dot + 1);
    strToLower(ext);
    if (ext == "sif")
        return SIF;
    if (ext == "ntw")
        return NTW;
    if (ext == "gw")
        return LEDA;
    return EDGE_LIST;
}

bool NetworkFormat::readSifTriple(std::istream& in, std::string& a, std::string& type, std::string& b)
{
    if (!(in >> a >> type >> b))
        return false;
    fixProteinName(a);
    fixProteinName(b);
    strToLower(type);
    return true;
}

NetworkFormat::SifType NetworkFormat::sifType(const std::string& t)
{
    if (t == "directededge" || t == "directed" || t == "d")
        return SIF_DIRECTED;
    if (t == "undirectededge" || t == "undirected" || t == "u")
        return SIF_UNDIRECTED;
    return SIF_UNKNOWN;
}

unsigned NetworkFormat::splitTokens(const std::string& line, std::string* tokens, unsigned maxTokens)
{
    unsigned n = 0;
    size_t i = 0, len = line.size();
    // Text after the last wanted token is ignored: "A B 0.5" with maxTokens 2 returns 2. Array
    // entries from n on keep their old contents, so callers must check the count.
    while (n < maxTokens)
    {
        // The cast matters because isspace() is undefined for negative char values, which bytes
        // above 127 can be.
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
