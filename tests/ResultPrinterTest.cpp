#include "ResultPrinter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "PreparedRun.h"

namespace
{
std::string fmt(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

struct Report
{
    std::vector<std::string> header;             // the first 27 lines
    std::vector<std::vector<std::string>> rows;  // tab-split position lines, in file order
};

Report report(const ProgramState& state)
{
    std::ostringstream out;
    ResultPrinter::AsList(state, out);
    const std::string text = out.str();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // splitLines drops nothing but a missing final line; the header's empty line 27 must survive.
    std::vector<std::string> lines = splitLines(text);
    Report r;
    EXPECT_GE(lines.size(), 27u);
    r.header.assign(lines.begin(), lines.begin() + std::min<size_t>(27, lines.size()));
    for (size_t i = 27; i < lines.size(); ++i)
        r.rows.push_back(splitFields(lines[i], '\t'));
    return r;
}

const char* const kFixedLines[] = {
    "##",
    "## (Lower pair score value is better)",
    "## FA = fully aligned",
    "## PA = partially aligned (undirected->directed or vice versa)",
    "## Add = added edge",
    "## Rm = removed edge",
    "## Flip = flipped edge direction",
    "## P1\tP2\tPairscore\tFA\tPA\tAdd\tRm\tFlip\tExtra",
    "",
};

void expectFixedTail(const Report& r)
{
    ASSERT_EQ(r.header.size(), 27u);
    EXPECT_EQ(r.header[9], "##");
    EXPECT_EQ(r.header[14], "##");
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(r.header[18 + i], kFixedLines[i]) << "line " << 19 + i;
}

// Rows must be ascending by pair score, and each score must be the agent's own for that pair.
void expectSortedScores(const Report& r, Agent& agent)
{
    std::map<std::pair<std::string, std::string>, std::string> scoreOf;
    for (uint32_t p = 0; p < agent._mapping.size(); ++p)
    {
        const ProteinNode* v = agent._mapping.node[p];
        const ProteinNode* ref = agent._refMapping.node[p];
        if (v || ref)
            scoreOf[{v ? v->name() : "-", ref ? ref->name() : "-"}] = fmt(agent.getPairScore(p));
    }
    double last = -1e300;
    for (const auto& row : r.rows)
    {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[2], scoreOf[std::make_pair(row[0], row[1])]) << row[0] << "/" << row[1];
        const double s = std::stod(row[2]);
        EXPECT_LE(last, s);
        last = s;
    }
}
}  // namespace

class ResultPrinterTest : public TempDirTest
{
};

// Two identical undirected networks aligned by identity:
//   a - b - c        (group A and group B alike)
//       |
//       d
TEST_F(ResultPrinterTest, IdentityAlignmentIsFullyAligned)
{
    struct Case { const char* prematch; const char* extra; } cases[] = {
        {"1", "prematched"},
        {"0", "-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("matchSameNames ") + c.prematch);
        PreparedRun run;
        const auto edges = undirected({{"a", "b"}, {"b", "c"}, {"b", "d"}});
        PreparedRun::writeNtw("same.ntw", edges, edges);
        run.exec({"GRPN A B", "NTW same.ntw", std::string("V matchSameNames ") + c.prematch, "PREPARE"});
        Agent* agent = run.addIdentityAgent();
        run.state.iterations = 17;

        const Report r = report(run.state);
        expectFixedTail(r);
        const std::vector<std::string> head = {
            "## Group 1:                A",
            "## Group 2:                B",
            "## Network 1 size:         4",
            "## Network 1 edges:        3",
            "## Network 2 size:         4",
            "## Network 2 edges:        3",
            "## Aligned proteins:       4",
            "## Unaligned in 1:         0",
            "## Unaligned in 2:         0",
            "##",
            "## Edge correctness:       100%",
            "## Iterations:             17",
            "## GED score:              " + fmt(agent->getGEDScore()),
            "## Avg. pair score:        " + fmt(agent->getPairSumScore()),
            "##",
            "## Unaligned interactions: 0",
            "## Partially aligned:      0",
            "## Fully aligned:          3",
        };
        for (size_t i = 0; i < head.size(); ++i)
            EXPECT_EQ(r.header[i], head[i]);

        const std::map<std::string, std::string> degree = {{"a", "1"}, {"b", "3"}, {"c", "1"}, {"d", "1"}};
        ASSERT_EQ(r.rows.size(), 4u);
        for (const auto& row : r.rows)
        {
            ASSERT_EQ(row.size(), 9u);
            SCOPED_TRACE(row[0]);
            EXPECT_EQ(row[1], row[0]);
            EXPECT_EQ(row[3], degree.at(row[0]));  // every interaction fully aligned
            EXPECT_EQ(row[4] + row[5] + row[6] + row[7], "0000");
            EXPECT_EQ(row[8], c.extra);
        }
        expectSortedScores(r, *agent);
    }
}

// Unequal networks and a mapping with an empty side on each network:
//   A: b - a - c           B: x - y - z
//   positions: 0 a~x, 1 b~y, 2 -~z, 3 c~-, 4 and 5 empty
// a-b matches x-y; a-c is lost (c unaligned); y-z is added (z unaligned).
TEST_F(ResultPrinterTest, UnalignedSidesShowDashesAndRemovedOrAddedEdges)
{
    PreparedRun run;
    PreparedRun::writeNtw("u.ntw", undirected({{"a", "b"}, {"a", "c"}}), undirected({{"x", "y"}, {"y", "z"}}));
    run.exec({"GRPN A B", "NTW u.ntw", "PREPARE"});
    ASSERT_EQ(run.state.dataHolder.varMapping.size(), 6u);
    Agent* agent = run.addAgent({1, 2, 0, 3, 0, 0});

    const Report r = report(run.state);
    expectFixedTail(r);
    EXPECT_EQ(r.header[6], "## Aligned proteins:       2");
    EXPECT_EQ(r.header[7], "## Unaligned in 1:         1");
    EXPECT_EQ(r.header[8], "## Unaligned in 2:         1");
    EXPECT_EQ(r.header[10], "## Edge correctness:       50%");
    EXPECT_EQ(r.header[15], "## Unaligned interactions: 2");
    EXPECT_EQ(r.header[16], "## Partially aligned:      0");
    EXPECT_EQ(r.header[17], "## Fully aligned:          1");

    // P1, P2 -> FA PA Add Rm Flip Extra
    const std::map<std::pair<std::string, std::string>, std::string> expected = {
        {{"a", "x"}, "1 0 0 1 0 -"},
        {{"b", "y"}, "1 0 1 0 0 -"},
        {{"-", "z"}, "0 0 1 0 0 -"},
        {{"c", "-"}, "0 0 0 1 0 -"},
    };
    ASSERT_EQ(r.rows.size(), expected.size());
    for (const auto& row : r.rows)
    {
        ASSERT_EQ(row.size(), 9u);
        auto it = expected.find({row[0], row[1]});
        ASSERT_NE(it, expected.end()) << row[0] << "/" << row[1];
        EXPECT_EQ(row[3] + " " + row[4] + " " + row[5] + " " + row[6] + " " + row[7] + " " + row[8], it->second)
            << row[0] << "/" << row[1];
    }
    expectSortedScores(r, *agent);
}

// Directed networks aligned by identity (a~x, b~y, c~z):
//   A: a -> b, b -> c, a <-> c        B: x -> y, z -> y, x -> z
// a->b / x->y agree; b->c / z->y are flipped; a<->c / x->z is only partly aligned.
TEST_F(ResultPrinterTest, DirectedEdgesFillPartialAndFlipColumns)
{
    PreparedRun run;
    PreparedRun::writeNtw("d.ntw", {{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "a"}},
                          {{"x", "y"}, {"z", "y"}, {"x", "z"}});
    run.exec({"GRPN A B", "NTW d.ntw", "PREPARE"});
    ASSERT_TRUE(run.state.dataHolder.directed);
    Agent* agent = run.addIdentityAgent();

    const Report r = report(run.state);
    expectFixedTail(r);
    EXPECT_EQ(r.header[3], "## Network 1 edges:        3");
    EXPECT_EQ(r.header[10], "## Edge correctness:       33.3333%");
    EXPECT_EQ(r.header[15], "## Unaligned interactions: 0");
    EXPECT_EQ(r.header[16], "## Partially aligned:      2");  // flipped edges included
    EXPECT_EQ(r.header[17], "## Fully aligned:          1");

    const std::map<std::string, std::string> expected = {
        {"a", "1 1 0 0 0"},
        {"b", "1 0 0 0 1"},
        {"c", "0 1 0 0 1"},
    };
    ASSERT_EQ(r.rows.size(), expected.size());
    for (const auto& row : r.rows)
    {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[3] + " " + row[4] + " " + row[5] + " " + row[6] + " " + row[7], expected.at(row[0])) << row[0];
    }
    expectSortedScores(r, *agent);
}

// Networks of different sizes, whichever of them the search moves:
//   A: a - b           B: w - x - y - z
// The size and edge lines describe group 1 and group 2 each by its own count.
TEST_F(ResultPrinterTest, EachNetworkLineCountsItsOwnNetwork)
{
    for (const char* varGroup : {"0", "1"})
    {
        SCOPED_TRACE(std::string("varGroup ") + varGroup);
        PreparedRun run;
        PreparedRun::writeNtw("s.ntw", undirected({{"a", "b"}}), undirected({{"w", "x"}, {"x", "y"}, {"y", "z"}}));
        run.exec({"GRPN A B", "NTW s.ntw", std::string("V varGroup ") + varGroup, "PREPARE"});
        run.addIdentityAgent();
        const Report r = report(run.state);
        ASSERT_EQ(r.header.size(), 27u);
        const std::vector<std::string> sizes(r.header.begin() + 2, r.header.begin() + 6);
        const std::vector<std::string> expected = {
            "## Network 1 size:         2",
            "## Network 1 edges:        1",
            "## Network 2 size:         4",
            "## Network 2 edges:        3",
        };
        EXPECT_EQ(sizes, expected);
    }
}

// Nothing to report yet (no solver, nothing read): the header alone, with an
// empty group name written as nothing at all.
TEST_F(ResultPrinterTest, WithoutAgentOnlyTheHeaderIsWritten)
{
    ProgramState state(nullptr);
    state.proteinHolder.SetGroupNames("", "B");
    const Report r = report(state);
    expectFixedTail(r);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.header[0], "## Group 1:                ");
    EXPECT_EQ(r.header[1], "## Group 2:                B");
    EXPECT_EQ(r.header[6], "## Aligned proteins:       0");
}

// Lines are ordered by pair score; equal scores keep position order, and a
// score that is not a number (cached here by hand) goes last instead of
// breaking the sort. A path of 24 nodes, aligned by identity, gives enough
// lines for the sort's large-input path.
TEST_F(ResultPrinterTest, RowsSortByScoreWithTiesByPositionAndNaNLast)
{
    std::vector<std::pair<std::string, std::string>> path;
    auto name = [](int i) { return std::string(1, char('a' + i)); };
    for (int i = 0; i + 1 < 24; ++i)
        path.push_back({name(i), name(i + 1)});
    PreparedRun run;
    PreparedRun::writeNtw("p.ntw", undirected(path), undirected(path));
    run.exec({"GRPN A B", "NTW p.ntw", "V matchSameNames 0", "PREPARE"});
    Agent* agent = run.addIdentityAgent();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::string> expected[3];  // finite in score order, then NaN
    for (uint32_t p = 0; p < 24; ++p)
    {
        agent->_pairScores[p] = p % 3 == 0 ? nan : p % 3 == 1 ? 2.0 : 1.0;
        agent->_pairDirty[p] = 0;
        expected[p % 3 == 0 ? 2 : p % 3 == 1 ? 1 : 0].push_back(name(int(p)));
    }
    agent->_dirtyPairSum = true;

    const Report r = report(run.state);
    std::vector<std::string> order;
    for (const auto& row : r.rows)
        order.push_back(row[0]);
    std::vector<std::string> want;
    for (const auto& group : expected)
        want.insert(want.end(), group.begin(), group.end());
    EXPECT_EQ(order, want);
    EXPECT_EQ(r.rows.back()[2], fmt(nan));
}
