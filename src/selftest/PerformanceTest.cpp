// The performance self-test: one document of 100,000 markers in 10 tracks, through track
// store, serialization, parsing, track load and collection, each timed once by the wall
// clock and reported per marker.
#include <teshtemporalxmp/SelfTest.hpp>

#include <cstdio>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "selftest/SelfTestReport.hpp"

namespace teshtemporalxmp {

namespace {

using detail::SelfTestReport;
using detail::Stopwatch;
using Collector = XMPTemporalMetadataCollector;

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
// An integer division. Marker starts and durations are built as multiples of this value.
constexpr std::int64_t kFrame = kSecond / 25;
constexpr int kTracks = 10;
constexpr int kMarkersPerTrack = 10000;
constexpr int kMarkers = kTracks * kMarkersPerTrack;
const char kMime[] = "video/mp4";

// Divides by all the markers in the document, also for the window step, which returns only a few
// of them. A step of 1 ms is shown as 10.0 ns a marker: 1,000,000 ns over 100,000.
void PrintTiming(const char* step, double ms) {
    std::printf("  %-40s %10.3f ms %10.1f ns a marker\n", step, ms, ms * 1e6 / kMarkers);
}

// A collection can also hold records for levels, which must not be counted when the result is
// compared with a number of markers. The comparison adds 1 or 0 for each record.
std::size_t MarkerRecords(const Collector::InfoCollection& records) {
    std::size_t count = 0;
    for (const auto& entry : records) {
        count += entry.second.GetInfoForm() == XMPTemporalMetadataInfo::kInfoForm_MarkerReportback;
    }
    return count;
}

}  // namespace

namespace detail {

void PerformanceTest(SelfTestReport& report) {
    // The thousands separator is made by hand: 100000 / 1000 gives 100 and 100000 % 1000 gives 0,
    // which %03d pads to "000".
    std::printf("== %d,%03d markers in %d tracks at 25 frames a second, each step timed once\n",
                kMarkers / 1000, kMarkers % 1000, kTracks);
    // Track t holds a marker of 5 frames every 10 frames, t frames after the track before it:
    // 4,000 s of markers in all.
    Stopwatch building;
    XMPDocOpsTemporal::TrackList tracks;
    for (int t = 0; t < kTracks; ++t) {
        const std::string trackName = "Track " + std::to_string(t + 1);
        tracks.emplace_back(trackName.c_str(), "Comment", 25, 1);
        // The reference is good only until the next emplace_back, which may move the tracks, so it
        // is taken anew in each pass.
        XMPTrack& track = tracks.back();
        for (int i = 0; i < kMarkersPerTrack; ++i) {
            const std::string name = "Marker " + std::to_string(t + 1) + "." + std::to_string(i);
            // Marker i of track t starts at frame 10 * i + t, so over the ten tracks each frame
            // from 0 to 99,999 is the start of exactly one marker. Within a track the starts rise,
            // so adding at the end keeps them in time order.
            track.AddMarker(track.MarkerListIteratorEnd(),
                            XMPTemporalMetadataInfo(name.c_str(), "", (10 * i + t) * kFrame, 25, 1,
                                                    5 * kFrame, 25, 1, "", "", "", "", {}, "", ""));
        }
    }
    PrintTiming("markers built (XMPTrack::AddMarker)", building.Milliseconds());

    TXMPMeta meta;
    XMPDocOpsTemporal writer;
    writer.NewXMP(&meta, kMime);
    Stopwatch adding;
    std::string name;
    // AddTrack gives the document its own copies. The local tracks stay as they were built and
    // serve as the expected values in the checks at the end.
    for (const XMPTrack& t : tracks) {
        t.GetTrackName(&name);
        writer.AddTrack(name.c_str(), t);
    }
    PrintTiming("tracks added (copies)", adding.Milliseconds());
    Stopwatch storing;
    // Has to come before SerializeToBuffer, since this is the step that puts the tracks into meta.
    writer.PrepareForSave(kMime);
    PrintTiming("tracks stored (PrepareForSave)", storing.Milliseconds());

    std::string packet;
    Stopwatch serializing;
    meta.SerializeToBuffer(&packet);
    PrintTiming("packet serialized", serializing.Milliseconds());
    std::printf("  %-40s %10zu bytes %8.1f bytes a marker\n", "packet size", packet.size(),
                static_cast<double>(packet.size()) / kMarkers);

    Stopwatch parsing;
    // Reading goes on from the serialized bytes alone, so the checks cover the whole way through
    // the text of the packet and not just the objects in memory.
    TXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    PrintTiming("packet parsed", parsing.Milliseconds());

    Stopwatch loading;
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&parsed, kMime);
    // The copy of the list is part of the timed step, because the list is read on first use and
    // opening alone would not show that cost.
    const XMPDocOpsTemporal::TrackList loaded = detail::TracksOf(reader);
    PrintTiming("tracks loaded (opened, list read)", loading.Milliseconds());

    Stopwatch collecting;
    const Collector whole(parsed, 0, XMPDocOpsTemporal::TIME_UNSPECIFIED);
    PrintTiming("whole timeline collected", collecting.Milliseconds());

    // 10 s for 10 s meets the markers that start before 20 s and end after 10 s.
    const std::int64_t windowStart = 10 * kSecond;
    const std::int64_t windowEnd = 20 * kSecond;
    Stopwatch windowing;
    // The third argument is a duration, not an end, hence the subtraction.
    const Collector window(parsed, windowStart, windowEnd - windowStart);
    PrintTiming("10 s window collected", windowing.Milliseconds());

    // The checks come after the last timing, so their own work is in none of the printed figures.
    std::string why;
    report.Check(detail::SameTracks(tracks, loaded, &why),
                 "the 100,000 markers load as they were stored", why);
    const std::size_t collected = MarkerRecords(whole.GetXMPTemporalMetadataInfoCollection());
    report.Check(collected == kMarkers, "the whole timeline holds every marker",
                 std::to_string(collected) + " marker records");
    // Counts the expected markers from the tracks as built, without the collector. Both
    // comparisons are strict, so a marker that ends just at 10 s or starts just at 20 s is out.
    // With 25 whole frames to the second, the starts run from frame 246 to frame 499, which makes
    // 254 markers.
    std::size_t expected = 0;
    for (const XMPTrack& t : tracks) {
        for (const auto& [start, marker] : t.GetMarkers()) {
            expected += start < windowEnd && start + marker.GetDuration() > windowStart ? 1 : 0;
        }
    }
    const std::size_t inWindow = MarkerRecords(window.GetXMPTemporalMetadataInfoCollection());
    report.Check(inWindow == expected,
                 "the 10 s window holds the " + std::to_string(expected) + " markers that meet it",
                 std::to_string(inWindow) + " marker records");
}

}  // namespace detail

int RunPerformanceTest() {
    SelfTestReport report("RunPerformanceTest");
    return detail::RunRoutine(&report, detail::PerformanceTest);
}

}  // namespace teshtemporalxmp
