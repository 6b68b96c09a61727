// kestan-tools eval against a plain recount of every measure on random
// networks and alignments, against kestan's own report, and on bad
// alignments: unknown proteins, proteins aligned twice, malformed lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MTRand.h"
#include "TestUtil.h"

namespace
{
class EvalCommand : public TempDirTest
{
};

// Since each interaction is stored with its smaller index first, inserting it a second time
// changes nothing, and the set's size is the number of distinct interactions.
typedef std::set<std::pair<int, int>> Edges; // (a, b) with a < b

struct Net
{
    int nodes;
    Edges edges;
};

// The loop ends only when the set holds `edges` distinct pairs, so `edges` must not exceed nodes *
// (nodes - 1) / 2. The callers ask for one and a half times the node count from 20 nodes up, e.g.
// 30 of 190 possible pairs. Self-pairs and repeats are simply drawn again.
Net randomNet(MTRand& rng, int nodes, int edges)
{
    // A path through all proteins first, so that none is isolated.
    Net n{nodes, {}};
    for (int v = 1; v < nodes; ++v)
        n.edges.emplace(v - 1, v);
    while (int(n.edges.size()) < edges)
    {
        int a = int(rng.uniformInt(nodes - 1)), b = int(rng.uniformInt(nodes - 1));
        if (a != b)
            n.edges.emplace(std::min(a, b), std::max(a, b));
    }
    return n;
}

// Proteins are named <prefix><index>.
void writeNet(const std::string& path, const Net& n, const std::string& prefix)
{
    // Only interactions are written, so a protein without one would be missing from the file while
    // an alignment could still name it. The path laid by randomNet rules that out.
    std::string text;
    for (const auto& e : n.edges)
        text += prefix + std::to_string(e.first) + " u " + prefix + std::to_string(e.second) + "\n";
    writeFile(path, text);
}

// Takes the ends in either order. Mapping an interaction of S into L can turn its ends round, e.g.
// (1, 2) may become (7, 3), which is stored as (3, 7).
bool has(const Edges& e, int a, int b)
{
    return e.count({std::min(a, b), std::max(a, b)}) > 0;
}

// The measures counted the plain way from a map of S into L (-1: unaligned).
std::map<std::string, double> plain(const Net& s, const Net& l, const std::vector<int>& map,
                                    const std::vector<int>& truth)
{
    std::set<int> image;
    for (int x : map)
        if (x >= 0)
            image.insert(x);
    Edges kept;
    for (const auto& e : s.edges)
        if (map[e.first] >= 0 && map[e.second] >= 0 && has(l.edges, map[e.first], map[e.second]))
            kept.insert(e);
    // Interactions of L with both ends in the image, whether or not S has a counterpart. With a
    // one-to-one map each conserved interaction accounts for one of these, so this is never below
    // the size of `kept`.
    double induced = 0;
    for (const auto& e : l.edges)
        induced += image.count(e.first) && image.count(e.second);
    // Largest conserved component by a walk from every protein.
    std::vector<int> seen(s.nodes, 0);
    double bestEdges = 0, bestNodes = 0;
    for (int start = 0; start < s.nodes; ++start)
    {
        if (seen[start])
            continue;
        std::vector<int> todo{start}, members;
        seen[start] = 1;
        while (!todo.empty())
        {
            // Proteins are marked seen when pushed, not when popped, so none enters the list twice
            // even if several neighbours lead to it.
            int v = todo.back();
            todo.pop_back();
            members.push_back(v);
            // For each end of the interaction that is v, w is the other end; otherwise it is -1
            // and skipped. This follows interactions both ways although they are stored one way.
            for (const auto& e : kept)
                for (int w : {e.first == v ? e.second : -1, e.second == v ? e.first : -1})
                    if (w >= 0 && !seen[w])
                        seen[w] = 1, todo.push_back(w);
        }
        double edges = 0;
        // Both ends of a conserved interaction lie in the same component, so matching the first
        // end alone counts it exactly once.
        for (const auto& e : kept)
            for (int v : members)
                edges += e.first == v;
        // Components are ranked by interactions, then by proteins. A lone protein has no
        // interactions and never qualifies, so with nothing conserved both results stay 0 rather
        // than 0 and 1.
        if (edges > bestEdges || (edges == bestEdges && edges > 0 && members.size() > bestNodes))
            bestEdges = edges, bestNodes = double(members.size());
    }
    const double es = double(s.edges.size()), c = double(kept.size());
    double correct = 0, truePairs = 0;
    // A protein that has a true partner but is unaligned still counts in truePairs; its -1 never
    // equals a true index, so it counts as wrong. `map` must be at least as long as `truth`.
    for (size_t v = 0; v < truth.size(); ++v)
        if (truth[v] >= 0)
            ++truePairs, correct += map[v] == truth[v];
    double aligned = 0;
    for (int x : map)
        aligned += x >= 0;
    // The S3 denominator is a union: conserved interactions are in both `es` and `induced`, so
    // they are taken off once. With es 4, induced 3 and c 1 it gives 1 / 6. S needs at least one
    // interaction, as `es` is divided by unchecked.
    return {{"EC", c / es},
            {"ICS", induced ? c / induced : 0},
            {"S3", c / (es + induced - c)},
            {"LCCS", bestEdges / es},
            {"NC", truePairs ? correct / truePairs : 0},
            {"aligned", aligned},
            {"edges_S", es},
            {"conserved", c},
            {"induced_L", induced},
            {"lccs_proteins", bestNodes},
            {"lccs_interactions", bestEdges},
            {"true_pairs", truePairs},
            {"correct_pairs", correct}};
}

std::map<std::string, double> parseLines(const std::string& out)
{
    std::map<std::string, double> m;
    for (const std::string& line : splitLines(out))
    {
        std::vector<std::string> f = splitFields(line, '\t');
        EXPECT_EQ(f.size(), 2u) << line;
        if (f.size() == 2)
        {
            // emplace refuses a name already present, so a measure printed twice fails here
            // instead of being silently dropped.
            EXPECT_TRUE(m.emplace(f[0], atof(f[1].c_str())).second) << line;
        }
    }
    return m;
}

// A random one-to-one map of `s` proteins into `l`, about `share` of them aligned.
std::vector<int> randomMap(MTRand& rng, int s, int l, unsigned share)
{
    // `free` holds the proteins of L not yet used; erasing each one taken keeps the map
    // one-to-one. s must not exceed l, or the list could run empty and size() - 1 would wrap
    // round. `share` is compared with a draw from 0 to 99, so 100 aligns every protein.
    std::vector<int> free(l), map(s, -1);
    for (int i = 0; i < l; ++i)
        free[i] = i;
    for (int v = 0; v < s; ++v)
    {
        const uint32_t k = rng.uniformInt(uint32_t(free.size() - 1));
        if (rng.uniformInt(99) < share)
        {
            map[v] = free[k];
            free.erase(free.begin() + k);
        }
    }
    return map;
}

// Pairs of the map as lines; `sFirst` puts S's proteins in the first column.
std::string pairsText(const std::vector<int>& map, const std::string& sp, const std::string& lp, bool sFirst,
                      const char* sep)
{
    std::string text = "# made by the test\n";
    for (size_t v = 0; v < map.size(); ++v)
        if (map[v] >= 0)
        {
            const std::string a = sp + std::to_string(v), b = lp + std::to_string(map[v]);
            text += (sFirst ? a : b) + sep + (sFirst ? b : a) + "\n";
        }
    return text;
}
} // namespace

TEST_F(EvalCommand, AgreesWithAPlainCount)
{
    MTRand rng(20261222); // uniformInt(n) draws from 0 to n
    // The choices below depend on the round modulo 2, 3 and 4, so twelve rounds go through every
    // combination of them once.
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const int sNodes = 20 + int(rng.uniformInt(40)), lNodes = sNodes + int(rng.uniformInt(15));
        // Dense enough that some interactions are conserved by chance, and
        // as dense again in a copy of S for half the rounds.
        Net s = randomNet(rng, sNodes, sNodes * 3 / 2);
        Net l = randomNet(rng, lNodes, lNodes * 3 / 2);
        // Copies about three quarters of S's interactions into L under the same indices. This is
        // valid because L has at least as many proteins as S, and it makes the identity map a good
        // alignment.
        if (round % 2)
            for (const auto& e : s.edges)
                if (rng.uniformInt(3))
                    l.edges.insert(e);
        const bool sIsNet1 = round % 3 != 0;
        writeNet("one.sif", sIsNet1 ? s : l, sIsNet1 ? "s" : "l");
        writeNet("two.sif", sIsNet1 ? l : s, sIsNet1 ? "l" : "s");
        std::vector<int> map = randomMap(rng, sNodes, lNodes, round % 4 == 0 ? 100 : 70);
        // For about a third of the proteins, whichever w holds partner v trades partners with v,
        // so that v maps to v. Swapping only rearranges the partners, so the map stays one-to-one;
        // if v was unaligned, w becomes unaligned instead.
        if (round % 2)
            for (int v = 0; v < sNodes; ++v)
                if (rng.uniformInt(2) == 0)
                    for (int w = 0; w < sNodes; ++w)
                        if (map[w] == v)
                            std::swap(map[w], map[v]); // near the identity: many conserved
        std::vector<int> truth = randomMap(rng, sNodes, lNodes, 80);
        const bool sFirst = round % 4 < 2;
        writeFile("aln.txt", pairsText(map, "s", "l", sFirst, round % 2 ? "\t" : " "));
        // The truth has its columns the other way round from the alignment, so the tool must find
        // the order of each file separately.
        writeFile("truth.txt", pairsText(truth, "s", "l", !sFirst, "  "));

        RunResult r = runTools({"eval", "one.sif", "two.sif", "aln.txt", "--truth", "truth.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The first column belongs to one.sif if S is both first column and first network, or
        // neither. For example, with L in one.sif and L's names first, both flags are false and
        // the answer is still one.sif.
        const std::string first = sFirst == sIsNet1 ? "one.sif" : "two.sif";
        const std::string second = sFirst == sIsNet1 ? "two.sif" : "one.sif";
        EXPECT_NE(r.err.find("\"aln.txt\": first column from \"" + first + "\", second from \"" + second + "\"\n"),
                  std::string::npos)
            << r.err;
        const std::map<std::string, double> want = plain(s, l, map, truth), got = parseLines(r.out);
        ASSERT_EQ(got.size(), want.size()) << r.out;
        for (const auto& w : want)
        {
            SCOPED_TRACE(w.first);
            ASSERT_TRUE(got.count(w.first));
            EXPECT_NEAR(got.at(w.first), w.second, 0.00005);
        }
        // Keeps the comparison from passing on rounds where every conserved count is merely zero.
        if (round % 2)
        {
            EXPECT_GT(want.at("conserved"), 0) << "the overlapping rounds should conserve something";
        }
    }
}

TEST_F(EvalCommand, JsonAndTruthByName)
{
    writeFile("a.el", "x y\ny z\nz x\nw x\n");
    writeFile("b.el", "x y\ny z\nz w\nv w\n");
    // The pairs use x, y, z and w of b.el, which has x-y, y-z and z-w among them; v-w is left out
    // as v is unaligned. That gives induced_L 3 and ICS 1 / 3. By name x and y are right while z
    // and w are exchanged, so NC is 2 / 4.
    writeFile("aln.txt", "x\tx\ny\ty\nz\tw\nw\tz\n");
    RunResult r = runTools({"eval", "a.el", "b.el", "aln.txt", "--truth-by-name", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Conserved: x-y, y-w (as y-z? no: z->w, so y-z maps to y-w: absent), z-x
    // maps to w-x: absent, w-x maps to z-x: absent. Only x-y.
    EXPECT_EQ(r.out, "{\"EC\": 0.250000, \"ICS\": 0.333333, \"S3\": 0.166667, \"LCCS\": 0.250000, "
                     "\"NC\": 0.500000, \"aligned\": 4, \"edges_S\": 4, \"conserved\": 1, \"induced_L\": 3, "
                     "\"lccs_proteins\": 2, \"lccs_interactions\": 1, \"true_pairs\": 4, \"correct_pairs\": 2}\n");
    // Every name in either column occurs in both networks, so the names cannot settle the order;
    // the first column is then expected to go with the first network.
    EXPECT_EQ(r.err, "kestan-tools eval: \"aln.txt\": first column from \"a.el\", second from \"b.el\"\n");
}

TEST_F(EvalCommand, EdgeCorrectnessOfKestansReport)
{
    const std::string ex = std::string(KESTAN_SOURCE_DIR) + "/examples/";
    RunResult k = runKestan({"--groups", "A", "B", "--sif", ex + "netA.sif", "A", "--sif", ex + "netB.sif", "B",
                             "--maxiter", "15", "--pop", "30", "--threads", "2", "--save", "r.state",
                             "--no-workfiles"});
    ASSERT_EQ(k.status, 0) << k.out.substr(k.out.size() > 2000 ? k.out.size() - 2000 : 0);
    std::string reportEc;
    // rfind with position 0 matches only at the start of the line. The value is taken as the last
    // word of that line.
    for (const std::string& line : splitLines(readFile("r.state.txt")))
        if (line.rfind("## Edge correctness:", 0) == 0)
            reportEc = line.substr(line.find_last_of(' ') + 1);
    ASSERT_FALSE(reportEc.empty());
    RunResult r = runTools({"eval", ex + "netA.sif", ex + "netB.sif", "r.state.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, double> got = parseLines(r.out);
    ASSERT_TRUE(got.count("EC")) << r.out;
    // The report gives a percentage and eval a fraction, hence the division by 100. The tolerance
    // equals 0.005 of a percentage point.
    EXPECT_NEAR(got.at("EC"), atof(reportEc.c_str()) / 100, 0.00005) << reportEc;
    EXPECT_NE(r.err.find("\"r.state.txt\": kestan's results report, first column from \""), std::string::npos)
        << r.err;
}

TEST_F(EvalCommand, BadAlignments)
{
    writeFile("a.el", "a1 a2\na2 a3\n");
    writeFile("b.el", "b1 b2\nb2 b3\nb3 b4\n");
    const std::string p = "kestan-tools eval: ";
    // Expected ahead of complaints about the pairs themselves, but absent where a line is
    // malformed, no pairs are found or the options conflict.
    const std::string orient = p + "\"aln.txt\": first column from \"a.el\", second from \"b.el\"\n";
    // Comes once, after every offending pair has been listed, so a single run shows all of them.
    const std::string notOne = p + "\"aln.txt\" is not a one-to-one alignment of the two networks\n";
    struct Case
    {
        std::string alignment;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {"a1 b1\na1 b2\na2 b1\n",
         {},
         orient + p + "\"aln.txt\" line 2: \"a1\" of \"a.el\" is aligned a second time (first on line 1)\n" + p +
             "\"aln.txt\" line 3: \"b1\" of \"b.el\" is aligned a second time (first on line 1)\n" + notOne},
        {"a1 b1\na9 b2\n", {}, orient + p + "\"aln.txt\" line 2: \"a9\" is not a protein of \"a.el\"\n" + notOne},
        {"a1 b1\n\na2 b2 b3\n", {}, p + "\"aln.txt\" line 3: expected two protein names, found more\n"},
        {"a1\n", {}, p + "\"aln.txt\" line 1: expected two protein names, found one\n"},
        {"# nothing\n", {}, p + "\"aln.txt\" holds no pairs of proteins\n"},
        {"a1 b1\n", {"--truth", "none.txt"}, orient + p + "cannot read \"none.txt\": No such file or directory\n"},
        {"a1 b1\n",
         {"--truth", "aln.txt", "--truth-by-name"},
         "--truth excludes --truth-by-name\nRun with --help for more information.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        writeFile("aln.txt", c.alignment);
        std::vector<std::string> args = {"eval", "a.el", "b.el", "aln.txt"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runTools(args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        // A failed run must print no measures at all, not even partial ones.
        EXPECT_EQ(r.out, "");
    }
}

// Networks from tab-separated and compressed files, names with blanks, and an
// alignment of tab-separated pairs: the names stay whole all the way.
TEST_F(EvalCommand, NamesWithBlanksFromTabSeparatedFiles)
{
    writeFile("a.tsv", "P 1\tP 2\nP 2\tP 3\n");
    writeFile("b.csv", "source,target\nQ 1,Q 2\nQ 2,Q 3\n");
    writeFile("x.aln", "P 1\tQ 1\nP 2\tQ 2\nP 3\tQ 3\n");
    RunResult r = runTools({"eval", "a.tsv", "b.csv", "x.aln"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("EC\t1.0000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("a.tsv: read as an edge list (tab-separated)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("b.csv: read as CSV; skipped the header line (source, target)"), std::string::npos) << r.err;
}

TEST_F(EvalCommand, FunctionalMeasuresFromGoAndOrthologFiles)
{
    // NET1 has more proteins, so S is NET2: the GO files must still go with
    // their own networks.
    writeFile("a.el", "a1 a2\na2 a3\na3 a4\n");
    writeFile("b.el", "b1 b2\nb2 b3\n");
    writeFile("aln.txt", "a1 b1\na2 b2\na3 b3\n");
    auto gaf = [](const std::string& id, const std::string& go, const std::string& evidence) {
        return "DB\t" + id + "\t" + id + "\t\t" + go + "\tREF\t" + evidence + "\t\tP\tname\t\tprotein\ttaxon:1\t2020\tDB\t\t\n";
    };
    // a1/b1 share GO:0000001 (J 1/2), a2/b2 share protein binding alone
    // (J 0), a3/b3 share GO:0000003 (J 1/2) through an IEA row, which
    // --go-evidence IEA leaves out.
    writeFile("go1.gaf", "!gaf-version: 2.2\n" + gaf("a1", "GO:0000001", "IDA") + gaf("a1", "GO:0000002", "IDA") +
                             gaf("a2", "GO:0005515", "IPI") + gaf("a3", "GO:0000003", "IEA") +
                             gaf("a3", "GO:0000004", "IDA") + "a broken line\n");
    writeFile("go2.txt", "b1 GO:0000001\nb2 GO:0005515\nb3 GO:0000003\n");
    writeFile("orth.txt", "a1 b1\ngroup: a2 a3 b3\nb9 a9\n");
    struct Case
    {
        const char* what;
        std::vector<std::string> extra;
        const char* out;
        std::vector<const char*> says;
    } cases[] = {
        {"GO",
         {"--go1", "go1.gaf", "--go2", "go2.txt"},
         "\"GOC\": 0.666667, \"JACCARD\": 0.333333, \"aligned\": 3, \"edges_S\": 2, \"conserved\": 2, "
         "\"induced_L\": 2, \"lccs_proteins\": 3, \"lccs_interactions\": 2, \"go_annotated_pairs\": 3, "
         "\"go_sharing_pairs\": 2}",
         {"\"go1.gaf\": skipped 1 line that is not an annotation (the first: line 7)"}},
        {"GO without IEA",
         {"--go1", "go1.gaf", "--go2", "go2.txt", "--go-evidence", "IEA"},
         "\"GOC\": 0.333333, \"JACCARD\": 0.166667, \"aligned\": 3, \"edges_S\": 2, \"conserved\": 2, "
         "\"induced_L\": 2, \"lccs_proteins\": 3, \"lccs_interactions\": 2, \"go_annotated_pairs\": 3, "
         "\"go_sharing_pairs\": 1}",
         {"1 row of an excluded evidence code"}},
        {"orthologs",
         {"--orthologs", "orth.txt"},
         "\"ORTHOLOGS\": 0.666667, \"aligned\": 3, \"edges_S\": 2, \"conserved\": 2, \"induced_L\": 2, "
         "\"lccs_proteins\": 3, \"lccs_interactions\": 2, \"ortholog_pairs\": 2, \"ortholog_listed\": 2}",
         {"\"orth.txt\": skipped 1 line naming proteins of one network only, 2 names in neither network"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"eval", "a.el", "b.el", "aln.txt", "--json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "{\"EC\": 1.000000, \"ICS\": 1.000000, \"S3\": 1.000000, \"LCCS\": 1.000000, " +
                             std::string(c.out) + "\n");
        for (const char* s : c.says)
            EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    }
    RunResult text = runTools({"eval", "a.el", "b.el", "aln.txt", "--go1", "go1.gaf", "--go2", "go2.txt"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\nGOC\t0.6667\nJACCARD\t0.3333\n"), std::string::npos) << text.out;

    const std::vector<std::string> bad[] = {{"--go1", "go1.gaf"},
                                            {"--go-evidence", "IEA"},
                                            {"--go1", "go1.gaf", "--go2", "go2.txt", "--go-evidence", "iea"},
                                            {"--orthologs", "aln.txt", "--go1", "go2.txt", "--go2", "go2.txt"},
                                            {"--orthologs", "missing.txt"}};
    for (const auto& extra : bad)
    {
        SCOPED_TRACE(extra[0] + " " + extra[1]);
        std::vector<std::string> args = {"eval", "a.el", "b.el", "aln.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') >= 1, true);
    }
}
