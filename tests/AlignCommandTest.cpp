// kestan-tools align end to end: a short run on the shipped examples, a
// renamed ring aligned perfectly, the signature cache, completion of proteins
// kestan never sees, passing options on, resuming, and Ctrl-C (or SIGTERM)
// ending the search with its results saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AlignmentMeasures.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
// The tests use bare file names and expect them back in messages as dir + "/name", so each run
// works inside the fixture's own folder.
class AlignCommand : public TempDirTest
{
};

// Built from the source folder given at compile time, since the tests' own working folder holds no
// examples.
const std::string kExamples = std::string(KESTAN_SOURCE_DIR) + "/examples/";

// A ring of 12 with three chords, and the same graph renamed.
void writeRing()
{
    // The chords 0-6, 2-9 and 4-7 leave the graph without any symmetry: just one renaming keeps
    // all 15 interactions. That lets a test demand exact pairs and not merely a perfect score.
    const int edges[][2] = {{0, 1}, {1, 2},  {2, 3},   {3, 4},  {4, 5}, {5, 6}, {6, 7}, {7, 8},
                            {8, 9}, {9, 10}, {10, 11}, {11, 0}, {0, 6}, {2, 9}, {4, 7}};
    std::string a, b;
    for (const auto& e : edges)
    {
        a += "a" + std::to_string(e[0]) + "\ta" + std::to_string(e[1]) + "\n";
        // Protein v becomes (5v + 3) mod 12, so a0 is b3, a1 is b8 and a2 is b1. As 5 and 12 share
        // no factor, no two proteins get the same new name.
        b += "b" + std::to_string((5 * e[0] + 3) % 12) + " u b" + std::to_string((5 * e[1] + 3) % 12) + "\n";
    }
    writeFile("ring.el", a);
    writeFile("ring.sif", b);
}

// The three measure lines: name, then the value with four decimals.
std::map<std::string, double> measures(const std::string& out)
{
    // Expects exactly three lines in this order. A run that prints a SEQ line as well has to have
    // it cut off before its output comes here.
    std::map<std::string, double> m;
    std::vector<std::string> lines = splitLines(out);
    EXPECT_EQ(lines.size(), 3u) << out;
    const char* names[] = {"EC", "ICS", "S3"};
    for (size_t i = 0; i < lines.size() && i < 3; ++i)
    {
        std::vector<std::string> f = splitFields(lines[i], '\t');
        EXPECT_EQ(f.size(), 2u) << lines[i];
        EXPECT_EQ(f[0], names[i]);
        if (f.size() == 2)
        {
            EXPECT_EQ(f[1].size(), 6u) << lines[i]; // 0.dddd or 1.0000
            m[f[0]] = std::stod(f[1]);
        }
    }
    return m;
}

PlainNetwork readNet(const std::string& path)
{
    // A failed read is recorded as a test failure, but the network is returned all the same and
    // the calling test goes on.
    PlainNetwork n;
    std::string error;
    EXPECT_TRUE(n.read(path, NetworkFormat::fromPath(path), "", error)) << error;
    return n;
}

// Checks that `aln` is one-to-one and total on the smaller network, and that
// the printed measures are those of the file. Returns the pairs.
std::map<std::string, std::string> checkAlignment(const std::string& aln, const std::string& net1,
                                                  const std::string& net2, const std::string& out)
{
    PlainNetwork n1 = readNet(net1), n2 = readNet(net2);
    // The file names NET1 first on each line whichever network is smaller, while the measures want
    // a map from the smaller into the larger. For the examples, with 300 and 299 proteins, S is
    // NET2, so the second field of a line is the index and the first the value. Equal sizes count
    // NET1 as the smaller.
    const bool firstSmall = n1.nodeCount() <= n2.nodeCount();
    const PlainNetwork& s = firstSmall ? n1 : n2;
    const PlainNetwork& l = firstSmall ? n2 : n1;
    std::vector<uint32_t> map(s.nodeCount(), AlignmentMeasures::kUnaligned);
    std::map<std::string, std::string> pairs;
    std::set<std::string> seen2;
    for (const std::string& line : splitLines(readFile(aln)))
    {
        std::vector<std::string> f = splitFields(line, '\t');
        EXPECT_EQ(f.size(), 2u) << line;
        if (f.size() != 2)
            continue;
        // find answers below zero for an unknown name. The failure is recorded and the loop goes
        // on, so one run shows all the bad lines.
        EXPECT_GE(n1.find(f[0]), 0) << line;
        EXPECT_GE(n2.find(f[1]), 0) << line;
        EXPECT_TRUE(pairs.emplace(f[0], f[1]).second) << "twice: " << f[0];
        EXPECT_TRUE(seen2.insert(f[1]).second) << "twice: " << f[1];
        // Guards the casts: a negative answer turned into uint32_t would index far outside the
        // map.
        if (n1.find(f[0]) >= 0 && n2.find(f[1]) >= 0)
            map[uint32_t(s.find(firstSmall ? f[0] : f[1]))] = uint32_t(l.find(firstSmall ? f[1] : f[0]));
    }
    // Together with the two duplicate checks above this makes the alignment total: as many
    // distinct pairs as the smaller network has proteins.
    EXPECT_EQ(pairs.size(), s.nodeCount());
    AlignmentMeasures m = AlignmentMeasures::of(s, l, map);
    std::map<std::string, double> printed = measures(out);
    // Half a unit of the fourth decimal, the most that rounding for print can move a value:
    // 0.56517 is printed as 0.5652, which is 0.00003 off.
    EXPECT_NEAR(printed["EC"], m.ec(), 5e-5);
    EXPECT_NEAR(printed["ICS"], m.ics(), 5e-5);
    EXPECT_NEAR(printed["S3"], m.s3(), 5e-5);
    return pairs;
}

// Gives the first line that begins with `start`, or an empty string when there is none, which some
// tests use to show that a setting was not written. "GRSIGS 1 " has nine characters, so substr(9)
// of its line leaves the name of the signature file.
std::string stateLine(const std::string& path, const std::string& start)
{
    for (const std::string& line : splitLines(readFile(path)))
        if (line.rfind(start, 0) == 0)
            return line;
    return "";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(AlignCommand, ShortRunOnTheExamples)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    // A limit of six seconds keeps the test short. How good the alignment gets depends on the
    // machine, so the checks below concern its form, the files made and the messages.
    RunResult r = runTools({"align", a, b, "--maxsecs", "6", "--threads", "2", "--kestan-search", "-o", "ex"});
    ASSERT_EQ(r.status, 0) << r.err;
    checkAlignment("ex.aln", a, b, r.out);
    for (const char* f : {"ex.state", "ex.state.txt", "ex.log", "ex.work/kestan-console.txt"})
        EXPECT_TRUE(fileExists(f)) << f;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: counting the graphlet signatures of NET1 (" + a + ")\n")) << r.err;
    // NET2 has 299 proteins against 300 in NET1, so 299 pairs is the whole smaller network. The
    // text stops at the bracket because the split that follows may vary.
    EXPECT_TRUE(contains(r.err, "kestan-tools align: ex.aln: 299 pairs (")) << r.err;
    // The first 13 characters are the key, the group and "net-"; the rest of the file name depends
    // on the network's content and is left out.
    EXPECT_EQ(stateLine("ex.state", "GRSIGS 0 ").substr(0, 13), "GRSIGS 0 net-");
    // rfind with position 0 can match at the very start only, so this is a test for the beginning
    // of the report. The group carries the label NET1 and not the path of the file.
    EXPECT_EQ(readFile("ex.state.txt").rfind("## Group 1:                NET1\n", 0), 0u);

    // Standard error is no terminal here: no bar frames, a line with the time
    // of each phase instead; the consoles kept hold the last frame of each bar.
    EXPECT_FALSE(contains(r.err, "\r")) << r.err;
    for (const char* phase : {"kestan-tools align: counted the graphlet signatures of NET1 in ",
                              "kestan-tools align: counted the graphlet signatures of NET2 in ",
                              "kestan-tools align: the search ended after "})
        EXPECT_TRUE(contains(r.err, phase)) << phase << "\n" << r.err;
    // Both kestan runs are looked at, the search and the one that makes the seeds. A carriage
    // return in either would mean that the frames a bar overwrites were kept too.
    for (const char* console : {"ex.work/kestan-console.txt", "ex.work/kestan-seed-console.txt"})
    {
        const std::string text = readFile(console);
        EXPECT_FALSE(contains(text, "\r")) << console;
        EXPECT_TRUE(contains(text, "] 100% (")) << console;
    }
}

// --seed hands kestan its KESTAN_SEED, in place of one this program has: a
// search that ends by a round limit is then the same on any number of threads.
TEST_F(AlignCommand, SeedGivesTheSameAlignmentOnAnyNumberOfThreads)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    auto align = [&](const std::string& prefix, const std::string& seed, const std::string& threads,
                     const std::vector<std::pair<std::string, std::string>>& env) {
        // --maxsecs 0 together with --maxiter makes the number of rounds the limit. Under a time
        // limit a faster machine or more threads would do more rounds, and the alignments could
        // not be compared.
        RunResult r = runTools({"align", a, b, "--seed", seed, "--threads", threads, "--maxsecs", "0", "--kestan-search", "-o", prefix,
                                "--", "--maxiter", "20", "--pop", "40"},
                               env);
        EXPECT_EQ(r.status, 0) << r.err;
        checkAlignment(prefix + ".aln", a, b, r.out);
        // The first console line shows the seed kestan itself took, which proves that the option
        // got through to it.
        EXPECT_EQ(splitLines(readFile(prefix + ".work/kestan-console.txt"))[0], "Deterministic run, seed " + seed);
        return r.out;
    };
    const std::string one = align("one", "7", "1", {});
    // Two things differ from the first run: three threads for one, and a KESTAN_SEED of 8 in the
    // environment. Equal output means that neither the thread count nor the inherited variable had
    // a say.
    EXPECT_EQ(align("three", "7", "3", {{"KESTAN_SEED", "8"}}), one);
    EXPECT_EQ(readFile("three.aln"), readFile("one.aln"));
    // The counter-check: were the result the same for seed 8, the equality above would show
    // nothing about seeds.
    align("other", "8", "3", {});
    EXPECT_NE(readFile("other.aln"), readFile("one.aln"));
}

TEST_F(AlignCommand, RingIsAlignedPerfectlyAndTheSignaturesAreCached)
{
    writeRing();
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--maxsecs", "30", "--threads", "2", "-o", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> pairs = checkAlignment("p.aln", "ring.el", "ring.sif", r.out);
    // The pairs have to follow the renaming of writeRing: the number after the "a" is v, and its
    // partner is b(5v + 3 mod 12), such as b11 for a4.
    for (const auto& kv : pairs)
        EXPECT_EQ(kv.second, "b" + std::to_string((5 * std::stoi(kv.first.substr(1)) + 3) % 12)) << kv.first;
    EXPECT_EQ(r.out, "EC\t1.0000\nICS\t1.0000\nS3\t1.0000\n");
    EXPECT_TRUE(contains(r.err, "counting the graphlet signatures of NET1")) << r.err;

    // The same networks from other files and in another order of lines: no
    // counting; the cached files are named after the content.
    std::vector<std::string> lines = splitLines(readFile("ring.el"));
    // A comment line and the reversed order change every byte position of the file but leave the
    // network as it was, so a cache that went by the file's bytes or name would miss here.
    std::string reversed = "# again\n";
    for (size_t i = lines.size(); i-- > 0;)
        reversed += lines[i] + "\n";
    writeFile("ring2.el", reversed);
    // The prefix stays "p" so that the run looks in p.work, where the first run left its
    // signatures.
    r = runTools({"align", "ring2.el", "ring.sif", "--maxsecs", "30", "--threads", "2", "-o", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "EC\t1.0000\nICS\t1.0000\nS3\t1.0000\n");
    EXPECT_FALSE(contains(r.err, "counting")) << r.err;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: graphlet signatures of NET1 from ")) << r.err;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: graphlet signatures of NET2 from ")) << r.err;

    // A damaged cache file is counted again.
    std::string sigFile = stateLine("p.state", "GRSIGS 1 ").substr(9);
    ASSERT_FALSE(sigFile.empty());
    // One protein with three numbers in place of twelve lines, so the content cannot pass for the
    // signatures of NET2.
    writeFile("p.work/" + sigFile, "b0 1 2 3\n");
    r = runTools({"align", "ring.el", "ring.sif", "--maxsecs", "30", "--threads", "2", "-o", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "counting the graphlet signatures of NET2")) << r.err;
    // The two caches are judged separately: damage to the file of NET2 must not cost a new count
    // of NET1.
    EXPECT_FALSE(contains(r.err, "counting the graphlet signatures of NET1")) << r.err;
    // The recount also replaced the damaged file, with one line for each of the 12 proteins.
    EXPECT_EQ(splitLines(readFile("p.work/" + sigFile)).size(), 12u);
}

TEST_F(AlignCommand, TheSearchStartsFromSeedsUnlessTold)
{
    writeRing();
    // One round is all the search gets, so a perfect result in it has to come from the seeds and
    // not from searching.
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--threads", "2", "-o", "s", "--seeds", "3", "--kestan-search", "--",
                            "--maxiter", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: the search starts from 3 seed alignments (best EC 1.0000, S3 "
                                "1.0000) in "))
        << r.err;
    EXPECT_TRUE(contains(readFile("s.work/kestan-seed-console.txt"), "DataHolder: Done!\n"));
    // kestan resumed the seeded state: its first round has the perfect seed.
    const std::string console = readFile("s.work/kestan-console.txt");
    EXPECT_TRUE(contains(console, "=== Loaded state ===\n")) << console;
    EXPECT_TRUE(contains(console, "Done! Found perfect solution after 1 iterations.\n")) << console;
    EXPECT_EQ(r.out, "EC\t1.0000\nICS\t1.0000\nS3\t1.0000\n");
    // No --pop is passed in this run, so the value is the one used without it; a run with --pop 7
    // has 7 on this line.
    EXPECT_EQ(stateLine("s.state", "V maxAgents "), "V maxAgents 400");

    // Two spellings of the same wish, --no-seed and a count of zero; both must skip the seeding
    // entirely.
    for (const std::vector<std::string>& plain : {std::vector<std::string>{"--no-seed"}, {"--seeds", "0"}})
    {
        SCOPED_TRACE(plain[0]);
        std::vector<std::string> args = {"align", "ring.el", "ring.sif", "--threads", "1", "-o", "p"};
        args.insert(args.end(), plain.begin(), plain.end());
        args.insert(args.end(), {"--", "--maxiter", "1"});
        r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The bare word is searched for, so any message about seeding, even one on a failure,
        // would be caught.
        EXPECT_FALSE(contains(r.err, "seed")) << r.err;
        EXPECT_FALSE(fileExists("p.work/kestan-seed-console.txt"));
        // Without a seeded state to resume, kestan has to start afresh, and its console must not
        // speak of a loaded state.
        EXPECT_FALSE(contains(readFile("p.work/kestan-console.txt"), "=== Loaded state ==="));
    }
}

TEST_F(AlignCommand, PrematchingIsChosenByTheSharedNames)
{
    // ring.el and ring.sif share no name; same.sif is ring.sif with ring.el's names.
    writeRing();
    // Each turn of the loop changes one "b", so it ends when none is left. The relation is written
    // "u", so nothing but the names is touched. Equal names do not mean equal places here, since
    // a0 in the new file stands where b0 did; the test looks at the choice and not at the
    // alignment.
    std::string same = readFile("ring.sif");
    for (size_t at; (at = same.find('b')) != std::string::npos;)
        same[at] = 'a';
    writeFile("same.sif", same);
    // The first two cases leave the choice to the count of shared names, 0 of 12 and 12 of 12. The
    // other two force the opposite of what that count would give on the same files, so an ignored
    // option would be noticed.
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        const char* said;
        const char* setting;
    } cases[] = {
        {"no names shared", {"ring.el", "ring.sif"},
         "kestan-tools align: not pairing proteins of the same name in advance: 0 of the 12 proteins of NET1 occur in "
         "NET2, fewer than half of the smaller network (--prematch turns it on)\n",
         "V matchSameNames 0"},
        {"all names shared", {"ring.el", "same.sif"},
         "kestan-tools align: pairing proteins of the same name in advance: 12 of the 12 proteins of NET1 occur in "
         "NET2, at least half of the smaller network (--no-prematch turns it off)\n",
         "V matchSameNames 1"},
        {"forced on", {"ring.el", "ring.sif", "--prematch"},
         "kestan-tools align: pairing proteins of the same name in advance, as --prematch asks (0 of the 12 "
         "proteins of NET1 occur in NET2)\n",
         "V matchSameNames 1"},
        {"forced off", {"ring.el", "same.sif", "--no-prematch"},
         "kestan-tools align: not pairing proteins of the same name in advance, as --no-prematch asks (12 of the 12 "
         "proteins of NET1 occur in NET2)\n",
         "V matchSameNames 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case's own arguments go in before the "--", as whatever follows it is passed on to
        // kestan.
        std::vector<std::string> args = {"align", "--threads", "1", "-o", "m", "--seeds", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--", "--maxiter", "1"});
        RunResult r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        // The message alone could be right while kestan was told something else, so the setting
        // saved in its state is compared as well.
        EXPECT_EQ(stateLine("m.state", "V matchSameNames "), c.setting);
    }
}

// NET2 is NET1 with the names of p2 and p15 exchanged: paired by name they
// cost interactions that exchanging their partners would win back, which the
// local search must not do to prematched pairs.
TEST_F(AlignCommand, PrematchedPairsStayThroughTheLocalSearch)
{
    std::string one, two;
    // Gives the name for position v; in the exchanged network positions 2 and 15 swap names and
    // the others keep theirs.
    auto name = [](int v, bool exchanged) {
        if (exchanged && (v == 2 || v == 15))
            v = v == 2 ? 15 : 2;
        return "p" + std::to_string(v);
    };
    // Each of the 20 positions is linked to the next one and to the one three further on, where
    // these exist: 19 + 17 = 36 interactions. Pairing by name loses the three of p2 (to p1, p3 and
    // p5) and the four of p15 (to p12, p14, p16 and p18), so 29 of 36 remain, an EC of about
    // 0.806.
    for (int v = 0; v + 1 < 20; ++v)
        for (int w : {v + 1, v + 3})
            if (w < 20)
            {
                one += name(v, false) + "\t" + name(w, false) + "\n";
                two += name(v, true) + "\t" + name(w, true) + "\n";
            }
    writeFile("one.el", one);
    writeFile("two.el", two);
    // The same networks both ways: the second run shows that the lost interactions can be won
    // back, so that the pairs staying put in the first is the doing of --prematch.
    for (const char* prematch : {"--prematch", "--no-prematch"})
    {
        SCOPED_TRACE(prematch);
        const RunResult r = runTools({"align", "one.el", "two.el", prematch, "--seed", "3", "--threads", "2",
                                      "--maxsecs", "0", "-o", "x", "--", "--maxiter", "5"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> pairs;
        for (const std::string& line : splitLines(readFile("x.aln")))
        {
            const std::vector<std::string> f = splitFields(line, '\t');
            ASSERT_EQ(f.size(), 2u) << line;
            pairs[f[0]] = f[1];
        }
        // No pairs are checked in the other branch because the graph also maps onto itself back to
        // front, v to 19 - v, which gives a second perfect alignment.
        if (std::string(prematch) == "--prematch")
        {
            EXPECT_EQ(pairs["p2"], "p2");
            EXPECT_EQ(pairs["p15"], "p15");
        }
        else
            EXPECT_TRUE(contains(r.out, "EC\t1.0000\n")) << r.out << r.err; // the topology alone is exact
    }
}

TEST_F(AlignCommand, ASifAsUsersWriteItReachesKestanWhole)
{
    // The ring of ring.el written with all targets of a source on its line,
    // and a protein alone; NET2 is ring.sif with two more proteins.
    writeRing();
    // Collects the targets by source: a0 has the lines to a1 and a6, so its entry becomes " a1 a6"
    // and its line in the file "a0 pp a1 a6".
    std::map<std::string, std::string> targets;
    for (const std::string& line : splitLines(readFile("ring.el")))
    {
        const std::vector<std::string> f = splitFields(line, '\t');
        targets[f[0]] += " " + f[1];
    }
    std::string users = "lone\n";
    for (const auto& kv : targets)
        users += kv.first + " pp" + kv.second + "\n";
    writeFile("users.sif", users);
    // The two additions make NET2 the larger network, 14 proteins against 13, so that "lone" finds
    // a free partner and NET1 has to be covered in full.
    writeFile("more.sif", readFile("ring.sif") + "b12 u b0\nb13 u b1\n");
    RunResult r = runTools({"align", "users.sif", "more.sif", "--threads", "1", "-o", "u", "--kestan-search", "--", "--maxiter", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> pairs = checkAlignment("u.aln", "users.sif", "more.sif", r.out);
    // Twelve proteins of the ring and "lone", which has no interaction and still must get a
    // partner.
    EXPECT_EQ(pairs.size(), 13u);
    EXPECT_EQ(pairs.count("lone"), 1u);
    // kestan read all 15 interactions of NET1, from one triple per line.
    EXPECT_TRUE(contains(readFile("u.work/kestan-console.txt"), " -> 15 connections (group 0)\n"));
    // The ten characters are the EC line. Just this measure is exact here: whichever of b12 and
    // b13 "lone" is given brings in an interaction of NET2 that has no counterpart in NET1.
    EXPECT_EQ(r.out.substr(0, 10), "EC\t1.0000\n") << r.out;
}

TEST_F(AlignCommand, ASeedingThatFailsLeavesThePlainStart)
{
    // kestan's --no-save leaves no state to start from: the search starts at
    // random, and kestan says the same about its own save at the end.
    writeRing();
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "-o", "n", "--", "--maxiter", "1",
                            "--no-save"});
    // The failed seeding is told and then passed over; the run as a whole still succeeds with an
    // alignment.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: no seeded start, the search starts at random: cannot save the "
                                "seeded state \"" + dir + "/n.state\" (see " + dir +
                                "/n.work/kestan-seed-console.txt)\n"))
        << r.err;
    EXPECT_FALSE(contains(readFile("n.work/kestan-console.txt"), "=== Loaded state ==="));
}

TEST_F(AlignCommand, ProteinsWithoutInteractionsAreCompleted)
{
    // NET1 has two proteins that kestan never sees (no interactions); NET2 is
    // larger still, so the alignment must be total on NET1.
    writeFile("a.gw", "LEDA.GRAPH\nstring\nvoid\n-2\n5\n|{p}|\n|{q}|\n|{r}|\n|{lone1}|\n|{lone2}|\n2\n1 2 0 |{}|\n"
                      "2 3 0 |{}|\n");
    // A path of six proteins, one more than the five of a.gw, of which p, q and r form a path and
    // the other two stand alone.
    writeFile("b.el", "x y\ny z\nz u\nu v\nv w\n");
    RunResult r = runTools({"align", "a.gw", "b.el", "--maxsecs", "20", "--threads", "1", "--no-graphlets", "--kestan-search", "-o", "c",
                            "--", "--pop", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> pairs = checkAlignment("c.aln", "a.gw", "b.el", r.out);
    EXPECT_EQ(pairs.size(), 5u);
    // The search can pair p, q and r only. The two without interactions are then given partners
    // among the three proteins of NET2 still free.
    EXPECT_TRUE(contains(r.err, "kestan-tools align: c.aln: 5 pairs (3 from the search, 2 completed)")) << r.err;
    EXPECT_FALSE(contains(r.err, "graphlet")) << r.err;
    // ls fails when the pattern matches nothing, so a status other than 0 means that no signature
    // file was made under --no-graphlets.
    EXPECT_NE(system("ls c.work/*.gdv73 >/dev/null 2>&1"), 0);
    // The options after -- reached kestan, after the pipeline's own.
    EXPECT_EQ(stateLine("c.state", "V maxAgents "), "V maxAgents 7");
    // An empty answer means that the state has no such line: kestan was given no signatures
    // either.
    EXPECT_EQ(stateLine("c.state", "GRSIGS "), "");
}

TEST_F(AlignCommand, ResumeContinuesTheSavedSearchOnTheSameNetworksOnly)
{
    writeRing();
    writeFile("other.el", "a0 a1\na1 a2\n");
    // Comes before any search under this prefix, so there is no state yet and the request has to
    // be refused and not turned into a new start.
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--resume", "-o", "r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools align: nothing to resume: there is no \"" + dir + "/r.state\"\n");

    r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "-o", "r", "--kestan-search", "--", "--maxiter", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stateLine("r.state", "ITERATIONS "), "ITERATIONS 1");
    r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "-o", "r", "--resume", "--", "--maxiter", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each run does one round, so 2 proves that the count went on from the saved state; a new
    // search would have 1 here again.
    EXPECT_EQ(stateLine("r.state", "ITERATIONS "), "ITERATIONS 2");
    EXPECT_TRUE(contains(readFile("r.work/kestan-console.txt"), "=== Loaded state ===\n"));
    checkAlignment("r.aln", "ring.el", "ring.sif", r.out);

    // Same prefix and same NET2, but another NET1: the state exists and would load, and has to be
    // turned down because of the networks.
    r = runTools({"align", "other.el", "ring.sif", "--threads", "1", "-o", "r", "--resume"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools align: \"" + dir +
                         "/r.state\" holds a search on other networks; run without --resume to start a new one\n");
    // The refusal must leave the earlier search as it was, ready to be resumed with the right
    // networks.
    EXPECT_EQ(stateLine("r.state", "ITERATIONS "), "ITERATIONS 2");
}

// kestan keeps its tables in the work folder for the next run on the same
// pair, and makes them again when their inputs have changed: the signature
// files (which align may read back from there) and the BLAST text.
TEST_F(AlignCommand, KestanReusesItsTablesOnlyWhileTheirInputsAreUnchanged)
{
    writeRing();
    // Writes a score matrix as text: the two sizes, the 12 names of each network after a 1 or a 2,
    // then a row for each protein of NET1. Row i has `diagonal` in column (5i + 3) mod 12, the
    // true partner, and 0 elsewhere: row 0 scores in column 3, row 1 in column 8.
    auto blastText = [](int diagonal) {
        std::string t = "12 12\n";
        for (int i = 0; i < 12; ++i)
            t += "1 a" + std::to_string(i) + " ";
        // Drops the blank after the last name of NET1, since the names of NET2 bring their own in
        // front.
        t.pop_back();
        for (int i = 0; i < 12; ++i)
            t += " 2 b" + std::to_string(i);
        t += "\n";
        for (int i = 0; i < 12; ++i)
        {
            for (int j = 0; j < 12; ++j)
                t += (j == (5 * i + 3) % 12 ? std::to_string(diagonal) : "0") + " ";
            t += "\n";
        }
        return t;
    };
    writeFile("scores.txt", blastText(50));
    // The rows build on each other and must keep their order: each changes at most one input of
    // the row before, so the two flags at its end show which table hangs on which input. The
    // scores 50 and 70 have the same number of digits, so the size of the text cannot give the
    // change away.
    struct Run
    {
        const char* what;
        int changeSignatures;  // added to every count of NET2's signature file; 0: left alone
        int blastDiagonal;     // the BLAST text's score of the true pairs
        bool graphletsComputed, blastTextRead;
    } runs[] = {
        {"first run", 0, 50, true, true},
        {"the same inputs: every table reused", 0, 50, false, false},
        {"other signatures for the same names", 1, 50, true, false},
        {"another BLAST text of the same size", 0, 70, false, true},
        {"the same again", 0, 70, false, false},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        if (run.changeSignatures)
        {
            // The name comes from the state of the run before, which is why the first row leaves
            // the signatures alone.
            const std::string sigFile = "w.work/" + stateLine("w.state", "GRSIGS 1 ").substr(9);
            std::string changed;
            for (const std::string& line : splitLines(readFile(sigFile)))
            {
                std::vector<std::string> f = splitFields(line, ' ');
                changed += f[0];
                // Field 0 is the protein's name and stays, so the file still covers the same
                // proteins and align has no cause to count again.
                for (size_t i = 1; i < f.size(); ++i)
                    changed += " " + std::to_string(std::stoll(f[i]) + run.changeSignatures);
                changed += "\n";
            }
            writeFile(sigFile, changed);
        }
        // An unchanged text is not written again: the rows that expect reuse need the file
        // untouched, its time of change included.
        if (readFile("scores.txt") != blastText(run.blastDiagonal))
        {
            writeFile("scores.txt", blastText(run.blastDiagonal));
            // A new text within the clock's resolution, with the same size.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Without seeds, because the seeding prepares the same tables in the same folder: it would
        // make them first, and this console would then show reuse in every row.
        RunResult r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "--no-seed", "--maxsecs", "0",
                                "--blast", "scores.txt", "-o", "w", "--", "--maxiter", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Holds for the row with changed signatures too: align takes the edited file from the
        // cache, and it is kestan that has to notice the new content.
        EXPECT_EQ(contains(r.err, "counting the graphlet signatures"), run.what == std::string("first run")) << r.err;
        const std::string console = readFile("w.work/kestan-console.txt");
        EXPECT_EQ(contains(console, "DataHolder: Precalculating graphlet scores...\n"), run.graphletsComputed)
            << console;
        EXPECT_EQ(contains(console, "ReadBLASTMatrix: Reading text (may take a while)...\n"), run.blastTextRead)
            << console;
        // Only the work folder gets kestan's files.
        EXPECT_FALSE(fileExists("scores.txt.bin"));
        // ls answers 0 only if each of the three patterns matches, so all three kinds of table
        // must lie in the work folder.
        EXPECT_EQ(system("ls w.work/grsigs-*.bin w.work/conn-matrix-*.bin w.work/blast.txt.bin >/dev/null 2>&1"), 0);
    }
    // The seeded start prepares in the work folder too, from the same tables.
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "--maxsecs", "0", "--blast",
                            "scores.txt", "-o", "w", "--", "--maxiter", "1"});
    // Now with seeds on the inputs of the last row. The console of the seeding must show neither
    // table being made, as the ones in w.work still fit.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string seedConsole = readFile("w.work/kestan-seed-console.txt");
    EXPECT_TRUE(contains(seedConsole, "DataHolder: Done!\n")) << seedConsole;
    EXPECT_FALSE(contains(seedConsole, "DataHolder: Precalculating graphlet scores...\n")) << seedConsole;
    EXPECT_FALSE(contains(seedConsole, "ReadBLASTMatrix: Reading text (may take a while)...\n")) << seedConsole;
    // The working folder itself must be left without a table; one there would mean that a run
    // prepared outside w.work.
    EXPECT_NE(system("ls *.bin >/dev/null 2>&1"), 0);
}

TEST_F(AlignCommand, InterruptEndsTheSearchAndSaves)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    // Ctrl-C sends the first signal, a plain kill the second; both have to end in a saved search
    // and a finished alignment.
    for (int sig : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        const std::string prefix = sig == SIGINT ? "int" : "term";
        int out = open((prefix + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        // The test forks by itself because it needs the process id to send the signal to while the
        // program is still running.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            dup2(out, STDOUT_FILENO);
            int err = open((prefix + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            // 300 seconds is far more than the test waits for the first rounds, so it is the
            // signal that ends the search and not the clock. The null pointer is cast because
            // execl takes a variable argument list, where its type is not converted.
            execl(KESTAN_TOOLS_BINARY, KESTAN_TOOLS_BINARY, "align", a.c_str(), b.c_str(), "--threads", "2",
                  "--maxsecs", "300", "--kestan-search", "-o", prefix.c_str(), (char*)nullptr);
            // Reached only if execl fails. It leaves at once, or the child would go on as a second
            // copy of the test program.
            _exit(127);
        }
        close(out);
        // Signal once the search has done a few rounds.
        const std::string console = prefix + ".work/kestan-console.txt";
        bool rounds = false;
        // Looks every 50 ms, 1200 times at most, which allows about a minute for counting the
        // signatures and the first rounds.
        for (int i = 0; i < 1200 && !rounds; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The comma belongs to the search text: without it round 30 would match as well as
            // round 3.
            rounds = contains(readFile(console), "Done round #3,");
        }
        ASSERT_TRUE(rounds) << readFile(console);
        // Goes to kestan-tools alone and not to its process group, so it is for kestan-tools to
        // pass the interrupt on to kestan.
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // The program has to exit by itself; dying of the signal would leave no exit status to
        // look at below.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(prefix + ".err");
        const std::string text = readFile(console);
        // kestan got exactly one interrupt: it saved and was not forced out.
        EXPECT_TRUE(contains(text, "Caught exit signal... going to save state.\n")) << text;
        EXPECT_FALSE(contains(text, "Exit forced")) << text;
        EXPECT_FALSE(contains(text, "Done, abort criterion")) << text;
        EXPECT_TRUE(contains(text, "ProgramState: Saving state to '" + dir + "/" + prefix + ".state' ...\n"));
        // An interrupted run owes the same as a full one: a complete one-to-one alignment and the
        // measures that belong to it.
        checkAlignment(prefix + ".aln", a, b, readFile(prefix + ".out"));
    }
}

TEST_F(AlignCommand, KestanFailuresAreReportedWithTheEndOfItsConsole)
{
    writeRing();
    // The option after "--" is not looked at by kestan-tools, so it is kestan that stumbles over
    // it. Its status 2 is quoted in the message while align itself returns 1.
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--threads", "1", "-o", "f", "--", "--frob"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "kestan-tools align: kestan failed (exit status 2); the end of its console (" + dir +
                                    "/f.work/kestan-console.txt):\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "\n  Error: Unknown option: \"frob\"\n")) << r.err;
    EXPECT_EQ(r.out, "");
    // A failed run prints no measures and leaves no alignment that could be taken for a result.
    EXPECT_FALSE(fileExists("f.aln"));

    // A copy of kestan-tools without kestan beside it.
    ASSERT_EQ(system(("mkdir alone && cp '" + std::string(KESTAN_TOOLS_BINARY) + "' alone/").c_str()), 0);
    // kestan is looked for in the folder of the program that runs, so the copy must fail although
    // the real kestan exists elsewhere.
    r = runProgram("alone/kestan-tools", {"align", "ring.el", "ring.sif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools align: cannot find kestan beside kestan-tools (looked for \"" + dir +
                         "/alone/kestan\")\n");
}

// The alignment written is never worse by the objective than the best seed
// alignment it could start from, on a round limit (--maxsecs 0) and against
// the clock; a measure the command does not know is refused.
TEST_F(AlignCommand, TheObjectiveIsNeverWorseThanTheBestStart)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    // "EC" in capitals beside "ec" shows that case does not matter. The row for ics names no
    // measure, since the message on the seeds gives their best EC and S3 only; it checks that the
    // objective is accepted and the alignment is sound.
    struct Case
    {
        const char* objective;
        const char* maxsecs;
        const char* measure; // the printed measure that must not fall below the seeds' best
    } cases[] = {
        {"s3", "0", "S3"}, {"EC", "0", "EC"}, {"ics", "0", ""}, {"ec", "8", "EC"}, {"s3", "8", "S3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.objective) + " --maxsecs " + c.maxsecs);
        RunResult r = runTools({"align", a, b, "--objective", c.objective, "--maxsecs", c.maxsecs, "--threads", "2",
                                "--seed", "3", "-o", "o", "--", "--maxiter", "3", "--pop", "40"});
        ASSERT_EQ(r.status, 0) << r.err;
        checkAlignment("o.aln", a, b, r.out);
        const std::string key = "seed alignments (best EC ";
        // Finds the best values of the seeds in the message on standard error. Reading starts
        // right behind "best EC ", and the text ", S3 " has to stand between the two numbers for
        // sscanf to return 2.
        const size_t at = r.err.find(key);
        ASSERT_NE(at, std::string::npos) << r.err;
        double bestEC = 0, bestS3 = 0;
        ASSERT_EQ(sscanf(r.err.c_str() + at + key.size(), "%lf, S3 %lf", &bestEC, &bestS3), 2) << r.err;
        const std::map<std::string, double> printed = measures(r.out);
        if (std::string(c.measure) == "EC")
        {
            // Both numbers were rounded to four decimals for print, hence the small allowance
            // below the seeds' best.
            EXPECT_GE(printed.at("EC"), bestEC - 5e-5);
        }
        else if (std::string(c.measure) == "S3")
        {
            EXPECT_GE(printed.at("S3"), bestS3 - 5e-5);
        }
    }
    // A measure that does not exist, and a share above 1. Each must be refused by the name of its
    // option and before any alignment is written.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--objective", "nc"}, {"--refine-share", "1.5"}})
    {
        SCOPED_TRACE(bad[0]);
        std::vector<std::string> args = {"align", a, b, "-o", "bad"};
        args.insert(args.end(), bad.begin(), bad.end());
        RunResult r = runTools(args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(contains(r.err, bad[0])) << r.err;
        EXPECT_FALSE(fileExists("bad.aln"));
    }
    RunResult r = runTools({"align", a, b, "--objective", "nc", "-o", "bad"});
    EXPECT_TRUE(contains(r.err, "must be s3, ec or ics, not \"nc\"")) << r.err;
}

// Bitscores that name one partner per protein, against the topology: at
// weight 0 the run is the run without them; at weight 1 every pair follows
// them, and kestan was given them with weight 1.
TEST_F(AlignCommand, SeqWeightFromTopologyOnlyToSequenceOnly)
{
    const std::string a = kExamples + "netA.sif", b = kExamples + "netB.sif";
    const PlainNetwork n1 = readNet(a), n2 = readNet(b);
    ASSERT_EQ(n1.nodeCount(), 300u);
    ASSERT_EQ(n2.nodeCount(), 299u);
    std::string hits = "# BLASTP\n\tQB001\t99\n";
    std::map<std::string, std::string> wanted; // NET1 -> NET2
    for (uint32_t v = 0; v < n2.nodeCount(); ++v)
    {
        // Since 7 and 300 share no factor, the 299 proteins of NET2 get 299 different partners: v
        // = 0 takes index 11, v = 1 index 18, v = 42 index 5. Index 4 is left over. With one hit
        // for each protein there is no doubt what an alignment by sequence alone must be.
        const std::string& partner = n1.names[(v * 7 + 11) % 300];
        wanted[partner] = n2.names[v];
        // NET2's name is put first, against the order on the command line, so the reader has to
        // find out by itself which network a name is from.
        hits += n2.names[v] + "\t" + partner + "\t" + std::to_string(100 + v % 50) + "\n";
    }
    writeFile("hits.tsv", hits);
    auto align = [&](const std::string& prefix, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"align", a, b, "--seed", "5", "--threads", "2", "--maxsecs", "0", "-o",
                                         prefix};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--", "--maxiter", "10", "--pop", "40"});
        RunResult r = runTools(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string out = r.out;
        // Each run with extra options has bitscores and must print a SEQ line. It is cut off for
        // checkAlignment, which accepts the three other measures only, while the result handed
        // back keeps the full output.
        if (!extra.empty())
        {
            const size_t seq = out.find("SEQ\t");
            EXPECT_NE(seq, std::string::npos) << out;
            out = out.substr(0, seq);
        }
        return std::make_pair(r, checkAlignment(prefix + ".aln", a, b, out));
    };
    align("plain", {});
    RunResult r = align("zero", {"--bitscores", "hits.tsv", "--seq-weight", "0"}).first;
    EXPECT_TRUE(contains(r.err, "kestan-tools align: hits.tsv: skipped 1 line that is not a row \"a b bitscore\" "
                                "(the first: line 2)\n"))
        << r.err;
    // Same seed and same rounds, so at weight 0 the alignment has to be the same to the last byte:
    // the scores may be read but must not influence anything.
    EXPECT_EQ(readFile("zero.aln"), readFile("plain.aln"));
    EXPECT_EQ(stateLine("zero.state", "SEQSIM "), "");
    // The objective: S3 without the sequence, EC beside it unless asked.
    EXPECT_TRUE(contains(r.err, "local search on S3")) << r.err;
    // No weight given, so the default shows in the message: 0.435 for the sequence and the
    // remaining 0.565 for the topology.
    const RunResult mid = align("mid", {"--bitscores", "hits.tsv"}).first;
    EXPECT_TRUE(contains(mid.err, "local search on 0.565 EC + 0.435 SEQ: ")) << mid.err;
    // An objective asked for by name takes the place of EC, and the two weights stay as they were.
    const RunResult asked = align("asked", {"--bitscores", "hits.tsv", "--objective", "s3"}).first;
    EXPECT_TRUE(contains(asked.err, "local search on 0.565 S3 + 0.435 SEQ: ")) << asked.err;

    const auto one = align("one", {"--bitscores", "hits.tsv", "--seq-weight", "1"});
    EXPECT_EQ(one.second.size(), 299u);
    // Every one of the 299 pairs has to be the one from the hits, although these were laid out
    // without regard to the interactions.
    for (const auto& p : one.second)
        EXPECT_EQ(p.second, wanted[p.first]) << p.first;
    EXPECT_TRUE(contains(one.first.out, "SEQ\t1.0000\n")) << one.first.out;
    EXPECT_EQ(stateLine("one.state", "SEQSIM 0 ").substr(0, 9), "SEQSIM 0 ");
    EXPECT_EQ(stateLine("one.state", "V weightSeqSim "), "V weightSeqSim 1");
    // The weight of the topology has to fall to 0 as that of the sequence rises to 1; otherwise
    // kestan would still mix the two.
    EXPECT_EQ(stateLine("one.state", "V weightGED "), "V weightGED 0");
}

// A cached signature file that lost the line of a protein with interactions
// would give that protein an all-zero signature; it must be counted again.
// The lost lines cover a protein that is only ever the lower end of its
// interactions, one only the higher end, and two linked to each other.
TEST_F(AlignCommand, ACachedSignatureFileMissingAProteinIsCountedAgain)
{
    writeRing();
    RunResult r = runTools({"align", "ring.el", "ring.sif", "--maxsecs", "30", "--threads", "2", "-o", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sigFile = "p.work/" + stateLine("p.state", "GRSIGS 1 ").substr(9);
    const std::string counted = readFile(sigFile);
    // Makes sure that the cache was complete to begin with, one line for each of the 12 proteins,
    // before lines are taken from it.
    ASSERT_EQ(splitLines(counted).size(), 12u) << sigFile;

    const PlainNetwork net2 = readNet("ring.sif");
    ASSERT_FALSE(net2.edges.empty());
    // The three cases go by the order in which the network holds its proteins: the first, the
    // last, and the two ends of the first interaction.
    const std::vector<std::set<std::string>> lostCases = {
        {net2.names.front()},
        {net2.names.back()},
        {net2.names[net2.edges[0].first], net2.names[net2.edges[0].second]},
    };
    for (const std::set<std::string>& lost : lostCases)
    {
        std::string damaged;
        for (const std::string& line : splitLines(counted))
        {
            // A line begins with the protein's name and a blank; comparing the whole name keeps b1
            // from also taking out b10 and b11.
            const std::string name = line.substr(0, line.find(' '));
            if (lost.count(name) == 0)
                damaged += line + "\n";
        }
        // Shows that the names were really found in the file. If nothing had been removed, the
        // recount expected below would fail for a misleading reason.
        ASSERT_EQ(splitLines(damaged).size(), 12u - lost.size()) << *lost.begin();
        writeFile(sigFile, damaged);
        // Every round starts from the full text in `counted` with just its own lines missing, so
        // the cases do not depend on each other.
        r = runTools({"align", "ring.el", "ring.sif", "--maxsecs", "30", "--threads", "2", "-o", "p"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "counting the graphlet signatures of NET2")) << *lost.begin() << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "counting the graphlet signatures of NET1")) << *lost.begin() << "\n" << r.err;
        // The new count must give back the first file byte for byte, lost lines and order
        // included.
        EXPECT_EQ(readFile(sigFile), counted) << *lost.begin();
        EXPECT_EQ(r.out, "EC\t1.0000\nICS\t1.0000\nS3\t1.0000\n") << *lost.begin();
    }
}
