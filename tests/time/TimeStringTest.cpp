// Time text to ticks and back, frame-rate text, and the edges of the tick arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace teshtemporalxmp {
namespace {

using Ops = XMPDocOpsTemporal;
constexpr std::int64_t T = Ops::kTicksPerSecond;
constexpr std::int64_t kMax = Ops::TIME_UNSPECIFIED;

struct ReadCase {
    const char* text;
    std::int64_t numerator, denominator;  // supplied rate
    std::int64_t ticks;
    std::int64_t numeratorAfter, denominatorAfter;  // in/out overload
    std::int64_t ticksPerSecond = T;
};

// Both overloads agree on the ticks; the in/out one reports the rate the text carried.
void CheckRead(const ReadCase& c) {
    SCOPED_TRACE(std::string("'") + c.text + "' at " + std::to_string(c.numerator) + "/" +
                 std::to_string(c.denominator));
    EXPECT_EQ(
        Ops::ConvertExternalTimeStringToTicks(c.text, c.numerator, c.denominator, c.ticksPerSecond),
        c.ticks);
    std::int64_t n = c.numerator;
    std::int64_t d = c.denominator;
    EXPECT_EQ(Ops::ConvertExternalTimeStringToTicks(c.text, &n, &d, c.ticksPerSecond), c.ticks);
    EXPECT_EQ(n, c.numeratorAfter);
    EXPECT_EQ(d, c.denominatorAfter);
}

TEST(TimeStringToTicks, GrammarAndRounding) {
    const ReadCase cases[] = {
        {"maximum", 25, 1, kMax, 25, 1},
        {"maximum", 0, 0, kMax, 0, 0},
        {"100", 25, 1, 1016064000000, 25, 1},
        {"100f25", 1, 1, 1016064000000, 25, 1},
        {"100f25", 1, 1001, 1016064000000, 25, 1},
        {"100f30000s1001", 1, 1, 847566720000, 30000, 1001},
        {"-100f25", 1, 1, -1016064000000, 25, 1},
        {"123456789f254016000000", 1, 1, 123456789, T, 1},
        {"1f11", 1, 1, 23092363636, 11, 1},
        {"1f2f3", 25, 1, 10160640000, 25, 1},
        {"1.5", 1, 1, T, 1, 1},
        {"", 25, 1, 0, 25, 1},
        {"abc", 25, 1, 0, 25, 1},
        {"f30", 1, 1, 0, 30, 1},
        {" +7 f 25", 1, 1, 7 * T / 25, 25, 1},
        {"Maximum", 25, 1, 0, 25, 1},
        {"maximum ", 1, 1, 0, 1, 1},
        // Several "s": the leading number of the rate text, denominator 1.
        {"100f30000s1001s1", 1, 1, 100 * T / 30000, 30000, 1},
        // An exact half tick goes away from zero.
        {"1f8192", 1, 1, 31007813, 8192, 1},
        {"-1f8192", 1, 1, -31007813, 8192, 1},
        // A zero denominator with a usable numerator is zero ticks.
        {"10f5s0", 1, 1, 0, 5, 0},
        // Negative rates take the same arithmetic.
        {"100f25s-1", 1, 1, -1016064000000, 25, -1},
        {"100f-25", 1, 1, -1016064000000, -25, 1},
    };
    for (const ReadCase& c : cases) {
        CheckRead(c);
    }
}

TEST(TimeStringToTicks, LargestCountsThatConvert) {
    const ReadCase cases[] = {
        {"907755026f25", 1, 1, 9223372027376640000, 25, 1},
        {"-907755026f25", 1, 1, -9223372027376640000, 25, 1},
        {"36310201", 1, 1, 36310201 * T, 1, 1},
        {"1088217814f30000s1001", 1, 1, 9223372032575500800, 30000, 1001},
        {"9223372036854775806f254016000000", 1, 1, kMax - 1, T, 1},
        // Past the guard, ticks per frame are rounded first: 36310202 frames at 11/1 give
        // 838488388280614472, not the exact 838488388293818182.
        {"36310202f11", 1, 1, 838488388280614472, 11, 1},
    };
    for (const ReadCase& c : cases) {
        CheckRead(c);
    }
}

TEST(TimeStringToTicks, OutsideTheDomain) {
    const ReadCase cases[] = {
        // A zero numerator is no rate: whole seconds.
        {"10f0", 25, 1, 10 * T, 0, 1},
        {"10fx", 25, 1, 10 * T, 0, 1},
        {"10", 0, 0, 10 * T, 0, 0},
        {"10f0s7", 1, 1, 10 * T, 0, 7},
        // No seconds in the scale: 0 ticks, the rate still read.
        {"100f25", 1, 1, 0, 25, 1, 0},
        {"100f25", 1, 1, 0, 25, 1, -T},
        {"maximum", 1, 1, kMax, 1, 1, 0},
        // Past the range: clamped, the positive end being the open end.
        {"907755027f25", 1, 1, kMax, 25, 1},
        {"-907755027f25", 1, 1, -kMax, 25, 1},
        {"36310202", 1, 1, kMax, 1, 1},
        {"1f1s9223372036854775807", 1, 1, kMax, 1, INT64_MAX},
        {"-9223372036854775808f254016000000", 1, 1, -kMax, T, 1},
        // Products that overflow although the result fits: the exact value.
        {"9223372036854775807f11s11", 1, 1, kMax, 11, 11},
        {"4611686018427387904f508032000000s2", 1, 1, 4611686018427387904, 508032000000, 2},
        // Still the step arithmetic: past the guard, ticks per frame round to 0.
        {"9223372036854775807f9223372036854775807", 1, 1, 0, INT64_MAX, 1, 1000},
    };
    for (const ReadCase& c : cases) {
        CheckRead(c);
    }
}

TEST(TimeStringToTicks, NullPointers) {
    EXPECT_EQ(Ops::ConvertExternalTimeStringToTicks(nullptr, 25, 1, T), 0);
    EXPECT_EQ(Ops::ConvertExternalTimeStringToTicks("2", nullptr, nullptr, T), 2 * T);
    std::int64_t n = 1;
    EXPECT_EQ(Ops::ConvertExternalTimeStringToTicks("2f25", &n, nullptr, T), 2 * T / 25);
    EXPECT_EQ(n, 25);
}

struct WriteCase {
    std::int64_t ticks;
    std::int64_t numerator, denominator;
    bool append;
    const char* text;
    std::int64_t ticksPerSecond = T;
};

void CheckWrite(const WriteCase& c) {
    std::string out = "previous content";
    Ops::ConvertTicksToExternalTimeString(&out, c.ticks, c.numerator, c.denominator,
                                          c.ticksPerSecond, c.append);
    EXPECT_EQ(out, c.text) << c.ticks << " ticks at " << c.numerator << "/" << c.denominator
                           << " on " << c.ticksPerSecond;
}

TEST(TicksToTimeString, GrammarAndRounding) {
    constexpr std::int64_t half25 = T / 25 / 2;             // 5080320000
    constexpr std::int64_t half30k = T / 30000 * 1001 / 2;  // 4237833600
    const WriteCase cases[] = {
        {1016064000000, 25, 1, true, "100f25"},
        {1016064000000, 25, 1, false, "100"},
        {847566720000, 30000, 1001, true, "100f30000s1001"},
        {-1016064000000, 25, 1, true, "-100f25"},
        {0, 25, 1, true, "0"},
        {1, 25, 1, true, "0f25"},
        {kMax, 25, 1, true, "maximum"},
        {kMax, 0, 0, false, "maximum"},
        {T, 1, 1, false, "1"},
        {T / 2, 1, 1, false, "1"},
        {T / 2 - 1, 1, 1, false, "0"},
        {-T / 2, 1, 1, false, "-1"},
        {123456789, T, 1, true, "123456789f254016000000"},
        {1016064000000, 30000, 1001, true, "120f30000s1001"},
        // Half a frame, and one tick either side, both signs.
        {half25 - 1, 25, 1, false, "0"},
        {half25, 25, 1, false, "1"},
        {half25 + 1, 25, 1, false, "1"},
        {-half25 + 1, 25, 1, false, "0"},
        {-half25, 25, 1, false, "-1"},
        {-half25 - 1, 25, 1, false, "-1"},
        {half30k - 1, 30000, 1001, true, "0f30000s1001"},
        {half30k, 30000, 1001, true, "1f30000s1001"},
        {half30k + 1, 30000, 1001, true, "1f30000s1001"},
        {-half30k + 1, 30000, 1001, true, "0f30000s1001"},
        {-half30k, 30000, 1001, true, "-1f30000s1001"},
        // The largest values: the half frame is skipped where it would overflow.
        {kMax - 1, 25, 1, true, "907755026f25"},
        {-(kMax - 1), 25, 1, true, "-907755026f25"},
        {kMax - 1, 1, 1, false, "36310201"},
        {kMax - 1, T, 1, true, "9223372036854775806f254016000000"},
        {-kMax, T, 1, true, "-9223372036854775807f254016000000"},
        // Negative rates take the same arithmetic: -25/1 has a negative half frame.
        {4 * T, -25, 1, true, "-99f-25"},
    };
    for (const WriteCase& c : cases) {
        CheckWrite(c);
    }
}

TEST(TicksToTimeString, OutsideTheDomain) {
    const WriteCase cases[] = {
        // A zero member is no rate: whole seconds, the caller's rate appended.
        {5 * T, 0, 1, true, "5f0"},
        {5 * T, 24, 0, true, "5f24s0"},
        {5 * T, 0, 0, false, "5"},
        // No seconds in the scale: zero frames.
        {5 * T, 25, 1, true, "0f25", 0},
        {5 * T, 25, 1, false, "0", -1},
        {0, 25, 1, true, "0", 0},
        {kMax, 25, 1, true, "maximum", -1},
        // The magnitude of INT64_MIN is not an int64: exact, clamped.
        {INT64_MIN, T, 1, true, "-9223372036854775807f254016000000"},
        {INT64_MIN, 25, 1, false, "-907755027"},  // 907755026.93 frames
        // Three frames a tick near the range's end: the step arithmetic would divide by
        // zero ticks per frame; the exact count is 3 billion.
        {1000000000, 3 * T, 1, true, "3000000000f762048000000"},
        {kMax - 1, 1000000, 1, true, "9223372036854775807f1000000", 1000},
        // Denominator times scale overflows: the exact count.
        {T, 1, INT64_MAX, true, "0f1s9223372036854775807"},
        {INT64_MAX - 1, INT64_MAX, INT64_MAX, false, "36310201"},
    };
    for (const WriteCase& c : cases) {
        CheckWrite(c);
    }
}

TEST(TicksToTimeString, NullOutputIsSkipped) {
    Ops::ConvertTicksToExternalTimeString(nullptr, T, 25, 1, T, true);
    Ops::CreateExternalFrameRateString(nullptr, 25, 1);
}

TEST(FrameRateString, Create) {
    struct Case {
        std::int64_t numerator, denominator;
        const char* text;
    };
    const Case cases[] = {{30000, 1001, "f30000s1001"},
                          {25, 1, "f25"},
                          {24, 0, "f24s0"},
                          {0, 1, "f0"},
                          {-5, -1, "f-5s-1"},
                          {INT64_MIN, INT64_MAX, "f-9223372036854775808s9223372036854775807"}};
    for (const Case& c : cases) {
        std::string out = "old";
        Ops::CreateExternalFrameRateString(&out, c.numerator, c.denominator);
        EXPECT_EQ(out, c.text);
        std::int64_t n = 0;
        std::int64_t d = 0;
        Ops::ParseExternalFrameRateString(out.c_str(), &n, &d);
        EXPECT_EQ(n, c.numerator) << c.text;
        EXPECT_EQ(d, c.denominator) << c.text;
    }
}

TEST(FrameRateString, Parse) {
    struct Case {
        const char* text;
        std::int64_t numerator, denominator;
    };
    const Case cases[] = {
        {"f30000s1001", 30000, 1001},
        {"f25", 25, 1},
        {"xyzf25", 25, 1},
        {"25", 25, 1},
        {"f30000s1001s1", 30000, 1},
        {"ff25", 0, 1},
        {"", 0, 1},
        {nullptr, 0, 1},
        {"f", 0, 1},
        {"fs", 0, 0},
        {" 24 s 2", 24, 1},
        {"f 24s 2", 24, 2},
    };
    for (const Case& c : cases) {
        std::int64_t n = -7;
        std::int64_t d = -7;
        Ops::ParseExternalFrameRateString(c.text, &n, &d);
        EXPECT_EQ(n, c.numerator) << (c.text ? c.text : "(null)");
        EXPECT_EQ(d, c.denominator) << (c.text ? c.text : "(null)");
    }
}

TEST(ReadableText, TimesAndRatesThatNeedNoDefault) {
    const struct {
        const char* text;
        bool time, rate;
    } cases[] = {
        {"150", true, true},
        {"-3", true, false},
        {" 150", true, true},
        {"maximum", true, false},
        {"100f30000s1001", true, false},
        {"100f25", true, false},
        {"f25", false, true},
        {"f30000s1001", false, true},
        {"abc150", false, false},  // reads as 0
        {"150abc", false, false},  // reads as 150
        {"150f", false, false},    // whole seconds
        {"150f0", false, false},
        {"150f25s0", false, false},
        {"150f-25", false, false},
        {"1ff25", false, false},
        {"fxyz", false, false},  // rate 0/1
        {"xyzf25", false, false},
        {"f25s", false, false},
        {"99999999999999999999", false, false},  // out of range: reads 0
        {"0", true, false},
        {"000", true, false},
        {"", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        const char* shown = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(Ops::IsExternalTimeStringReadable(c.text), c.time) << shown;
        EXPECT_EQ(Ops::IsExternalFrameRateStringReadable(c.text), c.rate) << shown;
    }
}

TEST(Seconds, IsAFloatingPointDivision) {
    EXPECT_DOUBLE_EQ(Ops::ConvertTicksToSeconds(T), 1.0);
    EXPECT_DOUBLE_EQ(Ops::ConvertTicksToSeconds(T / 2), 0.5);
    EXPECT_DOUBLE_EQ(Ops::ConvertTicksToSeconds(-3 * T), -3.0);
    EXPECT_DOUBLE_EQ(Ops::ConvertTicksToSeconds(kMax), 9223372036854775807.0 / 254016000000.0);
}

}  // namespace
}  // namespace teshtemporalxmp
