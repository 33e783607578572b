// XMP_DateTime: the ISO 8601 forms in and out, and what is refused.

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"

namespace {

// Each row is parsed by FromISO8601 and written again by ToISO8601; the result must equal out, or
// the input itself where out is null.
TEST(DateTime, RoundTrips) {
    struct Row {
        const char* in;
        const char* out;  // null: same as in
    };
    // The rows with a second string show how output is normalised: missing seconds become ":00",
    // "24.500" loses its trailing zeros, a tenth fraction digit is dropped, and "+00:00" is
    // written as "Z". A date keeps the precision it came with, so "2026-12" gains no day.
    const Row rows[] = {
        {"2026", nullptr},
        {"2026-12", nullptr},
        {"2026-12-22", nullptr},
        {"2026-12-22T13:39", "2026-12-22T13:39:00"},
        {"2026-12-22T13:39:24", nullptr},
        {"2026-12-22T13:39:24.5+01:00", nullptr},
        {"2026-12-22T13:39:24.500-05:30", "2026-12-22T13:39:24.5-05:30"},
        {"2026-12-22T13:39:24.123456789Z", nullptr},
        {"2026-12-22T13:39:24.1234567891Z", "2026-12-22T13:39:24.123456789Z"},
        {"2026-12-22T00:00:00+00:00", "2026-12-22T00:00:00Z"},
        {"2024-02-29", nullptr},
        {"0000-01-01", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        XMP_DateTime dt = XMP_DateTime::FromISO8601(row.in);
        std::string out;
        dt.ToISO8601(&out);
        EXPECT_EQ(out, row.out ? row.out : row.in);
    }
    // The rows compare text only, so a parsing slip undone by the writer would go unseen. Here the
    // fields are read directly: ".5" must be stored as 500000000 nanoseconds, not as 5.
    XMP_DateTime dt = XMP_DateTime::FromISO8601("2026-12-22T13:39:24.5+01:00");
    EXPECT_EQ(dt.year, 2026);
    EXPECT_EQ(dt.month, 12);
    EXPECT_EQ(dt.day, 22);
    EXPECT_EQ(dt.hour, 13);
    EXPECT_EQ(dt.minute, 39);
    EXPECT_EQ(dt.second, 24);
    EXPECT_EQ(dt.nanoSecond, 500000000);
    EXPECT_TRUE(dt.hasDate && dt.hasTime && dt.hasTimeZone);
    EXPECT_EQ(dt.tzSign, 1);
    EXPECT_EQ(dt.tzHour, 1);
    EXPECT_EQ(dt.tzMinute, 0);
    XMP_DateTime year = XMP_DateTime::FromISO8601("2026");
    EXPECT_TRUE(year.hasDate);
    EXPECT_FALSE(year.hasTime);
    // A part that was not given stays 0, which is how a bare year differs from January.
    EXPECT_EQ(year.month, 0);
}

TEST(DateTime, RefusesMalformedText) {
    // Near misses of accepted forms: 2023-02-29 fails where 2024-02-29 passes because only 2024 is
    // a leap year, hour 24 and minute 60 are one past their range, and "ZZ" leaves text after a
    // complete zone.
    const char* bad[] = {"",
                         "26",
                         "2026-13",
                         "2026-02-30",
                         "2023-02-29",
                         "2026-1-5",
                         "2026-12-22T",
                         "2026-12-22T24:00",
                         "2026-12T10:00",
                         "2026-12-22T10:60",
                         "2026-12-22T10:00:00.",
                         "2026-12-22T10:00+1:00",
                         "2026-12-22T10:00+01:00x",
                         "2026-12-22 10:00",
                         "2026-12-22T10:00:00ZZ"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        core_test::ExpectError([&] { XMP_DateTime::FromISO8601(text); }, kXMPErr_BadValue,
                               std::string("bad date-time '") + text + "'");
    }
    // Fields can be set without the parser, so the writer has to check ranges itself.
    XMP_DateTime dt;
    dt.year = 2026;
    dt.month = 13;
    std::string out;
    core_test::ExpectError([&] { dt.ToISO8601(&out); }, kXMPErr_BadValue, "month 13");
}

TEST(DateTime, CurrentIsComplete) {
    XMP_DateTime now = XMP_DateTime::CurrentDateTime();
    EXPECT_TRUE(now.hasDate && now.hasTime && now.hasTimeZone);
    EXPECT_GE(now.year, 2024);
    std::string text;
    now.ToISO8601(&text);
    // Equal nanoseconds after the round trip require all significant fraction digits to be
    // written.
    XMP_DateTime back = XMP_DateTime::FromISO8601(text.c_str());
    EXPECT_EQ(back.second, now.second);
    EXPECT_EQ(back.nanoSecond, now.nanoSecond);
    EXPECT_EQ(back.tzSign, now.tzSign);
}

}  // namespace
