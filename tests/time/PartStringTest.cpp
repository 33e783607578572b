// Part strings: reading, writing, and reading back what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace teshtemporalxmp {
namespace {

using Ops = XMPDocOpsTemporal;
constexpr std::int64_t T = Ops::kTicksPerSecond;
// Stands for an open end: it is written as "maximum", and a duration takes this value when none
// can be read.
constexpr std::int64_t kMax = Ops::TIME_UNSPECIFIED;

// At the default of 1/1 a bare count means whole seconds.
struct Rates {
    std::int64_t startNumerator = 1, startDenominator = 1;
    std::int64_t durationNumerator = 1, durationDenominator = 1;
};

// The starting values are ones the tests do not expect, so an output that ParsePart leaves
// untouched shows up as a mismatch.
struct Parsed {
    std::string path = "stale";
    std::int64_t start = -42;
    std::int64_t duration = -42;
    Rates rates;
};

// The rates go in as the defaults for bare counts and come back in the result, overwritten where
// the text carries its own.
Parsed Parse(const char* text, Rates rates = Rates{}, std::int64_t defaultDuration = kMax) {
    Parsed p;
    p.rates = rates;
    Ops::ParsePart(text, &p.start, &p.rates.startNumerator, &p.rates.startDenominator, &p.duration,
                   &p.rates.durationNumerator, &p.rates.durationDenominator, defaultDuration,
                   &p.path);
    return p;
}

TEST(ParsePart, PathsAndTimeSegments) {
    struct Case {
        const char* text;
        const char* path;
        std::int64_t start, duration;
    };
    // "d" gives a duration and "r" an end: "1f25r3f25" is (3 - 1) frames of 10160640000 ticks, so
    // 20321280000. Only a last piece that begins with "time:" is cut from the path. It is cut even
    // when its times are malformed: "/path/time:1d2d3" keeps "/path" but falls back to start 0 and
    // an open duration.
    const Case cases[] = {
        {"", "", 0, kMax},
        {"abc def", "abc def", 0, kMax},
        {"/", "/", 0, kMax},
        {"time:1d2", "", T, 2 * T},
        {"time:1r2", "", T, T},
        {"/time:1d2", "", T, 2 * T},
        {"/path", "/path", 0, kMax},
        {"/path/more", "/path/more", 0, kMax},
        {"/path/more/another", "/path/more/another", 0, kMax},
        {"/path/more/time:1d2", "/path/more", T, 2 * T},
        {"path/more/time:1d2", "path/more", T, 2 * T},
        {"/path/more/junk:abcdef", "/path/more/junk:abcdef", 0, kMax},
        {"/path/time:5", "/path", 5 * T, kMax},
        {"/path/time:1d2d3", "/path", 0, kMax},
        {"time:1r2r3", "", 0, kMax},
        {"/path/time:", "/path", 0, kMax},
        {"time:time:1d2", "", T, 2 * T},
        {"/path/Time:1d2", "/path/Time:1d2", 0, kMax},
        {"/path/", "/path/", 0, kMax},
        {"/path/time:1rmaximum", "/path", T, kMax},
        {"/path/time:maximumd3", "/path", kMax, 3 * T},
        {"/content/time:1f25r3f25", "/content", 10160640000, 20321280000},
        {"time:100f30000s1001d50", "", 847566720000, 12700800000000},
        // Not "time" pieces, or a time segment that is not the last one.
        {":1d2", ":1d2", 0, kMax},
        {"time::1d2", "time::1d2", 0, kMax},
        {"time:1d2/x", "time:1d2/x", 0, kMax},
        {"a//time:3", "a/", 3 * T, kMax},
        // An end before the start is a negative duration.
        {"time:5r2", "", 5 * T, -3 * T},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.path, c.path) << c.text;
        EXPECT_EQ(p.start, c.start) << c.text;
        EXPECT_EQ(p.duration, c.duration) << c.text;
    }
}

TEST(ParsePart, RatesAreInOut) {
    Parsed p = Parse("/path/time:10f25dmaximum");
    // 10 frames at 25 per second: 10 * 254016000000 / 25.
    EXPECT_EQ(p.start, 101606400000);
    EXPECT_EQ(p.duration, kMax);
    EXPECT_EQ(p.rates.startNumerator, 25);
    EXPECT_EQ(p.rates.startDenominator, 1);
    EXPECT_EQ(p.rates.durationNumerator, 1);  // "maximum" carries no rate

    p = Parse("time:100f30000s1001d50");
    EXPECT_EQ(p.rates.startNumerator, 30000);
    EXPECT_EQ(p.rates.startDenominator, 1001);
    // The start's rate does not carry over to the duration, so "d50" is read at 1/1 and means 50
    // seconds.
    EXPECT_EQ(p.rates.durationNumerator, 1);
    EXPECT_EQ(p.rates.durationDenominator, 1);

    p = Parse("/content/time:1f25r3f30");
    // Each end is converted at its own rate before subtracting: 25401600000 - 10160640000 =
    // 15240960000 ticks.
    EXPECT_EQ(p.duration, 3 * T / 30 - T / 25);
    EXPECT_EQ(p.rates.durationNumerator, 30);

    // Bare counts are read at the rates passed in.
    Rates frames;
    // Both denominators stay 1, so a bare "5" means 5/25 of a second, 50803200000 ticks.
    frames.startNumerator = frames.durationNumerator = 25;
    p = Parse("/p/time:5", frames);
    EXPECT_EQ(p.start, 50803200000);
    p = Parse("time:1d2", frames);
    EXPECT_EQ(p.start, T / 25);
    EXPECT_EQ(p.duration, 2 * T / 25);
}

TEST(ParsePart, StartOnlyGetsTheDefaultDuration) {
    // The default of 7 is used when the segment has a start and no duration; a written "d1"
    // overrides it. An empty segment does not use it and gives the open end.
    EXPECT_EQ(Parse("time:5", Rates{}, 7).duration, 7);
    EXPECT_EQ(Parse("time:5d1", Rates{}, 7).duration, T);
    EXPECT_EQ(Parse("time:", Rates{}, 7).duration, kMax);
}

TEST(ParsePart, OutsideTheDomain) {
    // A zero numerator in the text is no rate: whole seconds; the rate read is reported.
    Parsed p = Parse("time:10f0");
    // The count is then taken as seconds, while the 0 still replaces the rate passed in.
    EXPECT_EQ(p.start, 10 * T);
    EXPECT_EQ(p.rates.startNumerator, 0);
    // An end minus start past the range is clamped; the positive end is the open end.
    const char* const far =
        "time:-9000000000000000000f254016000000r9000000000000000000f254016000000";
    // The rate equals the ticks per second, so these counts are ticks. The span is
    // 18000000000000000000, about twice what int64 holds.
    EXPECT_EQ(Parse(far).duration, kMax);
    const char* const back =
        "time:9000000000000000000f254016000000r-9000000000000000000f254016000000";
    // The lower clamp is -kMax, one above INT64_MIN, so its negation still fits.
    EXPECT_EQ(Parse(back).duration, -kMax);
}

TEST(ParsePart, NullArgumentsAreSkipped) {
    std::int64_t start = 1;
    std::int64_t duration = 1;
    std::string path = "stale";
    // Null text acts like empty text: the outputs that were given are still reset, and the stale
    // path is cleared.
    Ops::ParsePart(nullptr, &start, nullptr, nullptr, &duration, nullptr, nullptr, kMax, &path);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(duration, kMax);
    EXPECT_EQ(path, "");
    // The duration must be worked out even though nobody asks for the start or the path. "d2" has
    // no rate of its own, so it is 2 seconds.
    Ops::ParsePart("/a/time:1f25d2", nullptr, nullptr, nullptr, &duration, nullptr, nullptr, kMax,
                   nullptr);
    EXPECT_EQ(duration, 2 * T);
}

struct WriteCase {
    std::int64_t start, startNumerator, startDenominator;
    std::int64_t duration, durationNumerator, durationDenominator;
    const char* path;
    const char* text;
    // What reading the text back with 1/1 rates gives, where a rate with a denominator
    // other than 1 forced a whole number of frames.
    std::int64_t startBack, durationBack;
};

TEST(CreatePartString, WritesAndReadsBack) {
    // A time that is no whole number of frames is written in ticks if the denominator is 1:
    // 1016064000001 at 25/1. With another denominator it is rounded to frames: 1016064000000 /
    // 8475667200 is about 119.88, so 120 frames are written and 1017080064000 ticks come back. A
    // 0/0 rate gives whole seconds where they fit and ticks otherwise.
    const WriteCase cases[] = {
        {0, 0, 0, kMax, 0, 0, "", "time:0", 0, kMax},
        {T, 0, 0, 2 * T, 0, 0, "", "time:1d2", T, 2 * T},
        {381024000000, 0, 0, kMax, 0, 0, "/a", "/a/time:381024000000f254016000000", 381024000000,
         kMax},
        {1016064000000, 25, 1, 508032000000, 25, 1, "/content", "/content/time:100f25d50f25",
         1016064000000, 508032000000},
        {1016064000001, 25, 1, kMax, 0, 0, "x", "x/time:1016064000001f254016000000", 1016064000001,
         kMax},
        {847566720000, 30000, 1001, 847566720000, 30000, 1001, "",
         "time:100f30000s1001d100f30000s1001", 847566720000, 847566720000},
        {1016064000000, 30000, 1001, 100000, 25, 1, "", "time:120f30000s1001d100000f254016000000",
         1017080064000, 100000},
        {-T, 1, 1, kMax, 1, 1, "", "time:-1", -T, kMax},
        {kMax, 25, 1, kMax, 25, 1, "/p", "/p/time:maximum", kMax, kMax},
        // A whole number of frames at 11/1 (by truncated ticks per frame) stays in frames.
        {23092363636, 11, 1, kMax, 0, 0, "", "time:1f11", 23092363636, kMax},
        // Numerators above the scale: frames shorter than a tick, written in ticks.
        {5, 2 * T, 1, 7, -3 * T, 1, "", "time:5f254016000000d7f254016000000", 5, 7},
        {INT64_MIN + 1, -T, 1, 0, T + 1, 1, "", "time:9223372036854775807f-254016000000d0", -kMax,
         0},
    };
    for (const WriteCase& c : cases) {
        // Old content shows that the call replaces the string and does not append to it.
        std::string out = "previous";
        Ops::CreatePartString(&out, c.start, c.startNumerator, c.startDenominator, c.duration,
                              c.durationNumerator, c.durationDenominator, kMax, c.path);
        EXPECT_EQ(out, c.text);
        // Read with 1/1 defaults, so the rates needed to recover the ticks must be in the text
        // itself.
        const Parsed p = Parse(out.c_str());
        EXPECT_EQ(p.path, c.path) << out;
        EXPECT_EQ(p.start, c.startBack) << out;
        EXPECT_EQ(p.duration, c.durationBack) << out;
    }
}

TEST(CreatePartString, UnspecifiedDurationIsTheCallers) {
    std::string out;
    // A duration is left out only when it equals the default passed in. Here that default is 0, so
    // the open end has to be spelled out as "dmaximum".
    Ops::CreatePartString(&out, 0, 0, 0, kMax, 0, 0, 0, "");
    EXPECT_EQ(out, "time:0dmaximum");
    // The duration of 0 now matches the default and disappears from the text. The null path adds
    // nothing before "time:".
    Ops::CreatePartString(&out, T, 1, 1, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(out, "time:1");
}

TEST(CreatePartString, PathMayBeTheOutput) {
    std::string out = "/content";
    // The path points into the string being written, so CreatePartString has to take the path's
    // text before it changes the output.
    Ops::CreatePartString(&out, T, 1, 1, kMax, 1, 1, kMax, out.c_str());
    EXPECT_EQ(out, "/content/time:1");
}

}  // namespace
}  // namespace teshtemporalxmp
