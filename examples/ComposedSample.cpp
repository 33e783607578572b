#include "ComposedSample.hpp"

#include <cstdint>
#include <string>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace composed_sample {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
constexpr const char* kDate = "2024-05-14T10:00:00Z";

// Seconds with a tenth, in ticks: 7.2 s is Tenths(72).
constexpr std::int64_t Tenths(std::int64_t tenths) {
    return tenths * kSecond / 10;
}

// A marker whose times are stored in frames at 25/1.
XMPTemporalMetadataInfo Marker(const char* name, const char* comment, std::int64_t startTenths,
                               std::int64_t durationTenths, const char* type,
                               const char* speaker = "", const char* probability = "") {
    return XMPTemporalMetadataInfo(name, comment, Tenths(startTenths), 25, 1,
                                   Tenths(durationTenths), 25, 1, type, "", "", "", {}, speaker,
                                   probability);
}

// Replaces what the engine made up when the document was prepared (identifiers from random
// numbers, the clock's dates, the history of saves) with fixed values.
void Pin(TXMPMeta* meta, const std::string& name, const char* title) {
    meta->SetProperty(kXMP_NS_xmpMM, "InstanceID", ("xmp.iid:" + name).c_str());
    meta->SetProperty(kXMP_NS_xmpMM, "DocumentID", ("xmp.did:" + name).c_str());
    meta->SetProperty(kXMP_NS_xmpMM, "OriginalDocumentID", ("xmp.did:" + name).c_str());
    meta->DeleteProperty(kXMP_NS_xmpMM, "History");
    for (const char* date : {"CreateDate", "MetadataDate", "ModifyDate"}) {
        meta->SetProperty(kXMP_NS_xmp, date, kDate);
    }
    meta->SetLocalizedText(kXMP_NS_dc, "title", "", "x-default", title);
}

// A document of one track, prepared and pinned.
void Leaf(TXMPMeta* meta, const char* name, const char* title, const char* mimeType,
          const XMPTrack& track) {
    XMPDocOpsTemporal doc;
    doc.NewXMP(meta, mimeType);
    std::string trackName;
    track.GetTrackName(&trackName);
    doc.AddTrack(trackName.c_str(), track);
    doc.PrepareForSave(mimeType);
    Pin(meta, name, title);
}

XMPTrack Transcript() {
    XMPTrack t("Transcript", "Speech", 25, 1);
    t.AddMarker(Marker("What brought you here?", "", 4, 20, "Speech", "Host", "0.96"));
    t.AddMarker(Marker("My grandfather's lathe.", "", 30, 40, "Speech", "Guest", "0.91"));
    t.AddMarker(Marker("(laughter)", "", 72, 0, "Speech", "Guest", "0.55"));
    t.AddMarker(Marker("And the tools?", "", 80, 20, "Speech", "Host", "0.93"));
    return t;
}

XMPTrack Shots() {
    XMPTrack t("Shots", "Cue", 25, 1);
    t.AddMarker(Marker("Wide", "bench and window", 0, 40, "Cue"));
    t.AddMarker(Marker("Close-up", "chisel", 40, 30, "Cue"));
    t.AddMarker(Marker("Hands", "", 70, 30, "Cue"));
    return t;
}

XMPTrack Beats() {
    XMPTrack t("Beats", "Beat", 25, 1);
    t.AddMarker(Marker("Intro", "", 0, 0, "Beat"));
    t.AddMarker(Marker("Verse", "", 50, 0, "Beat"));
    t.AddMarker(Marker("Chorus", "", 100, 0, "Beat"));
    t.AddMarker(Marker("Outro", "", 150, 0, "Beat"));
    return t;
}

XMPTrack Chapters() {
    XMPTrack t("Chapters", "Chapter", 25, 1);
    t.AddMarker(Marker("Titles", "", 0, 50, "Chapter"));
    t.AddMarker(Marker("Workshop", "scene at half speed", 50, 200, "Chapter"));
    t.AddMarker(Marker("Interview", "", 300, 100, "Chapter"));
    t.AddMarker(Marker("Credits", "music under", 400, 200, "Chapter"));
    return t;
}

// Places ingredient's [fromStart, fromStart + fromDuration) at [toStart, toStart +
// toDuration) of doc, every time in frames at 25/1; a negative toDuration plays it backwards.
void Place(XMPDocOpsTemporal* doc, const TXMPMeta& ingredient, std::int64_t toStartTenths,
           std::int64_t toDurationTenths, std::int64_t fromStartTenths,
           std::int64_t fromDurationTenths, const char* filePath, bool masked) {
    doc->AddIngredientXMPTemporal(ingredient, Tenths(toStartTenths), 25, 1,
                                  Tenths(toDurationTenths), 25, 1, Tenths(fromStartTenths), 25, 1,
                                  Tenths(fromDurationTenths), 25, 1, filePath, kDate, nullptr,
                                  masked, true);
}

}  // namespace

void Compose(TXMPMeta* sequence) {
    // The software agent goes into every document's xmp:CreatorTool.
    XMPDocOpsTemporal::SetAppName("ttx_demo 0.1");
    TXMPMeta interview;
    Leaf(&interview, "interview", "Interview, workshop", "video/quicktime", Transcript());
    TXMPMeta music;
    Leaf(&music, "music", "Music bed", "audio/wav", Beats());

    // The scene plays the interview's 1 s to 7 s backwards over its own 2 s to 8 s: the to-part
    // is given end first, at 8 s for -6 s.
    TXMPMeta scene;
    {
        XMPDocOpsTemporal doc;
        doc.NewXMP(&scene, "video/quicktime");
        doc.AddTrack("Shots", Shots());
        Place(&doc, interview, 80, -60, 10, 60, "interview.mov", false);
        doc.PrepareForSave("video/quicktime");
        Pin(&scene, "scene", "Workshop scene");
    }

    XMPDocOpsTemporal doc;
    doc.NewXMP(sequence, "video/mp4");
    doc.AddTrack("Chapters", Chapters());
    // 10 s of the scene over 20 s of the sequence: half speed.
    Place(&doc, scene, 50, 200, 0, 100, "scene.mov", false);
    Place(&doc, interview, 300, 100, 0, 100, "interview.mov", false);
    Place(&doc, music, 400, 200, 0, 200, "music.wav", true);
    doc.PrepareForSave("video/mp4");
    Pin(sequence, "sequence", "The workshop, a short film");
}

}  // namespace composed_sample
