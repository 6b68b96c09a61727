// The final balance of topology and sequence: weight 0 leaves an alignment
// alone, weight 1 follows the similarities, and between them an interaction
// is given up only for enough similarity; chains reach what single moves and
// swaps cannot; prematched proteins stay.
#include <gtest/gtest.h>

#include <vector>

#include "SequencePolish.h"
#include "SimpleGraph.h"

namespace
{
using Map = std::vector<uint32_t>;
using Sims = std::vector<SequencePolish::Similarity>;
} // namespace

TEST(SequencePolish, WeightDecidesWhenAnInteractionIsGivenUp)
{
    // S: s0 - s1; L: l0 - l1, and l2 alone. s1 on l1 conserves the interaction;
    // s1 on l2 gains similarity 0.4. Gain 0.4 A / 2 against the loss 1 - A.
    const SimpleGraph s(2, {{0, 1}}), l(3, {{0, 1}});
    const Sims sims = {{1, 2, 0.4}};
    struct Case
    {
        double weight;
        Map expected;
    } cases[] = {{0.0, {0, 1}}, {0.5, {0, 1}}, {0.8, {0, 1}}, {0.9, {0, 2}}, {1.0, {0, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        SequencePolish polish(s, l, sims, c.weight);
        Map map = {0, 1};
        const double before = polish.value(map);
        EXPECT_EQ(polish.improve(map), (c.expected == Map{0, 1} ? 0u : 1u));
        EXPECT_EQ(map, c.expected);
        EXPECT_GE(polish.value(map), before);
    }
}

TEST(SequencePolish, SequenceOnlyFollowsTheScores)
{
    // No interactions at all; each protein of S has its best partner, reached
    // by a move (s0), a swap (s1, s2) and a chain (s3 -> l5 held by s4, which
    // moves on to the free l6 at a small loss).
    const SimpleGraph s(5, {}), l(8, {});
    const Sims sims = {{0, 7, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {3, 5, 0.8}, {4, 5, 1.0}, {4, 6, 0.9}};
    SequencePolish polish(s, l, sims, 1.0);
    Map map = {0, 1, 2, 3, 5};
    EXPECT_GT(polish.improve(map), 0u);
    EXPECT_EQ(map, (Map{7, 2, 1, 5, 6}));
    EXPECT_DOUBLE_EQ(polish.sequence(map), (1.0 + 1.0 + 1.0 + 0.8 + 0.9) / 5);

    // The same from the order of the similarities alone.
    Map greedy = polish.bySequence({0, 1, 2, 3, 4});
    EXPECT_EQ(greedy[0], 7u);
    EXPECT_EQ(greedy[4], 5u);
    polish.improve(greedy);
    EXPECT_EQ(greedy, (Map{7, 2, 1, 5, 6}));

    // Weight 0: nothing moves.
    SequencePolish none(s, l, sims, 0.0);
    Map kept = {0, 1, 2, 3, 5};
    EXPECT_EQ(none.improve(kept), 0u);
    EXPECT_EQ(kept, (Map{0, 1, 2, 3, 5}));
}

TEST(SequencePolish, FixedProteinsKeepTheirPartners)
{
    const SimpleGraph s(2, {}), l(3, {});
    SequencePolish polish(s, l, {{0, 1, 1.0}, {1, 0, 1.0}, {0, 2, 0.5}}, 1.0);
    polish.fix(1);
    Map map = {0, 1};
    polish.improve(map);
    EXPECT_EQ(map, (Map{2, 1}));
    const Map greedy = polish.bySequence({0, 1});
    EXPECT_EQ(greedy[1], 1u);
}
