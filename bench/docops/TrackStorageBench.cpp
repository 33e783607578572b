// Track list store and load against the engine's bare marker write and read of the same
// records: 10 tracks, markers spread evenly, cue point parameters on every tenth marker.
// Then saves of an opened packet, its markers with only the fields the records model or each
// with a guid too: unchanged, one marker per track edited or added, every marker edited.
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

// Marker counts are divided by this, so they should be multiples of 10; any remainder would be
// dropped from the tracks but still counted as items.
constexpr int kTracks = 10;
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

struct Engine {
    Engine() { TXMPMeta::Initialize(); }
    ~Engine() { TXMPMeta::Terminate(); }
};
// Brings the engine up before main and down after it, around every document made by the
// benchmarks.
const Engine kEngine;

XMPTrack MakeTrack(int t, int markers) {
    XMPTrack track(("Track " + std::to_string(t)).c_str(), "Cue", 30000, 1001);
    // Markers are made in order of start time, so each goes in at the end.
    auto hint = track.MarkerListIteratorEnd();
    for (int i = 0; i < markers; ++i) {
        std::vector<teshtemporalxmp::XMPCuePointParam> params;
        if (i % 10 == 0) {
            params.emplace_back("chapter", std::to_string(i / 10).c_str());
        }
        const std::string name = "Marker " + std::to_string(i);
        // The product is taken before the halving, so starts fall every half second. Each marker
        // lasts a full second and so overlaps the next: marker 3 covers 1.5 s to 2.5 s.
        track.AddMarker(hint, XMPTemporalMetadataInfo(name.c_str(), "a comment", i * kSecond / 2,
                                                      30000, 1001, kSecond, 30000, 1001, "Chapter",
                                                      "", "", "Event", params, "", ""));
    }
    return track;
}

std::vector<XMPTrack> MakeTracks(int markers) {
    std::vector<XMPTrack> tracks;
    for (int t = 0; t < kTracks; ++t) {
        tracks.push_back(MakeTrack(t, markers / kTracks));
    }
    return tracks;
}

// A new document with the tracks added and its packet written once.
struct Document {
    // meta comes before doc because members are destroyed in reverse order and doc works on meta
    // through a pointer.
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    explicit Document(int markers) {
        doc.NewXMP(&meta, "video/mp4");
        for (int t = 0; t < kTracks; ++t) {
            doc.AddTrack(("Track " + std::to_string(t)).c_str(), MakeTrack(t, markers / kTracks));
        }
        // The first save happens here, so whoever uses a Document starts with the tracks already
        // in meta.
        doc.PrepareForSave("video/mp4");
    }
};

// The records the store builds, made once, for the engine's bare write.
struct Records {
    std::vector<std::string> texts;
    std::vector<detail::DMO_MarkerList> tracks;
    // The records read here refer to texts inside meta, so meta must stay alive and unchanged for
    // as long as they are used.
    explicit Records(const TXMPMeta& meta) {
        // Sized up front, so each read has its own list to fill and the lists do not move.
        tracks.resize(kTracks);
        for (int t = 0; t < kTracks; ++t) {
            // XMP array paths count from 1, so t = 0 reads Tracks[1].
            const std::string path = "xmpDM:Tracks[" + std::to_string(t + 1) + "]/xmpDM:markers";
            // The reader passes what it finds to the two append functions, with this track's list
            // as their target.
            XMP_ReadMarkers(meta, kXMP_NS_xmpDM, path.c_str(), &tracks[t], kXMP_MarkerRecordSize,
                            detail::AppendMarkerRecords, detail::AppendMarkerParams);
        }
    }
};

// The first save of a new list: every marker written.
void BM_StoreTrackList(benchmark::State& state) {
    // Made once, outside the loop, and const, so each pass stores the same tracks.
    const std::vector<XMPTrack> tracks = MakeTracks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Setting up the document and adding the tracks stay outside the timing; only the save is
        // measured.
        state.PauseTiming();
        auto meta = std::make_unique<TXMPMeta>();
        auto doc = std::make_unique<XMPDocOpsTemporal>();
        doc->NewXMP(meta.get(), "video/mp4");
        for (int t = 0; t < kTracks; ++t) {
            doc->AddTrack(("Track " + std::to_string(t)).c_str(), tracks[t]);
        }
        state.ResumeTiming();
        doc->PrepareForSave("video/mp4");
        state.PauseTiming();
        // doc goes before meta, because it still points to it.
        doc.reset();
        meta.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A later save of the same list, still marked changed.
void BM_StoreTrackListAgain(benchmark::State& state) {
    // The constructor has already done the first save, so each pass of the loop measures a repeat.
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
    // A second clone, so that writing never touches the texts the records point to. It already has
    // marker arrays at these paths, so no pass starts from an empty document.
    TXMPMeta target = d.meta.Clone();
    for (auto _ : state) {
        for (int t = 0; t < kTracks; ++t) {
            const std::string path = "xmpDM:Tracks[" + std::to_string(t + 1) + "]/xmpDM:markers";
            // The parameters are fetched through the callback, the counterpart of
            // AppendMarkerParams in the read.
            XMP_WriteMarkers(&target, kXMP_NS_xmpDM, path.c_str(),
                             static_cast<XMP_Uns32>(r.tracks[t].size()), r.tracks[t].data(),
                             kXMP_MarkerRecordSize, detail::GetMarkerParams);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The packet of a written document as a host opens it: parsed from its text. With guids,
// every marker also carries an xmpDM:guid, as editors write them.
TXMPMeta OpenedPacket(int markers, bool guids) {
    Document d(markers);
    if (guids) {
        std::string path, id;
        for (int t = 1; t <= kTracks; ++t) {
            // Both loops start at 1 because their counters go straight into the array paths.
            for (int i = 1; i <= markers / kTracks; ++i) {
                path = "xmpDM:Tracks[" + std::to_string(t) + "]/xmpDM:markers[" +
                       std::to_string(i) + "]";
                // A new id for each marker, so that the guids differ as they would in a real
                // packet.
                XMPDocOpsTemporal::CreateID(&id, "");
                // Set directly in the packet, past the track records. It comes after the last save
                // of d.doc, so no later save can rewrite these markers.
                d.meta.SetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, "guid",
                                      id.c_str(), 0);
            }
        }
    }
    std::string text;
    d.meta.SerializeToBuffer(&text);
    // The result is parsed from the text alone and does not depend on d, which ends with this
    // function.
    return TXMPMeta(text.data(), static_cast<XMP_StringLen>(text.size()));
}

void LoadTrackList(benchmark::State& state, bool guids) {
    TXMPMeta meta = OpenedPacket(static_cast<int>(state.range(0)), guids);
    for (auto _ : state) {
        // A fresh object each time, so that asking for the track list has to read it from the
        // packet.
        auto fresh = std::make_unique<XMPDocOpsTemporal>();
        fresh->OpenXMP(&meta, "video/mp4");
        benchmark::DoNotOptimize(fresh->TrackListIteratorBegin());
        // Only the read is timed, not dropping the records it made.
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadTrackList(benchmark::State& state) {
    LoadTrackList(state, false);
}

void BM_LoadTrackListGuid(benchmark::State& state) {
    LoadTrackList(state, true);
}

void BM_EngineMarkerRead(benchmark::State& state) {
    Document d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The constructor does the reads for all ten tracks, so this line is the whole measured
        // work. d.meta outlives the records made from it.
        auto r = std::make_unique<Records>(d.meta);
        benchmark::DoNotOptimize(r->tracks.data());
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

using Info = XMPTemporalMetadataInfo;

// The record with another name, every other field as it was.
Info Renamed(const Info& m, const std::string& name) {
    using F = Info;
    // The pointers lead into strings held by m, so they are good only while m is alive and
    // unchanged. The field must exist, since the pointer is followed without a test.
    const auto text = [&m](F::_infoFieldEnum f) { return m.GetMarkerFieldPtr(f)->c_str(); };
    return Info(name.c_str(), text(F::kInfoField_Comment), m.GetStartTime(),
                m.GetStartTimeFrameRateNumerator(), m.GetStartTimeFrameRateDenominator(),
                m.GetDuration(), m.GetDurationFrameRateNumerator(),
                m.GetDurationFrameRateDenominator(), text(F::kInfoField_MarkerType),
                text(F::kInfoField_Location), text(F::kInfoField_Target),
                text(F::kInfoField_CuePointType), m.GetCuePointParamList(),
                text(F::kInfoField_Speaker), text(F::kInfoField_Probability));
}

// The One cases touch one marker in each track, so ten per save whatever the size.
enum class Change { None, RenameOne, AddOne, RenameAll };

// An opened packet's list changed (untimed), then saved (timed), again and again.
void SaveOpened(benchmark::State& state, bool guids, Change change) {
    TXMPMeta meta = OpenedPacket(static_cast<int>(state.range(0)), guids);
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Without this mark the None case would have no reason to write the list. It is set once,
    // before the loop.
    doc.TrackListChanged();
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        // The round number makes the name new each time; with a fixed name, a rename would change
        // nothing from the second pass on.
        const std::string name = "Edited " + std::to_string(round);
        for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
            // With 1000 markers this is the one at index 500. RenameOne and AddOne need at least
            // one marker per track, as an empty list would give the end position here.
            auto middle = std::next(t->MarkerListIteratorBegin(),
                                    static_cast<std::ptrdiff_t>(t->GetMarkers().size() / 2));
            switch (change) {
                case Change::None:
                    break;
                case Change::RenameOne:
                    // The new record is complete before the assignment replaces the one it was
                    // read from.
                    middle->second = Renamed(middle->second, name);
                    break;
                case Change::AddOne:
                    // It takes the start time of the middle marker, so it does not belong at the
                    // end of the list.
                    t->AddMarker(Renamed(middle->second, name));
                    break;
                case Change::RenameAll:
                    for (auto m = t->MarkerListIteratorBegin(); m != t->MarkerListIteratorEnd();
                         ++m) {
                        // Names change but start times do not, so each record can be replaced
                        // where it stands without upsetting the order.
                        m->second = Renamed(m->second, name);
                    }
                    break;
            }
        }
        // Edits are done by now, so the walk to the middle and the new records stay out of the
        // result.
        state.ResumeTiming();
        doc.PrepareForSave("video/mp4");
    }
    // Counts all markers opened, not just the edited ones, so that the rates of the four kinds of
    // change can be compared.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The eight functions from here on differ only in the guid flag and the kind of change; each pair
// shows what the extra field costs.
void BM_SaveOpenedUnchanged(benchmark::State& s) {
    SaveOpened(s, false, Change::None);
}
void BM_SaveOpenedUnchangedGuid(benchmark::State& s) {
    SaveOpened(s, true, Change::None);
}
void BM_SaveOpenedRenameOne(benchmark::State& s) {
    SaveOpened(s, false, Change::RenameOne);
}
void BM_SaveOpenedRenameOneGuid(benchmark::State& s) {
    SaveOpened(s, true, Change::RenameOne);
}
void BM_SaveOpenedAddOne(benchmark::State& s) {
    SaveOpened(s, false, Change::AddOne);
}
void BM_SaveOpenedAddOneGuid(benchmark::State& s) {
    SaveOpened(s, true, Change::AddOne);
}
void BM_SaveOpenedRenameAll(benchmark::State& s) {
    SaveOpened(s, false, Change::RenameAll);
}
void BM_SaveOpenedRenameAllGuid(benchmark::State& s) {
    SaveOpened(s, true, Change::RenameAll);
}

}  // namespace

// Expands to calls chained onto the registration in front of it, which is why it begins with an
// arrow and each use ends with a semicolon. The sizes give 1000 and 10000 markers per track.
#define TTX_SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StoreTrackList) TTX_SIZES;
BENCHMARK(BM_StoreTrackListAgain) TTX_SIZES;
// The baseline for the two store benchmarks above, as BM_EngineMarkerRead is for the two loads, so
// they need the same sizes.
BENCHMARK(BM_EngineMarkerWrite) TTX_SIZES;
BENCHMARK(BM_LoadTrackList) TTX_SIZES;
BENCHMARK(BM_LoadTrackListGuid) TTX_SIZES;
BENCHMARK(BM_EngineMarkerRead) TTX_SIZES;
BENCHMARK(BM_SaveOpenedUnchanged) TTX_SIZES;
BENCHMARK(BM_SaveOpenedUnchangedGuid) TTX_SIZES;
BENCHMARK(BM_SaveOpenedRenameOne) TTX_SIZES;
BENCHMARK(BM_SaveOpenedRenameOneGuid) TTX_SIZES;
BENCHMARK(BM_SaveOpenedAddOne) TTX_SIZES;
BENCHMARK(BM_SaveOpenedAddOneGuid) TTX_SIZES;
BENCHMARK(BM_SaveOpenedRenameAll) TTX_SIZES;
BENCHMARK(BM_SaveOpenedRenameAllGuid) TTX_SIZES;

BENCHMARK_MAIN();
