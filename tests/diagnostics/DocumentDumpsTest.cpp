// Dumps of the document object with its cached lists, and of ingredient and pantry entries.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMP_internalIngredient.hpp>
#include <teshtemporalxmp/XMP_internalPantryEntry.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "DumpCapture.hpp"

using dumptest::Capture;
using dumptest::MaskPointers;
using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMP_internalPantryEntry;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

// Checks the text that debug_Dump() writes for a whole document and for single ingredient and
// pantry entries. Each test builds or opens a document, captures the dump and compares it with
// expected text assembled from the literal pieces below, mostly with addresses masked because they
// differ from run to run. The document tests differ in what has been read or added beforehand,
// since the dump shows cached lists and does not fill them. Where a list holds tracks or
// ingredients, their part of the expected text comes from their own debug_Dump(), so those tests
// check the framing, order and numbering around it.
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

const char kDocumentEntering[] =
    "[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Entering\n";
const char kHandles[] =
    "  m_xmpDocOpsPtr=             '0x<ptr>'\n"
    "  m_xmpMetaPtr=               '0x<ptr>'\n";
const char kTrackListEntering[] =
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpTrackList()] Entering\n";
const char kTrackListExiting[] =
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpTrackList()] Exiting\n\n";
const char kUnreadIngredientsAndPantry[] =
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] Entering\n"
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] Exiting\n"
    "\n"
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] Entering\n"
    "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] Exiting\n"
    "\n";
const char kDocumentExiting[] =
    "[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Exiting\n\n";

// Masking turns each printed address into 0x<ptr>, the form kHandles and the pantry texts expect.
// Tests that need the real addresses have to call Capture directly.
std::string DumpOf(const XMPDocOpsTemporal& doc) {
    return MaskPointers(Capture([&] { doc.debug_Dump(); }));
}

// A packet with a track, one ingredient placed twice (the later placement listed first), and
// a pantry item that holds a pantry of its own.
const char kPacket[] = R"(<x:xmpmeta xmlns:x=")" VXMP_NS_x R"(">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmpMM=")" VXMP_NS_xmpMM R"("
    xmlns:stRef=")" VXMP_NS_stRef R"("
    xmlns:xmpDM=")" VXMP_NS_xmpDM R"(">
   <xmpMM:InstanceID>xmp.iid:base</xmpMM:InstanceID>
   <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
    <xmpDM:trackName>Chapters</xmpDM:trackName>
   </rdf:li></rdf:Bag></xmpDM:Tracks>
   <xmpMM:Ingredients><rdf:Bag>
    <rdf:li rdf:parseType="Resource">
     <stRef:instanceID>xmp.iid:child</stRef:instanceID>
     <stRef:toPart>time:4d2</stRef:toPart>
    </rdf:li>
    <rdf:li rdf:parseType="Resource">
     <stRef:instanceID>xmp.iid:child</stRef:instanceID>
     <stRef:toPart>time:0d2</stRef:toPart>
    </rdf:li>
   </rdf:Bag></xmpMM:Ingredients>
   <xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType="Resource">
    <xmpMM:InstanceID>xmp.iid:child</xmpMM:InstanceID>
    <xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType="Resource">
     <xmpMM:InstanceID>xmp.iid:grandchild</xmpMM:InstanceID>
    </rdf:li></rdf:Bag></xmpMM:Pantry>
   </rdf:li></rdf:Bag></xmpMM:Pantry>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

// Nothing is read for the dump: every list of an opened packet shows only its bounds, though
// the packet holds a track, ingredients and pantry items.
TEST(DocumentDumps, ListsNeverRead) {
    // The array includes the literal's terminating zero, so one is subtracted to pass only the XML
    // text as the packet length.
    TXMPMeta meta(kPacket, sizeof kPacket - 1);
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // All six flags are false here: opening a packet neither fills a cache nor counts as a change.
    // The dump must not fill one either, or the empty Entering and Exiting pairs would gain
    // entries.
    EXPECT_EQ(DumpOf(doc), std::string(kDocumentEntering) +
                               "  m_hasTrackDataChanged=      'false'\n"
                               "  m_hasIngredientDataChanged= 'false'\n"
                               "  m_hasPantryDataChanged=     'false'\n"
                               "  m_cachedTrackData=          'false'\n"
                               "  m_cachedIngredientData=     'false'\n"
                               "  m_cachedPantryData=         'false'\n" +
                               kHandles + kTrackListEntering + kTrackListExiting +
                               kUnreadIngredientsAndPantry + kDocumentExiting);
}

// Adding a track sets both the changed and the cached flag for tracks and leaves the ingredient
// and pantry flags alone. The document starts from an empty metadata object, so every track
// printed comes from the two AddTrack calls.
TEST(DocumentDumps, TracksAddedToANewDocument) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    XMPTrack chapters("Chapters", "Cue", 25, 1);
    // The marker goes in before the track is handed to the document, so the document's track and
    // the local one, which supplies the expected text, have the same content.
    chapters.AddMarker(XMPTemporalMetadataInfo("Intro", "", 0, 25, 1, kSecond, 25, 1, "Cue", "", "",
                                               "", {}, "", ""));
    // This track has no markers, so the second entry shows that a track is listed and numbered
    // even when it has nothing inside.
    const XMPTrack speech("Speech", "", 30000, 1001);
    doc.AddTrack("Chapters", chapters);
    doc.AddTrack("Speech", speech);

    // The track texts are captured without masking, which is enough because a track dump contains
    // no addresses. What this comparison pins down is the frame: the numbers from 1, the key on
    // each Track line, and the nested dump following it unchanged.
    EXPECT_EQ(DumpOf(doc),
              std::string(kDocumentEntering) +
                  "  m_hasTrackDataChanged=      'true'\n"
                  "  m_hasIngredientDataChanged= 'false'\n"
                  "  m_hasPantryDataChanged=     'false'\n"
                  "  m_cachedTrackData=          'true'\n"
                  "  m_cachedIngredientData=     'false'\n"
                  "  m_cachedPantryData=         'false'\n" +
                  kHandles + kTrackListEntering + "    Track[1] TrackName = 'Chapters'\n" +
                  Capture([&] { chapters.debug_Dump(); }) + "    Track[2] TrackName = 'Speech'\n" +
                  Capture([&] { speech.debug_Dump(); }) + kTrackListExiting +
                  kUnreadIngredientsAndPantry + kDocumentExiting);
}

// Once read, the ingredients print in key order with their keys, and the pantry flattened,
// by InstanceID: the item itself (the whole of its copy, index 0) and the item of its own
// pantry (item 1 of that copy). Reading a keyed pantry marks it changed.
TEST(DocumentDumps, IngredientsAndPantryOnceRead) {
    TXMPMeta meta(kPacket, sizeof kPacket - 1);
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Collects the expected ingredient section while the list is walked, so that it can be placed
    // whole into the document's expected text further down.
    std::string ingredients;
    // A key here is the instance ID, a slash and the to-part, so two placements of the same child
    // stay two entries. Key order puts time:0d2 first, although the packet lists time:4d2 first.
    const char* const keys[] = {"xmp.iid:child/time:0d2", "xmp.iid:child/time:4d2"};
    int number = 0;
    // Asking for the iterators is what gets the ingredients read. The pantry is read along with
    // them: nothing in this test asks for it, yet the dump below shows it cached.
    for (auto i = doc.IngredientListIteratorBegin(); i != doc.IngredientListIteratorEnd(); ++i) {
        // Stops the test before a third ingredient could index past the two expected keys.
        ASSERT_LT(number, 2);
        EXPECT_EQ(i->first, keys[number]);
        // The key check above uses number from 0, while the dump counts from 1. The increment
        // inside this expression serves both: the first pass compares keys[0] and then writes
        // Ingredient[1].
        ingredients += "    Ingredient[" + std::to_string(++number) + "] Key='" + i->first + "'\n" +
                       Capture([&] { i->second.debug_Dump(); });
    }
    // The check inside the loop only catches too many ingredients; this one catches too few,
    // including an empty list, for which the loop body would not run at all.
    ASSERT_EQ(number, 2);
    // The ingredient texts come from the same debug_Dump() that is under test, so at least one
    // field line is also compared with a literal. Column padding counts here, as the whole line
    // has to match.
    EXPECT_NE(ingredients.find("        m_toPart=                'time:0d2'\n"), std::string::npos);

    // Builds the expected dump of one pantry entry. The address is already in its masked form
    // because the result is compared with DumpOf output, and the index tells the two entries apart
    // beyond their keys.
    const auto pantryEntry = [](const char* key, int index) {
        return std::string(
                   "      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] "
                   "Entering\n"
                   "        m_PantryEntryKey=     '") +
               key +
               "'\n"
               "        m_SourceXMPMeta=      '0x<ptr>'\n"
               "        m_SourcePantryIndex=  '" +
               std::to_string(index) +
               "'\n"
               "      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] Exiting\n"
               "\n";
    };
    // The track flags stay false and the track list stays empty although the packet has a track,
    // so reading ingredients and pantry does not pull in the tracks. The nested pantry item gets
    // an entry at the same level as its parent, and the two are numbered in key order.
    EXPECT_EQ(DumpOf(doc),
              std::string(kDocumentEntering) +
                  "  m_hasTrackDataChanged=      'false'\n"
                  "  m_hasIngredientDataChanged= 'false'\n"
                  "  m_hasPantryDataChanged=     'true'\n"
                  "  m_cachedTrackData=          'false'\n"
                  "  m_cachedIngredientData=     'true'\n"
                  "  m_cachedPantryData=         'true'\n" +
                  kHandles + kTrackListEntering + kTrackListExiting +
                  "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] "
                  "Entering\n" +
                  ingredients +
                  "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpIngredientList()] "
                  "Exiting\n\n"
                  "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] "
                  "Entering\n"
                  "    PantryEntry[1] Key='xmp.iid:child'\n" +
                  pantryEntry("xmp.iid:child", 0) +
                  "    PantryEntry[2] Key='xmp.iid:grandchild'\n" +
                  pantryEntry("xmp.iid:grandchild", 1) +
                  "  [DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_DumpPantryList()] "
                  "Exiting\n\n" +
                  kDocumentExiting);
}

// The handles print as the platform prints a pointer: a bound document's metadata handle
// differs from an unbound one's.
TEST(DocumentDumps, HandlesIdentifyTheirObjects) {
    // Includes the padding up to the opening quote, so the search finds only the metadata handle's
    // line and not the one for m_xmpDocOpsPtr.
    const std::string metaLine = "  m_xmpMetaPtr=               ";
    auto handleText = [&](const XMPDocOpsTemporal& doc) {
        // Uses Capture and not DumpOf, because masking would make both handles read 0x<ptr> and
        // the comparison below could not tell them apart.
        const std::string dump = Capture([&] { doc.debug_Dump(); });
        const std::size_t at = dump.find(metaLine);
        // Takes the line from its label up to, but not including, the line break. If the label
        // were not in the dump, at would be npos and substr would throw, so a missing line cannot
        // pass as an empty text.
        return dump.substr(at, dump.find('\n', at) - at);
    };
    // Never given a metadata object, so its handle line shows what the dump prints for a document
    // without one.
    XMPDocOpsTemporal unbound;
    XMPDocOpsTemporal bound;
    TXMPMeta meta;
    bound.NewXMP(&meta, "");
    EXPECT_NE(handleText(unbound), handleText(bound));
}

// The from-part and the to-part are taken apart at rates of 1/1 with an open default
// duration: a bare start in seconds with no duration shows both.
TEST(DocumentDumps, IngredientWithBothPartsTakenApart) {
    // The from-part has a path, a start of 10 frames at 25 per second and a duration of 50 frames
    // at the same rate. That is 10/25 = 0.4 seconds or 101606400000 ticks, and 50/25 = 2 seconds
    // or 508032000000 ticks, at 254016000000 ticks a second. The to-part has neither path nor rate
    // nor duration, so its path prints empty.
    const XMP_internalIngredient ingredient(
        "xmp.iid:childtime:1", "xmp.iid:child", "xmp.did:child", "3", "default", "cut", "Manager",
        "v1", "mgr://to", "mgr://ui", "/content/time:10f25d50f25", "time:1", "linear", "embed",
        "video", "file:///clip.mov", "file:///alt.mov", "2024-01-02T03:04:05Z", "72", "72", "Inch",
        "true");
    // The stored part strings print as given, with the values parsed from them indented
    // underneath. Tick counts are padded to 15 columns and seconds to 20; the open duration is
    // longer than both and is printed in full, not cut. Only that value carries the
    // TIME_UNSPECIFIED suffix.
    EXPECT_EQ(Capture([&] { ingredient.debug_Dump(); }),
              "      [DEBUG teshtemporalxmp::XMP_internalIngredient::debug_Dump()] Entering\n"
              "        m_IngredientKey=         'xmp.iid:childtime:1'\n"
              "        m_instanceID=            'xmp.iid:child'\n"
              "        m_documentID=            'xmp.did:child'\n"
              "        m_versionID=             '3'\n"
              "        m_renditionClass=        'default'\n"
              "        m_renditionParams=       'cut'\n"
              "        m_manager=               'Manager'\n"
              "        m_managerVariant=        'v1'\n"
              "        m_manageTo=              'mgr://to'\n"
              "        m_manageUI=              'mgr://ui'\n"
              "        m_fromPart=              '/content/time:10f25d50f25'\n"
              "                                    m_fromPart.path:'/content'\n"
              "                                    m_fromPart.startTime:'   101606400000'='   "
              "0.400000000000000 secs'\n"
              "                                    m_fromPart.startTimeNumerator:'25'\n"
              "                                    m_fromPart.startTimeDenominator:'1'\n"
              "                                    m_fromPart.duration:'   508032000000'='   "
              "2.000000000000000 secs'\n"
              "                                    m_fromPart.durationNumerator:'25'\n"
              "                                    m_fromPart.durationDenominator:'1'\n"
              "        m_toPart=                'time:1'\n"
              "                                    m_toPart.path:''\n"
              "                                    m_toPart.startTime:'   254016000000'='   "
              "1.000000000000000 secs'\n"
              "                                    m_toPart.startTimeNumerator:'1'\n"
              "                                    m_toPart.startTimeDenominator:'1'\n"
              "                                    m_toPart.duration:'9223372036854775807'='"
              "36310201.077313147485256 secs'='TIME_UNSPECIFIED'\n"
              "                                    m_toPart.durationNumerator:'1'\n"
              "                                    m_toPart.durationDenominator:'1'\n"
              "        m_partMapping=           'linear'\n"
              "        m_linkForm=              'embed'\n"
              "        m_linkCategory=          'video'\n"
              "        m_URI_filePath=          'file:///clip.mov'\n"
              "        m_URI_alternatePaths=    'file:///alt.mov'\n"
              "        m_URI_lastModifyDate=    '2024-01-02T03:04:05Z'\n"
              "        m_placedXResolution=     '72'\n"
              "        m_placedYResolution=     '72'\n"
              "        m_placedResolutionUnit=  'Inch'\n"
              "        m_maskMarkers=           'true'\n"
              "      [DEBUG teshtemporalxmp::XMP_internalIngredient::debug_Dump()] Exiting\n"
              "\n");
}

// Index 3 is used with an empty metadata object, which has no pantry items at all. The dump prints
// the stored index as it stands and does not look the item up.
TEST(DocumentDumps, PantryEntry) {
    const TXMPMeta meta;
    const XMP_internalPantryEntry entry("xmp.iid:child", meta, 3);
    EXPECT_EQ(MaskPointers(Capture([&] { entry.debug_Dump(); })),
              "      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] Entering\n"
              "        m_PantryEntryKey=     'xmp.iid:child'\n"
              "        m_SourceXMPMeta=      '0x<ptr>'\n"
              "        m_SourcePantryIndex=  '3'\n"
              "      [DEBUG teshtemporalxmp::XMP_internalPantryEntry::debug_Dump()] Exiting\n"
              "\n");
}

}  // namespace
