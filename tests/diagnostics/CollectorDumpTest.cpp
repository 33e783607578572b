// Dump of a collector's result, against text written from the dump formats.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "DumpCapture.hpp"

using dumptest::Capture;
using teshtemporalxmp::XMPDocOpsTemporal;
using Collector = teshtemporalxmp::XMPTemporalMetadataCollector;

namespace {

// One second is 254016000000 ticks, the figure that the expected dumps below print for 1 s.
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
// The open end is the largest 64-bit signed value, 9223372036854775807, which the dump prints in
// full and marks with a suffix.
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

// Opening line of each dump, printed even when there are no records. The match is exact, so the
// method name and the line break count as well.
const char kEntering[] =
    "[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Entering\n";
// Ends with two line breaks, so a blank line closes the dump.
const char kExiting[] =
    "[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Exiting\n\n";

// A base document with one track at 25 frames per second holding one cue point marker from
// 1 s for 1 s.
const char kPacket[] = R"(<x:xmpmeta xmlns:x=")" VXMP_NS_x R"(">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmpMM=")" VXMP_NS_xmpMM R"("
    xmlns:xmpDM=")" VXMP_NS_xmpDM R"(">
   <xmpMM:InstanceID>xmp.iid:base</xmpMM:InstanceID>
   <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
    <xmpDM:trackName>Chapters</xmpDM:trackName>
    <xmpDM:trackType>Cue</xmpDM:trackType>
    <xmpDM:frameRate>f25</xmpDM:frameRate>
    <xmpDM:markers><rdf:Seq><rdf:li rdf:parseType="Resource">
     <xmpDM:name>Intro</xmpDM:name>
     <xmpDM:startTime>25</xmpDM:startTime>
     <xmpDM:duration>25</xmpDM:duration>
     <xmpDM:cuePointType>Navigation</xmpDM:cuePointType>
     <xmpDM:cuePointParams><rdf:Seq><rdf:li rdf:parseType="Resource">
      <xmpDM:key>chapter</xmpDM:key>
      <xmpDM:value>1</xmpDM:value>
     </rdf:li></rdf:Seq></xmpDM:cuePointParams>
    </rdf:li></rdf:Seq></xmpDM:markers>
   </rdf:li></rdf:Bag></xmpDM:Tracks>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

// Runs debug_Dump inside Capture and returns the printed text as a string. The lambda holds the
// collector by reference, which is enough because it is called before DumpOf returns.
std::string DumpOf(const Collector& collector) {
    return Capture([&] { collector.debug_Dump(); });
}

TEST(CollectorDump, EmptyResultPrintsOnlyItsBounds) {
    // The packet is an array, so sizeof counts the terminating zero; subtracting 1 keeps that byte
    // out of the parsed text.
    const TXMPMeta meta(kPacket, sizeof kPacket - 1);
    // Only the base document's own markers asked for, over a window that holds none.
    const Collector collector(Collector::kCollect_BaseDocumentMarkers, meta, 5 * kSecond, kSecond);
    // Makes sure the collector itself found nothing. The marker covers 1..2 s and the window 5..6
    // s, and the flag asks for no document record. Without this check, a dump that failed to print
    // existing records would look the same as an empty result.
    ASSERT_TRUE(collector.GetXMPTemporalMetadataInfoCollection().empty());
    EXPECT_EQ(DumpOf(collector), std::string(kEntering) + kExiting);
}

// The window 0.5 s + 2 s: the level record under its clipped start 0.5 s comes first, the
// marker under 1 s second, each key in ticks and seconds.
TEST(CollectorDump, LevelAndMarkerRecordsInKeyOrder) {
    const TXMPMeta meta(kPacket, sizeof kPacket - 1);
    // No flags are passed, so the constructor's own choice applies, and it yields the document's
    // record as well as the marker's. The window runs from 0.5 to 2.5 s: it cuts the open-ended
    // document but contains the whole marker.
    const Collector collector(meta, kSecond / 2, 2 * kSecond);
    // Compares the whole text, so column widths and blank lines matter. Tick counts are padded on
    // the left to 15 characters, and longer ones such as the open end simply run over. In the
    // first record the document keeps its own start 0 and open duration, while the clipped fields
    // give 127008000000 ticks (0.5 s) and 508032000000 ticks (2 s). In the second, 25 frames at
    // 25/1 make 1 s for both start and duration, and the clipped fields equal them. Only the
    // document's record fills the last ID.
    EXPECT_EQ(
        DumpOf(collector),
        std::string(kEntering) +
            "  MarkerInfo[1] Key='   127008000000'='   0.500000000000000 secs'\n"
            "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n"
            "            m_infoForm=                      '3' = "
            "'kInfoForm_ComponentMetadataReportback'\n"
            "            m_name=                          'Base Document'\n"
            "            m_comment=                       ''\n"
            "            m_reportedContainingInstanceID=  'xmp.iid:base'\n"
            "            m_reportedTrackName=             ''\n"
            "            m_reportedTrackType=             ''\n"
            "            m_startTime=                     '              0'='   "
            "0.000000000000000 secs'\n"
            "            m_startTimeFrameRateNumerator=   '1'\n"
            "            m_startTimeFrameRateDenominator= '1'\n"
            "            m_duration=                      '9223372036854775807'="
            "'36310201.077313147485256 secs'='TIME_UNSPECIFIED'\n"
            "            m_durationFrameRateNumerator=    '1'\n"
            "            m_durationFrameRateDenominator=  '1'\n"
            "            m_reportedClippedStartTime=      '   127008000000'='   "
            "0.500000000000000 secs'\n"
            "            m_reportedClippedDuration=       '   508032000000'='   "
            "2.000000000000000 secs'\n"
            "            m_reportedPartMapping=           'linear'\n"
            "            m_markerType=                    ''\n"
            "            m_location=                      ''\n"
            "            m_target=                        ''\n"
            "            m_cuePointType=                  ''\n"
            "            m_cuePointParamList:\n"
            "            m_speaker=                       ''\n"
            "            m_probability=                   ''\n"
            "            m_componentMetadataInstanceId=   'xmp.iid:base'\n"
            "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Exiting\n"
            "\n"
            "  MarkerInfo[2] Key='   254016000000'='   1.000000000000000 secs'\n"
            "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n"
            "            m_infoForm=                      '2' = 'kInfoForm_MarkerReportback'\n"
            "            m_name=                          'Intro'\n"
            "            m_comment=                       ''\n"
            "            m_reportedContainingInstanceID=  'xmp.iid:base'\n"
            "            m_reportedTrackName=             'Chapters'\n"
            "            m_reportedTrackType=             'Cue'\n"
            "            m_startTime=                     '   254016000000'='   "
            "1.000000000000000 secs'\n"
            "            m_startTimeFrameRateNumerator=   '25'\n"
            "            m_startTimeFrameRateDenominator= '1'\n"
            "            m_duration=                      '   254016000000'='   "
            "1.000000000000000 secs'\n"
            "            m_durationFrameRateNumerator=    '25'\n"
            "            m_durationFrameRateDenominator=  '1'\n"
            "            m_reportedClippedStartTime=      '   254016000000'='   "
            "1.000000000000000 secs'\n"
            "            m_reportedClippedDuration=       '   254016000000'='   "
            "1.000000000000000 secs'\n"
            "            m_reportedPartMapping=           'linear'\n"
            "            m_markerType=                    ''\n"
            "            m_location=                      ''\n"
            "            m_target=                        ''\n"
            "            m_cuePointType=                  'Navigation'\n"
            "            m_cuePointParamList:\n"
            "              CuePoint[1]:\n"
            "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Entering\n"
            "                  m_key=   'chapter'\n"
            "                  m_value= '1'\n"
            "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Exiting\n"
            "\n"
            "            m_speaker=                       ''\n"
            "            m_probability=                   ''\n"
            "            m_componentMetadataInstanceId=   ''\n"
            "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Exiting\n"
            "\n" +
            kExiting);
}

// A window that starts at the open end files the base document's record there: its key
// prints the suffix, and the seconds column still shows the division.
TEST(CollectorDump, OpenEndKeySaysSo) {
    const TXMPMeta meta(kPacket, sizeof kPacket - 1);
    // The flag asks for the document's record and not for its markers, so a single entry is
    // expected. The window has no length and starts at the largest time value, which becomes the
    // record's key.
    const Collector collector(Collector::kCollect_BaseDocumentReportback, meta, kOpen, 0);
    const std::string dump = DumpOf(collector);
    // Both numbers are wider than their columns, so no padding stands before them. The seconds are
    // the key divided by the ticks per second: 9223372036854775807 / 254016000000 is about
    // 36310201.08. The suffix follows the seconds column and does not replace it.
    const std::string keyLine =
        "  MarkerInfo[1] Key='9223372036854775807'='36310201.077313147485256 secs'"
        "='TIME_UNSPECIFIED'\n"
        "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n";
    // Checks just the beginning of the dump, up to the first line of the nested record; the fields
    // after it are left to the test above. compare gives 0 on a match, and a dump that is too
    // short counts as a difference. The full text is printed on failure.
    EXPECT_EQ(dump.compare(0, std::string(kEntering).size() + keyLine.size(), kEntering + keyLine),
              0)
        << dump;
    // Records are numbered from 1, so the absence of a second number shows that the marker was not
    // collected.
    EXPECT_EQ(dump.find("MarkerInfo[2]"), std::string::npos) << dump;
}

}  // namespace
