// The general self-test: a programme composed in memory from three nested ingredients, saved,
// serialized, parsed and reopened, compared with what was written, and collected through
// several windows.
//
// The composition, on the programme's timeline (ticks, shown here in seconds):
//   Interview: its 0..10 s retimed onto 10..30 s (half speed): its time t lands at 10 + 2t.
//   Cutaway, inside Interview: its 4 s back to 0 s onto Interview's 6..10 s (reversed), so its
//     time t lands at Interview's 10 - t, at the programme's 30 - 2t.
//   Logo: its 0..5 s onto 40..45 s, with its markers masked.
#include <teshtemporalxmp/SelfTest.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "diagnostics/MetaDump.hpp"
#include "selftest/SelfTestReport.hpp"

namespace teshtemporalxmp {

namespace {

using detail::IngredientsOf;
using detail::SelfTestReport;
using detail::Stopwatch;
using detail::TracksOf;
using Collector = XMPTemporalMetadataCollector;
using Info = XMPTemporalMetadataInfo;

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
const char kMime[] = "video/mp4";

// n / den seconds in ticks.
constexpr std::int64_t Sec(std::int64_t n, std::int64_t den = 1) {
    // Multiplying before dividing keeps fractions: Sec(2, 5) is 2 * kSecond / 5, where 2 / 5 taken
    // first would give 0.
    return n * kSecond / den;
}

// A marker whose start and duration are whole frames of its track's rate, at that rate.
Info Marker(const char* name, std::int64_t start, std::int64_t duration, std::int64_t rate,
            const char* markerType = "", const char* cuePointType = "",
            const std::vector<XMPCuePointParam>& params = {}, const char* speaker = "",
            const char* probability = "", const char* comment = "") {
    // Start and duration are given in ticks and share one rate, rate/1. Location and target are
    // left empty.
    return Info(name, comment, start, rate, 1, duration, rate, 1, markerType, "", "", cuePointType,
                params, speaker, probability);
}

// The ID names a document in the printed placements and outlines, and finds its copy in the
// programme's pantry.
std::string InstanceIDOf(const TXMPMeta& meta) {
    std::string id;
    meta.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
    return id;
}

// One document of the composition as built: its XMP after its save, and its tracks.
struct Built {
    const char* name;
    TXMPMeta meta;
    // Kept apart from meta as the reference that the tracks read back from the packet or the
    // pantry are compared with.
    XMPDocOpsTemporal::TrackList tracks;
};

void PrintTracks(const Built& doc) {
    std::string name, type;
    for (const XMPTrack& t : doc.tracks) {
        t.GetTrackName(&name);
        t.GetTrackType(&type);
        std::printf("  %-10s track '%s' (%s, %lld/%lld frames a second), %zu markers\n", doc.name,
                    name.c_str(), type.c_str(), static_cast<long long>(t.GetFrameRateNumerator()),
                    static_cast<long long>(t.GetFrameRateDenominator()), t.GetMarkers().size());
    }
}

std::string Field(const XMP_internalIngredient& record,
                  XMP_internalIngredient::_ingredientFieldEnum field) {
    std::string text;
    record.GetIngredientField(&text, field);
    return text;
}

// "name fromPart onto toPart partMapping mask maskMarkers" of each record, the documents by
// name, sorted: the list's own order follows the InstanceIDs, which are new at every run.
std::string Placements(const XMPDocOpsTemporal::IngredientList& list,
                       const std::map<std::string, std::string>& names) {
    using F = XMP_internalIngredient;
    // An ingredient whose InstanceID is not in names shows as "?", so it fails the comparison with
    // the expected text instead of being dropped from it.
    std::vector<std::string> placements;
    for (const auto& entry : list) {
        const F& r = entry.second;
        const auto name = names.find(Field(r, F::kIngredientField_InstanceID));
        placements.push_back((name != names.end() ? name->second : std::string("?")) + " " +
                             Field(r, F::kIngredientField_FromPart) + " onto " +
                             Field(r, F::kIngredientField_ToPart) + " " +
                             Field(r, F::kIngredientField_PartMapping) + " mask " +
                             Field(r, F::kIngredientField_MaskMarkers));
    }
    std::sort(placements.begin(), placements.end());
    std::string text;
    for (const std::string& p : placements) {
        text += (text.empty() ? "" : "; ") + p;
    }
    return text;
}

// A document of one track "Notes" holding the markers, prepared for saving; place, when
// given, adds its ingredients before the save.
Built NotesDocument(const char* name, const std::vector<Info>& markers,
                    const std::function<void(XMPDocOpsTemporal&)>& place = nullptr) {
    // The track's 25/1 rate matches the rate the callers give their markers, so Crowd at 2/5 s
    // starts on frame 10 and lasts 25 frames.
    Built doc{name, TXMPMeta(), {XMPTrack("Notes", "Comment", 25, 1)}};
    for (const Info& m : markers) {
        doc.tracks.back().AddMarker(m);
    }
    XMPDocOpsTemporal ops;
    ops.NewXMP(&doc.meta, kMime);
    // The track goes in complete with its markers, and doc.tracks keeps the same content for the
    // later comparison.
    ops.AddTrack("Notes", doc.tracks.back());
    if (place) {
        // Ingredients are placed after the track and before PrepareForSave, so that the save
        // writes them. This is how Interview comes to carry Cutaway before it is itself placed in
        // the programme.
        place(ops);
    }
    ops.PrepareForSave(kMime);
    return doc;
}

// The programme's own tracks: chapters with cue points, and a transcript.
XMPDocOpsTemporal::TrackList ProgrammeTracks() {
    XMPTrack chapters("Chapters", "Cue", 25, 1);
    chapters.AddMarker(Marker("Opening", 0, Sec(4), 25, "Chapter", "Navigation",
                              {XMPCuePointParam("chapter", "1")}, "", "", "titles over black"));
    chapters.AddMarker(Marker("Interview", Sec(10), Sec(20), 25, "Chapter", "Navigation",
                              {XMPCuePointParam("chapter", "2"), XMPCuePointParam("camera", "B")}));
    chapters.AddMarker(Marker("Sting", Sec(40), Sec(5), 25, "Chapter", "Event",
                              {XMPCuePointParam("effect", "logo")}));
    // The transcript needs the finer rate for whole frames: 12.5 s is 312.5 frames at 25 a second
    // but 600000 at 48000, and the 1.25 s duration is 60000.
    XMPTrack transcript("Transcript", "Speech", 48000, 1);
    transcript.AddMarker(
        Marker("Welcome back", Sec(25, 2), Sec(5, 4), 48000, "", "", {}, "Host", "0.97"));
    transcript.AddMarker(
        Marker("Thank you", Sec(14), Sec(3, 4), 48000, "", "", {}, "Guest", "0.88"));
    return {chapters, transcript};
}

struct Window {
    const char* what;
    // The windows are brace-initialized from option constants joined with |, which compiles only
    // while the combined value fits an unsigned char.
    unsigned char options;
    std::int64_t start;
    std::int64_t duration;
    const char* expected;  // the outline of the records, in key order
};

}  // namespace

namespace detail {

// The steps build on each other: compose and save, then parse the packet, then read tracks,
// ingredients, pantry and windows from the parsed object. From the reopening on, results come from
// parsed, and the built documents serve only as the reference.
void GeneralTest(SelfTestReport& report) {
    std::printf("== Composing a programme in memory\n");
    Stopwatch composing;
    // Cutaway comes first because Interview embeds it. At the programme's 30 - 2t, Crowd (0.4 to
    // 1.4 s) covers 27.2 to 29.2 s and Stage (3 to 3.6 s) covers 22.8 to 24 s, with their own
    // starts at the later ends.
    const Built cutaway = NotesDocument("Cutaway", {Marker("Crowd", Sec(2, 5), Sec(1), 25),
                                                    Marker("Stage", Sec(3), Sec(3, 5), 25)});
    // At 10 + 2t, Question (1 to 3 s) covers the programme's 12 to 16 s and Answer (4 to 7 s)
    // covers 18 to 24 s. The window outlines below rest on these numbers.
    const Built interview = NotesDocument(
        "Interview", {Marker("Question", Sec(1), Sec(2), 25), Marker("Answer", Sec(4), Sec(3), 25)},
        [&cutaway](XMPDocOpsTemporal& ops) {
            // Given end first, as an editor reports a reversed clip: from 4 s for -4 s.
            ops.AddIngredientXMPTemporal(cutaway.meta, Sec(6), Sec(4), Sec(4), -Sec(4),
                                         "file:///media/cutaway.mov", nullptr, "linear");
        });
    // Logo is placed at normal speed, so its markers would land at 40 and 41 s. They show up only
    // in the window that ignores masks.
    const Built logo = NotesDocument(
        "Logo", {Marker("Logo", 0, Sec(2), 25), Marker("Fanfare", Sec(1), Sec(3), 25)});
    Built programme{"Programme", TXMPMeta(), ProgrammeTracks()};
    XMPDocOpsTemporal composer;
    composer.NewXMP(&programme.meta, kMime);
    std::string name;
    for (const XMPTrack& t : programme.tracks) {
        t.GetTrackName(&name);
        composer.AddTrack(name.c_str(), t);
    }
    // The place in the programme comes first, 10 s for 20 s, then the part of Interview, 0 s for
    // 10 s. Twice the length gives the half speed. No mapping is named here, and the placement is
    // expected to read back as "linear".
    composer.AddIngredientXMPTemporal(interview.meta, Sec(10), Sec(20), 0, Sec(10),
                                      "file:///media/interview.mov", nullptr, nullptr);
    // This form gives a rate, here 1/1, after each time. The closing true masks the markers, which
    // the placement check expects to read back as "mask All".
    composer.AddIngredientXMPTemporal(logo.meta, Sec(40), 1, 1, Sec(5), 1, 1, 0, 1, 1, Sec(5), 1, 1,
                                      "file:///media/logo.mov", nullptr, nullptr, true);
    // Taken before the printing below, so that console output does not count as composing time.
    const double composeMs = composing.Milliseconds();
    // The cast gives the braced list one element type: programme is not const while the other
    // three are, and the list would not deduce otherwise.
    for (const Built* doc : {static_cast<const Built*>(&programme), &interview, &cutaway, &logo}) {
        PrintTracks(*doc);
    }
    std::printf(
        "  Interview's 0..10 s retimed onto the programme's 10..30 s\n"
        "  Cutaway's 4 s back to 0 s onto Interview's 6..10 s (reversed)\n"
        "  Logo's 0..5 s onto the programme's 40..45 s, its markers masked\n"
        "  composed in %.3f ms\n",
        composeMs);

    Stopwatch saving;
    composer.PrepareForSave(kMime);
    std::printf("  saved (tracks, ingredients, pantry written) in %.3f ms\n",
                saving.Milliseconds());
    // Built after the programme's save, so the IDs are those the packet carries. The same map
    // names documents in the placements, the window outlines and the printed collections.
    const std::map<std::string, std::string> names = {
        {InstanceIDOf(programme.meta), programme.name},
        {InstanceIDOf(interview.meta), interview.name},
        {InstanceIDOf(cutaway.meta), cutaway.name},
        {InstanceIDOf(logo.meta), logo.name},
    };
    // Read from the composer itself, before any serializing, as the reference for the ingredients
    // of the reopened document.
    const XMPDocOpsTemporal::IngredientList added = IngredientsOf(composer);
    // The programme has two ingredients of its own, Interview and Logo. The third pantry copy is
    // Cutaway, which comes along through Interview.
    report.Check(programme.meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks") == 2 &&
                     programme.meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients") == 2 &&
                     programme.meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry") == 3,
                 "the saved packet holds 2 tracks, 2 ingredients and 3 pantry copies");

    std::printf("\n== Serializing, parsing into a fresh object, reopening\n");
    std::string packet;
    Stopwatch serializing;
    programme.meta.SerializeToBuffer(&packet);
    std::printf("  serialized: %zu bytes in %.3f ms\n", packet.size(), serializing.Milliseconds());
    Stopwatch parsing;
    TXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    std::printf("  parsed in %.3f ms\n", parsing.Milliseconds());
    std::string again;
    parsed.SerializeToBuffer(&again);
    // Comparing the two packets as text also covers properties that the track and ingredient
    // checks below do not look at.
    report.Check(again == packet, "the parsed object serializes to the same packet");

    Stopwatch reopening;
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&parsed, kMime);
    const XMPDocOpsTemporal::TrackList readTracks = TracksOf(reader);
    const XMPDocOpsTemporal::IngredientList readIngredients = IngredientsOf(reader);
    std::printf("  reopened, lists read in %.3f ms\n", reopening.Milliseconds());
    std::string why;
    report.Check(detail::SameTracks(programme.tracks, readTracks, &why),
                 "the programme's tracks read back as written, every marker field", why);
    // The comparisons share one text for their reason, so it is emptied to keep a track failure
    // from being reported with the ingredients.
    why.clear();
    report.Check(detail::SameIngredients(added, readIngredients, &why),
                 "the ingredients read back as added, every field, in key order", why);
    // Placements sorts by document name, so Interview comes before Logo here whatever their
    // InstanceIDs are in this run.
    const std::string placements = Placements(readIngredients, names);
    report.Check(placements ==
                     "Interview time:0d10 onto time:10d20 linear mask None; "
                     "Logo time:0d5 onto time:40d5 linear mask All",
                 "Interview is placed retimed, Logo masked", placements);

    // Each document is found in the programme's pantry, and its copy holds what it was made
    // with: its tracks, and for Interview its reversed Cutaway.
    for (const Built* doc : {&interview, &cutaway, &logo}) {
        std::string path;
        const bool found = XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(
            parsed, InstanceIDOf(doc->meta).c_str(), &path);
        // Stays empty when the lookup fails. The pass still goes on, so that a missing copy is
        // reported as a failed check.
        TXMPMeta copy;
        if (found) {
            XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, parsed, path.c_str());
        }
        XMPDocOpsTemporal copyOps;
        copyOps.OpenXMP(&copy, kMime);
        why = found ? "" : "no pantry item carries its InstanceID";
        // With found false, the comparison is not run and the reason set just above survives into
        // the report.
        const bool same = found && detail::SameTracks(doc->tracks, TracksOf(copyOps), &why);
        report.Check(
            same,
            std::string(doc->name) + "'s copy is in the pantry (" + path + ") with its tracks",
            why);
        // Interview alone among the three has an ingredient. Without a copy there is nothing to
        // compare, and the check above has already failed.
        if (doc == &interview && found) {
            const std::string nested = Placements(IngredientsOf(copyOps), names);
            // The clip given as 4 s for -4 s is expected back as the forward range 0d4, with its
            // direction moved into the mapping: "linear" becomes "linear-reversed".
            report.Check(nested == "Cutaway time:0d4 onto time:6d4 linear-reversed mask None",
                         "Interview's copy places Cutaway reversed", nested);
        }
    }

    std::printf("\n== The reopened document, as dumped\n");
    reader.debug_Dump();

    std::printf("== Collecting windows of the reopened programme\n");
    // Markers already running when a window opens are expected at its start: at 15 s, Interview
    // (from 10 s) and Question (from 12 s) both show @15, while [Interview] keeps its own 10. A
    // reversed marker is expected at its own start, Stage at 30 - 2 * 3 = 24, unless normalising
    // moves it to its earlier end, 30 - 2 * 3.6 = 22.8.
    const Window windows[] = {
        {"the whole timeline, reversed markers normalised",
         Collector::kCollect_Default | Collector::kCollect_NormalizeReversed, 0,
         XMPDocOpsTemporal::TIME_UNSPECIFIED,
         "[Programme]@0, Opening@0, Interview@10, [Interview]@10, Question@12, "
         "Welcome back@12.5, Thank you@14, Answer@18, Stage@22.8, Crowd@27.2, [Cutaway]@30, "
         "Sting@40, [Logo]@40"},
        {"15 s for 10 s, through the retimed and the reversed placements",
         Collector::kCollect_Default, Sec(15), Sec(10),
         "[Interview]@10, [Programme]@15, Interview@15, Question@15, Answer@18, [Cutaway]@22, "
         "Stage@24"},
        {"the instant 13 s", Collector::kCollect_Default, Sec(13), 0,
         "[Interview]@10, [Programme]@13, Interview@13, Welcome back@13, Question@13"},
        {"40 s for 5 s, Logo's markers masked", Collector::kCollect_Default, Sec(40), Sec(5),
         "[Programme]@40, Sting@40, [Logo]@40"},
        {"40 s for 5 s, masks ignored",
         Collector::kCollect_Default | Collector::kCollect_IgnoreMaskMarkers, Sec(40), Sec(5),
         "[Programme]@40, Sting@40, [Logo]@40, Logo@40, Fanfare@41"},
    };
    // Each window gets a collector of its own over the same parsed object. The outline is compared
    // as one text, so a missing, extra, moved or reordered record fails the check.
    for (const Window& w : windows) {
        Stopwatch collecting;
        const Collector collector(w.options, parsed, w.start, w.duration);
        const double ms = collecting.Milliseconds();
        const auto& records = collector.GetXMPTemporalMetadataInfoCollection();
        std::printf("\n  %s: %zu records in %.3f ms\n", w.what, records.size(), ms);
        detail::PrintCollection(records, names);
        const std::string outline = detail::CollectionOutline(records, names);
        report.Check(outline == w.expected, std::string("the records of ") + w.what,
                     "collected: " + outline);
        // Only the last window is dumped, picked by its position. The address test works because w
        // refers to the array element itself, and the index must follow if windows are added or
        // moved.
        if (&w == &windows[4]) {
            std::printf("\n  The same collection, as dumped:\n");
            collector.debug_Dump();
        }
    }

    std::printf("== Logo's pantry copy, as the engine holds it\n");
    std::string logoPath;
    XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(parsed, InstanceIDOf(logo.meta).c_str(),
                                                          &logoPath);
    // Extracted again because the copies made in the pantry loop end with each pass.
    TXMPMeta logoCopy;
    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&logoCopy, parsed, logoPath.c_str());
    detail::debug_DumpXMPMeta(logoCopy);
    std::printf("\n");
}

}  // namespace detail

int RunGeneralTest() {
    SelfTestReport report("RunGeneralTest");
    // Runs the same routine as RunAllTests, here with a report of its own.
    return detail::RunRoutine(&report, detail::GeneralTest);
}

}  // namespace teshtemporalxmp
