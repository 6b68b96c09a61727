// Ortholog lists as users have them: pairs or groups one a line, labels,
// OrthoMCL's "name(taxon)", either network first, gzipped or not; lines that
// cannot be used counted, not fatal; and the share of the aligned pairs they
// name, with S either network.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "AlignmentMeasures.h"
#include "FunctionMeasures.h"
#include "GoAnnotations.h"
#include "OrthologList.h"
#include "PlainNetwork.h"
#include "TestUtil.h"

namespace
{
PlainNetwork network(std::vector<const char*> names)
{
    PlainNetwork n;
    for (const char* name : names)
        n.addNode(name);
    n.addInteraction(0, 1, false);
    n.finish();
    return n;
}

std::string gzipped(const std::string& text)
{
    uLongf size = compressBound(uLong(text.size())) + 32;
    std::string out(size, '\0');
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = (Bytef*)text.data();
    z.avail_in = uInt(text.size());
    z.next_out = (Bytef*)&out[0];
    z.avail_out = uInt(size);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class OrthologListTest : public TempDirTest
{
  protected:
    PlainNetwork net1 = network({"a1", "a2", "a3"});
    PlainNetwork net2 = network({"b1", "b2", "b3", "b4"});
};
} // namespace

TEST_F(OrthologListTest, ReadsPairsAndGroupsAndCountsWhatItCannotUse)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Expected orthologs(a, b) for a of net1 (rows) and b of net2 (columns).
        std::vector<std::vector<int>> orth;
        uint64_t groups, unreadable, firstUnreadable, oneSided, unknown;
    } cases[] = {
        {"pairs, either network first", "a1 b1\nb2\ta2\n", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}, 2, 0, 0, 0, 0},
        {"a group: every protein of net1 with every one of net2", "a1 a2 b3 b4 cX\n",
         {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}}, 1, 0, 0, 0, 1},
        {"labels, commas and OrthoMCL's taxa", "# comment\nORTHOMCL7(3 genes,2 taxa): a3(sc) b2(dm),b1(dm)\ng2:\ta1 b4\n",
         {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}}, 2, 0, 0, 0, 0},
        {"bad lines counted", "a1\n\nonly words here\na2 a3\nb1 b2\na1 b1\r\n",
         {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 1, 1, 3, 3},
        {"gzipped", gzipped("a3 b3\n"), {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}}, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("orth.txt", c.text);
        OrthologList list;
        std::string error;
        ASSERT_TRUE(list.read("orth.txt", net1, net2, error)) << error;
        for (uint32_t a = 0; a < 3; ++a)
            for (uint32_t b = 0; b < 4; ++b)
                EXPECT_EQ(list.orthologs(a, b), c.orth[a][b] != 0) << a << " " << b;
        EXPECT_EQ(list.groups, c.groups);
        EXPECT_EQ(list.unreadable, c.unreadable);
        EXPECT_EQ(list.firstUnreadable, c.firstUnreadable);
        EXPECT_EQ(list.oneSided, c.oneSided);
        EXPECT_EQ(list.unknownNames, c.unknown);
        const std::string note = list.skippedNote("orth.txt");
        EXPECT_EQ(note.empty(), c.unreadable + c.oneSided + c.unknown == 0) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos);
    }
}

TEST_F(OrthologListTest, NamesBothNetworksKnowPairAcrossButNeverWithThemselves)
{
    // Two versions of one network: a pair line pairs x of one with y of the
    // other (either first), never x with x; a group pairs all its members.
    const PlainNetwork one = network({"x", "y", "z"}), other = network({"x", "y", "z"});
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::vector<int>> orth;
    } cases[] = {
        {"a pair", "x y\n", {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}},
        {"a group", "x y z\n", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("orth.txt", c.text);
        OrthologList list;
        std::string error;
        ASSERT_TRUE(list.read("orth.txt", one, other, error)) << error;
        EXPECT_EQ(list.groups, 1u);
        for (uint32_t a = 0; a < 3; ++a)
            for (uint32_t b = 0; b < 3; ++b)
                EXPECT_EQ(list.orthologs(a, b), c.orth[a][b] != 0) << a << " " << b;
    }
}

TEST_F(OrthologListTest, FilesWithNothingToUseAreOneLineErrors)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "holds no pair or group naming a protein of each network"},
        {"one network only", "a1 a2\n", "(1 lines name proteins of one network or none)"},
        {"no list", "a1\n", "(line 1 is not a list of two names or more)"},
        {"binary", std::string("a1\0b1\n", 6), "orth.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("orth.txt", c.text);
        OrthologList list;
        std::string error;
        EXPECT_FALSE(list.read("orth.txt", net1, net2, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    OrthologList list;
    std::string error;
    EXPECT_FALSE(list.read("missing.txt", net1, net2, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

TEST_F(OrthologListTest, FunctionMeasuresCountTheAlignedPairsWithSEitherNetwork)
{
    writeFile("orth.txt", "a1 b2\na2 b1 b3\n");
    OrthologList list;
    std::string error;
    ASSERT_TRUE(list.read("orth.txt", net1, net2, error)) << error;
    const uint32_t none = AlignmentMeasures::kUnaligned;
    // S = net1: a1->b2 (orthologs), a2->b4 (not), a3 unaligned.
    FunctionMeasures m;
    m.addOrthologs({1, 3, none}, list, true);
    EXPECT_EQ(m.aligned, 2u);
    EXPECT_EQ(m.orthologPairs, 1u);
    EXPECT_EQ(m.listedProteins, 2u);
    EXPECT_DOUBLE_EQ(m.orthologShare(), 0.5);
    // S = net2: b1->a2, b2->a3, b3->a1, b4 unaligned: only b1/a2 are orthologs.
    m.addOrthologs({1, 2, 0, none}, list, false);
    EXPECT_EQ(m.aligned, 3u);
    EXPECT_EQ(m.orthologPairs, 1u);
    EXPECT_EQ(m.listedProteins, 3u);
}

TEST_F(OrthologListTest, GocAndJaccardLeaveOutTheRootsAndProteinBinding)
{
    writeFile("go1.txt", "a1 GO:0006412\na1 GO:0008150\na2 GO:0005515\na3 GO:0000001\na3 GO:0000002\n");
    writeFile("go2.txt", "b1 GO:0006412\nb1 GO:0000009\nb2 GO:0005515\nb3 GO:0000001\n");
    GoAnnotations go1, go2;
    std::string error;
    ASSERT_TRUE(go1.read("go1.txt", net1, error)) << error;
    ASSERT_TRUE(go2.read("go2.txt", net2, error)) << error;
    // a1->b1 share 6412 (J = 1 / |{6412, 9}| = 1/2; the root 8150 counts in neither),
    // a2->b2 share only protein binding (not sharing, J = 0, but annotated),
    // a3->b3 share 1 (J = 1/2), and b4 has no terms: three annotated pairs.
    const FunctionMeasures m = FunctionMeasures::ofGo({0, 1, 2}, go1, go2);
    EXPECT_EQ(m.aligned, 3u);
    EXPECT_EQ(m.annotatedPairs, 3u);
    EXPECT_EQ(m.sharingPairs, 2u);
    EXPECT_DOUBLE_EQ(m.goc(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(m.jaccard(), (0.5 + 0 + 0.5) / 3.0);
    const FunctionMeasures unannotated = FunctionMeasures::ofGo({3, 0, 1}, go1, go2);
    EXPECT_EQ(unannotated.annotatedPairs, 2u);
    EXPECT_EQ(unannotated.sharingPairs, 0u);
}
