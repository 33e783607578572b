// Texts that look like print conversions come out of every dump exactly as stored.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <teshtemporalxmp/XMP_internalIngredient.hpp>
#include <teshtemporalxmp/XMP_internalPantryEntry.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "DumpCapture.hpp"
#include "diagnostics/MetaDump.hpp"

using dumptest::Capture;
using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMP_internalPantryEntry;
using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

// Puts one text full of print conversions into every field that takes a text, then dumps each kind
// of object and counts how often the text comes back unchanged. Were it used as a format, %s and
// %n would take arguments that do not exist and the closing %% would shrink to one sign. The same
// metadata object serves the pantry entry, the document, the collector and the final engine dump,
// so the order of the steps matters.
constexpr const char* kText = "%s%n%d%%";

TEST(TextsAsGiven, EveryDumpPrintsConversionsLiterally) {
    const XMPCuePointParam param(kText, kText);
    const XMPTemporalMetadataInfo marker(kText, kText, 0, 0, kText, kText, kText, kText, {param},
                                         kText, kText);
    XMPTrack track(kText, kText, 1, 1);
    track.AddMarker(marker);
    const XMP_internalIngredient ingredient(kText, kText, kText, kText, kText, kText, kText, kText,
                                            kText, kText, kText, kText, kText, kText, kText, kText,
                                            kText, kText, kText, kText, kText, kText);
    TXMPMeta meta;
    // Gives the metadata object a value of its own to show in the engine dump at the end.
    meta.SetProperty(kXMP_NS_xmp, "Label", kText);
    const XMP_internalPantryEntry entry(kText, meta, 0);
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "");
    doc.AddTrack(kText, track);

    // The quotes are part of the search, so a text that was cut short or extended does not count.
    const std::string quoted = std::string("'") + kText + "'";
    struct Case {
        const char* dump;
        std::function<void()> run;
        int occurrences;  // of the quoted text
    };
    // The document prints the text once as the track's key, twice for the track's name and type,
    // and ten times in the marker.
    const Case cases[] = {
        {"cue point parameter", [&] { param.debug_Dump(); }, 2},
        // The marker's 8 texts that a host sets, and the 2 of its cue point.
        {"marker", [&] { marker.debug_Dump(); }, 10},
        {"track", [&] { track.debug_Dump(); }, 2 + 10},
        // Every field, and both part paths (a text without "/" or ":" is all path).
        {"ingredient", [&] { ingredient.debug_Dump(); }, 22 + 2},
        {"pantry entry", [&] { entry.debug_Dump(); }, 1},
        {"document", [&] { doc.debug_Dump(); }, 1 + 2 + 10},
    };
    const auto count = [&](const std::string& out) {
        int found = 0;
        for (std::size_t at = out.find(quoted); at != std::string::npos;
             at = out.find(quoted, at + 1)) {
            ++found;
        }
        return found;
    };
    for (const Case& c : cases) {
        const std::string out = Capture(c.run);
        EXPECT_EQ(count(out), c.occurrences) << c.dump << ":\n" << out;
    }

    // The marker as collected from the saved packet: its 10 texts and its track's 2.
    doc.PrepareForSave("");
    // Collects from the metadata object and not from the document, so the track must have been
    // written there by PrepareForSave first. The range from 0 to TIME_UNSPECIFIED sets no end.
    const XMPTemporalMetadataCollector collector(
        XMPTemporalMetadataCollector::kCollect_BaseDocumentMarkers, meta, 0,
        XMPDocOpsTemporal::TIME_UNSPECIFIED);
    const std::string collected = Capture([&] { collector.debug_Dump(); });
    EXPECT_EQ(count(collected), 10 + 2) << collected;

    const std::string metaDump = Capture([&] { teshtemporalxmp::detail::debug_DumpXMPMeta(meta); });
    // The engine puts values in double quotes, so the count above, which looks for single quotes,
    // cannot be used here.
    EXPECT_NE(metaDump.find(std::string("\"") + kText + "\""), std::string::npos) << metaDump;
}

}  // namespace
