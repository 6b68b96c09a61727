// kestan-tools convert: round trips through every pair of formats keep the
// proteins, the interactions and, where both formats hold it, the direction;
// what a format cannot hold is said; bad input names file and line and leaves
// the earlier output alone.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "NetworkFormat.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
// Runs the convert command through runTools in a temporary directory and compares its exit status,
// messages and output files with exact expectations. The round trips read each result back through
// load, which turns a PlainNetwork into a Graph of sets, so the order of proteins and links in a
// file does not matter there. The other tests compare the written text literally, and those on bad
// input first put a known file where the output would go. The bitscore test also hands its two
// score files to kestan, so both programs must agree on those formats.
class ConvertCommand : public TempDirTest
{
};

// Directed LEDA graph: a->b one way, b<->c both ways, c->d, d->a, a->c, one
// isolated protein e. Names with '|' suffixes are cut by every reader.
const char* kSource = "LEDA.GRAPH\nstring\nvoid\n-1\n5\n|{a}|\n|{b}|\n|{c}|\n|{d|x}|\n|{e}|\n6\n"
                      "1 2 0 |{}|\n2 3 0 |{}|\n3 2 0 |{}|\n3 4 0 |{}|\n4 1 0 |{}|\n1 3 0 |{}|\n";

// The int is 3 for both ways, and 1 or 2 for one way; which of the two depends on the order of the
// names. A pair read twice with different directions would stay two entries, so a link that was
// not merged shows up in a comparison.
typedef std::set<std::tuple<std::string, std::string, int>> Links; // (a, b, directions) with a < b

struct Graph
{
    // Kept apart from the links because an isolated protein occurs in none of them.
    std::set<std::string> names;
    Links links;
};

// Takes the format from the path's extension. A failed read is reported with EXPECT, since gtest's
// ASSERT macros need a void function, and the caller then compares whatever was read.
Graph load(const std::string& path)
{
    PlainNetwork n;
    std::string error;
    EXPECT_TRUE(n.read(path, NetworkFormat::fromPath(path), "", error)) << error;
    Graph g;
    g.names.insert(n.names.begin(), n.names.end());
    for (size_t i = 0; i < n.edges.size(); ++i)
    {
        std::string a = n.names[n.edges[i].first], b = n.names[n.edges[i].second];
        int d = n.directions[i];
        if (b < a)
        {
            // Turning the pair round turns a one-way link with it: (d, a, 1) becomes (a, d, 2),
            // while 3 stays 3. Without this, two files listing the same link from opposite ends
            // would compare as different.
            std::swap(a, b);
            d = d == 3 ? 3 : 3 - d;
        }
        g.links.emplace(a, b, d);
    }
    return g;
}
} // namespace

TEST_F(ConvertCommand, RoundTripsKeepTheNetwork)
{
    writeFile("source.gw", kSource);
    const Graph source = load("source.gw");
    ASSERT_EQ(source.names.size(), 5u);
    // Six edge lines make five links, because b->c and c->b merge into one. Checking the source
    // first keeps the loops below from comparing one bad reading with another.
    ASSERT_EQ(source.links.size(), 5u);
    const std::vector<std::string> formats = {"sif", "ntw", "gw", "el"};
    for (const std::string& f1 : formats)
        for (const std::string& f2 : formats)
        {
            SCOPED_TRACE(f1 + " -> " + f2);
            RunResult r = runTools({"convert", "source.gw", "one." + f1});
            ASSERT_EQ(r.status, 0) << r.err;
            r = runTools({"convert", "one." + f1, "two." + f2});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            const Graph got = load("two." + f2);

            Graph want = source;
            // Only gw holds a protein without links, and what the first step drops the second
            // cannot bring back, so e survives gw -> gw alone.
            if (f1 != "gw" || f2 != "gw")
                want.names.erase("e");
            if (f1 == "el" || f2 == "el")
            {
                // Rebuilt rather than changed in place, as the elements of a set are constant. One
                // pass through an edge list makes every link two-way for good, even if the other
                // format holds directions.
                want.links.clear();
                for (const auto& l : source.links)
                    want.links.emplace(std::get<0>(l), std::get<1>(l), 3);
            }
            EXPECT_EQ(got.names, want.names);
            EXPECT_EQ(got.links, want.links);
        }
}

TEST_F(ConvertCommand, SaysWhatTheTargetCannotHold)
{
    writeFile("source.gw", kSource);
    RunResult r = runTools({"convert", "source.gw", "out.txt"});
    EXPECT_EQ(r.status, 0);
    // The one-way four are a->b, c->d, d->a and a->c; b<->c loses nothing and counts as one of the
    // 5 interactions.
    EXPECT_EQ(r.err, "kestan-tools convert: out.txt: left out 1 protein without interactions, which an edge list "
                     "cannot hold\n"
                     "kestan-tools convert: out.txt: wrote 4 one-way interactions as undirected, since an edge "
                     "list holds no direction\n"
                     "kestan-tools convert: out.txt: 4 proteins, 5 interactions as el\n");
    r = runTools({"convert", "source.gw", "out.net", "--to", "sif"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestan-tools convert: out.net: left out 1 protein without interactions, which kestan's own "
                     "SIF reader cannot hold (a line with its name alone would merge with the next)\n"
                     "kestan-tools convert: out.net: 4 proteins, 5 interactions as sif\n");
    // The middle field is d for a one-way link and u for one that runs both ways, so b and c need
    // a single line.
    EXPECT_EQ(readFile("out.net"), "a d b\na d c\nd d a\nb u c\nc d d\n");
    // An edge list becomes NTW under the group named, both directions each.
    writeFile("in.el", "x y\ny z\n");
    r = runTools({"convert", "in.el", "out.ntw", "--group", "fly"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("out.ntw"), "group protA protB\nfly x y\nfly y x\nfly y z\nfly z y\n");
}

TEST_F(ConvertCommand, BadInputLeavesTheOutputAlone)
{
    writeFile("old.el", "kept as it was\n");
    writeFile("bad.gw", "LEDA.GRAPH\nstring\nvoid\n-2\n2\n|{a}|\nb\n");
    writeFile("bad.el", "a b\nc\n");
    writeFile("two.ntw", "h\nA a b\nB c d\n");
    const std::string p = "kestan-tools convert: ";
    struct Case
    {
        std::vector<std::string> args;
        // 1 for input, format or output that fails, 2 for a command line without its required
        // arguments.
        int status;
        std::string err;
    } cases[] = {
        {{"bad.gw", "old.el"}, 1, p + "\"bad.gw\" line 7: expected a node |{name}|\n"},
        {{"bad.el", "old.el"}, 1, p + "\"bad.el\" line 2: one name only, an interaction needs two\n"},
        {{"two.ntw", "old.el"}, 1, p + "\"two.ntw\" holds 2 groups (A, B): pick one with --group\n"},
        {{"two.ntw", "old.el", "--group", "C"}, 1, p + "\"two.ntw\" has no group \"C\" (it has A, B)\n"},
        {{"none.sif", "old.el"}, 1, p + "cannot read \"none.sif\": No such file or directory\n"},
        {{"bad.el", "old.el", "--to", "xml"}, 1, p + "unknown format \"xml\" (known: sif, ntw, gw, el, csv, mitab, string, graphml)\n"},
        {{"bad.el", "old.el", "--from", "csv"}, 1, p + "\"bad.el\" line 1: a row needs two names, comma-separated, as its first fields\n"},
        {{"bad.el", "old.el", "--to", "csv"}, 1, p + "convert writes sif, ntw, gw or el, not csv\n"},
        {{"two.ntw", "no/where.el", "--group", "A"},
         1,
         p + "cannot write \"no/where.el\": No such file or directory\n"},
        {{"bad.el"}, 2, "OUT is required\nRun with --help for more information.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // Checked after every case, including the one that writes elsewhere, so a case that
        // damages the file is caught at once.
        EXPECT_EQ(readFile("old.el"), "kept as it was\n");
    }
}

TEST_F(ConvertCommand, BitscoresForKestan)
{
    writeFile("n1.sif", "x u y\ny u z\n");
    writeFile("n2.sif", "p u q\nq u r\n");
    // Either protein first; x-p twice keeps 60; foo-bar is outside; a pair
    // within one network (x y) is outside too.
    writeFile("hits.txt", "# query subject bits\nx p 50\np|sp y 100\nz q 25\nx p 60\nfoo bar 3\nx y 9\nr z 10\n");
    RunResult r = runTools({"convert", "hits.txt", "o.mtx", "--from", "bitscores", "--to", "blast", "--networks",
                            "n1.sif", "n2.sif"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Best scores: x 60, y 100, z 25, p 100, q 25, r 10; x-p is 0.5 + 0.5 * 60 / sqrt(60 * 100).
    EXPECT_EQ(r.err, "kestan-tools convert: hits.txt: skipped 2 rows naming a protein outside the networks\n"
                     "kestan-tools convert: o.mtx: 4 pairs, each 0.5 for the hit and the rest by its bitscore over "
                     "the geometric mean of its proteins' self-scores (0 given) or else best scores\n");
    // Rows are x, y, z and columns p, q, r, with 0 where there was no hit. z-r gives 0.5 + 0.5 *
    // 10 / sqrt(25 * 10) = 0.816228.
    EXPECT_EQ(readFile("o.mtx"), "3 3\n1 x\n1 y\n1 z\n2 p\n2 q\n2 r\n0.887298 0 0\n1 0 0\n0 1 0.816228\n");
    r = runTools({"convert", "hits.txt", "o.sim", "--from", "bitscores", "--to", "seqsim", "--networks", "n1.sif",
                  "n2.sif"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only pairs with a hit are listed, the protein of the first network first, even where the hit
    // named it second, as in "r z 10".
    EXPECT_EQ(readFile("o.sim"), "x p 0.887298\ny p 1\nz q 1\nz r 0.816228\n");

    // kestan takes both.
    RunResult k = runKestan({"--groups", "A", "B", "--sif", "n1.sif", "A", "--sif", "n2.sif", "B", "--blast",
                             "o.mtx", "--seqsim", "o.sim", "A", "--maxiter", "2", "--threads", "1", "--no-save",
                             "--no-workfiles"});
    EXPECT_EQ(k.status, 0) << k.out;
    EXPECT_NE(k.out.find("ReadBLASTMatrix: 6 good, 0 fails\n"), std::string::npos) << k.out;
    EXPECT_NE(k.out.find("ReadSEQSIMMatrix: ... Done!"), std::string::npos);
    // 0.887298 + 1 + 1 + 0.816228 = 3.703526; the space after it keeps a longer figure from
    // matching.
    EXPECT_NE(k.out.find("BLAST: Score Sum: 3.703526 "), std::string::npos); // the four similarities

    const std::string p = "kestan-tools convert: ";
    struct Case
    {
        std::string hits;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {"x p\ny q\n", {"--to", "seqsim", "--networks", "n1.sif", "n2.sif"},
         p + "\"hits.txt\" has no BLAST tabular row (\"a b bitscore\" or the 12 columns of -outfmt 6); line 1: "
             "\"x p\"\n"},
        {"", {"--to", "seqsim", "--networks", "n1.sif", "n2.sif"},
         p + "\"hits.txt\" is empty: expected BLAST tabular rows \"a b bitscore\"\n"},
        {"x p 5\n", {"--to", "sif", "--networks", "n1.sif", "n2.sif"},
         p + "bitscores convert --to blast or --to seqsim, not \"sif\"\n"},
        {"x p 5\n", {"--to", "blast"}, p + "bitscores need --networks NET1 NET2\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hits);
        writeFile("hits.txt", c.hits);
        // The networks are left to each case, so that the last one can omit them.
        std::vector<std::string> args = {"convert", "hits.txt", "o.sim", "--from", "bitscores"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        r = runTools(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // This is the o.sim written by the successful seqsim run above, so these cases have to
        // come after it.
        EXPECT_EQ(readFile("o.sim"), "x p 0.887298\ny p 1\nz q 1\nz r 0.816228\n");
    }
}
