// The demo host: composes a sequence of three levels with the library (one placement played
// backwards, one at half speed, one with its markers masked), saves it as a sidecar, and
// reads it back with a fresh document: its ingredients, and the copy of each one's XMP that
// the pantry keeps.
//
//   ttx_demo OUTPUT.xmp
//
// With OUTPUT samples/composed-three-levels.xmp it rebuilds the bundled sample.
#include <cstdio>
#include <string>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ComposedSample.hpp"

using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPDocOpsTemporal;

namespace {

using Field = XMP_internalIngredient::_ingredientFieldEnum;

// Turns the library's out-parameter getter into a return value, so a field can be used directly as
// a printf argument or compared as a string.
std::string Get(const XMP_internalIngredient& ingredient, Field field) {
    std::string text;
    ingredient.GetIngredientField(&text, field);
    return text;
}

// "5 s for 20 s" from a part string such as "time:125f25d500f25".
std::string PartText(const std::string& part) {
    // The example's start is 125 frames at 25 per second, so 5 s, and its duration is 500 frames
    // at 25, so 20 s. The rates and the path are there because the call takes them; only start and
    // duration are printed.
    std::int64_t start = 0, startNum = 1, startDen = 1, duration = 0, durNum = 1, durDen = 1;
    std::string path;
    XMPDocOpsTemporal::ParsePart(part.c_str(), &start, &startNum, &startDen, &duration, &durNum,
                                 &durDen, XMPDocOpsTemporal::TIME_UNSPECIFIED, &path);
    // %g prints at most six significant digits, so two numbers and the words between them fit with
    // room to spare.
    char text[96];
    // An open-ended part has no length to show, so it reads as "5 s on".
    if (duration == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        std::snprintf(text, sizeof text, "%g s on",
                      XMPDocOpsTemporal::ConvertTicksToSeconds(start));
    } else {
        std::snprintf(text, sizeof text, "%g s for %g s",
                      XMPDocOpsTemporal::ConvertTicksToSeconds(start),
                      XMPDocOpsTemporal::ConvertTicksToSeconds(duration));
    }
    return text;
}

// Expects doc to be already open on meta: the placements come from doc, while the pantry is
// searched in meta itself.
void ListIngredientsAndPantry(const TXMPMeta& meta, XMPDocOpsTemporal& doc) {
    std::printf("Its ingredients, by key:\n");
    for (auto it = doc.IngredientListIteratorBegin(); it != doc.IngredientListIteratorEnd(); ++it) {
        const XMP_internalIngredient& in = it->second;
        // The strings returned by Get and PartText live until the end of this full expression, so
        // their c_str() pointers stay valid for the whole call.
        std::printf("  %-32s %-14s at %-13s from %-13s %-16s mask %s\n", it->first.c_str(),
                    Get(in, XMP_internalIngredient::kIngredientField_FilePath).c_str(),
                    PartText(Get(in, XMP_internalIngredient::kIngredientField_ToPart)).c_str(),
                    PartText(Get(in, XMP_internalIngredient::kIngredientField_FromPart)).c_str(),
                    Get(in, XMP_internalIngredient::kIngredientField_PartMapping).c_str(),
                    Get(in, XMP_internalIngredient::kIngredientField_MaskMarkers).c_str());
    }
    std::printf("The pantry's copy of each, found by its instance ID:\n");
    // Only the preceding ID is remembered, so a repeat is skipped only when it directly follows
    // its twin in the list's order.
    std::string previous;
    for (auto it = doc.IngredientListIteratorBegin(); it != doc.IngredientListIteratorEnd(); ++it) {
        const std::string id = Get(it->second, XMP_internalIngredient::kIngredientField_InstanceID);
        if (id == previous) {
            continue;  // placed twice, kept once
        }
        // Recorded before the lookup, so an ID without a pantry copy is also reported just once in
        // a run of equal IDs.
        previous = id;
        std::string path;
        if (!XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, id.c_str(), &path)) {
            std::printf("  %-18s not in the pantry\n", id.c_str());
            continue;
        }
        // Declared before copyDoc, which is opened on it, and so destroyed after it.
        TXMPMeta copy;
        XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, meta, path.c_str());
        XMPDocOpsTemporal copyDoc;
        copyDoc.OpenXMP(&copy, "");
        std::string title, lang;
        copy.GetLocalizedText(kXMP_NS_dc, "title", "", "x-default", &lang, &title, nullptr);
        std::size_t markers = 0, tracks = 0, ingredients = 0;
        // Counted from the extracted copy, not from the sequence: the scene, as Compose builds it,
        // has one track of three markers and one ingredient.
        for (auto t = copyDoc.TrackListIteratorBegin(); t != copyDoc.TrackListIteratorEnd(); ++t) {
            ++tracks;
            markers += t->GetMarkers().size();
        }
        for (auto i = copyDoc.IngredientListIteratorBegin();
             i != copyDoc.IngredientListIteratorEnd(); ++i) {
            ++ingredients;
        }
        std::printf("  %-18s %-10s \"%s\": %zu track%s, %zu markers, %zu ingredient%s\n",
                    id.c_str(), path.c_str(), title.c_str(), tracks, tracks == 1 ? "" : "s",
                    markers, ingredients, ingredients == 1 ? "" : "s");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string output = argc > 1 ? argv[1] : "composed.xmp";
    // Comes before the first TXMPMeta is created; on failure main leaves without reaching
    // Terminate.
    if (!TXMPMeta::Initialize()) {
        std::fprintf(stderr, "the engine did not initialize\n");
        return 1;
    }
    int status = 0;
    try {
        {
            // The inner scope destroys the composed object before the file is read, so the listing
            // below shows what was saved.
            TXMPMeta sequence;
            composed_sample::Compose(&sequence);
            sequence.SerializeToFile(output.c_str());
        }
        std::printf("Composed a sequence of three levels and saved it as %s.\n", output.c_str());

        TXMPMeta meta;
        meta.ParseFromFile(output.c_str());
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&meta, "video/mp4");
        ListIngredientsAndPantry(meta, doc);
    } catch (const XMP_Error& e) {
        std::fprintf(stderr, "XMP_Error %d: %s\n", static_cast<int>(e.GetID()), e.GetErrMsg());
        status = 1;
    }
    // Runs on success and after a caught XMP_Error alike. By now the objects made inside the try
    // block are gone, so none outlives the engine.
    TXMPMeta::Terminate();
    return status;
}
