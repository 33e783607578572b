// The demo host: reads the tracks of a bundled sidecar, then builds a document with a cue
// track and a speech track, saves it as a sidecar, and reads it back with a fresh document.
//
//   ttx_demo SAMPLES_DIR [OUTPUT.xmp]
#include <cstdio>
#include <string>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

using Info = XMPTemporalMetadataInfo;
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

void PrintTracks(XMPDocOpsTemporal& doc) {
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        std::string name, type, rate;
        t->GetTrackName(&name);
        t->GetTrackType(&type);
        XMPDocOpsTemporal::CreateExternalFrameRateString(&rate, t->GetFrameRateNumerator(),
                                                         t->GetFrameRateDenominator());
        std::printf("  track \"%s\" type \"%s\" rate %s, %zu markers\n", name.c_str(), type.c_str(),
                    rate.c_str(), t->GetMarkers().size());
        for (const auto& entry : t->GetMarkers()) {
            const Info& m = entry.second;
            std::string start, duration;
            XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
                &start, m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                m.GetStartTimeFrameRateDenominator(), kSecond, true);
            XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
                &duration, m.GetDuration(), m.GetDurationFrameRateNumerator(),
                m.GetDurationFrameRateDenominator(), kSecond, true);
            std::printf("    %9.3f s (%s) for %s: \"%s\"",
                        XMPDocOpsTemporal::ConvertTicksToSeconds(m.GetStartTime()), start.c_str(),
                        duration.c_str(), m.GetMarkerFieldPtr(Info::kInfoField_Name)->c_str());
            const std::string& comment = *m.GetMarkerFieldPtr(Info::kInfoField_Comment);
            if (!comment.empty()) {
                std::printf(" comment \"%s\"", comment.c_str());
            }
            const std::string& speaker = *m.GetMarkerFieldPtr(Info::kInfoField_Speaker);
            if (!speaker.empty()) {
                std::printf(" speaker %s (p=%s)", speaker.c_str(),
                            m.GetMarkerFieldPtr(Info::kInfoField_Probability)->c_str());
            }
            const std::string& cueType = *m.GetMarkerFieldPtr(Info::kInfoField_CuePointType);
            if (!cueType.empty()) {
                std::printf(" cue %s", cueType.c_str());
            }
            for (const XMPCuePointParam& p : m.GetCuePointParamList()) {
                std::printf(" [%s=%s]", p.GetKeyPtr()->c_str(), p.GetValuePtr()->c_str());
            }
            std::printf("\n");
        }
    }
}

XMPTrack CueTrack() {
    XMPTrack cues("Chapters", "Cue", 25, 1);
    cues.AddMarker(Info("Opening", "titles over black", 0, 25, 1, 4 * kSecond, 25, 1, "Cue", "", "",
                        "Navigation", {{"chapter", "1"}}, "", ""));
    cues.AddMarker(Info("Interview", "", 12 * kSecond + kSecond / 25, 25, 1, 90 * kSecond, 25, 1,
                        "Cue", "", "", "Event", {{"chapter", "2"}, {"camera", "B"}}, "", ""));
    return cues;
}

XMPTrack SpeechTrack() {
    XMPTrack speech("Transcript", "Speech", 48000, 1);
    speech.AddMarker(Info("Welcome back", "", 12 * kSecond + kSecond / 2, 48000, 1,
                          kSecond + kSecond / 4, 48000, 1, "Speech", "", "", "", {}, "Host",
                          "0.97"));
    speech.AddMarker(Info("Thank you", "", 14 * kSecond, 48000, 1, kSecond * 3 / 4, 48000, 1,
                          "Speech", "", "", "", {}, "Guest", "0.88"));
    return speech;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string samples = argc > 1 ? argv[1] : "samples";
    const std::string output = argc > 2 ? argv[2] : "demo-output.xmp";
    if (!TXMPMeta::Initialize()) {
        std::fprintf(stderr, "the engine did not initialize\n");
        return 1;
    }
    int status = 0;
    try {
        XMPDocOpsTemporal::SetAppName("ttx_demo 0.1");

        const std::string sample = samples + "/editor-export-3-markers-ingredients-pantry.xmp";
        std::printf("Tracks of %s:\n", sample.c_str());
        TXMPMeta sampleMeta;
        sampleMeta.ParseFromFile(sample.c_str());
        XMPDocOpsTemporal sampleDoc;
        sampleDoc.OpenXMP(&sampleMeta, "video/mp4");
        PrintTracks(sampleDoc);

        TXMPMeta meta;
        XMPDocOpsTemporal doc;
        doc.NewXMP(&meta, "video/mp4");
        doc.AddTrack("Chapters", CueTrack());
        doc.AddTrack("Transcript", SpeechTrack());
        doc.PrepareForSave("video/mp4");
        meta.SerializeToFile(output.c_str());
        std::printf("\nWrote two tracks to %s\n", output.c_str());

        TXMPMeta readMeta;
        readMeta.ParseFromFile(output.c_str());
        XMPDocOpsTemporal readDoc;
        readDoc.OpenXMP(&readMeta, "video/mp4");
        std::printf("Read back by a fresh document:\n");
        PrintTracks(readDoc);
    } catch (const XMP_Error& e) {
        std::fprintf(stderr, "XMP_Error %d: %s\n", static_cast<int>(e.GetID()), e.GetErrMsg());
        status = 1;
    }
    TXMPMeta::Terminate();
    return status;
}
