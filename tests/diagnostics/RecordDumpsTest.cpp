// Dumps of cue point parameters, markers and reportbacks, and tracks, against text written
// from the dump formats.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>

#include "DumpCapture.hpp"

using dumptest::Capture;
using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

// Compares the dumps of cue point parameters, temporal metadata records and tracks with literal
// text, including indentation and column widths. The records are built through constructors that
// lead to three different info forms, and their values cover ordinary, negative, tiny and
// unspecified times. The dumps nest: a record prints its cue point parameters, and a track prints
// its markers. The track test therefore reuses the record dump as expected text and checks only
// what the track adds around it.
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
// This is 9223372036854775807, the largest signed 64-bit value. Dividing it by the 254016000000
// ticks in a second gives the 36310201.077313 seconds seen in the expected texts.
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

// Nothing is masked, as these records print no addresses. The track test also uses this to build
// its expected text, so the output must be the same whether a marker is dumped alone or inside a
// track.
std::string DumpOf(const XMPTemporalMetadataInfo& info) {
    return Capture([&] { info.debug_Dump(); });
}

// The deep indentation belongs to the parameter's own dump and is there even when it is printed
// alone. It is set to fit below a CuePoint line inside a marker, where the same text appears in
// the next test.
TEST(RecordDumps, CuePointParameter) {
    const XMPCuePointParam param("chapter", "1");
    EXPECT_EQ(Capture([&] { param.debug_Dump(); }),
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Entering\n"
              "                  m_key=   'chapter'\n"
              "                  m_value= '1'\n"
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Exiting\n"
              "\n");
}

// A reportback sets every field but the component instance ID: one second in 20 columns, a
// negative clipped start, a single tick, and cue points numbered from 1.
TEST(RecordDumps, ReportbackWithEveryField) {
    // The numbers run in this order: start and its rate, duration and its rate, clipped start,
    // clipped duration. 635040000000 ticks are 2.5 seconds, and -kSecond / 2 is exactly
    // -127008000000 ticks. The clipped duration of 1 tick is 1/254016000000 of a second, which
    // still shows as 0.000000000003937 because 15 decimals are printed.
    const XMPTemporalMetadataInfo info(
        "Intro", "first scene", "xmp.iid:child", "Chapters", "Cue", kSecond, 25, 1, 635040000000,
        30000, 1001, -kSecond / 2, 1, "time:0d2", "Chapter", "loc", "tgt", "Navigation",
        {XMPCuePointParam("chapter", "1"), XMPCuePointParam("level", "2")}, "Ann", "0.9");
    // Ticks are right-aligned in 15 columns and the minus sign takes one of them, so the negative
    // start keeps the columns in line. Rates and texts are not padded inside their quotes. The cue
    // points keep the order in which they were passed, and each nested dump ends with its own
    // blank line before the next one begins.
    EXPECT_EQ(DumpOf(info),
              "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n"
              "            m_infoForm=                      '2' = 'kInfoForm_MarkerReportback'\n"
              "            m_name=                          'Intro'\n"
              "            m_comment=                       'first scene'\n"
              "            m_reportedContainingInstanceID=  'xmp.iid:child'\n"
              "            m_reportedTrackName=             'Chapters'\n"
              "            m_reportedTrackType=             'Cue'\n"
              "            m_startTime=                     '   254016000000'='   "
              "1.000000000000000 secs'\n"
              "            m_startTimeFrameRateNumerator=   '25'\n"
              "            m_startTimeFrameRateDenominator= '1'\n"
              "            m_duration=                      '   635040000000'='   "
              "2.500000000000000 secs'\n"
              "            m_durationFrameRateNumerator=    '30000'\n"
              "            m_durationFrameRateDenominator=  '1001'\n"
              "            m_reportedClippedStartTime=      '  -127008000000'='  "
              "-0.500000000000000 secs'\n"
              "            m_reportedClippedDuration=       '              1'='   "
              "0.000000000003937 secs'\n"
              "            m_reportedPartMapping=           'time:0d2'\n"
              "            m_markerType=                    'Chapter'\n"
              "            m_location=                      'loc'\n"
              "            m_target=                        'tgt'\n"
              "            m_cuePointType=                  'Navigation'\n"
              "            m_cuePointParamList:\n"
              "              CuePoint[1]:\n"
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Entering\n"
              "                  m_key=   'chapter'\n"
              "                  m_value= '1'\n"
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Exiting\n"
              "\n"
              "              CuePoint[2]:\n"
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Entering\n"
              "                  m_key=   'level'\n"
              "                  m_value= '2'\n"
              "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Exiting\n"
              "\n"
              "            m_speaker=                       'Ann'\n"
              "            m_probability=                   '0.9'\n"
              "            m_componentMetadataInstanceId=   ''\n"
              "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Exiting\n"
              "\n");
}

// An open duration keeps its ticks and its division by ticks-per-second, then says so; the
// unset rates of a marker built without them print as 0.
TEST(RecordDumps, MarkerWithOpenDuration) {
    // This constructor takes no rates, track or clipped values. It gives the record form 1, a
    // plain marker, where the longer one above gives form 2.
    const XMPTemporalMetadataInfo marker("Tail", "", 0, kOpen, "", "", "", "", {}, "", "");
    // A marker prints the same lines as a reportback, with the reported fields left empty or 0.
    // The heading of the cue point list appears even when the list has no entries. The open
    // duration needs 19 digits, more than the 15-column field, and comes out whole, so the text
    // after it moves right.
    EXPECT_EQ(DumpOf(marker),
              "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n"
              "            m_infoForm=                      '1' = 'kInfoForm_Marker'\n"
              "            m_name=                          'Tail'\n"
              "            m_comment=                       ''\n"
              "            m_reportedContainingInstanceID=  ''\n"
              "            m_reportedTrackName=             ''\n"
              "            m_reportedTrackType=             ''\n"
              "            m_startTime=                     '              0'='   "
              "0.000000000000000 secs'\n"
              "            m_startTimeFrameRateNumerator=   '0'\n"
              "            m_startTimeFrameRateDenominator= '0'\n"
              "            m_duration=                      '9223372036854775807'="
              "'36310201.077313147485256 secs'='TIME_UNSPECIFIED'\n"
              "            m_durationFrameRateNumerator=    '0'\n"
              "            m_durationFrameRateDenominator=  '0'\n"
              "            m_reportedClippedStartTime=      '              0'='   "
              "0.000000000000000 secs'\n"
              "            m_reportedClippedDuration=       '              0'='   "
              "0.000000000000000 secs'\n"
              "            m_reportedPartMapping=           ''\n"
              "            m_markerType=                    ''\n"
              "            m_location=                      ''\n"
              "            m_target=                        ''\n"
              "            m_cuePointType=                  ''\n"
              "            m_cuePointParamList:\n"
              "            m_speaker=                       ''\n"
              "            m_probability=                   ''\n"
              "            m_componentMetadataInstanceId=   ''\n"
              "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Exiting\n"
              "\n");
}

// Every time, rate and clipped value of a record carries the suffix rule, not just the
// duration.
TEST(RecordDumps, EveryTimeAndRateLineMarksTheUnspecifiedValue) {
    // The eight kOpen values fill the start and its rate, the duration and its rate, and the two
    // clipped times. The rates are set to it only so that their lines can be checked too. This
    // constructor gives form 3 and is the one here that sets the component instance ID.
    const XMPTemporalMetadataInfo level("Base", "xmp.iid:base", kOpen, kOpen, kOpen, kOpen, kOpen,
                                        kOpen, kOpen, kOpen, "", "xmp.iid:component");
    const std::string dump = DumpOf(level);
    // Searches for single lines and does not compare the whole text, since the layout is already
    // fixed by the tests above.
    EXPECT_NE(dump.find("            m_infoForm=                      '3' = "
                        "'kInfoForm_ComponentMetadataReportback'\n"),
              std::string::npos);
    EXPECT_NE(dump.find("            m_componentMetadataInstanceId=   'xmp.iid:component'\n"),
              std::string::npos);
    // The time lines stop after the equals sign because a seconds value follows there, which is
    // checked separately below. The rate lines have no seconds, so they are complete up to the
    // line break, with the suffix directly after the number.
    const char* const lines[] = {
        "            m_startTime=                     '9223372036854775807'=",
        "            m_startTimeFrameRateNumerator=   '9223372036854775807'='TIME_UNSPECIFIED'\n",
        "            m_startTimeFrameRateDenominator= '9223372036854775807'='TIME_UNSPECIFIED'\n",
        "            m_duration=                      '9223372036854775807'=",
        "            m_durationFrameRateNumerator=    '9223372036854775807'='TIME_UNSPECIFIED'\n",
        "            m_durationFrameRateDenominator=  '9223372036854775807'='TIME_UNSPECIFIED'\n",
        "            m_reportedClippedStartTime=      '9223372036854775807'=",
        "            m_reportedClippedDuration=       '9223372036854775807'=",
    };
    // Each line is looked for anywhere in the dump, so this loop says nothing about their order.
    // The streamed text names the line that is missing.
    for (const char* line : lines) {
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    }
    // The seconds and the suffix together occur only on time lines, because a rate prints its
    // suffix without seconds. Counting this text therefore counts the time lines that are marked.
    const std::string openTime = "'36310201.077313147485256 secs'='TIME_UNSPECIFIED'\n";
    std::size_t count = 0;
    // Each search starts one character after the last match, so the loop moves forward and ends at
    // npos.
    for (std::size_t at = dump.find(openTime); at != std::string::npos;
         at = dump.find(openTime, at + 1)) {
        ++count;
    }
    // Four matches stand for start, duration, clipped start and clipped duration. A time line that
    // lost its suffix would still pass the prefix checks above, but it would lower this count.
    EXPECT_EQ(count, 4u);
}

// Markers in key order, numbered from 1, each key in ticks only, the open one marked; each
// marker then prints its own dump unchanged.
TEST(RecordDumps, TrackWithMarkersInKeyOrder) {
    // Only the numerator is unspecified, so the expected text shows the suffix on one rate line
    // and a plain 1 on the other.
    XMPTrack track("Chapters", "Cue", kOpen, 1);
    // A marker's key is its start time, so this one has the largest key there can be and sorts
    // last. Its duration is 0, so within this marker the suffix comes from the start time alone.
    const XMPTemporalMetadataInfo late("Late", "", kOpen, 0, "", "", "", "", {}, "", "");
    const XMPTemporalMetadataInfo early("Early", "", kSecond, 25, 1, kSecond, 25, 1, "Cue", "", "",
                                        "", {XMPCuePointParam("k", "v")}, "", "");
    // Added in the reverse of the expected order. If the track kept insertion order, Late would
    // print as Marker[1] and the comparison would fail.
    track.AddMarker(late);
    track.AddMarker(early);
    // The keys print without the padding and the seconds that the markers' own time lines have:
    // one second is 254016000000 in plain digits.
    EXPECT_EQ(Capture([&] { track.debug_Dump(); }),
              "      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Entering\n"
              "        m_TrackName=                         'Chapters'\n"
              "        m_TrackType=                         'Cue'\n"
              "        m_FrameRateNumerator=   '9223372036854775807'='TIME_UNSPECIFIED'\n"
              "        m_FrameRateDenominator= '1'\n"
              "        Marker[1] Key='254016000000'\n" +
                  DumpOf(early) +
                  "        Marker[2] Key='9223372036854775807'='TIME_UNSPECIFIED'\n" +
                  DumpOf(late) +
                  "      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Exiting\n"
                  "\n");

    // A default track has the rate 1/1, unlike a marker built without rates, which prints 0. With
    // no markers, the closing line follows directly after the rates.
    const XMPTrack empty;
    EXPECT_EQ(Capture([&] { empty.debug_Dump(); }),
              "      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Entering\n"
              "        m_TrackName=                         ''\n"
              "        m_TrackType=                         ''\n"
              "        m_FrameRateNumerator=   '1'\n"
              "        m_FrameRateDenominator= '1'\n"
              "      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Exiting\n"
              "\n");
}

}  // namespace
