// Tracks: construction, start-time order of markers, hinted insertion among equal starts,
// removal, and deep copies.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace teshtemporalxmp {
namespace {

using Info = XMPTemporalMetadataInfo;
constexpr std::int64_t kSec = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

Info Marker(const char* name, std::int64_t start, std::int64_t duration = 0) {
    return Info(name, "", start, duration, "", "", "", "", {}, "", "");
}

// Marker names in iteration order, space-separated; also checks each key is the stored start.
std::string Names(const XMPTrack& track) {
    std::string names;
    for (const auto& entry : track.GetMarkers()) {
        EXPECT_EQ(entry.first, entry.second.GetStartTime());
        if (!names.empty()) {
            names += ' ';
        }
        names += *entry.second.GetMarkerFieldPtr(Info::kInfoField_Name);
    }
    return names;
}

std::string Text(void (XMPTrack::*get)(std::string*) const, const XMPTrack& track) {
    std::string out = "previous";
    (track.*get)(&out);
    return out;
}

TEST(Track, ConstructorsSetNameTypeAndRate) {
    const struct {
        XMPTrack track;
        const char* name;
        const char* type;
        std::int64_t num, den;
    } rows[] = {
        {XMPTrack(), "", "", 1, 1},
        {XMPTrack(25), "", "", 25, 1},
        {XMPTrack(30000, 1001), "", "", 30000, 1001},
        {XMPTrack("Scenes", 24, 1), "Scenes", "", 24, 1},
        {XMPTrack("Scenes", "Chapter", 48000, 1), "Scenes", "Chapter", 48000, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.num);
        EXPECT_EQ(Text(&XMPTrack::GetTrackName, row.track), row.name);
        EXPECT_EQ(Text(&XMPTrack::GetTrackType, row.track), row.type);
        EXPECT_EQ(row.track.GetFrameRateNumerator(), row.num);
        EXPECT_EQ(row.track.GetFrameRateDenominator(), row.den);
        EXPECT_TRUE(row.track.GetMarkers().empty());
    }
    XMPTrack track;
    track.SetTrackName("Cues");
    track.SetTrackType("Cue");
    EXPECT_EQ(Text(&XMPTrack::GetTrackName, track), "Cues");
    EXPECT_EQ(Text(&XMPTrack::GetTrackType, track), "Cue");
}

TEST(Track, MarkersIterateInStartOrder) {
    XMPTrack track;
    track.AddMarker(Marker("3s", 3 * kSec));
    track.AddMarker(Marker("1s", 1 * kSec));
    track.AddMarker(Marker("2s", 2 * kSec));
    EXPECT_EQ(Names(track), "1s 2s 3s");

    XMPTrack edges;
    edges.AddMarker(Marker("open", kOpen));
    edges.AddMarker(Marker("zero", 0));
    edges.AddMarker(Marker("late", kOpen - 1));
    edges.AddMarker(Marker("negative", -1));
    // Reversed: 10 s back by 12 s starts at -2 s, before the -1 tick marker.
    edges.AddMarker(Marker("reversed", 10 * kSec, -12 * kSec));
    EXPECT_EQ(Names(edges), "reversed negative zero late open");
    EXPECT_EQ(edges.MarkerListIteratorBegin()->first, -2 * kSec);
}

TEST(Track, EqualStartsKeepInsertionOrder) {
    XMPTrack track;
    track.AddMarker(Marker("A", 5 * kSec));
    track.AddMarker(Marker("x", 9 * kSec));
    track.AddMarker(Marker("B", 5 * kSec));
    track.AddMarker(Marker("y", 1 * kSec));
    track.AddMarker(Marker("C", 5 * kSec));
    EXPECT_EQ(Names(track), "y A B C x");
}

TEST(Track, HintedInsertionPlacesAmongEqualStarts) {
    // Existing markers are named a, b, c, ... in key order; the new one is N. The hint is the
    // index of a marker in iteration order, or the count of markers for the end position.
    const struct {
        std::vector<std::int64_t> keys;
        std::size_t hint;
        std::int64_t key;
        const char* expected;
    } rows[] = {
        {{}, 0, 5, "N"},
        // First position: goes first when not after the first key, else as unhinted.
        {{5}, 0, 5, "N a"},
        {{5, 5}, 0, 5, "N a b"},
        {{5}, 0, 3, "N a"},
        {{5, 5}, 0, 6, "a b N"},
        {{3, 5, 5}, 0, 5, "a b c N"},
        // End position: goes last when not before the last key, else as unhinted.
        {{5, 5}, 2, 5, "a b N"},
        {{5, 7}, 2, 5, "a N b"},
        {{5, 7, 7}, 3, 7, "a b c N"},
        {{5, 7, 7}, 3, 6, "a N b c"},
        // Middle, just before the hinted marker: predecessor <= key <= hinted.
        {{5, 5, 5}, 1, 5, "a N b c"},
        {{5, 5, 5}, 2, 5, "a b N c"},
        {{3, 5}, 1, 4, "a N b"},
        {{5, 8, 8, 8}, 3, 8, "a b c N d"},
        // Middle, just after it: hinted <= key <= successor, or the hinted is the last.
        {{3, 5, 6, 6}, 1, 6, "a b N c d"},
        {{5, 5, 8, 8}, 1, 8, "a b N c d"},
        {{3, 5}, 1, 7, "a b N"},
        // Middle, neither: as unhinted, after every equal key.
        {{1, 5, 5}, 2, 3, "a N b c"},
        {{1, 5, 6}, 1, 8, "a b c N"},
        {{1, 5, 9}, 1, 0, "N a b c"},
        {{1, 5, 7, 9, 9}, 1, 9, "a b c d e N"},
    };
    for (const auto& row : rows) {
        XMPTrack track;
        std::string name = "a";
        for (std::int64_t key : row.keys) {
            track.AddMarker(Marker(name.c_str(), key));
            ++name[0];
        }
        SCOPED_TRACE(testing::Message()
                     << Names(track) << " hint " << row.hint << " key " << row.key);
        ASSERT_LE(row.hint, row.keys.size());
        track.AddMarker(std::next(track.MarkerListIteratorBegin(), row.hint), Marker("N", row.key));
        EXPECT_EQ(Names(track), row.expected);
    }
}

TEST(Track, RemovingLeavesOtherIteratorsValid) {
    XMPTrack track;
    track.AddMarker(Marker("A", 5));
    track.AddMarker(Marker("B", 5));
    track.AddMarker(Marker("C", 5));
    const XMPTrack::MarkerIterator a = track.MarkerListIteratorBegin();
    const XMPTrack::MarkerIterator c = std::next(a, 2);
    track.RemoveMarker(std::next(a));
    EXPECT_EQ(Names(track), "A C");
    track.AddMarker(c, Marker("D", 5));
    EXPECT_EQ(Names(track), "A D C");
    EXPECT_EQ(*a->second.GetMarkerFieldPtr(Info::kInfoField_Name), "A");
    EXPECT_EQ(*c->second.GetMarkerFieldPtr(Info::kInfoField_Name), "C");

    track.ClearMarkers();
    EXPECT_TRUE(track.MarkerListIteratorBegin() == track.MarkerListIteratorEnd());
    const XMPTrack& constTrack = track;
    EXPECT_TRUE(constTrack.MarkerListIteratorBegin() == constTrack.MarkerListIteratorEnd());
}

TEST(Track, AddedMarkerIsTheTracksOwnCopy) {
    XMPTrack track;
    Info marker = Marker("before", 2 * kSec);
    track.AddMarker(marker);
    track.AddMarker(track.MarkerListIteratorEnd(), marker);
    marker = Marker("after", 7 * kSec);
    EXPECT_EQ(Names(track), "before before");
    EXPECT_EQ(track.MarkerListIteratorBegin()->first, 2 * kSec);
}

TEST(Track, CopiesAndAssignmentsAreDeep) {
    XMPTrack source("Scenes", "Chapter", 30000, 1001);
    source.AddMarker(Marker("B", 5));
    source.AddMarker(Marker("C", 9));
    // Placed first among equal starts by its hint: a copy must keep that order.
    source.AddMarker(source.MarkerListIteratorBegin(), Marker("A", 5));
    ASSERT_EQ(Names(source), "A B C");

    XMPTrack assigned("Old", "Other", 25, 1);
    assigned.AddMarker(Marker("old", 1));
    assigned = source;
    XMPTrack constructed(source);

    for (const XMPTrack* copy : {&assigned, &constructed}) {
        EXPECT_NE(copy->GetMarkers().begin()->second.GetMarkerFieldPtr(Info::kInfoField_Name),
                  source.GetMarkers().begin()->second.GetMarkerFieldPtr(Info::kInfoField_Name));
    }
    source.SetTrackName("Changed");
    source.SetTrackType("Changed");
    source.RemoveMarker(source.MarkerListIteratorBegin());
    source.AddMarker(Marker("D", 0));
    source = XMPTrack();  // the source's markers are destroyed; ASan would see a shared one

    for (const XMPTrack* copy : {&assigned, &constructed}) {
        EXPECT_EQ(Text(&XMPTrack::GetTrackName, *copy), "Scenes");
        EXPECT_EQ(Text(&XMPTrack::GetTrackType, *copy), "Chapter");
        EXPECT_EQ(copy->GetFrameRateNumerator(), 30000);
        EXPECT_EQ(copy->GetFrameRateDenominator(), 1001);
        EXPECT_EQ(Names(*copy), "A B C");
    }

    XMPTrack moved(std::move(constructed));
    EXPECT_EQ(Names(moved), "A B C");
}

}  // namespace
}  // namespace teshtemporalxmp
