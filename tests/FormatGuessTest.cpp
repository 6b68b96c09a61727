// Telling a network file's format from its first bytes: the signatures that
// win over the name, CSV apart from an edge list, and the texts refused.
#include <gtest/gtest.h>

#include <string>

#include "FormatGuess.h"

// Feeds the first bytes of a made-up file named "f" to FormatGuess::tell and checks the verdict,
// one table row per kind of content. The kind suggested by the name goes in together with a flag
// for whether the name settles it, so content can be tried with and without a name to go by. An
// accepted row must give the expected kind and the exact note, which is empty unless the content
// overrules a known name. A refused row is judged by its reason alone.
TEST(FormatGuess, SignaturesCommasAndRefusals)
{
    // Fifteen tab-separated columns with the two taxid fields in columns 10 and 11 and no header
    // line, so only the shape of the row can mark it as MITAB.
    const std::string mitabRow = "uniprotkb:P1\tuniprotkb:P2\t-\t-\t-\t-\t-\t-\t-\ttaxid:9606\ttaxid:9606\t-\t-\t-\t-\n";
    struct Case
    {
        const char* what;
        std::string head;
        NetworkFormat::Kind byName;
        // True when byName comes from the name's extension. The rows with false pass EDGE_LIST as
        // the fallback, and a different result such as CSV then carries no note.
        bool known;
        bool ok;
        NetworkFormat::Kind kind;
        std::string message; // the note, or the reason of a refusal
    } cases[] = {
        {"edge list", "A B\nB C\n", NetworkFormat::EDGE_LIST, false, true, NetworkFormat::EDGE_LIST, ""},
        {"CSV", "source,target\nA,B\n", NetworkFormat::EDGE_LIST, false, true, NetworkFormat::CSV, ""},
        {"CSV with blanks after commas and quotes", "A, B\n\"P 1\",\"P 2\"\n", NetworkFormat::EDGE_LIST, false, true,
         NetworkFormat::CSV, ""},
        {"commas inside blank-separated names", "A,1 B,2\nC D\n", NetworkFormat::EDGE_LIST, false, true,
         NetworkFormat::EDGE_LIST, ""},
        {"tabs win over commas", "A,1\tB\n", NetworkFormat::EDGE_LIST, false, true, NetworkFormat::EDGE_LIST, ""},
        {"CSV or edge list", "# made by hand\nA,B C,D\n", NetworkFormat::EDGE_LIST, false, false,
         NetworkFormat::EDGE_LIST,
         "cannot tell whether \"f\" is CSV or an edge list: every line has commas, but line 2 (\"A,B C,D\") also has "
         "blanks between names; give --format csv or --format el"},
        {"a .csv name is CSV", "A B\n", NetworkFormat::CSV, true, true, NetworkFormat::CSV, ""},
        {"MITAB by its header", "#ID(s) interactor A\tID(s) interactor B\n", NetworkFormat::EDGE_LIST, false, true,
         NetworkFormat::MITAB, ""},
        {"MITAB by its columns", mitabRow, NetworkFormat::EDGE_LIST, false, true, NetworkFormat::MITAB, ""},
        {"STRING", "protein1 protein2 combined_score\n9606.A 9606.B 900\n", NetworkFormat::EDGE_LIST, false, true,
         NetworkFormat::STRING_LINKS, ""},
        {"a header without scores is no STRING file", "protein1 protein2\nA B\n", NetworkFormat::EDGE_LIST, false,
         true, NetworkFormat::EDGE_LIST, ""},
        {"GraphML named .sif", "<?xml version=\"1.0\"?>\n<graphml>", NetworkFormat::SIF, true, true,
         NetworkFormat::GRAPHML, "read as GraphML by its content, though its name says SIF"},
        {"LEDA named .el", "LEDA.GRAPH\nstring\n", NetworkFormat::EDGE_LIST, true, true, NetworkFormat::LEDA,
         "read as LEDA by its content, though its name says an edge list"},
        {"a name starting with <", "<a>&amp; pp q\n", NetworkFormat::SIF, true, true, NetworkFormat::SIF, ""},
        {"HTML", "\n<!DOCTYPE html>\n<html>", NetworkFormat::EDGE_LIST, false, false, NetworkFormat::EDGE_LIST,
         "\"f\" is an HTML page, not a network file (a download that failed?)"},
        {"other XML", "<?xml version=\"1.0\"?>\n<gexf>", NetworkFormat::EDGE_LIST, false, false,
         NetworkFormat::EDGE_LIST, "\"f\" is XML but not GraphML (it has no <graphml> element)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as a kind that no row expects, so an accepted head whose kind was left unset
        // fails below.
        NetworkFormat::Kind kind = NetworkFormat::NTW;
        std::string note, why;
        EXPECT_EQ(FormatGuess::tell("f", c.head, c.byName, c.known, kind, note, why), c.ok);
        // For a refusal only the start of the reason is compared, so further text after the
        // expected message is allowed; the row's kind is not checked.
        if (c.ok)
        {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(note, c.message);
        }
        else
            EXPECT_EQ(why.compare(0, c.message.size(), c.message), 0) << why;
    }
}
