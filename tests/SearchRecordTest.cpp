// A seeded one-worker search on real network pairs must give, round by round,
// the same agents with the same edit counters, scores, survival values and
// mapping hashes as the build that wrote tests/data/search-record.txt (see
// tests/data/README.md for how it was made).
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SearchRecord.h"
#include "TestUtil.h"

namespace searchrecord
{
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}
}  // namespace searchrecord

namespace
{
const std::string kDataDir = std::string(KESTAN_SOURCE_DIR) + "/../shared/data/";

// The part of the record file that belongs to one case.
std::string recordedCase(const std::string& name)
{
    const std::string all = readFile(std::string(KESTAN_SOURCE_DIR) + "/tests/data/search-record.txt");
    const std::string head = "case " + name + "\n";
    const size_t from = all.find(head);
    if (from == std::string::npos)
        return std::string();
    const size_t to = all.find("case ", from + head.size());
    return all.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Empty when equal, else the first line that differs.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> e = splitLines(expected), a = splitLines(actual);
    for (size_t i = 0; i < e.size() || i < a.size(); ++i)
    {
        const std::string le = i < e.size() ? e[i] : "(end)", la = i < a.size() ? a[i] : "(end)";
        if (le != la)
            return "line " + std::to_string(i + 1) + "\n  recorded: " + le + "\n  computed: " + la;
    }
    return std::string();
}

class SearchRecordTest : public TempDirTest, public ::testing::WithParamInterface<searchrecord::Case>
{
};

TEST_P(SearchRecordTest, SeededSearchMatchesTheRecord)
{
    const searchrecord::Case& c = GetParam();
    if (c.sif0[0] && !fileExists(kDataDir + c.sif0))
        GTEST_SKIP() << "shared data not found: " << kDataDir;
    const std::string expected = recordedCase(c.name);
    ASSERT_FALSE(expected.empty()) << "no record for " << c.name;

    testing::internal::CaptureStdout();
    const std::string pooled = searchrecord::run(c, kDataDir, true);
    const std::string inline_ = searchrecord::run(c, kDataDir, false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(pooled.empty()) << out;

    EXPECT_EQ(firstDifference(expected, pooled), "");
    // One worker takes the jobs in queue order, so the search without a pool,
    // drawing from the solver's own generator, is the same search.
    EXPECT_EQ(firstDifference(pooled, inline_), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchRecordTest, ::testing::ValuesIn(searchrecord::cases()),
                         [](const ::testing::TestParamInfo<searchrecord::Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });
}  // namespace
