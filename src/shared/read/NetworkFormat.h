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
        EDGE_LIST,
        // Read by kestan-tools only.
        CSV,
        MITAB,
        STRING_LINKS,
        GRAPHML
    };
    enum SifType
    {
        SIF_DIRECTED,
        SIF_UNDIRECTED,
        SIF_UNKNOWN // read as undirected
    };

    // "sif", "ntw", "gw" or "leda", "el" or "edgelist", "csv", "mitab",
    // "string", "graphml"; false for anything else.
    static bool fromName(const std::string& name, Kind& kind);
    // The names fromName knows, for messages: "sif, ntw, gw, el, csv, ...".
    static const char* knownNames();
    // The short name of a format ("sif", "ntw", "gw", "el", "csv", ...).
    static const char* name(Kind kind);
    // How a message calls it: "an edge list", "SIF", "PSI-MITAB", ...
    static const char* describe(Kind kind);
    // By extension, in any case: .sif, .ntw, .gw; anything else is an edge list.
    static Kind fromPath(const std::string& path);
    // As fromPath, with the extensions that only kestan-tools reads (.csv,
    // .graphml, .xml, .mitab) and a compression suffix (.gz) looked through.
    // `known` tells whether the extension named the format at all.
    static Kind fromReadPath(const std::string& path, bool& known);

    // The next white-space separated triple "A type B", names cut at their
    // first '|' and the type lower-cased. Line breaks do not matter; false at
    // the end of the input, where a partial triple is dropped.
    static bool readSifTriple(std::istream& in, std::string& a, std::string& type, std::string& b);
    static SifType sifType(const std::string& lowerType);
    // kestan-tools knows, beside kestan's own types, the usual ones of
    // Cytoscape's SIF (pp, pd, pr, interacts-with, ...), all undirected.
    static SifType toolsSifType(const std::string& lowerType);

    // Whether the first two fields of a first line look like column names
    // ("source", "target", "protein1", "Interactor A", "node_2", ...).
    static bool headerWords(const std::string& a, const std::string& b);

    // At most `maxTokens` white-space separated tokens of one line; returns how
    // many were found.
    static unsigned splitTokens(const std::string& line, std::string* tokens, unsigned maxTokens);
};
