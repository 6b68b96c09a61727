// Reading back kestan's results report and state file: the pairs, the empty
// places, names that look like header lines, the roles and the inputs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KestanResults.h"
#include "TestUtil.h"

namespace
{
// Writes small reports and state files to the temporary directory and reads them back with
// KestanResults. The report test puts rows of pairs below the fixed head from header(), and the
// state test spells out its commands in full. Both reuse one KestanResults for several files, so
// they also check that a new read leaves nothing of the previous one behind. Failed reads are
// judged by their exact error text.
class KestanResultsTest : public TempDirTest
{
};

std::string header()
{
    const char* labels[] = {"## Group 1:                NET1",
                            "## Group 2:                NET2",
                            "## Network 1 size:         4",
                            "## Network 1 edges:        3",
                            "## Network 2 size:         3",
                            "## Network 2 edges:        2",
                            "## Aligned proteins:       2",
                            "## Unaligned in 1:         1",
                            "## Unaligned in 2:         2",
                            "##",
                            "## Edge correctness:       50%",
                            "## Iterations:             3",
                            "## GED score:              0.5",
                            "## Avg. pair score:        0.25",
                            "##",
                            "## Unaligned interactions: 1",
                            "## Partially aligned:      0",
                            "## Fully aligned:          1",
                            "##",
                            "## (Lower pair score value is better)",
                            "## FA = fully aligned",
                            "## PA = partially aligned (undirected->directed or vice versa)",
                            "## Add = added edge",
                            "## Rm = removed edge",
                            "## Flip = flipped edge direction",
                            "## P1\tP2\tPairscore\tFA\tPA\tAdd\tRm\tFlip\tExtra"};
    std::string h;
    for (const char* l : labels)
        h += std::string(l) + "\n";
    return h + "\n";
}
} // namespace

TEST_F(KestanResultsTest, ReportPairs)
{
    // Four rows give two pairs. A "-" in either name column marks an empty place and the row
    // yields no pair. "#b" and "##y" are ordinary names although they begin like header lines, and
    // the row's "\r\n" ending does no harm.
    writeFile("r.txt", header() + "a\tx\t0\t1\t0\t0\t0\t0\tprematched\n"
                                  "#b\t##y\t0.5\t1\t0\t0\t1\t0\t-\r\n"
                                  "c\t-\t1\t0\t0\t0\t1\t0\t-\n"
                                  "-\tz\t1\t0\t0\t1\t0\t0\t-\n");
    KestanResults r;
    std::string error;
    ASSERT_TRUE(r.readReport("r.txt", error)) << error;
    EXPECT_EQ(r.pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"#b", "##y"}}));

    // A head without rows is a valid report, and the two pairs read before must be gone.
    writeFile("empty.txt", header());
    ASSERT_TRUE(r.readReport("empty.txt", error));
    EXPECT_TRUE(r.pairs.empty());

    writeFile("bad.txt", header() + "a\tx\t0\t1\t0\t0\t0\t0\t-\nlonely\n");
    EXPECT_FALSE(r.readReport("bad.txt", error));
    EXPECT_EQ(error, "\"bad.txt\" line 29: not a pair of proteins");
    EXPECT_FALSE(r.readReport("missing.txt", error));
    EXPECT_EQ(error, "cannot read \"missing.txt\": No such file or directory");
}

TEST_F(KestanResultsTest, StateSettingsAndInputs)
{
    // The number after NTWSIF and GRSIGS selects the group, 0 or 1, and so the index into networks
    // and signatures. The last NTWSIF comes after PREPARE and must not count, so late.sif is
    // absent from the networks of group 0.
    writeFile("s.state", "ITERATIONS 3\nRUNTIMESECS 1\nV weightPairsum 0\nV varGroup 1\nV maxAgents 40\n"
                         "GRPN NET1 NET2\nNTWSIF 0 net-a.sif\nNTWSIF 1 net-b.sif\nGRSIGS 0 net-a.gdv73\n"
                         "GRSIGS 1 net-b.gdv73\nPREPARE\nAGENT 1 2 \nNTWSIF 0 late.sif\n");
    KestanResults r;
    std::string error;
    ASSERT_TRUE(r.readState("s.state", error)) << error;
    EXPECT_EQ(r.varGroup, 1u);
    EXPECT_EQ(r.networks[0], std::vector<std::string>{"net-a.sif"});
    EXPECT_EQ(r.networks[1], std::vector<std::string>{"net-b.sif"});
    EXPECT_EQ(r.signatures[0], std::vector<std::string>{"net-a.gdv73"});
    EXPECT_EQ(r.signatures[1], std::vector<std::string>{"net-b.gdv73"});

    // Two networks for group 0 are kept in file order. Nothing is given for group 1 and there are
    // no signatures, so the lists filled by the first state must come back empty.
    writeFile("plain.state", "V varGroup 0\nGRPN A B\nNTWSIF 0 a.sif\nNTWSIF 0 more.sif\nPREPARE\n");
    ASSERT_TRUE(r.readState("plain.state", error));
    EXPECT_EQ(r.varGroup, 0u);
    EXPECT_EQ(r.networks[0], (std::vector<std::string>{"a.sif", "more.sif"}));
    EXPECT_TRUE(r.networks[1].empty());
    EXPECT_TRUE(r.signatures[0].empty());
}
