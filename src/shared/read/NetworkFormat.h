#pragma once
// The text rules of the network file formats, shared by the protein store's
// readers and by PlainNetwork: which format a file name stands for, how a SIF
// triple and its interaction type are read, how a line splits into tokens.
#include <istream>
#include <string>

class NetworkFormat
{
  public:
    enum Kind
    {
        SIF,
        NTW,
        LEDA,
        EDGE_LIST
    };
    enum SifType
    {
        SIF_DIRECTED,
        SIF_UNDIRECTED,
        SIF_UNKNOWN // read as undirected
    };

    // "sif", "ntw", "gw" or "leda", "el" or "edgelist"; false for anything else.
    static bool fromName(const std::string& name, Kind& kind);
    // The short name of a format ("sif", "ntw", "gw", "el").
    static const char* name(Kind kind);
    // By extension, in any case: .sif, .ntw, .gw; anything else is an edge list.
    static Kind fromPath(const std::string& path);

    // The next white-space separated triple "A type B", names cut at their
    // first '|' and the type lower-cased. Line breaks do not matter; false at
    // the end of the input, where a partial triple is dropped.
    static bool readSifTriple(std::istream& in, std::string& a, std::string& type, std::string& b);
    static SifType sifType(const std::string& lowerType);

    // At most `maxTokens` white-space separated tokens of one line; returns how
    // many were found.
    static unsigned splitTokens(const std::string& line, std::string* tokens, unsigned maxTokens);
};
