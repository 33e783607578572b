// The import self-test: the packet of a file the caller names, read, opened, dumped and
// collected, and its lists written back and read again on a copy.
#include <teshtemporalxmp/SelfTest.hpp>

#include <cstdio>
#include <string>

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

std::size_t MarkerCount(const XMPDocOpsTemporal::TrackList& tracks) {
    std::size_t count = 0;
    for (const XMPTrack& t : tracks) {
        count += t.GetMarkers().size();
    }
    return count;
}

// Only a failed parse is handled in here. An exception from a later step leaves the function, and
// RunRoutine counts it as one failed check, so the checks after that step are not made.
void ImportTest(SelfTestReport& report, const std::string& path) {
    std::printf("== Reading '%s'\n", path.c_str());
    TXMPMeta meta;
    Stopwatch reading;
    // Nothing below can work without a packet, so a file that does not parse gives one failed
    // check that quotes the engine's error, and the routine ends there.
    try {
        meta.ParseFromFile(path.c_str());
    } catch (const XMP_Error& e) {
        report.Check(false, "'" + path + "' holds a packet that can be read", detail::ErrorText(e));
        return;
    }
    std::printf("  packet read in %.3f ms\n", reading.Milliseconds());
    report.Check(true, "'" + path + "' holds a packet that can be read");

    std::printf("\n== The packet, as the engine holds it\n");
    detail::debug_DumpXMPMeta(meta);
    std::printf("\n");

    // The document's own format, when it says: the engine records it with the changes.
    std::string mimeType;
    // The return value is not looked at, so a packet that names no format is not counted as a
    // failure.
    meta.GetProperty(kXMP_NS_dc, "format", &mimeType, nullptr);
    Stopwatch opening;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, mimeType.c_str());
    // These two copies are the baseline that the lists read again from the copy are compared with
    // further down. The lists are read on first use, so taking them here puts their loading into
    // the time that opening measures.
    const XMPDocOpsTemporal::TrackList tracks = TracksOf(doc);
    const XMPDocOpsTemporal::IngredientList ingredients = IngredientsOf(doc);
    std::printf(
        "== Opened as '%s': %zu tracks with %zu markers, %zu ingredients, %d pantry "
        "items, lists read in %.3f ms\n",
        mimeType.c_str(), tracks.size(), MarkerCount(tracks), ingredients.size(),
        meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry"), opening.Milliseconds());
    doc.debug_Dump();

    // A document's timeline runs from 0; markers placed before it are outside.
    Stopwatch collecting;
    // The window starts at 0 and has an unspecified duration, so it has no end. The marker check
    // below relies on that start of 0.
    const Collector collector(Collector::kCollect_Default | Collector::kCollect_NormalizeReversed,
                              meta, 0, XMPDocOpsTemporal::TIME_UNSPECIFIED);
    const auto& records = collector.GetXMPTemporalMetadataInfoCollection();
    std::printf("== Timeline from 0 on, reversed markers normalised: %zu records in %.3f ms\n",
                records.size(), collecting.Milliseconds());
    detail::PrintCollection(records, {});
    std::printf("\n");
    collector.debug_Dump();
    std::size_t misfiled = 0;
    std::size_t outside = 0;
    // Counts the records that break a rule instead of stopping at the first, so the failed check
    // can say how many there are. An empty collection leaves both counts at 0 and passes.
    for (const auto& [key, info] : records) {
        misfiled += key != info.GetReportedClippedStartTime() ? 1 : 0;
        // Level records are left out of this test. A marker record counts once even when both its
        // key and its duration are negative.
        if (info.GetInfoForm() == Info::kInfoForm_MarkerReportback) {
            const std::int64_t duration = info.GetReportedClippedDuration();
            outside += key < 0 || duration < 0 ? 1 : 0;
        }
    }
    report.Check(misfiled == 0, "every record is filed under its clipped start",
                 std::to_string(misfiled) + " are not");
    report.Check(outside == 0, "every marker record lies on the timeline from 0 on",
                 std::to_string(outside) + " do not");

    // Written back and read again, on a copy, the lists are what was read.
    Stopwatch storing;
    // The writing is done on a clone so that meta stays as it was parsed. The pantry check at the
    // end needs both packets to see what the copy has lost.
    TXMPMeta copy = meta.Clone();
    XMPDocOpsTemporal writer;
    writer.OpenXMP(&copy, mimeType.c_str());
    // Nothing was edited through writer, so these calls declare each list changed by hand. They
    // have to come before PrepareForSave, which is the step that stores the lists in the copy.
    writer.TrackListChanged();
    writer.IngredientListChanged();
    writer.PantryListChanged();
    writer.PrepareForSave(mimeType.c_str());
    // A second object is opened on the copy, so the lists compared below come out of the written
    // packet and not out of what writer still holds in memory.
    XMPDocOpsTemporal rereader;
    rereader.OpenXMP(&copy, mimeType.c_str());
    const XMPDocOpsTemporal::TrackList tracksAgain = TracksOf(rereader);
    const XMPDocOpsTemporal::IngredientList ingredientsAgain = IngredientsOf(rereader);
    std::printf("== Lists written back to a copy and read again in %.3f ms\n",
                storing.Milliseconds());
    std::string why;
    // Check takes why by reference, so it sees the text that SameTracks put there, whatever order
    // the arguments are evaluated in.
    report.Check(detail::SameTracks(tracks, tracksAgain, &why),
                 "the tracks read back as they were read", why);
    // SameIngredients writes to why only when it finds a difference, so a message about the tracks
    // would otherwise stay in the string.
    why.clear();
    report.Check(detail::SameIngredients(ingredients, ingredientsAgain, &why),
                 "the ingredients read back as they were read", why);
    std::size_t lost = 0;
    std::string id, pantryPath;
    // An ingredient counts as lost only if its InstanceID is found in the pantry of meta and not
    // in that of copy. With three ingredients, two of them in the first pantry and one of those in
    // the second, lost is 1; the ingredient that never had a pantry copy is passed over.
    for (const auto& entry : ingredients) {
        entry.second.GetIngredientField(&id, XMP_internalIngredient::kIngredientField_InstanceID);
        if (XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, id.c_str(), &pantryPath) &&
            !XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(copy, id.c_str(), &pantryPath)) {
            ++lost;
        }
    }
    report.Check(lost == 0, "every ingredient's pantry copy is kept",
                 std::to_string(lost) + " are gone");
}

}  // namespace

// Returns the number of failed checks, so 0 means success. A null path gives 1: it has to be
// caught before the call to ImportTest, where it would be turned into a std::string, which must
// not be built from null.
int RunImportTest(const char* path) {
    SelfTestReport report("RunImportTest");
    return detail::RunRoutine(&report, [path](SelfTestReport& r) {
        if (path == nullptr) {
            r.Failure("no file to read was given");
        } else {
            ImportTest(r, path);
        }
    });
}

}  // namespace teshtemporalxmp
