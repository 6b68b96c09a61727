/*
 * Checks sortPositionsByScore() against std::stable_sort on random inputs. Scores are drawn from
 * small value lists chosen for ties, signs and extreme ranges, and ascending positions are picked
 * from them with gaps. Both sorts get the same positions, and the results must match element by
 * element, so the order of ties counts as well.
 */
#include "ScoreSort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "MTRand.h"

namespace
{
// What the sort must equal: a stable comparison sort on the scores, whose
// equal scores (-0.0 and 0.0 included) keep the given ascending positions.
std::vector<uint32_t> byComparison(const std::vector<double>& score, const std::vector<uint32_t>& positions)
{
    std::vector<uint32_t> out = positions;
    std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return score[a] < score[b]; });
    return out;
}
}  // namespace

TEST(ScoreSort, EqualsAStableSortOnTheScores)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        // NaN is not among the values: with it, the plain < of the comparison sort would not be a
        // valid ordering.
        std::vector<double> values;  // drawn from, position by position
    } cases[] = {
        {"few distinct values, many ties", {0.0, 0.25, 0.5, 1.0 / 3}},
        {"signed zeros and negatives", {-0.0, 0.0, -1.5, -1e-300, 2.0, -2.0}},
        {"denormals, huge values and infinities", {5e-324, 1e-310, 1e300, inf, -inf, 3.0}},
        {"one value everywhere", {0.75}},
        {"one far value, the others close together", {1e-3, 2e-3, 2.5e-3, 3e-3, 4e-3, 5e-3, 1e6}},
    };
    // The fixed seed makes failures repeatable, but the cases share one generator, so adding or
    // moving a case changes the data of those after it.
    MTRand r(9);
    for (const Case& c : cases)
        for (uint32_t n : {0u, 1u, 2u, 17u, 1000u, 5000u})
        {
            SCOPED_TRACE(testing::Message() << c.what << ", " << n << " positions");
            std::vector<double> score(size_t(n) * 2 + 3);
            std::vector<uint32_t> positions;
            for (uint32_t p = 0; p < score.size(); ++p)
            {
                // The bound of uniformInt() is inclusive, hence the size minus one here, and
                // uniformInt(3) below leaves out about one position in four.
                score[p] = c.values[r.uniformInt(uint32_t(c.values.size() - 1))];
                // Some positions are left out, as empty positions are.
                if (positions.size() < n && r.uniformInt(3) != 0)
                    positions.push_back(p);
            }
            std::vector<uint32_t> out;
            sortPositionsByScore(score.data(), positions.data(), uint32_t(positions.size()), out);
            EXPECT_EQ(out, byComparison(score, positions));
        }
}
