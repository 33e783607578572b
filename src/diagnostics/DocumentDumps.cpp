// Dumps of the document object, its three cached lists, and their ingredient and pantry
// entries.
#include <cstdio>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMP_internalIngredient.hpp>
#include <teshtemporalxmp/XMP_internalPantryEntry.hpp>

#include "diagnostics/DumpFormat.hpp"

namespace teshtemporalxmp {

using detail::EndValueLine;
using detail::LongLong;
using detail::Seconds;
using detail::TrueFalse;

namespace {

// The seven lines of a from-part or to-part taken apart, each named "m_fromPart." or
// "m_toPart." and the member. Bare counts are read in seconds (rates 1/1) and a start alone is
// left open.
void DumpPartTakenApart(const std::string& part, const char* name) {
    // ParsePart hands its results back through these, so each call starts from fresh values: zero
    // times, rates of 1/1 and an empty path. Nothing carries over from the from-part to the
    // to-part.
    std::string path;
    std::int64_t startTime = 0;
    std::int64_t startTimeNumerator = 1;
    std::int64_t startTimeDenominator = 1;
    std::int64_t duration = 0;
    std::int64_t durationNumerator = 1;
    std::int64_t durationDenominator = 1;
    XMPDocOpsTemporal::ParsePart(part.c_str(), &startTime, &startTimeNumerator,
                                 &startTimeDenominator, &duration, &durationNumerator,
                                 &durationDenominator, XMPDocOpsTemporal::TIME_UNSPECIFIED, &path);
    // Deeper than the member lines of XMP_internalIngredient::debug_Dump, so these lines read as
    // detail of the part text printed just before them.
    const char* const indent = "                                    ";
    std::printf("%sm_%s.path:'%s'\n", indent, name, path.c_str());
    // No newline here, because EndValueLine adds it after the open-end mark. A start equal to
    // TIME_UNSPECIFIED prints its ticks, its seconds and ='TIME_UNSPECIFIED' on one line; a start
    // of 0 prints the first two only.
    std::printf("%sm_%s.startTime:'%15lld'='%20.15f secs'", indent, name, LongLong(startTime),
                Seconds(startTime));
    EndValueLine(startTime);
    // The rates end their own lines, so unlike the two times they carry no mark for an unset
    // value.
    std::printf("%sm_%s.startTimeNumerator:'%lld'\n", indent, name, LongLong(startTimeNumerator));
    std::printf("%sm_%s.startTimeDenominator:'%lld'\n", indent, name,
                LongLong(startTimeDenominator));
    std::printf("%sm_%s.duration:'%15lld'='%20.15f secs'", indent, name, LongLong(duration),
                Seconds(duration));
    EndValueLine(duration);
    std::printf("%sm_%s.durationNumerator:'%lld'\n", indent, name, LongLong(durationNumerator));
    std::printf("%sm_%s.durationDenominator:'%lld'\n", indent, name, LongLong(durationDenominator));
}

}  // namespace

// Prints the object's own state first, then the three lists, each through its own method. There is
// no RequireBound call and no load, so an object without a document can be dumped too, and the
// flags shown are those the caller left.
void XMPDocOpsTemporal::debug_Dump() const {
    // Writes out text buffered before the dump; the flush at the end does the same for the dump
    // itself. Output that goes around the stdout buffer, such as stderr, then keeps its place
    // relative to the dump.
    std::fflush(stdout);
    std::printf("[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Entering\n");
    // A list marked here still has to be written at the next save. Adding an ingredient sets the
    // ingredient flag; removing one sets it too, and the pantry flag as well when a pantry copy
    // goes with it.
    std::printf("  m_hasTrackDataChanged=      '%s'\n", TrueFalse(m_hasTrackDataChanged));
    std::printf("  m_hasIngredientDataChanged= '%s'\n", TrueFalse(m_hasIngredientDataChanged));
    std::printf("  m_hasPantryDataChanged=     '%s'\n", TrueFalse(m_hasPantryDataChanged));
    // A list prints empty both when it has no entries and when it was never read. These flags tell
    // the two cases apart.
    std::printf("  m_cachedTrackData=          '%s'\n", TrueFalse(m_cachedTrackData));
    std::printf("  m_cachedIngredientData=     '%s'\n", TrueFalse(m_cachedIngredientData));
    std::printf("  m_cachedPantryData=         '%s'\n", TrueFalse(m_cachedPantryData));
    // Only the addresses held by the smart pointers are printed. Nothing is dereferenced, so a
    // null pointer is no obstacle, and the cast gives %p the void pointer it requires.
    std::printf("  m_xmpDocOpsPtr=             '0x%8p'\n",
                static_cast<const void*>(m_xmpDocOpsPtr.get()));
    std::printf("  m_xmpMetaPtr=               '0x%8p'\n",
                static_cast<const void*>(m_xmpMetaPtr.get()));
    // The lists as cached: a list never read prints empty, and nothing is read here.
    debug_DumpTrackList();
    debug_DumpIngredientList();
    debug_DumpPantryList();
    std::printf("[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Exiting\n\n");
    std::fflush(stdout);
}

// Lists the tracks in the order they are held, numbered from 1. The name is printed ahead of the
// nested dump so that a track can be found without reading through its markers.
void XMPDocOpsTemporal::debug_DumpTrackList() const {
    std::fflush(stdout);
    std::printf("  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpTrackList()] Entering\n");
    int number = 0;
    std::string name;
    for (const XMPTrack& track : m_trackList) {
        track.GetTrackName(&name);
        std::printf("    Track[%d] TrackName = '%s'\n", ++number, name.c_str());
        track.debug_Dump();
    }
    std::printf("  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpTrackList()] Exiting\n\n");
    std::fflush(stdout);
}

// The number printed is the index that RemoveIngredient(std::int32_t) takes: both count from 1
// along m_ingredientList. Ingredient[3] is the entry two steps after begin(). The numbers shift
// once an entry is added or removed ahead of it.
void XMPDocOpsTemporal::debug_DumpIngredientList() const {
    std::fflush(stdout);
    std::printf(
        "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] Entering\n");
    int number = 0;
    for (const auto& [key, ingredient] : m_ingredientList) {
        // This is the key of the list; the record prints its own m_IngredientKey in the nested
        // dump, so the two can be compared.
        std::printf("    Ingredient[%d] Key='%s'\n", ++number, key.c_str());
        ingredient.debug_Dump();
    }
    std::printf(
        "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] Exiting\n\n");
    std::fflush(stdout);
}

// The keys here are InstanceIDs: adding an ingredient looks copies up by that ID, and removing one
// erases by it. An ingredient's m_instanceID therefore leads to its entry in this list.
void XMPDocOpsTemporal::debug_DumpPantryList() const {
    std::fflush(stdout);
    std::printf("  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] Entering\n");
    int number = 0;
    for (const auto& [key, entry] : m_pantryList) {
        std::printf("    PantryEntry[%d] Key='%s'\n", ++number, key.c_str());
        entry.debug_Dump();
    }
    std::printf("  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] Exiting\n\n");
    std::fflush(stdout);
}

// Every member of the record is text, the resolutions and the modify date included, so they are
// printed as stored. The quotes make an empty text and stray blanks visible.
void XMP_internalIngredient::debug_Dump() const {
    std::fflush(stdout);
    std::printf("      [DEBUG teshtemporalxmp::XMP_internalIngredient::debug_Dump()] Entering\n");
    std::printf("        m_IngredientKey=         '%s'\n", m_IngredientKey.c_str());
    std::printf("        m_instanceID=            '%s'\n", m_instanceID.c_str());
    std::printf("        m_documentID=            '%s'\n", m_documentID.c_str());
    std::printf("        m_versionID=             '%s'\n", m_versionID.c_str());
    std::printf("        m_renditionClass=        '%s'\n", m_renditionClass.c_str());
    std::printf("        m_renditionParams=       '%s'\n", m_renditionParams.c_str());
    std::printf("        m_manager=               '%s'\n", m_manager.c_str());
    std::printf("        m_managerVariant=        '%s'\n", m_managerVariant.c_str());
    std::printf("        m_manageTo=              '%s'\n", m_manageTo.c_str());
    std::printf("        m_manageUI=              '%s'\n", m_manageUI.c_str());

    std::printf("        m_fromPart=              '%s'\n", m_fromPart.c_str());
    // Each part is shown twice, first as the stored text and then as ParsePart reads it, so a text
    // that parses differently than expected stands out. The name is passed without its m_, which
    // the helper adds.
    DumpPartTakenApart(m_fromPart, "fromPart");
    std::printf("        m_toPart=                '%s'\n", m_toPart.c_str());
    DumpPartTakenApart(m_toPart, "toPart");

    std::printf("        m_partMapping=           '%s'\n", m_partMapping.c_str());
    std::printf("        m_linkForm=              '%s'\n", m_linkForm.c_str());
    std::printf("        m_linkCategory=          '%s'\n", m_linkCategory.c_str());
    std::printf("        m_URI_filePath=          '%s'\n", m_URI_filePath.c_str());
    std::printf("        m_URI_alternatePaths=    '%s'\n", m_URI_alternatePaths.c_str());
    std::printf("        m_URI_lastModifyDate=    '%s'\n", m_URI_lastModifyDate.c_str());
    std::printf("        m_placedXResolution=     '%s'\n", m_placedXResolution.c_str());
    std::printf("        m_placedYResolution=     '%s'\n", m_placedYResolution.c_str());
    std::printf("        m_placedResolutionUnit=  '%s'\n", m_placedResolutionUnit.c_str());
    // Text and not a flag: AddIngredientXMPCommon stores "All" or "None" here.
    std::printf("        m_maskMarkers=           '%s'\n", m_maskMarkers.c_str());
    std::printf("      [DEBUG teshtemporalxmp::XMP_internalIngredient::debug_Dump()] Exiting\n\n");
    std::fflush(stdout);
}

// Identifies the entry without printing the metadata it holds; the text of a whole metadata object
// comes from detail::debug_DumpXMPMeta.
void XMP_internalPantryEntry::debug_Dump() const {
    std::fflush(stdout);
    std::printf("      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] Entering\n");
    std::printf("        m_PantryEntryKey=     '%s'\n", m_PantryEntryKey.c_str());
    // The handle member's own address: it tells entries apart even when they share one
    // engine object.
    std::printf("        m_SourceXMPMeta=      '0x%8p'\n",
                static_cast<const void*>(&m_SourceXMPMeta));
    std::printf("        m_SourcePantryIndex=  '%d'\n", m_SourcePantryIndex);
    std::printf("      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] Exiting\n\n");
    std::fflush(stdout);
}

}  // namespace teshtemporalxmp
