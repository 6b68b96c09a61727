// The start led by the sequence: pairs by falling similarity, a protein
// whose best partner is taken takes its next, the rest where they conserve
// interactions; prematched proteins stay; Q counts every aligned pair.
#include <gtest/gtest.h>

#include <vector>

#include "SequenceLedStart.h"
#include "SimpleGraph.h"

namespace
{
using Map = std::vector<uint32_t>;
using Sims = std::vector<SequenceLedStart::Similarity>;
} // namespace

TEST(SequenceLedStart, PairsByFallingSimilarity)
{
    // s0 and s1 both want l5; s1's is higher, so s0 takes its next, l3. s2
    // has no similarity: it keeps l2 from the given map. s3 has none and its
    // partner l5 is taken: it goes next to the partner of its neighbour s1
    // (l5 - l6 in L), where it conserves s1 - s3.
    const SimpleGraph s(4, {{1, 3}}), l(8, {{5, 6}});
    const Sims sims = {{0, 5, 0.6}, {1, 5, 0.9}, {0, 3, 0.5}, {0, 3, 0.2}, {1, 9, 1.0}};
    SequenceLedStart led(s, l, sims);
    const Map map = {0, 1, 2, 5};
    const Map out = led.build(map);
    EXPECT_EQ(out, (Map{3, 5, 2, 6}));
    // A pair given twice keeps its highest value; pairs outside are left out.
    EXPECT_DOUBLE_EQ(led.sequence(out), (0.5 + 0.9) / 4);
    EXPECT_DOUBLE_EQ(led.sequence(map), 0.0);
}

TEST(SequenceLedStart, FixedProteinsKeepTheirPartners)
{
    const SimpleGraph s(2, {}), l(3, {});
    SequenceLedStart led(s, l, {{0, 1, 1.0}, {1, 0, 1.0}, {0, 2, 0.5}});
    led.fix(1);
    const Map out = led.build({0, 1});
    EXPECT_EQ(out, (Map{2, 1}));
}
