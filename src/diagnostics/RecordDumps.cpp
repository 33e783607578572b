// Dumps of the temporal records: a cue point parameter, a marker or reportback, a track.
#include <cstdio>

#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>

#include "diagnostics/DumpFormat.hpp"

namespace teshtemporalxmp {

using detail::EndValueLine;
using detail::LongLong;
using detail::Seconds;

namespace {

// Takes a plain integer, so a value outside the three known forms still gets a text through the
// default case. The caller prints the number beside it, which keeps an unknown form identifiable.
// The texts are literals and stay valid after the return.
const char* InfoFormName(std::int32_t form) {
    switch (form) {
        case XMPTemporalMetadataInfo::kInfoForm_Marker:
            return "kInfoForm_Marker";
        case XMPTemporalMetadataInfo::kInfoForm_MarkerReportback:
            return "kInfoForm_MarkerReportback";
        case XMPTemporalMetadataInfo::kInfoForm_ComponentMetadataReportback:
            return "kInfoForm_ComponentMetadataReportback";
        default:
            return "? UNKNOWN ?";
    }
}

}  // namespace

// The innermost dump, called for each parameter of a record. Its indentation is fixed to sit below
// the CuePoint line that XMPTemporalMetadataInfo::debug_Dump prints, so it looks the same when
// called on its own.
void XMPCuePointParam::debug_Dump() const {
    std::fflush(stdout);
    std::printf("                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Entering\n");
    std::printf("                  m_key=   '%s'\n", m_key.c_str());
    std::printf("                  m_value= '%s'\n", m_value.c_str());
    std::printf(
        "                [DEBUG teshtemporalxmp::XMPCuePointParam::debug_Dump] Exiting\n\n");
    std::fflush(stdout);
}

// Reached from a track's markers and from a collector's results alike. All members are printed
// whatever the form, so the m_reported fields also appear for a plain marker, holding whatever
// they were last set to.
void XMPTemporalMetadataInfo::debug_Dump() const {
    std::fflush(stdout);
    std::printf(
        "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Entering\n");
    // One copy as a 32-bit integer serves both the %d conversion and the name lookup, so number
    // and name on the line agree.
    const std::int32_t form = m_infoForm;
    std::printf("            m_infoForm=                      '%d' = '%s'\n", form,
                InfoFormName(form));
    std::printf("            m_name=                          '%s'\n", m_name.c_str());
    std::printf("            m_comment=                       '%s'\n", m_comment.c_str());
    std::printf("            m_reportedContainingInstanceID=  '%s'\n",
                m_reportedContainingInstanceID.c_str());
    std::printf("            m_reportedTrackName=             '%s'\n", m_reportedTrackName.c_str());
    std::printf("            m_reportedTrackType=             '%s'\n", m_reportedTrackType.c_str());
    // Ticks and seconds share the line, and EndValueLine finishes it. When the mark
    // TIME_UNSPECIFIED follows, the seconds are only the mark's value divided and not a real time.
    std::printf("            m_startTime=                     '%15lld'='%20.15f secs'",
                LongLong(m_startTime), Seconds(m_startTime));
    EndValueLine(m_startTime);
    // A rate has no seconds column, but it can be unset just like a time, so it too is finished by
    // EndValueLine. Leaving that call out would also run the next member onto this line.
    std::printf("            m_startTimeFrameRateNumerator=   '%lld'",
                LongLong(m_startTimeFrameRateNumerator));
    EndValueLine(m_startTimeFrameRateNumerator);
    std::printf("            m_startTimeFrameRateDenominator= '%lld'",
                LongLong(m_startTimeFrameRateDenominator));
    EndValueLine(m_startTimeFrameRateDenominator);
    std::printf("            m_duration=                      '%15lld'='%20.15f secs'",
                LongLong(m_duration), Seconds(m_duration));
    EndValueLine(m_duration);
    std::printf("            m_durationFrameRateNumerator=    '%lld'",
                LongLong(m_durationFrameRateNumerator));
    EndValueLine(m_durationFrameRateNumerator);
    std::printf("            m_durationFrameRateDenominator=  '%lld'",
                LongLong(m_durationFrameRateDenominator));
    EndValueLine(m_durationFrameRateDenominator);
    // For a record held by a collector this is the value it is keyed by, so it should match the
    // Key line printed above the record.
    std::printf("            m_reportedClippedStartTime=      '%15lld'='%20.15f secs'",
                LongLong(m_reportedClippedStartTime), Seconds(m_reportedClippedStartTime));
    EndValueLine(m_reportedClippedStartTime);
    std::printf("            m_reportedClippedDuration=       '%15lld'='%20.15f secs'",
                LongLong(m_reportedClippedDuration), Seconds(m_reportedClippedDuration));
    EndValueLine(m_reportedClippedDuration);
    std::printf("            m_reportedPartMapping=           '%s'\n",
                m_reportedPartMapping.c_str());
    std::printf("            m_markerType=                    '%s'\n", m_markerType.c_str());
    std::printf("            m_location=                      '%s'\n", m_location.c_str());
    std::printf("            m_target=                        '%s'\n", m_target.c_str());
    std::printf("            m_cuePointType=                  '%s'\n", m_cuePointType.c_str());
    // Printed even when the list is empty; m_speaker then follows directly.
    std::printf("            m_cuePointParamList:\n");
    // Numbers from 1 and starts again for each record, so a CuePoint number is meaningful only
    // within its own record.
    int number = 0;
    for (const XMPCuePointParam& param : m_cuePointParamList) {
        std::printf("              CuePoint[%d]:\n", ++number);
        param.debug_Dump();
    }
    std::printf("            m_speaker=                       '%s'\n", m_speaker.c_str());
    std::printf("            m_probability=                   '%s'\n", m_probability.c_str());
    std::printf("            m_componentMetadataInstanceId=   '%s'\n",
                m_componentMetadataInstanceId.c_str());
    std::printf(
        "          [DEBUG teshtemporalxmp::XMPTemporalMetadataInfo::debug_Dump()] Exiting\n\n");
    std::fflush(stdout);
}

// Prints the track's own members, then every marker through XMPTemporalMetadataInfo::debug_Dump.
// XMPDocOpsTemporal::debug_DumpTrackList calls this once per track.
void XMPTrack::debug_Dump() const {
    std::fflush(stdout);
    std::printf("      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Entering\n");
    std::printf("        m_TrackName=                         '%s'\n", m_TrackName.c_str());
    std::printf("        m_TrackType=                         '%s'\n", m_TrackType.c_str());
    // The frame rate is shown as the two stored numbers and not divided, so a zero or unset
    // denominator does no harm here.
    std::printf("        m_FrameRateNumerator=   '%lld'", LongLong(m_FrameRateNumerator));
    EndValueLine(m_FrameRateNumerator);
    std::printf("        m_FrameRateDenominator= '%lld'", LongLong(m_FrameRateDenominator));
    EndValueLine(m_FrameRateDenominator);
    int number = 0;
    for (const auto& [key, marker] : m_Markers) {
        // The key in ticks only: it is the marker's start, printed again in its own dump.
        std::printf("        Marker[%d] Key='%lld'", ++number, LongLong(key));
        // Supplies the newline that the marker's own dump needs before its first line, and marks a
        // key that is TIME_UNSPECIFIED.
        EndValueLine(key);
        marker.debug_Dump();
    }
    std::printf("      [DEBUG teshtemporalxmp::XMPTrack::debug_Dump()] Exiting\n\n");
    // Each nested marker dump has already flushed its own text; this covers the closing line, and
    // everything when the track has no markers.
    std::fflush(stdout);
}

}  // namespace teshtemporalxmp
