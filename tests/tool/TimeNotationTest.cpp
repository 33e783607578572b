// Time notations of the command line: drop-frame labels, frame counting at rates whose frames
// are not whole ticks, and the rates and lengths given on the command line.
#include <gtest/gtest.h>

#include <unordered_set>

#include "cli/Errors.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {
namespace {

constexpr Rate kNtsc{30000, 1001};
constexpr Rate kNtsc60{60000, 1001};

// Every frame of a day at 29.97: each label is legal, no two are the same, and each reads back
// to its frame. Labels advance by one frame at a time except where drop-frame skips.
TEST(DropFrame, EveryFrameOfADayLabelsUniquelyAndReadsBack) {
    const TimecodeCounter counter(kNtsc, true);
    const std::int64_t day = 24 * 6 * 17982;  // ten-minute blocks of 17982 frames
    std::unordered_set<std::string> seen;
    seen.reserve(static_cast<std::size_t>(day));
    for (std::int64_t f = 0; f < day; ++f) {
        const std::string label = counter.Label(f);
        std::int64_t back = -1;
        std::string why;
        ASSERT_TRUE(counter.Parse(label, &back, &why)) << label << ": " << why;
        ASSERT_EQ(back, f) << label;
        ASSERT_TRUE(seen.insert(label).second) << label;
    }
    EXPECT_EQ(counter.Label(day), "24:00:00;00");
}

TEST(DropFrame, MinuteAndTenMinuteBoundaries) {
    const struct {
        Rate rate;
        std::int64_t frame;
        const char* label;
    } kCases[] = {
        {kNtsc, 1799, "00:00:59;29"},    {kNtsc, 1800, "00:01:00;02"},   // 2 labels dropped
        {kNtsc, 17981, "00:09:59;29"},   {kNtsc, 17982, "00:10:00;00"},  // none at the tenth
        {kNtsc, 19781, "00:10:59;29"},   {kNtsc, 19782, "00:11:00;02"},
        {kNtsc, 107892, "01:00:00;00"},  {kNtsc, -1800, "-00:01:00;02"},
        {kNtsc60, 3599, "00:00:59;59"},  {kNtsc60, 3600, "00:01:00;04"},  // 4 labels dropped
        {kNtsc60, 35964, "00:10:00;00"},
    };
    for (const auto& c : kCases) {
        const TimecodeCounter counter(c.rate, true);
        EXPECT_EQ(counter.Label(c.frame), c.label) << c.frame;
        std::int64_t back = 0;
        std::string why;
        EXPECT_TRUE(counter.Parse(c.label, &back, &why)) << c.label;
        EXPECT_EQ(back, c.frame) << c.label;
    }
}

TEST(DropFrame, LabelsThatAreSkippedOrOutOfRangeDoNotRead) {
    const TimecodeCounter ntsc(kNtsc, true);
    const TimecodeCounter ntsc60(kNtsc60, true);
    std::int64_t f = 0;
    std::string why;
    for (const char* label : {"00:01:00;00", "00:01:00;01", "00:00:60;00", "00:00:00;30", "1:2:3;4",
                              "00:00:00", "aa:00:00;00"}) {
        EXPECT_FALSE(ntsc.Parse(label, &f, &why)) << label;
    }
    EXPECT_FALSE(ntsc60.Parse("00:02:00;03", &f, &why));
    EXPECT_TRUE(ntsc60.Parse("00:02:00;04", &f, &why));
    EXPECT_TRUE(ntsc.Parse("00:10:00;00", &f, &why));
    EXPECT_THROW(TimecodeCounter(Rate{25, 1}, true), UsageError);
    EXPECT_THROW(TimecodeCounter(Rate{24000, 1001}, true), UsageError);
}

TEST(Timecode, NonDropLabelsCountWholeFramesOfTheNominalRate) {
    TimeOptions options;
    options.notation = TimeNotation::Timecode;
    // An hour of clock time at 23.976 is 86313.7 frames: the label runs 3.6 s behind the clock.
    EXPECT_EQ(TimeWriter(options, Rate{24000, 1001}, "t")
                  .Write(3600 * XMPDocOpsTemporal::kTicksPerSecond),
              "00:59:56:09");
    EXPECT_EQ(
        TimeWriter(options, Rate{25, 1}, "t").Write(3600 * XMPDocOpsTemporal::kTicksPerSecond),
        "01:00:00:00");
    options.startTimecode = "01:00:00:00";
    const TimeWriter offset(options, Rate{25, 1}, "t");
    EXPECT_EQ(offset.Write(XMPDocOpsTemporal::kTicksPerSecond / 25), "01:00:00:01");
    EXPECT_EQ(offset.WriteLength(XMPDocOpsTemporal::kTicksPerSecond / 25),
              "00:00:00:01");               // lengths not offset
    options.startTimecode = "00:00:00:25";  // no frame 25 at 25/1
    EXPECT_THROW(TimeWriter(options, Rate{25, 1}, "t"), InputError);
}

TEST(FrameOf, TheFrameATimeFallsIn) {
    const struct {
        std::int64_t ticks;
        Rate rate;
        std::int64_t frame;
    } kCases[] = {
        {0, {25, 1}, 0},
        {XMPDocOpsTemporal::kTicksPerSecond / 25 - 1, {25, 1}, 0},  // one tick short of frame 1
        {XMPDocOpsTemporal::kTicksPerSecond / 25, {25, 1}, 1},
        {-1, {25, 1}, -1},          // before 0 is the frame before
        {23092363636, {11, 1}, 1},  // frame 1 at 11/1, stored to the nearest tick
        {23092363635, {11, 1}, 0},  // more than half a tick short
        {8475667200, {30000, 1001}, 1},
        {INT64_MAX - 1, {254016000000, 1}, INT64_MAX - 1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FrameOf(c.ticks, c.rate), c.frame) << c.ticks;
    }
    EXPECT_EQ(TicksOfFrame(1, Rate{11, 1}), 23092363636);
}

TEST(Notations, SecondsAndMillisecondsRoundToTheNearest) {
    EXPECT_EQ(SecondsText(0), "0.000000");
    EXPECT_EQ(SecondsText(-XMPDocOpsTemporal::kTicksPerSecond * 3 / 2), "-1.500000");
    EXPECT_EQ(SecondsText(XMPDocOpsTemporal::kTicksPerSecond / 3), "0.333333");
    EXPECT_EQ(SecondsText(XMPDocOpsTemporal::kTicksPerSecond * 2 / 3), "0.666667");
    EXPECT_EQ(SecondsText(847566720000), "3.336667");  // 100 frames at 30000/1001
    EXPECT_EQ(RoundedUnits(XMPDocOpsTemporal::kTicksPerSecond / 2000, 1000),
              1);  // half a millisecond goes up
    EXPECT_EQ(RoundedUnits(-XMPDocOpsTemporal::kTicksPerSecond / 2000, 1000), -1);
    EXPECT_EQ(EndOf(5, XMPDocOpsTemporal::TIME_UNSPECIFIED), XMPDocOpsTemporal::TIME_UNSPECIFIED);
    EXPECT_EQ(EndOf(INT64_MAX - 1, 10), INT64_MAX);
}

TEST(CommandLineValues, RatesAndLengths) {
    const struct {
        const char* text;
        Rate rate;
    } kRates[] = {{"25", {25, 1}},          {"30000/1001", {30000, 1001}}, {"60/2", {30, 1}},
                  {"29.97", {30000, 1001}}, {"23.976", {24000, 1001}},     {"12.5", {25, 2}}};
    for (const auto& c : kRates) {
        EXPECT_EQ(ParseRate(c.text), c.rate) << c.text;
    }
    for (const char* bad : {"0", "25/0", "-25", "abc", "", "25/", "1e3", "f25"}) {
        EXPECT_THROW(ParseRate(bad), UsageError) << bad;
    }
    EXPECT_EQ(ParseLength("2"), 2 * XMPDocOpsTemporal::kTicksPerSecond);
    EXPECT_EQ(ParseLength("1.5s"), XMPDocOpsTemporal::kTicksPerSecond * 3 / 2);
    EXPECT_EQ(ParseLength("500ms"), XMPDocOpsTemporal::kTicksPerSecond / 2);
    EXPECT_EQ(ParseLength("3600t"), 3600);
    for (const char* bad : {"-1", "1.5min", "", "ms", ".5"}) {
        EXPECT_THROW(ParseLength(bad), UsageError) << bad;
    }
}

TEST(Notations, FramesAndTimecodeNeverTakeASilentRate) {
    for (TimeNotation n : {TimeNotation::Frames, TimeNotation::Samples, TimeNotation::Timecode}) {
        TimeOptions options;
        options.notation = n;
        EXPECT_THROW(TimeWriter(options, Rate{}, "clip.xmp: track 1"), InputError);
        options.rate = Rate{48000, 1};
        EXPECT_NO_THROW(TimeWriter(options, Rate{}, "clip.xmp: track 1"));
    }
    TimeOptions seconds;
    EXPECT_EQ(TimeWriter(seconds, Rate{}, "t").Write(XMPDocOpsTemporal::kTicksPerSecond),
              "1.000000");
}

}  // namespace
}  // namespace xmptemporal
