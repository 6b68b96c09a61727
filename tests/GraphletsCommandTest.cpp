// kestan-tools graphlets end to end: exact counts on a hand-checked network,
// the note on dropped interactions, output to a file that is only replaced
// when complete, and the reference signatures of the shared networks.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace
{
// Each test writes small networks into a scratch directory, or takes shared ones, runs the
// graphlets command through runTools, and checks its status, output and messages. Signature text
// goes through parse, which turns it into a map from protein name to count strings, so line order
// does not matter. Expected maps are built with counts, in the same string form, so the two sides
// compare directly. File names are mostly relative, so the tests rely on running inside the
// directory the fixture sets up.
class GraphletsCommand : public TempDirTest
{
};

typedef std::map<std::string, std::vector<std::string>> Signatures;

// Name -> the fields after it, for every line; also checks the line layout.
Signatures parse(const std::string& text)
{
    // EXPECT rather than ASSERT is used below because gtest's fatal assertions only compile in
    // functions returning void. A malformed line is therefore recorded as a failure and parsing
    // goes on.
    Signatures s;
    for (const std::string& line : splitLines(text))
    {
        std::istringstream in(line);
        std::string name, count;
        in >> name;
        std::vector<std::string> counts;
        while (in >> count)
            counts.push_back(count);
        EXPECT_EQ(counts.size(), 73u) << line;
        // emplace keeps the first entry when a name comes twice, so a duplicate fails here and
        // does not overwrite the earlier counts.
        EXPECT_TRUE(s.emplace(name, counts).second) << "twice: " << name;
    }
    return s;
}

// 73 counts, all 0 but the given orbits.
std::vector<std::string> counts(const std::map<int, int>& nonzero)
{
    // The zeros are text, as in the command's output, so a count printed as "00" or "0.0" would
    // not match. Keys must be 0 to 72, since the index is not checked.
    std::vector<std::string> c(73, "0");
    for (const auto& kv : nonzero)
        c[size_t(kv.first)] = std::to_string(kv.second);
    return c;
}
} // namespace

TEST_F(GraphletsCommand, HandCheckedTailedTriangle)
{
    // Triangle a b c with d hanging from c, plus a self-loop and a repeat.
    writeFile("net.el", "a b\nb c\nc a\nc d\nd d\nb a\n");
    // The input has six lines but four distinct edges: "d d" is a loop and "b a" repeats "a b"
    // reversed. Were the repeat counted, a and b would show 3 at orbit 0 instead of 2.
    RunResult r = runTools({"graphlets", "net.el", "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Paths d-c-a and d-c-b, the triangle, and the tailed triangle (orbits 9
    // for the tail, 10 for a and b, 11 for c).
    Signatures expected = {
        {"a", counts({{0, 2}, {1, 1}, {3, 1}, {10, 1}})},
        {"b", counts({{0, 2}, {1, 1}, {3, 1}, {10, 1}})},
        {"c", counts({{0, 3}, {2, 2}, {3, 1}, {11, 1}})},
        {"d", counts({{0, 1}, {1, 2}, {9, 1}})},
    };
    EXPECT_EQ(parse(r.out), expected);
    // rfind with position 0 can only match at the very start, so this asserts that the note comes
    // first on standard error.
    EXPECT_EQ(r.err.rfind("kestan-tools graphlets: net.el: read as an undirected simple graph: dropped 1 self-loop "
                          "and 1 repeated interaction\n",
                          0),
              0u)
        << r.err;
    // Standard error is no terminal here: one line with the time, no bar.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    // The elapsed time varies from run to run, so only the text before it is compared. The leading
    // newline makes sure the message starts its own line.
    EXPECT_NE(r.err.find("\nkestan-tools graphlets: counted the graphlet signatures of net.el in "), std::string::npos)
        << r.err;
}

TEST_F(GraphletsCommand, IsolatedProteinsAndOtherFormats)
{
    // The same path x-y-z as LEDA (with an isolated protein), SIF and NTW.
    writeFile("net.gw", "LEDA.GRAPH\nstring\nvoid\n-2\n4\n|{x}|\n|{y}|\n|{z}|\n|{w}|\n2\n1 2 0 |{}|\n2 3 0 |{}|\n");
    writeFile("net.sif", "x u y\ny d z\n");
    // In group P, y-z is listed both ways and so is not one-way, which leaves x-y as the 1 in the
    // note. The pair still counts as one edge: y has degree 2, not 3. The Q line must not add a or
    // b.
    writeFile("net.ntw", "h\nP x y\nQ a b\nP y z\nP z y\n");
    Signatures path = {
        {"x", counts({{0, 1}, {1, 1}})}, {"y", counts({{0, 2}, {2, 1}})}, {"z", counts({{0, 1}, {1, 1}})}};
    Signatures withW = path;
    // A protein without interactions still gets its line, with 73 zeros.
    withW["w"] = counts({});
    struct Case
    {
        std::vector<std::string> args;
        Signatures expected;
        const char* note;
    } cases[] = {
        {{"net.gw"}, withW, ""},
        {{"net.sif"},
         path,
         "net.sif: read as an undirected simple graph: ignored the direction of 1 one-way interaction"},
        {{"net.ntw", "--group", "P"},
         path,
         "net.ntw: read as an undirected simple graph: ignored the direction of 1 one-way interaction"},
        {{"net.sif", "--format", "sif"},
         path,
         "net.sif: read as an undirected simple graph: ignored the direction of 1 one-way interaction"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"graphlets", "--threads", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = runTools(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(parse(r.out), c.expected);
        // An empty note means that no "read as" message may appear at all.
        if (*c.note)
        {
            EXPECT_EQ(r.err.rfind(std::string("kestan-tools graphlets: ") + c.note + "\n", 0), 0u) << r.err;
        }
        else
            EXPECT_EQ(r.err.find("read as"), std::string::npos) << r.err;
    }
    // Without --group the two groups are an error, not merged and not settled by taking the first.
    RunResult r = runTools({"graphlets", "net.ntw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools graphlets: \"net.ntw\" holds 2 groups (P, Q): pick one with --group\n");
}

TEST_F(GraphletsCommand, OutputFileIsReplacedOnlyWhenComplete)
{
    writeFile("net.el", "a b\nb c\n");
    writeFile("bad.el", "a b\nc\n");
    writeFile("out.gdv73", "earlier\n");
    RunResult r = runTools({"graphlets", "bad.el", "-o", "out.gdv73"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestan-tools graphlets: \"bad.el\" line 2: one name only, an interaction needs two\n");
    // The bad line is the second one, so the input fails after a valid interaction was read, and
    // the earlier output must still be intact.
    EXPECT_EQ(readFile("out.gdv73"), "earlier\n");

    r = runTools({"graphlets", "net.el", "--output", "out.gdv73"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(parse(readFile("out.gdv73")).size(), 3u);
    // When nothing matches, the shell hands ls the pattern itself and ls fails, so a nonzero
    // status means no temporary file was left behind.
    EXPECT_NE(system("ls out.gdv73.tmp-* >/dev/null 2>&1"), 0);

    r = runTools({"graphlets", "net.el", "-o", "no/such/dir/out.gdv73"});
    EXPECT_EQ(r.status, 1);
    // Other messages may precede the error, so only the text from the last "kestan-tools" on is
    // compared.
    EXPECT_EQ(r.err.substr(r.err.rfind("kestan-tools")),
              "kestan-tools graphlets: cannot write \"no/such/dir/out.gdv73\": No such file or directory\n");
}

TEST_F(GraphletsCommand, ReproducesTheReferenceSignatures)
{
    const std::string data = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/";
    const struct
    {
        const char* network;
        size_t proteins;
    } cases[] = {
        {"syeast/syeast0", 1004},  {"syeast/syeast05", 1004}, {"syeast/syeast10", 1004}, {"syeast/syeast15", 1004},
        {"syeast/syeast20", 1004}, {"syeast/syeast25", 1004}, {"yeast-human/yeast", 2390},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.network);
        const std::string base = data + c.network;
        // GTEST_SKIP returns from the whole test, so the first network with a missing file also
        // leaves out those after it.
        if (!fileExists(base + ".el") || !fileExists(base + ".gdv73"))
            GTEST_SKIP() << "no shared data in " << data << " (" << c.network << ".el and .gdv73)";
        RunResult r = runTools({"graphlets", base + ".el", "--threads", "2", "-o", "out.gdv73"});
        ASSERT_EQ(r.status, 0) << r.err;
        Signatures ours = parse(readFile("out.gdv73"));
        Signatures reference = parse(readFile(base + ".gdv73"));
        EXPECT_EQ(ours.size(), c.proteins);
        // Compared as a plain bool so that a mismatch does not print the large maps; the loop
        // below names one differing protein instead.
        EXPECT_TRUE(ours == reference);
        // Goes through the reference in name order. A protein missing from ours is inserted empty
        // by operator[] and so differs; one found only in ours is caught by the comparison above.
        for (const auto& kv : reference)
            if (ours[kv.first] != kv.second)
            {
                ADD_FAILURE() << "first difference at " << kv.first;
                break;
            }
    }
}
