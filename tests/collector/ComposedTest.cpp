// A composition three levels deep, with a retimed, a reversed and a masked placement, composed
// through the ingredient adder and saved (part strings, partMapping, maskMarkers, a flat
// pantry of copies without pantries of their own), collects to the same marker records as
// one flat document whose markers were placed by hand at the mapped times.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPTrack.hpp>

#include "CollectorFixtures.hpp"

namespace collector_test {
namespace {

using teshtemporalxmp::XMPTrack;

struct Timed {
    const char* name;
    std::int64_t start;
    std::int64_t duration;
};

// A document with one track of markers at 10 frames per second, written by the track list.
TXMPMeta Document(const char* instanceID, const std::vector<Timed>& markers) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmpMM, "InstanceID", instanceID);
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    XMPTrack track("Notes", "Comment", 10, 1);
    for (const Timed& m : markers) {
        track.AddMarker(
            Info(m.name, "", m.start, 10, 1, m.duration, 10, 1, "", "", "", "", {}, "", ""));
    }
    doc.AddTrack("Notes", track);
    doc.PrepareForSave("video/mp4");
    return meta;
}

// Places ingredient's fromStart..+fromDuration at toStart..+toDuration of parent, in ticks
// written as whole-second rates, through the document object and a save: a negative duration
// runs back from its start and flips the mapping, and the ingredient's pantry comes along
// flat, each InstanceID once.
void Place(TXMPMeta* parent, const TXMPMeta& ingredient, std::int64_t toStart,
           std::int64_t toDuration, std::int64_t fromStart, std::int64_t fromDuration,
           bool reversed, bool maskMarkers) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(parent, "video/mp4");
    const char* mapping = reversed ? "linear-reversed" : "linear";
    if (maskMarkers) {
        doc.AddIngredientXMPTemporal(ingredient, toStart, 1, 1, toDuration, 1, 1, fromStart, 1, 1,
                                     fromDuration, 1, 1, nullptr, nullptr, mapping, true);
    } else {
        doc.AddIngredientXMPTemporal(ingredient, toStart, toDuration, fromStart, fromDuration,
                                     nullptr, nullptr, mapping);
    }
    doc.PrepareForSave("video/mp4");
}

// Marker records as name, times and rates, in result order; the mapping apart.
struct Seen {
    std::vector<std::string> markers;
    std::vector<std::string> reversedNames;
};

Seen MarkersOf(const TXMPMeta& xmp, std::int64_t start, std::int64_t duration) {
    const Collector collector(Collector::kCollect_Default | Collector::kCollect_NormalizeReversed,
                              xmp, start, duration);
    Seen seen;
    for (const auto& [key, info] : collector.GetXMPTemporalMetadataInfoCollection()) {
        if (info.GetInfoForm() != Info::kInfoForm_MarkerReportback) {
            continue;
        }
        const std::string& name = Field(info, Info::kInfoField_Name);
        seen.markers.push_back(name + " " + Ticks(info.GetStartTime()) + "+" +
                               Ticks(info.GetDuration()) + " [" + Ticks(key) + "+" +
                               Ticks(info.GetReportedClippedDuration()) + "] rates " +
                               std::to_string(info.GetStartTimeFrameRateNumerator()) + "/" +
                               std::to_string(info.GetDurationFrameRateNumerator()));
        if (Field(info, Info::kInfoField_ReportedPartMapping) == "linear-reversed") {
            seen.reversedNames.push_back(name);
        }
    }
    return seen;
}

TEST(Composed, ThreeLevelsCollectAsMarkersPlacedByHand) {
    // D's 10..14 s onto C's 1..3 s (ratio 0.5); C's 0..4 s reversed onto A's 2..6 s; A's
    // 0..10 s onto B's 10..30 s (ratio 2). On B's timeline: A's t at 10 + 2t, C's t at
    // 22 - 2t, D's t at 30 - t. E, masked, places D again inside the window.
    const TXMPMeta d = Document("xmp.iid:D", {{"d1", Sec(11), Sec(1)}, {"d2", Sec(13), Sec(1, 2)}});
    TXMPMeta c = Document("xmp.iid:C", {{"c1", Sec(1, 2), Sec(1)}, {"c2", Sec(3), Sec(1, 2)}});
    Place(&c, d, Sec(1), Sec(2), Sec(10), Sec(4), false, false);
    TXMPMeta a = Document("xmp.iid:A", {{"a1", Sec(1), Sec(1)}, {"a2", Sec(4), Sec(1, 2)}});
    // Given end first, as a host may: from 4 s back to 0 s.
    Place(&a, c, Sec(2), Sec(4), Sec(4), -Sec(4), false, false);
    TXMPMeta e = Document("xmp.iid:E", {{"e1", Sec(1), Sec(1)}});
    Place(&e, d, Sec(0), Sec(4), Sec(10), Sec(4), false, false);
    TXMPMeta b = Document("xmp.iid:B", {{"b1", Sec(5), Sec(30)}});
    Place(&b, a, Sec(10), Sec(20), 0, Sec(10), false, false);
    Place(&b, e, Sec(15), Sec(5), 0, Sec(5), false, true);
    ASSERT_EQ(4, b.CountArrayItems(kXMP_NS_xmpMM, "Pantry"));  // D, C, A, E, each once

    const TXMPMeta flat = Document("xmp.iid:F", {{"b1", Sec(5), Sec(30)},
                                                 {"a1", Sec(12), Sec(2)},
                                                 {"a2", Sec(18), Sec(1)},
                                                 {"c1", Sec(19), Sec(2)},
                                                 {"c2", Sec(15), Sec(1)},
                                                 {"d1", Sec(18), Sec(1)},
                                                 {"d2", Sec(33, 2), Sec(1, 2)}});

    // A window that cuts through b1, c1, c2 and D's placement and misses a1.
    const std::pair<std::int64_t, std::int64_t> windows[] = {{Sec(31, 2), Sec(5)}, {0, kOpen}};
    for (const auto& [start, duration] : windows) {
        SCOPED_TRACE(Ticks(start) + "+" + Ticks(duration));
        const Seen composed = MarkersOf(b, start, duration);
        const Seen byHand = MarkersOf(flat, start, duration);
        EXPECT_EQ(byHand.markers, composed.markers);
        EXPECT_EQ(start == 0 ? 7u : 6u, composed.markers.size());
        EXPECT_EQ(std::vector<std::string>{}, byHand.reversedNames);
    }
    EXPECT_EQ((std::vector<std::string>{
                  "b1 5s+30s [15.5s+5s] rates 10/10", "c2 15s+1s [15.5s+0.5s] rates 10/10",
                  "d2 16.5s+0.5s [16.5s+0.5s] rates 10/10", "a2 18s+1s [18s+1s] rates 10/10",
                  "d1 18s+1s [18s+1s] rates 10/10", "c1 19s+2s [19s+1.5s] rates 10/10"}),
              MarkersOf(b, Sec(31, 2), Sec(5)).markers);
    EXPECT_EQ((std::vector<std::string>{"c2", "d2", "d1", "c1"}),
              MarkersOf(b, Sec(31, 2), Sec(5)).reversedNames);
}

}  // namespace
}  // namespace collector_test
