/*
 * Checks how settings are written as text lines, read back from keys and values, and validated by
 * CheckAndApply. A saved line has the form "V key value"; the round-trip tests cut off the "V "
 * and split the rest at its first blank to get the arguments for unserialize. CheckAndApply
 * derives the use flags and the pair weight sum and may clear weights, so values are set before it
 * runs and derived fields are read after it. Messages go to standard output, which the tests
 * capture and compare in full. No settings object is shared between tests.
 */
#include "UserSettings.h"

#include <gtest/gtest.h>

#include "ProgramState.h"

namespace
{
// Builds a new ProgramState for each call, so the lines of an earlier call cannot pile up in
// preCommands and two results can be compared directly.
std::vector<std::string> serialized(UserSettings& s)
{
    ProgramState state(nullptr);
    s.serialize(state);
    return state.preCommands;
}

// Returns what fn printed and hands its return value back through result, since both are needed.
// GoogleTest allows one standard output capture at a time, so fn must not start another.
std::string capture(bool (*fn)(UserSettings&), UserSettings& s, bool& result)
{
    testing::internal::CaptureStdout();
    result = fn(s);
    return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(UserSettings, FreshSettingsSerializeInSavedOrderWithShortFormat)
{
    UserSettings s;
    std::vector<std::string> lines = serialized(s);
    // ASSERT, because the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[0], "V weightPairsum 0");
    EXPECT_EQ(lines[1], "V weightGraphlets 0");
    EXPECT_EQ(lines[2], "V weightGED 1");
    // Default stream formatting turns to an exponent for a value this small, while 0.05 further
    // down stays in plain notation.
    EXPECT_EQ(lines[10], "V thresholdBLAST 1e-06");
    EXPECT_EQ(lines[16], "V edgeFlippedGEDScore 0.8");
    EXPECT_EQ(lines[21], "V basicHealth 100");
    EXPECT_EQ(lines[24], "V maxAgents 400");
    EXPECT_EQ(lines[29], "V islands_algoIterations[ALGO_BEES] 1000");
    EXPECT_EQ(lines[31], "V islands_zoneGranularity 0.05");
    EXPECT_EQ(lines[35], "V islands_maxIslandsPerZone 40");
}

TEST(UserSettings, EveryKeyRoundTripsWithSixDigits)
{
    UserSettings a;
    // The changed values differ from the defaults and cover a double, a float, an integer and an
    // array element, so a key that is skipped or stored in the wrong place shows up in the
    // comparison.
    a.weightGED = 0.123456789;
    a.basicHealth = 55.5f;
    a.varGroup = 1;
    a.islands_algoIterations[ALGO_EVO] = 7;
    a.evo_greedyInitPerRound = 2.5e-7;
    UserSettings b;
    for (const std::string& line : serialized(a))
    {
        std::string body = line.substr(2);
        // Only the first blank separates key and value: "weightGED 0.123457" splits at index 9.
        // Keys such as islands_algoIterations[ALGO_EVO] hold no blank.
        size_t blank = body.find(' ');
        ASSERT_TRUE(b.unserialize(body.substr(0, blank), body.substr(blank + 1))) << line;
    }
    // The text is compared rather than the fields, because saving rounds to six significant
    // digits: 0.123456789 is written as 0.123457 and comes back as that. Writing it again changes
    // nothing more.
    EXPECT_EQ(serialized(b), serialized(a));
    EXPECT_DOUBLE_EQ(b.weightGED, 0.123457);
    EXPECT_FLOAT_EQ(b.basicHealth, 55.5f);
    EXPECT_EQ(b.varGroup, 1u);
    EXPECT_EQ(b.islands_algoIterations[ALGO_EVO], 7u);
    EXPECT_DOUBLE_EQ(b.evo_greedyInitPerRound, 2.5e-7);
}

// Without a sequence file the two sequence weights are cleared, but the pair
// weight sum counts the pair weight as set: the state file keeps the weights as
// set, so that the settings it restores give the same sum.
TEST(UserSettings, SavedSettingsGiveTheSamePairWeightSum)
{
    // One way of reaching a state, with the two saved sequence weight lines and the expected sum.
    // The sum adds the four pair weights: by default 1 + 1 + 0 + 1 = 3, and with pairWeightSeqSim
    // at 0.5 it is 2.5.
    struct Case
    {
        const char* name;
        void (*set)(UserSettings&);
        const char* weightLine;
        const char* pairWeightLine;
        double sum;
    } cases[] = {
        {"defaults", [](UserSettings&) {}, "V weightSeqSim 0", "V pairWeightSeqSim 1", 3},
        {"weights set", [](UserSettings& s) { s.weightSeqSim = 0.25; s.pairWeightSeqSim = 0.5; },
         "V weightSeqSim 0.25", "V pairWeightSeqSim 0.5", 2.5},
        {"with a sequence file", [](UserSettings& s) { s.seqSimFile = "seq.txt"; s.pairWeightSeqSim = 0.5; },
         "V weightSeqSim 0", "V pairWeightSeqSim 0.5", 2.5},
        {"pair weight set anew after clearing",
         [](UserSettings& s) {
             // The first call clears the pair weight, so the field already reads 0 when 0 is set
             // explicitly. The second call, in the loop below, must count this new 0 and not the
             // earlier 1, which gives 1 + 1 + 0 + 0 = 2.
             ASSERT_TRUE(s.CheckAndApply());
             ASSERT_TRUE(s.unserialize("pairWeightSeqSim", "0"));
         },
         "V weightSeqSim 0", "V pairWeightSeqSim 0", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserSettings s;
        c.set(s);
        ASSERT_TRUE(s.CheckAndApply());
        EXPECT_DOUBLE_EQ(s.pairWeightSum, c.sum);
        // The live weights are zero here even where the saved lines checked below show 0.25 and
        // 0.5, so serialize cannot simply print these two fields.
        if (s.seqSimFile.empty())
        {
            EXPECT_EQ(s.weightSeqSim, 0);
            EXPECT_EQ(s.pairWeightSeqSim, 0);
        }
        const std::vector<std::string> lines = serialized(s);
        ASSERT_EQ(lines.size(), 36u);
        // Positions 4 and 8 are those of weightSeqSim and pairWeightSeqSim in the saved order; a
        // key inserted before them shifts both.
        EXPECT_EQ(lines[4], c.weightLine);
        EXPECT_EQ(lines[8], c.pairWeightLine);

        UserSettings resumed;
        // The file name is not among the saved lines, so it has to be carried over by hand.
        // Without it the row with a sequence file would resume as one without.
        resumed.seqSimFile = s.seqSimFile;
        for (const std::string& line : lines)
        {
            const std::string body = line.substr(2);
            const size_t blank = body.find(' ');
            ASSERT_TRUE(resumed.unserialize(body.substr(0, blank), body.substr(blank + 1))) << line;
        }
        // Comes after all lines are read, because the sum is derived from the weights as they
        // stand at this call.
        ASSERT_TRUE(resumed.CheckAndApply());
        // Exact equality is fair because the weights used, such as 0.25 and 0.5, survive six-digit
        // text unchanged.
        EXPECT_EQ(resumed.pairWeightSum, s.pairWeightSum);
        EXPECT_EQ(serialized(resumed), lines);
    }
}

TEST(UserSettings, UnserializeConvertsOrWarns)
{
    // A number at the start of the value is enough and what follows it is ignored. With no number
    // there, or an unknown key, the call returns false and prints a message. Keys are
    // case-sensitive: WeightGED is unknown.
    struct Case
    {
        const char* key;
        const char* value;
        bool ok;
        const char* message;
    } cases[] = {
        {"weightGED", "2.5e-1", true, ""},
        {"weightGED", "0.5abc", true, ""},
        {"maxAgents", "50 trailing", true, ""},
        {"weightGED", "abc", false, "WARNING: UserSettings failed to convert value 'abc'\n"},
        {"maxAgents", "", false, "WARNING: UserSettings failed to convert value ''\n"},
        {"nosuchkey", "1", false, "UserSettings::unserialize(): Unknown variable nosuchkey = 1\n"},
        {"WeightGED", "1", false, "UserSettings::unserialize(): Unknown variable WeightGED = 1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        UserSettings s;
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT, since leaving the test here would skip the line that ends the
        // capture.
        EXPECT_EQ(s.unserialize(c.key, c.value), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // One object is kept through the following calls to show what a failed conversion leaves
    // behind. Stream extraction stores zero in its target on failure, so reading straight into the
    // field would lose the 0.25.
    UserSettings s;
    s.unserialize("weightGED", "2.5e-1");
    EXPECT_DOUBLE_EQ(s.weightGED, 0.25);
    s.unserialize("weightGED", "abc");
    EXPECT_DOUBLE_EQ(s.weightGED, 0.25);  // a failed conversion keeps the old value
    s.unserialize("maxAgents", "50 trailing");
    EXPECT_EQ(s.maxAgents, 50u);
}

TEST(UserSettings, CheckAndApplyDerivesFlags)
{
    {
        UserSettings s;
        // Takes one of the three default pair weights of 1 away, so the sum falls from 3 to 2.
        // useGED stays true because it follows weightGED, which is separate from the pair weight.
        s.pairWeightGED = 0;
        ASSERT_TRUE(s.CheckAndApply());
        EXPECT_FALSE(s.usePairGED);
        EXPECT_DOUBLE_EQ(s.pairWeightSum, 2);  // seq weight still counted before it is cleared
        EXPECT_TRUE(s.useGED);
        EXPECT_FALSE(s.usePairSum);
        EXPECT_TRUE(s.applied);
    }
    {
        UserSettings s;
        ASSERT_TRUE(s.CheckAndApply());
        EXPECT_TRUE(s.usePairGED);
        EXPECT_DOUBLE_EQ(s.pairWeightSum, 3);
        EXPECT_DOUBLE_EQ(s.pairWeightSeqSim, 0);
    }
    {
        UserSettings s;
        // The name alone turns the sequence parts on: this test creates no seq.txt. usePairSeqSim
        // needs no further setting, as its weight is 1 by default.
        s.seqSimFile = "seq.txt";
        s.weightSeqSim = 0.5;
        ASSERT_TRUE(s.CheckAndApply());
        EXPECT_TRUE(s.useSeqSim);
        EXPECT_TRUE(s.usePairSeqSim);
    }
    {
        UserSettings s;
        // A positive weight without a sequence file is cleared, and the flag must agree with the
        // cleared value, not with the 0.5 set here.
        s.weightSeqSim = 0.5;
        s.weightNodeDist = -1;
        ASSERT_TRUE(s.CheckAndApply());
        EXPECT_FALSE(s.useSeqSim);
        EXPECT_DOUBLE_EQ(s.weightSeqSim, 0);
        EXPECT_FALSE(s.useNodeDist);  // a negative weight switches its part off
    }
}

TEST(UserSettings, CheckAndApplyRefusesOrWarns)
{
    // The greedy rows turn on maxAgents being 400: 0.001 * 400 = 0.4 brings the warning, while
    // 0.0025 * 400 = 1 is just enough. The default of 0 brings none, as the varGroup 1 row shows.
    // A warning still returns true; an error returns false.
    struct Case
    {
        const char* name;
        void (*set)(UserSettings&);
        bool ok;
        const char* message;
    } cases[] = {
        {"varGroup 1", [](UserSettings& s) { s.varGroup = 1; }, true, ""},
        {"varGroup 2", [](UserSettings& s) { s.varGroup = 2; }, false, "Settings: ERROR: varGroup is not 0 or 1\n"},
        {"no agents", [](UserSettings& s) { s.maxAgents = 0; }, false,
         "Settings: ERROR: maxAgents must be at least 1\n"},
        {"negative greedy", [](UserSettings& s) { s.evo_greedyInitPerRound = -0.5; }, false,
         "Settings: ERROR: evo_greedyInitPerRound must not be negative\n"},
        {"greedy 0.001", [](UserSettings& s) { s.evo_greedyInitPerRound = 0.001; }, true,
         "Settings: WARNING: (evo_greedyInitPerRound * maxAgents) < 1 -- greedy will not be used\n"},
        {"greedy 0.0025", [](UserSettings& s) { s.evo_greedyInitPerRound = 0.0025; }, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserSettings s;
        c.set(s);
        bool ok;
        // The lambda turns the member call into the plain function pointer capture takes. It
        // captures nothing, which that conversion requires.
        std::string out = capture([](UserSettings& x) { return x.CheckAndApply(); }, s, ok);
        EXPECT_EQ(ok, c.ok);
        // Refused settings must not be marked as applied, whereas a mere warning does not hold the
        // mark back.
        EXPECT_EQ(s.applied, c.ok);
        EXPECT_EQ(out, c.message);
    }
}

TEST(UserSettings, FreshSettingsHoldTheDocumentedDefaults)
{
    UserSettings s;
    // The full list in saved order, so a changed default, a renamed key or a moved line is each
    // reported at its own index.
    const std::vector<std::string> keys = {
        "V weightPairsum 0",
        "V weightGraphlets 0",
        "V weightGED 1",
        "V weightNodeDist 0",
        "V weightSeqSim 0",
        "V pairWeightGraphlets 1",
        "V pairWeightGED 1",
        "V pairWeightNodeDist 0",
        "V pairWeightSeqSim 1",
        "V pairNullValue 1",
        "V thresholdBLAST 1e-06",
        "V forceUndirectedEdges 0",
        "V matchSameNames 1",
        "V edgeAddedGEDScore 1",
        "V edgeRemovedGEDScore 1",
        "V edgeSubstitutedGEDScore 0",
        "V edgeFlippedGEDScore 0.8",
        "V edgeDirectedToUndirectedGEDScore 0.2",
        "V edgeUndirectedToDirectedGEDScore 0.2",
        "V nodeAddedGEDScore 0",
        "V nodeRemovedGEDScore 0",
        "V basicHealth 100",
        "V maxHealthDrop 100",
        "V varGroup 0",
        "V maxAgents 400",
        "V evo_greedyInitScoreLimit 0.4",
        "V evo_greedyInitPerRound 0",
        "V evo_greedyInitOnInit 0",
        "V islands_coarseThreadGranularity 0",
        "V islands_algoIterations[ALGO_BEES] 1000",
        "V islands_algoIterations[ALGO_EVO] 100",
        "V islands_zoneGranularity 0.05",
        "V islands_minZoneIterations 200",
        "V islands_startZoneIslands 40",
        "V islands_zoneCheckInterval 30",
        "V islands_maxIslandsPerZone 40",
    };
    const std::vector<std::string> lines = serialized(s);
    ASSERT_EQ(lines.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lines[i], keys[i]);

    // Run control: no limits, no autosave, every tenth round logged past 200.
    const struct
    {
        // These fields have no line in the saved list above, so they are checked directly. The
        // name is there for the failure message, as the loop sees just the copied value.
        const char* name;
        uint32_t value, expected;
    } counts[] = {
        {"maxSecs", s.maxSecs, 0},
        {"maxIter", s.maxIter, 0},
        {"maxSame", s.maxSame, 0},
        {"numThreads", s.numThreads, 0},
        {"noWorkfiles", s.noWorkfiles, 0},
        {"noSave", s.noSave, 0},
        {"autosaveSecs", s.autosaveSecs, 0},
        {"logIter", s.logIter, 10},
        {"acceptEmpty", s.acceptEmpty, 0},
        {"createState", s.createState, 0},
        {"seqSimGroup", s.seqSimGroup, 0},
    };
    for (const auto& c : counts)
        EXPECT_EQ(c.value, c.expected) << c.name;
    for (const std::string* text : {&s.resumeFile, &s.saveFile, &s.logFile, &s.seqSimFile})
        EXPECT_EQ(*text, "");
    EXPECT_FALSE(s.applied);
}

// Stream extraction reads decimal numbers, the floating ones too: no octal, no hexadecimal.
TEST(UserSettings, ConfigValuesAreDecimal)
{
    // The field function reads a member as a double, so one table serves integer, double and float
    // settings.
    struct Case
    {
        const char* key;
        const char* value;
        double (*field)(const UserSettings&);
        double expected;
    } cases[] = {
        {"maxAgents", "010", [](const UserSettings& s) { return double(s.maxAgents); }, 10},
        {"maxAgents", "0x10", [](const UserSettings& s) { return double(s.maxAgents); }, 0},
        {"weightGED", "010", [](const UserSettings& s) { return s.weightGED; }, 10},
        {"weightGED", "0x10", [](const UserSettings& s) { return s.weightGED; }, 0},
        {"basicHealth", "0x10", [](const UserSettings& s) { return double(s.basicHealth); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        UserSettings s;
        // Even "0x10" converts: reading stops at the x, after a valid 0, so the result is 0 and
        // not 16. Likewise "010" gives 10, where octal would give 8.
        ASSERT_TRUE(s.unserialize(c.key, c.value));
        EXPECT_EQ(c.field(s), c.expected);
    }
}
