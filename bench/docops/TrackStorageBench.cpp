// Track list store and load against the engine's bare marker write and read of the same
// records: 10 tracks, markers spread evenly, cue point parameters on every tenth marker.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "engine/DMO_MarkerInfo.hpp"

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;
namespace detail = teshtemporalxmp::detail;

namespace {

constexpr int kTracks = 10;
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

struct Engine {
    Engine() { TXMPMeta::Initialize(); }
    ~Engine() { TXMPMeta::Terminate(); }
};
const Engine kEngine;

XMPTrack MakeTrack(int t, int markers) {
    XMPTrack track(("Track " + std::to_string(t)).c_str(), "Cue", 30000, 1001);
    auto hint = track.MarkerListIteratorEnd();
    for (int i = 0; i < markers; ++i) {
        std::vector<teshtemporalxmp::XMPCuePointParam> params;
        if (i % 10 == 0) {
            params.emplace_back("chapter", std::to_string(i / 10).c_str());
        }
        const std::string name = "Marker " + std::to_string(i);
        track.AddMarker(hint, XMPTemporalMetadataInfo(name.c_str(), "a comment", i * kSecond / 2,
                                                      30000, 1001, kSecond, 30000, 1001, "Chapter",
                                                      "", "", "Event", params, "", ""));
    }
    return track;
}

// A document with its track list read and marked changed, and its packet written once.
struct Document {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    explicit Document(int markers) {
        doc.NewXMP(&meta, "video/mp4");
        for (int t = 0; t < kTracks; ++t) {
            doc.AddTrack(("Track " + std::to_string(t)).c_str(), MakeTrack(t, markers / kTracks));
        }
        doc.PrepareForSave("video/mp4");
    }
};

// The records the store builds, made once, for the engine's bare write.
struct Records {
    std::vector<std::string> texts;
    std::vector<detail::DMO_MarkerList> tracks;
    explicit Records(const TXMPMeta& meta) {
        tracks.resize(kTracks);
        for (int t = 0; t < kTracks; ++t) {
            const std::string path = "xmpDM:Tracks[" + std::to_string(t + 1) + "]/xmpDM:markers";
            XMP_ReadMarkers(meta, kXMP_NS_xmpDM, path.c_str(), &tracks[t], kXMP_MarkerRecordSize,
                            detail::AppendMarkerRecords, detail::AppendMarkerParams);
        }
    }
};

void BM_StoreTrackList(benchmark::State& state) {
    Document d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        d.doc.PrepareForSave("video/mp4");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EngineMarkerWrite(benchmark::State& state) {
    Document d(static_cast<int>(state.range(0)));
    TXMPMeta source = d.meta.Clone();  // the records point into this object's texts
    Records r(source);
    TXMPMeta target = d.meta.Clone();
    for (auto _ : state) {
        for (int t = 0; t < kTracks; ++t) {
            const std::string path = "xmpDM:Tracks[" + std::to_string(t + 1) + "]/xmpDM:markers";
            XMP_WriteMarkers(&target, kXMP_NS_xmpDM, path.c_str(),
                             static_cast<XMP_Uns32>(r.tracks[t].size()), r.tracks[t].data(),
                             kXMP_MarkerRecordSize, detail::GetMarkerParams);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadTrackList(benchmark::State& state) {
    Document d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto fresh = std::make_unique<XMPDocOpsTemporal>();
        fresh->OpenXMP(&d.meta, "video/mp4");
        benchmark::DoNotOptimize(fresh->TrackListIteratorBegin());
        // Only the read is timed, not dropping the records it made.
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EngineMarkerRead(benchmark::State& state) {
    Document d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto r = std::make_unique<Records>(d.meta);
        benchmark::DoNotOptimize(r->tracks.data());
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_StoreTrackList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineMarkerWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTrackList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineMarkerRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
