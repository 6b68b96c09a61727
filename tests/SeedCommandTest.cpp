// kestan-tools seed end to end: a renamed network found again, where the
// alignment and its measures go, prematching, sequence similarities, and the
// input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace
{
class SeedCommand : public TempDirTest
{
};

// A ring of 14 with chords (a0..a13) and the same graph renamed (b..).
void writeRing(bool chords = true)
{
    std::vector<std::pair<int, int>> edges;
    for (int v = 0; v < 14; ++v)
        edges.emplace_back(v, (v + 1) % 14);
    if (chords)
        for (auto c : {std::make_pair(0, 7), {2, 10}, {4, 6}, {5, 12}, {1, 3}})
            edges.push_back(c);
    std::string a, b;
    for (const auto& e : edges)
    {
        a += "a" + std::to_string(e.first) + " a" + std::to_string(e.second) + "\n";
        b += "b" + std::to_string((3 * e.first + 5) % 14) + "\tb" + std::to_string((3 * e.second + 5) % 14) + "\n";
    }
    writeFile("a.el", a);
    writeFile("b.el", b);
}

std::string truth(int a)
{
    return "b" + std::to_string((3 * a + 5) % 14);
}

// The alignment lines: NET1 protein -> NET2 protein.
std::map<std::string, std::string> pairs(const std::string& text)
{
    std::map<std::string, std::string> m;
    for (const std::string& line : splitLines(text))
    {
        std::vector<std::string> f = splitFields(line, '\t');
        EXPECT_EQ(f.size(), 2u) << line;
        if (f.size() == 2)
        {
            EXPECT_TRUE(m.emplace(f[0], f[1]).second) << line;
        }
    }
    return m;
}
} // namespace

TEST_F(SeedCommand, FindsARenamedRingAndSaysHowGoodItIs)
{
    writeRing();
    RunResult r = runTools({"seed", "a.el", "b.el", "-o", "s.aln", "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "EC\t1.0000\nICS\t1.0000\nS3\t1.0000\n");
    EXPECT_NE(r.err.find("kestan-tools seed: s.aln: 14 pairs, draw 1 of 1, in "), std::string::npos) << r.err;
    const std::map<std::string, std::string> m = pairs(readFile("s.aln"));
    ASSERT_EQ(m.size(), 14u);
    for (const auto& kv : m)
        EXPECT_EQ(kv.second, truth(std::stoi(kv.first.substr(1)))) << kv.first;
    // Sorted by the protein of NET1.
    EXPECT_EQ(splitLines(readFile("s.aln"))[0], "a0\t" + truth(0));
    EXPECT_EQ(splitLines(readFile("s.aln"))[1], "a1\t" + truth(1));

    // Without a file: the alignment on standard output, the measures on standard error.
    r = runTools({"seed", "a.el", "b.el", "--threads", "1", "--draws", "3", "--no-graphlets"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pairs(r.out).size(), 14u);
    EXPECT_NE(r.err.find("kestan-tools seed: the alignment: 14 pairs, draw "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 3, in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nEC\t"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nS3\t"), std::string::npos) << r.err;
}

TEST_F(SeedCommand, SameNamesArePairedWhenMostAreShared)
{
    // Paths and stars that share the names x and y; x is a leaf of a path and
    // the hub of a star, which topology alone would never pair. Of the four
    // proteins of p4 and s4 two are shared, half: paired by default; of the
    // five of p5 and s5 two are shared, fewer than half (as between species):
    // not paired unless told; t4 shares only x.
    writeFile("p4.el", "x p1\np1 p2\np2 y\n");
    writeFile("s4.el", "x s1\nx s2\nx y\n");
    writeFile("p5.el", "x p1\np1 p2\np2 p3\np3 y\n");
    writeFile("s5.el", "x s1\nx s2\nx s3\nx y\n");
    writeFile("t4.el", "x t1\nt1 t2\nt2 t3\n");
    const std::string on = "kestan-tools seed: pairing proteins of the same name in advance",
                      off = "kestan-tools seed: not pairing proteins of the same name in advance";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        bool paired;
        std::string said;
    } cases[] = {
        {"half shared", {"p4.el", "s4.el"}, true,
         on + ": 2 of the 4 proteins of NET1 occur in NET2, at least half of the smaller network "
              "(--no-prematch turns it off)\n"},
        {"fewer than half", {"p5.el", "s5.el"}, false,
         off + ": 2 of the 5 proteins of NET1 occur in NET2, fewer than half of the smaller network "
               "(--prematch turns it on)\n"},
        {"forced on", {"p5.el", "s5.el", "--prematch"}, true,
         on + ", as --prematch asks (2 of the 5 proteins of NET1 occur in NET2)\n"},
        {"forced off", {"p4.el", "s4.el", "--no-prematch"}, false,
         off + ", as --no-prematch asks (2 of the 4 proteins of NET1 occur in NET2)\n"},
        // The smaller network is NET2 here.
        {"smaller second", {"s5.el", "t4.el"}, false,
         off + ": 1 of the 4 proteins of NET2 occur in NET1, fewer than half of the smaller network "
               "(--prematch turns it on)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"seed", "--threads", "1", "-o", "t.aln", "--no-graphlets"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        std::map<std::string, std::string> m = pairs(readFile("t.aln"));
        EXPECT_EQ(m["x"] == "x", c.paired);
        if (c.paired)
        {
            EXPECT_EQ(m["y"], "y");
        }
    }
    RunResult r = runTools({"seed", "p4.el", "s4.el", "--prematch", "--no-prematch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;
}

TEST_F(SeedCommand, SequenceSimilaritiesLeadWhereTopologyCannot)
{
    // A plain ring: every protein looks alike; the similarities give the truth.
    writeRing(false);
    std::string seq;
    for (int v = 0; v < 14; ++v)
        seq += "a" + std::to_string(v) + " " + truth(v) + " 0.9\n";
    writeFile("seq.txt", "\n" + seq);
    RunResult r = runTools({"seed", "a.el", "b.el", "--threads", "1", "--seqsim", "seq.txt", "-o", "q.aln"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& kv : pairs(readFile("q.aln")))
        EXPECT_EQ(kv.second, truth(std::stoi(kv.first.substr(1)))) << kv.first;
}

TEST_F(SeedCommand, SeqWeightFromTopologyOnlyToSequenceOnly)
{
    // A plain ring, where topology cannot choose among the rotations, and
    // BLAST rows (12 columns, NET2 first) that pick the truth; one row
    // outside the networks, one line broken.
    writeRing(false);
    std::string hits = "\tb3\t144\n";
    for (int v = 0; v < 14; ++v)
        hits += truth(v) + "\ta" + std::to_string(v) + "\t92.1\t300\t20\t1\t1\t300\t1\t300\t1e-80\t" +
                std::to_string(200 + v) + "\n";
    hits += "zz\ta1\t50\t1\t1\t1\t1\t1\t1\t1\t1\t30\n";
    writeFile("hits.tsv", hits);
    RunResult plain = runTools({"seed", "a.el", "b.el", "--threads", "1", "--seed", "3", "-o", "plain.aln"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    struct Case
    {
        const char* weight;
        bool followsScores;
    } cases[] = {{"0", false}, {"1", true}, {"0.5", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        RunResult r = runTools({"seed", "a.el", "b.el", "--threads", "1", "--seed", "3", "--bitscores", "hits.tsv",
                                "--seq-weight", c.weight, "-o", "w.aln"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("kestan-tools seed: hits.tsv: skipped 1 line that is not a row"), std::string::npos)
            << r.err;
        if (!c.followsScores)
        {
            EXPECT_EQ(readFile("w.aln"), readFile("plain.aln"));
            EXPECT_EQ(r.out, plain.out);
            continue;
        }
        for (const auto& kv : pairs(readFile("w.aln")))
            EXPECT_EQ(kv.second, truth(std::stoi(kv.first.substr(1)))) << kv.first;
    }
    RunResult r = runTools({"seed", "a.el", "b.el", "--seq-weight", "1.5"});
    EXPECT_EQ(r.status, 2);
    r = runTools({"seed", "a.el", "b.el", "--bitscores", "a.el", "-o", "x.aln"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools seed: \"a.el\" has no BLAST tabular row (\"a b bitscore\" or the 12 columns of "
                     "-outfmt 6); line 1: \"a0 a1\"\n");
}

TEST_F(SeedCommand, RefusedInput)
{
    writeRing();
    struct Case
    {
        const char* name;
        std::string seqsim;
        std::vector<std::string> extra;
        std::string err;
    };
    const Case cases[] = {
        {"missing file", "", {"--seqsim", "none.txt"}, "kestan-tools seed: cannot read \"none.txt\"\n"},
        {"short line", "a0 b5 0.5\na1 b8\n", {}, "kestan-tools seed: s.txt line 2: expected a protein of NET1, one "
                                                 "of NET2 and a similarity\n"},
        {"unknown first", "zz b5 0.5\n", {}, "kestan-tools seed: s.txt line 1: no protein \"zz\" in NET1\n"},
        {"unknown second", "\na0 a1 0.5\n", {}, "kestan-tools seed: s.txt line 2: no protein \"a1\" in NET2\n"},
        {"not a number", "a0 b5 high\n", {}, "kestan-tools seed: s.txt line 1: the similarity \"high\" is not a "
                                             "number from 0 to 1\n"},
        {"above 1", "a0 b5 1.5\n", {}, "kestan-tools seed: s.txt line 1: the similarity \"1.5\" is not a number "
                                       "from 0 to 1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"seed", "a.el", "b.el", "--threads", "1", "--no-graphlets", "-o", "x.aln"};
        if (!c.seqsim.empty())
        {
            writeFile("s.txt", c.seqsim);
            args.insert(args.end(), {"--seqsim", "s.txt"});
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fileExists("x.aln"));
    }
}

// Of several draws the one kept is the best by --objective: the same as the
// best of the draws made one at a time.
TEST_F(SeedCommand, TheDrawKeptIsTheBestByTheObjective)
{
    const std::string examples = std::string(KESTAN_SOURCE_DIR) + "/examples/";
    const std::string a = examples + "netA.sif", b = examples + "netB.sif";
    // EC, ICS and S3 of one run, from its output.
    auto figures = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"seed", a, b, "--no-graphlets", "--threads", "1", "-o", "s.aln"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<double> f;
        for (const std::string& line : splitLines(r.out))
            f.push_back(std::stod(splitFields(line, '\t').at(1)));
        EXPECT_EQ(f.size(), 3u) << r.out;
        f.resize(3);
        return f;
    };
    std::vector<double> best(3, -1);
    for (int seed = 1; seed <= 4; ++seed)
    {
        const std::vector<double> f = figures({"--seed", std::to_string(seed)});
        for (int k = 0; k < 3; ++k)
            best[k] = std::max(best[k], f[k]);
    }
    const struct
    {
        const char* objective;
        int column;
    } cases[] = {{"EC", 0}, {"ics", 1}, {"s3", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.objective);
        EXPECT_EQ(figures({"--seed", "1", "--draws", "4", "--objective", c.objective})[c.column], best[c.column]);
    }
    RunResult r = runTools({"seed", a, b, "--objective", "nc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--objective: nc not in {s3,ec,ics}"), std::string::npos) << r.err;
}
