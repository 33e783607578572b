// Whole frames at the common rates survive ticks -> text -> ticks; extreme arguments stay
// defined (the sanitizer build checks every combination).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace teshtemporalxmp {
namespace {

using Ops = XMPDocOpsTemporal;
constexpr std::int64_t T = Ops::kTicksPerSecond;

struct Rate {
    std::int64_t numerator, denominator;
};

constexpr Rate kRates[] = {{24, 1},       {25, 1},    {30, 1},       {48, 1},
                           {50, 1},       {60, 1},    {30000, 1001}, {24000, 1001},
                           {60000, 1001}, {44100, 1}, {48000, 1}};

TEST(RoundTrip, WholeFramesAtCommonRates) {
    for (const Rate& rate : kRates) {
        // Every one of these rates has a whole number of ticks per frame.
        const std::int64_t frameTicks = T / rate.numerator * rate.denominator;
        // Proves that the division above lost nothing: at 30000/1001 a frame is 8475667200 ticks,
        // and times 30000 that equals T * 1001. If a new rate fails here, the exact comparisons
        // below do not apply to it.
        ASSERT_EQ(frameTicks * rate.numerator, T * rate.denominator);
        // One frame fewer than int64 could hold, so ticks plus a frame still fits. At 25/1 the
        // limit is 907755026 frames and largest is 907755025.
        const std::int64_t largest = (INT64_MAX - frameTicks) / frameTicks;
        // Zero is not in the list because it is written as a plain "0" without a rate, which would
        // break the text comparison below.
        const std::int64_t frameCounts[] = {
            1, -1, 2, 29, 1000, -12345, 86400 * 60, 100000007, -largest, largest, largest / 3};
        for (const std::int64_t frames : frameCounts) {
            const std::string count = std::to_string(frames);
            // The count carries no rate here, so the one supplied in the arguments decides the
            // ticks.
            const std::int64_t ticks = Ops::ConvertExternalTimeStringToTicks(
                count.c_str(), rate.numerator, rate.denominator, T);
            // Stops at the first mismatch, since the remaining steps all start from this tick
            // value.
            ASSERT_EQ(ticks, frames * frameTicks) << count << " at " << rate.numerator;

            std::string text;
            Ops::ConvertTicksToExternalTimeString(&text, ticks, rate.numerator, rate.denominator, T,
                                                  true);
            std::string rateText;
            Ops::CreateExternalFrameRateString(&rateText, rate.numerator, rate.denominator);
            // The text must be exactly the count followed by the rate: 29 frames at 30000/1001
            // give "29f30000s1001", and at 24/1 "29f24".
            EXPECT_EQ(text, count + rateText);

            // Starting from 1/1, the right ticks and rate can only come from what the text says.
            std::int64_t n = 1;
            std::int64_t d = 1;
            EXPECT_EQ(Ops::ConvertExternalTimeStringToTicks(text.c_str(), &n, &d, T), ticks)
                << text;
            EXPECT_EQ(n, rate.numerator);
            EXPECT_EQ(d, rate.denominator);

            // And as a part string at that rate.
            std::string part;
            // The duration is a single frame at the same rate, so 29 frames at 25/1 become
            // "/c/time:29f25d1f25".
            Ops::CreatePartString(&part, ticks, rate.numerator, rate.denominator, frameTicks,
                                  rate.numerator, rate.denominator, Ops::TIME_UNSPECIFIED, "/c");
            std::int64_t start = 0;
            std::int64_t duration = 0;
            std::int64_t sn = 1, sd = 1, dn = 1, dd = 1;
            std::string path;
            Ops::ParsePart(part.c_str(), &start, &sn, &sd, &duration, &dn, &dd,
                           Ops::TIME_UNSPECIFIED, &path);
            EXPECT_EQ(path, "/c");
            EXPECT_EQ(start, ticks) << part;
            EXPECT_EQ(duration, frameTicks) << part;
        }
    }
}

TEST(RoundTrip, ExtremeArgumentsStayDefined) {
    // Used for the ticks and for both halves of the rate, which gives 15 * 15 * 15 = 3375
    // combinations, each tried with 5 scales. Zeros, negatives and both ends of the range meet in
    // the divisions, products and negations.
    const std::int64_t values[] = {0,
                                   1,
                                   -1,
                                   2,
                                   11,
                                   25,
                                   1001,
                                   T,
                                   -T,
                                   2 * T,
                                   T + 1,
                                   INT64_MAX,
                                   INT64_MIN,
                                   INT64_MAX - 1,
                                   INT64_MIN + 1};
    for (const std::int64_t ticks : values) {
        for (const std::int64_t n : values) {
            for (const std::int64_t d : values) {
                for (const std::int64_t scale :
                     {T, std::int64_t{1}, std::int64_t{0}, INT64_MAX, INT64_MIN}) {
                    std::string text;
                    Ops::ConvertTicksToExternalTimeString(&text, ticks, n, d, scale, true);
                    // 7 is not among the values, so a rate that was not read from the text cannot
                    // match by accident.
                    std::int64_t readN = 7;
                    std::int64_t readD = 7;
                    // The ticks are not compared, because rounding, clamping or a scale without
                    // seconds may change them. The rate is copied as given, so it is what has to
                    // survive.
                    Ops::ConvertExternalTimeStringToTicks(text.c_str(), &readN, &readD, scale);
                    // These two are written as "0" and "maximum" with no rate, which would leave
                    // the 7s in place.
                    if (ticks != 0 && ticks != Ops::TIME_UNSPECIFIED) {
                        // The rate written is the caller's, and reads back as given.
                        ASSERT_EQ(readN, n) << text;
                        ASSERT_EQ(readD, d) << text;
                    }
                }
                std::string part;
                // The duration uses the rate upside down, so one call covers two different rates.
                // With a default of 0, an open duration is written out and has to be parsed too.
                Ops::CreatePartString(&part, ticks, n, d, ticks, d, n, 0, "/p");
                std::int64_t start = 0;
                std::int64_t duration = 0;
                // The same pair of rates is supplied for reading, so bare counts are converted
                // with extreme rates as well.
                std::int64_t sn = n, sd = d, dn = d, dd = n;
                std::string path;
                Ops::ParsePart(part.c_str(), &start, &sn, &sd, &duration, &dn, &dd, 0, &path);
                // The path is the one part that no rounding or clamping can alter, so it must come
                // back exactly for every combination.
                ASSERT_EQ(path, "/p") << part;
            }
        }
    }
}

}  // namespace
}  // namespace teshtemporalxmp
