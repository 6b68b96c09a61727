/*
 * Maps format names and file extensions to a Kind and back, and holds the small text rules for SIF
 * types, header lines and tokens. The functions keep no state, so they can be called in any order.
 * fromReadPath deals with the wider set of extensions itself and leaves the rest to fromPath. The
 * SIF type functions compare with lower-case words, which readSifTriple supplies.
 */
#include "NetworkFormat.h"

#include <cctype>
#include <cstring>

#include "TextUtils.h"

// Matches in lower case only and leaves `kind` untouched when it returns false. What name()
// returns is accepted here and gives the same Kind again, so a new format needs an entry in both,
// and in knownNames and describe.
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
    else if (n == "csv")
        kind = CSV;
    else if (n == "mitab" || n == "psimitab" || n == "psi-mitab")
        kind = MITAB;
    else if (n == "string")
        kind = STRING_LINKS;
    else if (n == "graphml")
        kind = GRAPHML;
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
    // Breaks out to the return after the switch, which also serves a value outside the enum;
    // without a default label, compilers can warn about a Kind that was left out.
    case EDGE_LIST:
        break;
    case CSV:
        return "csv";
    case MITAB:
        return "mitab";
    case STRING_LINKS:
        return "string";
    case GRAPHML:
        return "graphml";
    }
    return "el";
}

const char* NetworkFormat::knownNames()
{
    return "sif, ntw, gw, el, csv, mitab, string, graphml";
}

const char* NetworkFormat::describe(Kind kind)
{
    switch (kind)
    {
    case SIF:
        return "SIF";
    case NTW:
        return "NTW";
    case LEDA:
        return "LEDA";
    case EDGE_LIST:
        break;
    case CSV:
        return "CSV";
    case MITAB:
        return "PSI-MITAB";
    case STRING_LINKS:
        return "STRING links";
    case GRAPHML:
        return "GraphML";
    }
    return "an edge list";
}

NetworkFormat::Kind NetworkFormat::fromReadPath(const std::string& path, bool& known)
{
    std::string p = path;
    for (const char* z : {".gz", ".gzip"})
    {
        const size_t n = strlen(z);
        // The path must be longer than the suffix, so a file called just ".gz" keeps its name.
        if (p.size() > n)
        {
            std::string tail = p.substr(p.size() - n);
            strToLower(tail);
            if (tail == z)
            {
                p.resize(p.size() - n);
                // One suffix at most is removed: "net.csv.gz" is looked up as "net.csv", but
                // "net.csv.gz.gz" ends in "gz" and stays unknown.
                break;
            }
        }
    }
    known = true;
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "v1.csv/net" has no extension.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : p.substr(dot + 1);
    strToLower(ext);
    if (ext == "csv")
        return CSV;
    if (ext == "graphml" || ext == "xml")
        return GRAPHML;
    if (ext == "mitab")
        return MITAB;
    if (ext == "el" || ext == "tsv" || ext == "tab")
        return EDGE_LIST;
    const Kind k = fromPath(p);
    // fromPath answers EDGE_LIST for whatever it does not recognise. The real edge list extensions
    // have returned above, so EDGE_LIST here means a guess: "net.txt" gives EDGE_LIST with `known`
    // false.
    known = k != EDGE_LIST;
    return k;
}

NetworkFormat::Kind NetworkFormat::fromPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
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
    // A failed call may already have overwritten some of the strings, so they mean nothing after
    // false.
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

NetworkFormat::SifType NetworkFormat::toolsSifType(const std::string& t)
{
    // The shared types go first, so a type that states a direction keeps it.
    const SifType own = sifType(t);
    if (own != SIF_UNKNOWN)
        return own;
    // "interacts with" holds a blank, so it can match only when the caller splits fields by
    // something other than white space, as readSifTriple does not.
    static const char* const kUsual[] = {"pp",        "pd",           "pr",          "rc",           "cr",
                                         "cc",        "gl",           "pm",          "mp",           "rr",
                                         "ppi",       "interacts",    "interacts-with", "interacts_with",
                                         "interacts with", "in-complex-with", "neighbor-of", "binds",
                                         "physical",  "genetic",      "association", "interaction"};
    for (const char* u : kUsual)
        if (t == u)
            return SIF_UNDIRECTED;
    return SIF_UNKNOWN;
}

bool NetworkFormat::headerWords(const std::string& a, const std::string& b)
{
    auto word = [](const std::string& field) {
        std::string w;
        // Punctuation and case are dropped before comparing: "Node_2" becomes "node2", the stem
        // "node" with the ending "2", and "Official Symbol Interactor A" becomes
        // "officialsymbolinteractora". The cast-free unsigned char keeps bytes above 0x7F valid
        // for isalnum.
        for (unsigned char c : field)
            if (isalnum(c))
                w += char(tolower(c));
        // These words must match as they are, without an ending.
        static const char* const kWhole[] = {"source", "target", "from", "to", "src", "dst", "dest", "tgt",
                                             "destination", "head", "tail"};
        for (const char* k : kWhole)
            if (w == k)
                return true;
        static const char* const kStems[] = {"node",   "protein", "gene",   "interactor", "id",
                                             "name",   "partner", "symbol", "uniprot",    "participant",
                                             "entrez", "vertex",  "officialsymbolinteractor",
                                             "entrezgeneinteractor", "idinteractor", "idsinteractor"};
        static const char* const kEnds[] = {"", "1", "2", "a", "b", "s"};
        for (const char* s : kStems)
            for (const char* e : kEnds)
                if (w == std::string(s) + e)
                    return true;
        return false;
    };
    // Both fields must qualify, since a real name can look like a heading: "ID1" alone would
    // match, but "ID1" beside "TP53" is still data.
    return word(a) && word(b);
}

unsigned NetworkFormat::splitTokens(const std::string& line, std::string* tokens, unsigned maxTokens)
{
    unsigned n = 0;
    size_t i = 0, len = line.size();
    // Stops at the limit without looking further: " a  b c" with a limit of 2 gives a and b and
    // returns 2, so a full result does not tell whether more followed. Entries past the returned
    // count keep their old contents, and `tokens` must have room for maxTokens.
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
