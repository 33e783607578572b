// A host built against the installed tree: links both libraries and calls each.
#include <cstdio>
#include <string>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

// Writes one marker track into a packet, parses it back and counts the tracks, then places a clip
// in the parsed document, edits its record after a further save, and reads the new path from a
// last parse. Each stage reads a TXMPMeta parsed from the packet before it, so a change counts
// only if it was serialized. The exit code is 0 only if both checks hold and no XMP_Error is
// raised.
int main() {
    if (!TXMPMeta::Initialize()) {
        return 1;
    }
    int status = 0;
    try {
        TXMPMeta meta;
        XMPDocOpsTemporal doc;
        doc.NewXMP(&meta, "video/mp4");
        XMPTrack track("Cues", "Cue", 25, 1);
        track.AddMarker(XMPTemporalMetadataInfo("Intro", "", 0,
                                                25 * XMPDocOpsTemporal::kTicksPerSecond, "Cue", "",
                                                "", "", {}, "", ""));
        doc.AddTrack("Cues", track);
        doc.PrepareForSave("video/mp4");
        std::string packet;
        meta.SerializeToBuffer(&packet);
        TXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        XMPDocOpsTemporal reader;
        reader.OpenXMP(&parsed, "video/mp4");
        const auto tracks = reader.TrackListIteratorEnd() - reader.TrackListIteratorBegin();
        std::printf("consumer: %ld track(s) read back from a %zu-byte packet\n",
                    static_cast<long>(tracks), packet.size());
        // A wrong count does not end the run. The code below can only set status to 1, so a
        // failure here is kept.
        status = tracks == 1 ? 0 : 1;

        // A host relinks a placed clip that moved: it edits the record it read and saves.
        using Ingredient = teshtemporalxmp::XMP_internalIngredient;
        TXMPMeta clip;
        XMPDocOpsTemporal clipDoc;
        clipDoc.NewXMP(&clip, "video/mp4");
        reader.AddIngredientXMP(clip, "time:0d10", "time:0d10", nullptr, nullptr,
                                "file:///old/clip.mp4");
        reader.PrepareForSave("video/mp4");
        parsed.SerializeToBuffer(&packet);
        TXMPMeta placed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        XMPDocOpsTemporal host;
        host.OpenXMP(&placed, "video/mp4");
        // Guards the dereference that follows. The throw lands in the handler below, so the
        // failure sets the status and Terminate still runs.
        if (host.IngredientListIteratorBegin() == host.IngredientListIteratorEnd()) {
            throw XMP_Error(kXMPErr_BadXMP, "the placed clip was not read back");
        }
        host.IngredientListIteratorBegin()->second.SetIngredientField(
            Ingredient::kIngredientField_FilePath, "file:///new/clip.mp4");
        // The edit went straight into the record through the iterator, so the list is marked
        // changed for the save to write it.
        host.IngredientListChanged();
        host.PrepareForSave("video/mp4");
        placed.SerializeToBuffer(&packet);
        TXMPMeta relinked(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        XMPDocOpsTemporal check;
        check.OpenXMP(&relinked, "video/mp4");
        std::string path;
        check.IngredientListIteratorBegin()->second.GetIngredientField(
            &path, Ingredient::kIngredientField_FilePath);
        std::printf("consumer: the ingredient relinked to %s\n", path.c_str());
        if (path != "file:///new/clip.mp4") {
            status = 1;
        }
    } catch (const XMP_Error& e) {
        std::fprintf(stderr, "consumer: XMP_Error %d: %s\n", static_cast<int>(e.GetID()),
                     e.GetErrMsg());
        status = 1;
    }
    // The TXMPMeta objects live inside the try block, so they are destroyed before the engine is
    // shut down.
    TXMPMeta::Terminate();
    return status;
}
