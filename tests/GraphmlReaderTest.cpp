// GraphML: names from the "name" data or the ids, directions, nested graphs,
// and the documents refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphmlReader.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
// Each test writes a small GraphML document to disk, reads it through PlainNetwork::read and
// compares the fields that reading fills, so the reader is tested through its caller and not
// directly. The first test covers accepted documents: names, edges, counts of what was dropped and
// the texts for what was skipped. The second runs a table of broken documents and expects the
// exact error text and a network left without nodes.
class GraphmlReaderTest : public TempDirTest
{
};

// Ties the data key d0 to the attribute called "name". A document without this line has its nodes
// named by their ids.
const char* kKey = "<key id=\"d0\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n";
} // namespace

TEST_F(GraphmlReaderTest, NamesDirectionsAndNesting)
{
    // n2 and n3 carry no d0 data, and n3 sits in a graph nested inside n2, yet an edge of the
    // outer graph may name it.
    writeFile("g.graphml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml "
                                       "xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n") +
                               kKey +
                               "<graph edgedefault=\"undirected\">\n"
                               "<node id=\"n0\"><data key=\"d0\">PA 000</data></node>\n"
                               "<node id=\"n1\"><data key=\"d0\">PB</data></node>\n"
                               "<node id=\"n2\"><graph><node id=\"n3\"/></graph></node>\n"
                               "<edge source=\"n0\" target=\"n1\"/><edge source=\"n1\" target=\"n0\"/>\n"
                               "<edge source=\"n2\" target=\"n3\" directed=\"true\"/>\n"
                               "<hyperedge><endpoint node=\"n0\"/></hyperedge>\n"
                               "</graph><graph/></graphml>\n");
    PlainNetwork n;
    std::string error;
    ASSERT_TRUE(n.read("g.graphml", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.readAs, "GraphML");
    EXPECT_EQ(n.names, (std::vector<std::string>{"PA 000", "PB", "n2", "n3"}));
    EXPECT_EQ(n.edges.size(), 2u);
    // n1-n0 repeats n0-n1 because the graph is undirected by default, which leaves two of the
    // three edges. The edge n2-n3 overrides that default with directed="true", so it is the
    // one-way interaction.
    EXPECT_EQ(n.droppedSummary(), "dropped 1 repeated interaction; ignored the direction of 1 one-way interaction");
    EXPECT_EQ(n.notes, (std::vector<std::string>{"names from the node data \"name\" (2 nodes without it named by "
                                                 "its id)"}));
    EXPECT_EQ(n.skipped, (std::vector<std::string>{"1 hyperedge", "1 graph after the first"}));

    // Without a name key the ids name the proteins; edges are directed by default.
    writeFile("ids.xml", "<graphml><graph><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>"
                         "<edge source=\"b\" target=\"a\"/></graph></graphml>");
    ASSERT_TRUE(n.read("ids.xml", "", PlainNetwork::Options(), error)) << error;
    EXPECT_EQ(n.names, (std::vector<std::string>{"a", "b"}));
    // The same network object is read into again, so these zeros also show that the counts of the
    // first read are gone. In a directed graph a-b and b-a are the two halves of one interaction,
    // neither one-way nor a repeat.
    EXPECT_EQ(n.oneWay, 0u);
    EXPECT_EQ(n.repeated, 0u);
}

TEST_F(GraphmlReaderTest, RefusedDocuments)
{
    struct Case
    {
        const char* what;
        std::string text, error;
    } cases[] = {
        {"not well-formed", "<graphml>\n<graph>\n<node id=\"a\">\n</graph>",
         "\"g.graphml\" line 4: not well-formed XML (Start-end tags mismatch)"},
        {"no graph", "<graphml/>", "\"g.graphml\" holds no <graph>"},
        {"unknown end", "<graphml><graph><node id=\"a\"/><edge source=\"a\" target=\"z\"/></graph></graphml>",
         "\"g.graphml\": an edge names node \"z\", which is no node of the graph"},
        {"two ids", "<graphml><graph><node id=\"a\"/><node id=\"a\"/></graph></graphml>",
         "\"g.graphml\": two nodes have the id \"a\""},
        {"two names", std::string("<graphml>") + kKey +
                          "<graph><node id=\"a\"><data key=\"d0\">P</data></node><node id=\"b\"><data "
                          "key=\"d0\">P</data></node></graph></graphml>",
         "\"g.graphml\": nodes \"a\" and \"b\" both have the name \"P\""},
        {"other root", "<gexf><graph/></gexf>", "\"g.graphml\" is XML but has no <graphml> element"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("g.graphml", c.text);
        PlainNetwork n;
        std::string error;
        EXPECT_FALSE(n.read("g.graphml", "", PlainNetwork::Options(), error));
        EXPECT_EQ(error, c.error);
        // Some documents fail only after good nodes were seen, such as the edge to "z" after node
        // "a"; none of those nodes may remain.
        EXPECT_EQ(n.nodeCount(), 0u);
    }
}
