/*
 * Runs the command line parser inside the test process and checks its return value, its printed
 * text and what it leaves in the program state. Each case builds a Parsed, whose constructor does
 * the whole run, and then reads ok, out and state from it. Every Parsed has a state of its own, so
 * no setting carries over from one case to the next.
 */
#include "CmdlineParser.h"

#include <gtest/gtest.h>

#include "ProgramState.h"

namespace
{
// Parses the arguments into a fresh program state, as main does.
struct Parsed
{
    explicit Parsed(std::vector<std::string> args)
    {
        args.insert(args.begin(), "kestan");
        std::vector<char*> argv;
        // The pointers lead into args itself, so the program name has to be inserted before this
        // loop: a later insert could move the strings.
        for (std::string& a : args)
            argv.push_back(&a[0]);
        // A real main gets a null pointer at argv[argc] as well; args.size() leaves it out of the
        // count.
        argv.push_back(nullptr);
        CmdlineParser parser(int(args.size()), argv.data());
        testing::internal::CaptureStdout();
        ok = parser.Apply(state);
        out = testing::internal::GetCapturedStdout();
    }
    ProgramState state{nullptr};
    bool ok = false;
    std::string out;
};
}  // namespace

TEST(CmdlineParser, ShortConfigOptionQueuesSettingsLikeTheLongOne)
{
    Parsed p({"-c", "weightGED=2", "--c", "maxAgents=5", "--config", "pairNullValue=0.5"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.out, "Option: c\nOption: c\nOption: config\n");
    const std::vector<std::string> queued = {"weightGED 2", "maxAgents 5", "pairNullValue 0.5"};
    EXPECT_EQ(p.state.cmdlineSettings, queued);

    // Without an equals sign nothing is queued and Apply returns false.
    Parsed bad({"-c", "weightGED"});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.out, "Option: c\nThere were command line errors, bailing out...\n");
    EXPECT_TRUE(bad.state.cmdlineSettings.empty());
}

// Numbers are read in base 10 whatever they look like, up to the first
// character that is not a digit.
TEST(CmdlineParser, NumericValuesAreDecimal)
{
    // 0x10 stops at the x and gives 0, which --maxiter, --maxsecs and --logiter accept.
    struct Case
    {
        const char* option;
        const char* value;
        // A pointer to member lets one table check different settings; --pop lands in maxAgents.
        uint32_t UserSettings::*field;
        uint32_t expected;
    } cases[] = {
        {"--maxiter", "010", &UserSettings::maxIter, 10},
        {"--maxiter", "0x10", &UserSettings::maxIter, 0},
        {"--maxsecs", "010", &UserSettings::maxSecs, 10},
        {"--maxsecs", "0x10", &UserSettings::maxSecs, 0},
        {"--maxsame", "010", &UserSettings::maxSame, 10},
        {"--logiter", "010", &UserSettings::logIter, 10},
        {"--logiter", "0x10", &UserSettings::logIter, 0},
        {"--threads", "010", &UserSettings::numThreads, 10},
        {"--autosave", "010", &UserSettings::autosaveSecs, 10},
        {"--pop", "010", &UserSettings::maxAgents, 10},
        {"--pop", "12abc", &UserSettings::maxAgents, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        Parsed p({c.option, c.value});
        EXPECT_TRUE(p.ok) << p.out;
        EXPECT_EQ(p.state.settings.*c.field, c.expected);
    }
}
