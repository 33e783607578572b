// Marker and cue point records: reversal of negative durations, the string-field numbering,
// the reportback forms and deep copies.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace teshtemporalxmp {
namespace {

using Info = XMPTemporalMetadataInfo;
// Checks how a temporal metadata record stores what its constructors receive, in its three forms:
// marker, marker reportback and level reportback. The helpers RatedMarker, ShortMarker and
// MarkerReportback build records with recognisable values, which the tests read back through the
// getters. Marker constructors turn a negative duration round so that the record starts at its
// earlier end, while the reportback forms keep the numbers as given. Further tests fix the
// numbering of the string fields, the order of cue point parameters and the independence of
// copies.
constexpr std::int64_t kSec = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The start rate and the duration rate differ, so a record that mixed them up would be noticed.
// The empty braces are the cue point parameter list.
Info RatedMarker(std::int64_t start, std::int64_t duration) {
    return Info("n", "c", start, 30000, 1001, duration, 25, 1, "Chapter", "loc", "tgt", "cue", {},
                "spk", "0.5");
}

// Same texts as RatedMarker, but through the constructor without frame rates, so both can be held
// to the same expectations.
Info ShortMarker(std::int64_t start, std::int64_t duration) {
    return Info("n", "c", start, duration, "Chapter", "loc", "tgt", "cue", {}, "spk", "0.5");
}

// Reversal stores start plus duration as the start and the negated duration as the duration, and
// leaves a note in the part mapping field. Zero and unspecified durations are not reversed and
// leave that field empty.
TEST(MarkerRecord, NegativeDurationIsStoredFromItsEarlierEnd) {
    struct Row {
        std::int64_t start, duration;
        std::int64_t storedStart, storedDuration;
        const char* mapping;
    };
    // First row: 10 s with -4 s becomes 6 s with 4 s. In the eighth, the start would be one below
    // the minimum and is held at it, while the duration stays 2. In the last, the start fits
    // exactly, but the minimum has no positive counterpart in 64 bits, so the duration becomes
    // kOpen.
    const Row rows[] = {
        {10 * kSec, -4 * kSec, 6 * kSec, 4 * kSec, "(debug:reversed)"},
        {2540160000000, -1016064000000, 1524096000000, 1016064000000, "(debug:reversed)"},
        {0, -1, -1, 1, "(debug:reversed)"},
        {-kSec, -kSec, -2 * kSec, kSec, "(debug:reversed)"},
        {10 * kSec, 0, 10 * kSec, 0, ""},
        {10 * kSec, kOpen, 10 * kSec, kOpen, ""},
        {kOpen, 5 * kSec, kOpen, 5 * kSec, ""},
        // Ranges reaching past the 64-bit range saturate instead of wrapping.
        {kMin + 1, -2, kMin, 2, "(debug:reversed)"},
        {0, kMin, kMin, kOpen, "(debug:reversed)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << " " << row.duration);
        for (const Info& m :
             {RatedMarker(row.start, row.duration), ShortMarker(row.start, row.duration)}) {
            EXPECT_EQ(m.GetStartTime(), row.storedStart);
            EXPECT_EQ(m.GetDuration(), row.storedDuration);
            EXPECT_EQ(*m.GetMarkerFieldPtr(Info::kInfoField_ReportedPartMapping), row.mapping);
            EXPECT_EQ(m.GetInfoForm(), Info::kInfoForm_Marker);
        }
    }
}

TEST(MarkerRecord, RatesAreKeptAsPassedOrZero) {
    // Negative, zero and positive durations are tried because a reversal must not swap the rates,
    // even though the new start is computed from the duration.
    for (std::int64_t duration : {-4 * kSec, 0 * kSec, 4 * kSec}) {
        const Info rated = RatedMarker(10 * kSec, duration);
        EXPECT_EQ(rated.GetStartTimeFrameRateNumerator(), 30000);
        EXPECT_EQ(rated.GetStartTimeFrameRateDenominator(), 1001);
        EXPECT_EQ(rated.GetDurationFrameRateNumerator(), 25);
        EXPECT_EQ(rated.GetDurationFrameRateDenominator(), 1);

        const Info bare = ShortMarker(10 * kSec, duration);
        // Without rates both parts are 0, the denominator included, so code reading a record has
        // to check before it divides.
        EXPECT_EQ(bare.GetStartTimeFrameRateNumerator(), 0);
        EXPECT_EQ(bare.GetStartTimeFrameRateDenominator(), 0);
        EXPECT_EQ(bare.GetDurationFrameRateNumerator(), 0);
        EXPECT_EQ(bare.GetDurationFrameRateDenominator(), 0);

        // A marker carries no report: clipped range 0, reported strings empty.
        for (const Info* m : {&rated, &bare}) {
            EXPECT_EQ(m->GetReportedClippedStartTime(), 0);
            EXPECT_EQ(m->GetReportedClippedDuration(), 0);
            // The part mapping field is absent from this list because the reversed -4 s marker
            // carries its debug note there.
            for (Info::_infoFieldEnum f :
                 {Info::kInfoField_ReportedContainingInstanceID, Info::kInfoField_ReportedTrackName,
                  Info::kInfoField_ReportedTrackType,
                  Info::kInfoField_ComponentMetadataInstanceId}) {
                EXPECT_EQ(*m->GetMarkerFieldPtr(f), "") << f;
            }
        }
    }
}

// Every string field holds its own name as text, so that a swapped mapping shows.
Info MarkerReportback(std::int64_t duration) {
    const std::vector<XMPCuePointParam> params = {{"k1", "v1"}, {"k2", "v2"}};
    // Start 7, the clipped range of 3 and 2, and the two rates are distinct numbers, so values
    // stored in the wrong place show up as well.
    return Info("name", "comment", "containing", "trackName", "trackType", 7, 30000, 1001, duration,
                24, 1, 3, 2, "mapping", "markerType", "location", "target", "cuePointType", params,
                "speaker", "probability");
}

TEST(MarkerRecord, FieldNumbersSelectTheirStrings) {
    const Info m = MarkerReportback(5);
    // Plain integers instead of enumerators pin the numeric values themselves. They do not follow
    // the constructor's argument order: the mapping is number 3, although it is passed after the
    // container and track texts. Number 13 is a valid field that this form leaves empty.
    const struct {
        int field;
        const char* text;
    } rows[] = {
        {1, "name"},      {2, "comment"},       {3, "mapping"},    {4, "containing"},
        {5, "trackName"}, {6, "trackType"},     {7, "markerType"}, {8, "location"},
        {9, "target"},    {10, "cuePointType"}, {11, "speaker"},   {12, "probability"},
        {13, ""},
    };
    for (const auto& row : rows) {
        const auto field = static_cast<Info::_infoFieldEnum>(row.field);
        // Filled beforehand, so a getter that returned without writing would be caught.
        std::string out = "previous";
        m.GetMarkerField(&out, field);
        EXPECT_EQ(out, row.text) << row.field;
        ASSERT_NE(m.GetMarkerFieldPtr(field), nullptr) << row.field;
        EXPECT_EQ(*m.GetMarkerFieldPtr(field), row.text) << row.field;
        // The pointer designates the record's own string: stable across calls.
        EXPECT_EQ(m.GetMarkerFieldPtr(field), m.GetMarkerFieldPtr(field));
    }
    // Outside 1 to 13 the getters differ: the copying one clears the string, the other returns
    // null. Only the null pointer tells an unknown number from an empty field.
    for (int outside : {0, 14, -1, 1000}) {
        const auto field = static_cast<Info::_infoFieldEnum>(outside);
        std::string out = "previous";
        m.GetMarkerField(&out, field);
        EXPECT_EQ(out, "") << outside;
        EXPECT_EQ(m.GetMarkerFieldPtr(field), nullptr) << outside;
    }
}

TEST(MarkerRecord, MarkerReportbackStoresEveryArgumentUnreversed) {
    // Reversal would turn start 7 and duration -5 into 2 and 5 and replace the mapping text; in
    // this form the values have to come back untouched.
    const Info m = MarkerReportback(-5);
    EXPECT_EQ(m.GetInfoForm(), Info::kInfoForm_MarkerReportback);
    EXPECT_EQ(m.GetStartTime(), 7);
    EXPECT_EQ(m.GetStartTimeFrameRateNumerator(), 30000);
    EXPECT_EQ(m.GetStartTimeFrameRateDenominator(), 1001);
    EXPECT_EQ(m.GetDuration(), -5);
    EXPECT_EQ(m.GetDurationFrameRateNumerator(), 24);
    EXPECT_EQ(m.GetDurationFrameRateDenominator(), 1);
    EXPECT_EQ(m.GetReportedClippedStartTime(), 3);
    EXPECT_EQ(m.GetReportedClippedDuration(), 2);
    EXPECT_EQ(*m.GetMarkerFieldPtr(Info::kInfoField_ReportedPartMapping), "mapping");
    // Asserted, since the next line indexes the second element.
    ASSERT_EQ(m.GetCuePointParamList().size(), 2u);
    EXPECT_EQ(*m.GetCuePointParamList()[1].GetKeyPtr(), "k2");
}

TEST(MarkerRecord, LevelReportbackLeavesUnnamedFieldsEmpty) {
    // The first argument ends up in the name field and the last in the component metadata instance
    // field. The duration of -9 is kept; reversed, the record would start at -2.
    const Info m("level", "containing", 7, 25, 1, -9, 30, 1, 3, 2, "mapping", "instance");
    EXPECT_EQ(m.GetInfoForm(), Info::kInfoForm_ComponentMetadataReportback);
    EXPECT_EQ(m.GetStartTime(), 7);
    EXPECT_EQ(m.GetStartTimeFrameRateNumerator(), 25);
    EXPECT_EQ(m.GetStartTimeFrameRateDenominator(), 1);
    EXPECT_EQ(m.GetDuration(), -9);
    EXPECT_EQ(m.GetDurationFrameRateNumerator(), 30);
    EXPECT_EQ(m.GetDurationFrameRateDenominator(), 1);
    EXPECT_EQ(m.GetReportedClippedStartTime(), 3);
    EXPECT_EQ(m.GetReportedClippedDuration(), 2);
    EXPECT_TRUE(m.GetCuePointParamList().empty());
    // Going through the whole range lets the default branch catch an argument that also landed in
    // a field not named here.
    for (int f = 1; f <= 13; ++f) {
        const std::string& text = *m.GetMarkerFieldPtr(static_cast<Info::_infoFieldEnum>(f));
        switch (f) {
            case Info::kInfoField_Name:
                EXPECT_EQ(text, "level");
                break;
            case Info::kInfoField_ReportedContainingInstanceID:
                EXPECT_EQ(text, "containing");
                break;
            case Info::kInfoField_ReportedPartMapping:
                EXPECT_EQ(text, "mapping");
                break;
            case Info::kInfoField_ComponentMetadataInstanceId:
                EXPECT_EQ(text, "instance");
                break;
            default:
                EXPECT_EQ(text, "") << f;
        }
    }
}

TEST(CuePointParam, GettersCopyAndPointAtTheSameTexts) {
    const XMPCuePointParam p("key", "value");
    std::string key = "previous", value = "previous";
    p.GetKey(&key);
    p.GetValue(&value);
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "value");
    EXPECT_EQ(*p.GetKeyPtr(), "key");
    EXPECT_EQ(*p.GetValuePtr(), "value");
    // The pointer leads to the parameter's own text, not to the string the caller passed for the
    // copy.
    EXPECT_NE(p.GetKeyPtr(), &key);
}

TEST(MarkerRecord, ParameterListKeepsOrderAndDuplicates) {
    // The key speed appears twice with different values, so storage that merged or sorted by key
    // would fail.
    const std::vector<XMPCuePointParam> params = {{"speed", "1"}, {"mode", "a"}, {"speed", "2"}};
    const Info m("n", "", 0, 0, "", "", "", "", params, "", "");
    const auto& list = m.GetCuePointParamList();
    ASSERT_EQ(list.size(), 3u);
    const char* expected[][2] = {{"speed", "1"}, {"mode", "a"}, {"speed", "2"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(*list[i].GetKeyPtr(), expected[i][0]);
        EXPECT_EQ(*list[i].GetValuePtr(), expected[i][1]);
    }
}

TEST(MarkerRecord, CopiesOwnTheirStringsAndParameters) {
    // Held by pointer so that it can be destroyed while the copies live on.
    auto original = std::make_unique<Info>(MarkerReportback(-5));
    const Info copy(*original);
    // Starts out as a plain marker with other times and no parameters, so the assignment has to
    // replace the form, the numbers, the texts and the list.
    Info assigned = ShortMarker(1, 1);
    assigned = *original;
    // Equal texts would not reveal sharing, so the addresses of the strings are compared while the
    // original still exists.
    const std::string* originalName = original->GetMarkerFieldPtr(Info::kInfoField_Name);
    const std::string* originalKey = original->GetCuePointParamList()[0].GetKeyPtr();
    const Info* const copies[] = {&copy, &assigned};
    for (const Info* m : copies) {
        EXPECT_NE(m->GetMarkerFieldPtr(Info::kInfoField_Name), originalName);
        EXPECT_NE(m->GetCuePointParamList()[0].GetKeyPtr(), originalKey);
    }
    original.reset();  // under ASan, any string still shared with the original would show
    for (const Info* m : copies) {
        // Read after the original is gone, so form, duration, texts and parameters must come from
        // the copies themselves.
        EXPECT_EQ(m->GetInfoForm(), Info::kInfoForm_MarkerReportback);
        EXPECT_EQ(m->GetDuration(), -5);
        EXPECT_EQ(*m->GetMarkerFieldPtr(Info::kInfoField_Probability), "probability");
        ASSERT_EQ(m->GetCuePointParamList().size(), 2u);
        EXPECT_EQ(*m->GetCuePointParamList()[0].GetKeyPtr(), "k1");
        EXPECT_EQ(*m->GetCuePointParamList()[1].GetValuePtr(), "v2");
    }
}

}  // namespace
}  // namespace teshtemporalxmp
