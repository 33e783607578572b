// XMPTemporalMetadataInfo: the marker and reportback records, and the reversal of markers
// given with a negative duration.
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "records/RecordAccess.hpp"

namespace teshtemporalxmp {

namespace {

// Put into m_reportedPartMapping by ReverseIfNegative, to mark a marker whose range was turned
// around.
constexpr char kReversedPartMapping[] = "(debug:reversed)";

// A reversed range's earlier end, start + duration (duration < 0), and its length. Ranges
// that reach past the 64-bit range saturate: the end at INT64_MIN, the length at INT64_MAX.
struct ForwardRange {
    std::int64_t start;
    std::int64_t duration;
};

// Expects duration < 0; both callers test that first. Start 100 with duration -30 gives start 70
// and duration 30.
ForwardRange Reverse(std::int64_t start, std::int64_t duration) {
    ForwardRange r{};
    // The builtin returns true on overflow and leaves a wrapped value, which is replaced here.
    // Adding a negative duration can only overflow downwards, hence the minimum.
    if (__builtin_add_overflow(start, duration, &r.start)) {
        r.start = std::numeric_limits<std::int64_t>::min();
    }
    // Among negative durations only INT64_MIN overflows, because its positive counterpart is one
    // more than INT64_MAX.
    if (__builtin_sub_overflow(std::int64_t{0}, duration, &r.duration)) {
        r.duration = std::numeric_limits<std::int64_t>::max();
    }
    return r;
}

// The key a marker is filed under: its start, or for a reversed marker its earlier end.
std::int64_t StoredStart(std::int64_t start, std::int64_t duration) {
    // Must agree with ReverseIfNegative, which sets the record's own start by the same
    // calculation; otherwise a marker would be filed under a key that differs from its start time.
    return duration < 0 ? Reverse(start, duration).start : start;
}

}  // namespace

// Hands over to the constructor with frame rates, giving 0 for all four rate numbers, the same
// values a ReadMarker has by default. The reversal of a negative duration happens there too.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(
    const char* name, const char* comment, std::int64_t startTime, std::int64_t duration,
    const char* markerType, const char* location, const char* target, const char* cuePointType,
    const std::vector<XMPCuePointParam>& cuePointParamList, const char* speaker,
    const char* probability)
    : XMPTemporalMetadataInfo(name, comment, startTime, 0, 0, duration, 0, 0, markerType, location,
                              target, cuePointType, cuePointParamList, speaker, probability) {}

// A marker built by the host. The texts must be non-null, as std::string cannot be built from a
// null pointer. The reported texts have no parameter here, and the clipped times are 0, since
// those belong to the reportback forms.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(
    const char* name, const char* comment, std::int64_t startTime,
    std::int64_t startTimeFrameRateNumerator, std::int64_t startTimeFrameRateDenominator,
    std::int64_t duration, std::int64_t durationFrameRateNumerator,
    std::int64_t durationFrameRateDenominator, const char* markerType, const char* location,
    const char* target, const char* cuePointType,
    const std::vector<XMPCuePointParam>& cuePointParamList, const char* speaker,
    const char* probability)
    : m_infoForm(kInfoForm_Marker),
      m_name(name),
      m_comment(comment),
      m_startTime(startTime),
      m_startTimeFrameRateNumerator(startTimeFrameRateNumerator),
      m_startTimeFrameRateDenominator(startTimeFrameRateDenominator),
      m_duration(duration),
      m_durationFrameRateNumerator(durationFrameRateNumerator),
      m_durationFrameRateDenominator(durationFrameRateDenominator),
      m_reportedClippedStartTime(0),
      m_reportedClippedDuration(0),
      m_markerType(markerType),
      m_location(location),
      m_target(target),
      m_cuePointType(cuePointType),
      m_cuePointParamList(cuePointParamList),
      m_speaker(speaker),
      m_probability(probability) {
    // Runs in the body, once start and duration are initialized, because it rewrites both.
    ReverseIfNegative();
}

// A marker from a track load. The texts are copied out of the views, so the record does not depend
// on the buffer they point into. The parameter list is moved, which leaves read.params empty; a
// caller that uses the same ReadMarker again has to fill it anew.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(detail::ReadKey, detail::ReadMarker& read)
    : m_infoForm(kInfoForm_Marker),
      m_name(read.name),
      m_comment(read.comment),
      m_startTime(read.startTime),
      m_startTimeFrameRateNumerator(read.startTimeFrameRateNumerator),
      m_startTimeFrameRateDenominator(read.startTimeFrameRateDenominator),
      m_duration(read.duration),
      m_durationFrameRateNumerator(read.durationFrameRateNumerator),
      m_durationFrameRateDenominator(read.durationFrameRateDenominator),
      m_reportedClippedStartTime(0),
      m_reportedClippedDuration(0),
      m_markerType(read.markerType),
      m_location(read.location),
      m_target(read.target),
      m_cuePointType(read.cuePointType),
      m_cuePointParamList(std::move(read.params)),
      m_speaker(read.speaker),
      m_probability(read.probability) {
    ReverseIfNegative();
}

// Turns a marker given backwards into the same range given forwards: start 100 with duration -30
// becomes start 70 with duration 30. Afterwards the duration is never negative, so a second call
// would change nothing. The frame rates stay as given, and a duration of 0 is left alone.
void XMPTemporalMetadataInfo::ReverseIfNegative() {
    // TIME_UNSPECIFIED is positive, so an open end is never taken for a reversed range.
    if (m_duration < 0) {
        const ForwardRange r = Reverse(m_startTime, m_duration);
        m_startTime = r.start;
        m_duration = r.duration;
        m_reportedPartMapping = kReversedPartMapping;
    }
}

// A marker as reported back, with its container, track and clipped range. Times are stored as
// given: ReverseIfNegative is not called, so a negative duration stays negative and the caller's
// part mapping is not overwritten. All texts must be non-null.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(
    const char* name, const char* comment, const char* reportedContainingInstanceID,
    const char* reportedTrackName, const char* reportedTrackType, std::int64_t startTime,
    std::int64_t startTimeFrameRateNumerator, std::int64_t startTimeFrameRateDenominator,
    std::int64_t duration, std::int64_t durationFrameRateNumerator,
    std::int64_t durationFrameRateDenominator, std::int64_t reportedClippedStartTime,
    std::int64_t reportedClippedDuration, const char* reportedPartMapping, const char* markerType,
    const char* location, const char* target, const char* cuePointType,
    const std::vector<XMPCuePointParam>& cuePointParamList, const char* speaker,
    const char* probability)
    : m_infoForm(kInfoForm_MarkerReportback),
      m_name(name),
      m_comment(comment),
      m_reportedContainingInstanceID(reportedContainingInstanceID),
      m_reportedTrackName(reportedTrackName),
      m_reportedTrackType(reportedTrackType),
      m_startTime(startTime),
      m_startTimeFrameRateNumerator(startTimeFrameRateNumerator),
      m_startTimeFrameRateDenominator(startTimeFrameRateDenominator),
      m_duration(duration),
      m_durationFrameRateNumerator(durationFrameRateNumerator),
      m_durationFrameRateDenominator(durationFrameRateDenominator),
      m_reportedClippedStartTime(reportedClippedStartTime),
      m_reportedClippedDuration(reportedClippedDuration),
      m_reportedPartMapping(reportedPartMapping),
      m_markerType(markerType),
      m_location(location),
      m_target(target),
      m_cuePointType(cuePointType),
      m_cuePointParamList(cuePointParamList),
      m_speaker(speaker),
      m_probability(probability) {}

// The reportback for component metadata. Texts without a parameter here, such as the comment and
// the marker type, are left to their default initialization. As in the marker reportback, times
// are stored without reversal.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(
    const char* name, const char* reportedContainingInstanceID, std::int64_t startTime,
    std::int64_t startTimeFrameRateNumerator, std::int64_t startTimeFrameRateDenominator,
    std::int64_t duration, std::int64_t durationFrameRateNumerator,
    std::int64_t durationFrameRateDenominator, std::int64_t reportedClippedStartTime,
    std::int64_t reportedClippedDuration, const char* reportedPartMapping,
    const char* componentMetadataInstanceId)
    : m_infoForm(kInfoForm_ComponentMetadataReportback),
      m_name(name),
      m_reportedContainingInstanceID(reportedContainingInstanceID),
      m_startTime(startTime),
      m_startTimeFrameRateNumerator(startTimeFrameRateNumerator),
      m_startTimeFrameRateDenominator(startTimeFrameRateDenominator),
      m_duration(duration),
      m_durationFrameRateNumerator(durationFrameRateNumerator),
      m_durationFrameRateDenominator(durationFrameRateDenominator),
      m_reportedClippedStartTime(reportedClippedStartTime),
      m_reportedClippedDuration(reportedClippedDuration),
      m_reportedPartMapping(reportedPartMapping),
      m_componentMetadataInstanceId(componentMetadataInstanceId) {}

XMPTemporalMetadataInfo::~XMPTemporalMetadataInfo() = default;

// The key is worked out from the values as read, before the record exists. The constructor then
// reaches the same start: a marker read with start 100 and duration -30 is filed under 70 and also
// holds 70.
void detail::RecordAccess::AppendReadMarker(XMPTrack* track, ReadMarker& read, std::uint64_t tag) {
    // Built where it is filed: a read marker is never copied or moved on its way in. A hint
    // at the end files it after every marker of an equal key, as an unhinted insertion does.
    const std::int64_t key = StoredStart(read.startTime, read.duration);
    // Piecewise construction passes the key's and the record's arguments separately, so both are
    // built inside the map's node. The tuples hold only references, one of them to the temporary
    // from Key(), and so must be used up within this statement. The hint is right when markers
    // arrive in rising order of key, which makes each insertion amortized constant time; for a
    // smaller key the map finds the proper place itself.
    auto placed = track->m_Markers.emplace_hint(track->m_Markers.end(), std::piecewise_construct,
                                                std::forward_as_tuple(key),
                                                std::forward_as_tuple(Key(), read));
    // The constructor does not take the tag, so it is set on the placed record. Origin reads it
    // later to tell this marker from one the host built, whose tag is 0.
    placed->second.m_readOrigin.m_tag = tag;
}

// Gives the caller a copy that stays valid after the record changes. For an unknown field the
// output is emptied, so no text from an earlier call remains in it.
void XMPTemporalMetadataInfo::GetMarkerField(std::string* out, _infoFieldEnum field) const {
    const std::string* text = GetMarkerFieldPtr(field);
    if (text == nullptr) {
        out->clear();
        return;
    }
    *out = *text;
}

// Points into the record, so the result is valid only as long as the record lives and shows later
// changes to the field. RecordBatch::Add relies on this: it keeps references to these texts until
// its Write call, so the markers must stay unchanged in between. It also dereferences the result
// unchecked, which holds because it asks only for fields listed here.
const std::string* XMPTemporalMetadataInfo::GetMarkerFieldPtr(_infoFieldEnum field) const {
    switch (field) {
        case kInfoField_Name:
            return &m_name;
        case kInfoField_Comment:
            return &m_comment;
        case kInfoField_ReportedPartMapping:
            return &m_reportedPartMapping;
        case kInfoField_ReportedContainingInstanceID:
            return &m_reportedContainingInstanceID;
        case kInfoField_ReportedTrackName:
            return &m_reportedTrackName;
        case kInfoField_ReportedTrackType:
            return &m_reportedTrackType;
        case kInfoField_MarkerType:
            return &m_markerType;
        case kInfoField_Location:
            return &m_location;
        case kInfoField_Target:
            return &m_target;
        case kInfoField_CuePointType:
            return &m_cuePointType;
        case kInfoField_Speaker:
            return &m_speaker;
        case kInfoField_Probability:
            return &m_probability;
        case kInfoField_ComponentMetadataInstanceId:
            return &m_componentMetadataInstanceId;
    }
    // Reached only by a value that matches none of the cases. A new field needs its own case
    // above, or GetMarkerField will report it as empty.
    return nullptr;
}

}  // namespace teshtemporalxmp
