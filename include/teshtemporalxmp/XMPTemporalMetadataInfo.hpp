#pragma once
// XMPCuePointParam and XMPTemporalMetadataInfo: the value records of one cue point parameter
// and of one time-stamped item (a track's marker, or a report the collector made).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <teshtemporalxmp/Export.hpp>

namespace teshtemporalxmp {

namespace detail {

struct RecordAccess;
struct ReadMarker;

// The marker or track of a read packet that a record or a track was built from, so that the
// track storage can write it back as it was read. It is no part of the value: nothing reports
// it, copies carry it, and moving leaves the source without it.
class ReadOrigin {
  public:
    ReadOrigin() noexcept = default;
    ReadOrigin(const ReadOrigin&) noexcept = default;
    ReadOrigin& operator=(const ReadOrigin&) noexcept = default;
    ReadOrigin(ReadOrigin&& other) noexcept : m_tag(other.m_tag) { other.m_tag = 0; }
    ReadOrigin& operator=(ReadOrigin&& other) noexcept {
        if (this != &other) {
            m_tag = other.m_tag;
            other.m_tag = 0;
        }
        return *this;
    }
    ~ReadOrigin() = default;

  private:
    friend struct RecordAccess;
    std::uint64_t m_tag = 0;  // 0: built by the host; else which read, and which of its items
};

// Only the library makes one: it opens the library's own constructors below.
class ReadKey {
  private:
    friend struct RecordAccess;
    ReadKey() {}
};

}  // namespace detail

// One key/value pair of a marker's cue point parameter list; both texts are owned copies.
class TTX_API XMPCuePointParam {
  public:
    XMPCuePointParam(const char* key, const char* value);
    // Library-internal: the texts by length, as the engine hands them over.
    XMPCuePointParam(detail::ReadKey, const char* key, std::size_t keyLength, const char* value,
                     std::size_t valueLength);
    XMPCuePointParam(const XMPCuePointParam&) = default;
    XMPCuePointParam(XMPCuePointParam&&) = default;
    XMPCuePointParam& operator=(const XMPCuePointParam&) = default;
    XMPCuePointParam& operator=(XMPCuePointParam&&) = default;
    ~XMPCuePointParam();

    void GetKey(std::string* out) const;
    void GetValue(std::string* out) const;
    // Point at the record's own strings; valid while the record lives.
    const std::string* GetKeyPtr() const { return &m_key; }
    const std::string* GetValuePtr() const { return &m_value; }

    // Prints the key and the value to standard output.
    void debug_Dump() const;

  private:
    std::string m_key;
    std::string m_value;
};

// One time-stamped item. Times are ticks (254016000000 per second); a frame rate of 0/0 means
// the time's text carried no rate. Built complete by a constructor and never changed in place.
class TTX_API XMPTemporalMetadataInfo {
  public:
    enum _infoFormEnum : std::int32_t {
        kInfoForm_Marker = 1,                       // a track's marker
        kInfoForm_MarkerReportback = 2,             // a marker as the collector found it
        kInfoForm_ComponentMetadataReportback = 3,  // a document level the collector found
    };

    // String fields for GetMarkerField and GetMarkerFieldPtr.
    enum _infoFieldEnum : std::int32_t {
        kInfoField_Name = 1,
        kInfoField_Comment = 2,
        kInfoField_ReportedPartMapping = 3,
        kInfoField_ReportedContainingInstanceID = 4,
        kInfoField_ReportedTrackName = 5,
        kInfoField_ReportedTrackType = 6,
        kInfoField_MarkerType = 7,
        kInfoField_Location = 8,
        kInfoField_Target = 9,
        kInfoField_CuePointType = 10,
        kInfoField_Speaker = 11,
        kInfoField_Probability = 12,
        kInfoField_ComponentMetadataInstanceId = 13,
    };

    // A marker without frame rates (all four are 0). A negative duration is a reversed
    // marker: it is stored from its earlier end, start + duration, with the duration negated,
    // and its part mapping reads "(debug:reversed)". A duration of 0 or TIME_UNSPECIFIED (an
    // open end) is kept as it is.
    XMPTemporalMetadataInfo(const char* name, const char* comment, std::int64_t startTime,
                            std::int64_t duration, const char* markerType, const char* location,
                            const char* target, const char* cuePointType,
                            const std::vector<XMPCuePointParam>& cuePointParamList,
                            const char* speaker, const char* probability);
    // A marker with the frame rates of its start and duration texts, stored as passed; the
    // same reversal as above (a start of 10 s with a duration of -4 s is stored as 6 s, 4 s).
    XMPTemporalMetadataInfo(const char* name, const char* comment, std::int64_t startTime,
                            std::int64_t startTimeFrameRateNumerator,
                            std::int64_t startTimeFrameRateDenominator, std::int64_t duration,
                            std::int64_t durationFrameRateNumerator,
                            std::int64_t durationFrameRateDenominator, const char* markerType,
                            const char* location, const char* target, const char* cuePointType,
                            const std::vector<XMPCuePointParam>& cuePointParamList,
                            const char* speaker, const char* probability);

    // Library-internal (the collector's): a marker as reported through a document level, with
    // the level's instance ID, its track, the clipped range on the reporting timeline and the
    // part mapping. Every argument is stored as passed, nothing is reversed.
    XMPTemporalMetadataInfo(
        const char* name, const char* comment, const char* reportedContainingInstanceID,
        const char* reportedTrackName, const char* reportedTrackType, std::int64_t startTime,
        std::int64_t startTimeFrameRateNumerator, std::int64_t startTimeFrameRateDenominator,
        std::int64_t duration, std::int64_t durationFrameRateNumerator,
        std::int64_t durationFrameRateDenominator, std::int64_t reportedClippedStartTime,
        std::int64_t reportedClippedDuration, const char* reportedPartMapping,
        const char* markerType, const char* location, const char* target, const char* cuePointType,
        const std::vector<XMPCuePointParam>& cuePointParamList, const char* speaker,
        const char* probability);
    // Library-internal (the collector's): a document level (the base document or an
    // ingredient) as reported; the strings not named here are empty, the parameter list too.
    XMPTemporalMetadataInfo(const char* name, const char* reportedContainingInstanceID,
                            std::int64_t startTime, std::int64_t startTimeFrameRateNumerator,
                            std::int64_t startTimeFrameRateDenominator, std::int64_t duration,
                            std::int64_t durationFrameRateNumerator,
                            std::int64_t durationFrameRateDenominator,
                            std::int64_t reportedClippedStartTime,
                            std::int64_t reportedClippedDuration, const char* reportedPartMapping,
                            const char* componentMetadataInstanceId);
    // Library-internal (the track load's): a marker read from a packet, built as the marker
    // constructor with rates builds it, from texts given by length.
    XMPTemporalMetadataInfo(detail::ReadKey, detail::ReadMarker& read);

    XMPTemporalMetadataInfo(const XMPTemporalMetadataInfo&) = default;
    XMPTemporalMetadataInfo(XMPTemporalMetadataInfo&&) = default;
    XMPTemporalMetadataInfo& operator=(const XMPTemporalMetadataInfo&) = default;
    XMPTemporalMetadataInfo& operator=(XMPTemporalMetadataInfo&&) = default;
    ~XMPTemporalMetadataInfo();

    _infoFormEnum GetInfoForm() const { return m_infoForm; }
    // Ticks; TIME_UNSPECIFIED as a duration is an open end.
    std::int64_t GetStartTime() const { return m_startTime; }
    std::int64_t GetStartTimeFrameRateNumerator() const { return m_startTimeFrameRateNumerator; }
    std::int64_t GetStartTimeFrameRateDenominator() const {
        return m_startTimeFrameRateDenominator;
    }
    std::int64_t GetDuration() const { return m_duration; }
    std::int64_t GetDurationFrameRateNumerator() const { return m_durationFrameRateNumerator; }
    std::int64_t GetDurationFrameRateDenominator() const { return m_durationFrameRateDenominator; }
    // Reportbacks: the range after clipping to the window, ticks; 0 on a marker.
    std::int64_t GetReportedClippedStartTime() const { return m_reportedClippedStartTime; }
    std::int64_t GetReportedClippedDuration() const { return m_reportedClippedDuration; }
    // In the order passed, duplicate keys included.
    const std::vector<XMPCuePointParam>& GetCuePointParamList() const {
        return m_cuePointParamList;
    }

    // out = a copy of the field; empty text for a value outside 1..13.
    void GetMarkerField(std::string* out, _infoFieldEnum field) const;
    // The record's own string, valid while the record lives; null for a value outside 1..13.
    const std::string* GetMarkerFieldPtr(_infoFieldEnum field) const;

    // Prints every field, the cue point parameters included, to standard output; times in
    // ticks and in seconds.
    void debug_Dump() const;

  private:
    friend struct detail::RecordAccess;

    // A negative duration: stored from its earlier end, the duration negated.
    void ReverseIfNegative();

    _infoFormEnum m_infoForm;
    std::string m_name;
    std::string m_comment;
    std::string m_reportedContainingInstanceID;
    std::string m_reportedTrackName;
    std::string m_reportedTrackType;
    std::int64_t m_startTime;
    std::int64_t m_startTimeFrameRateNumerator;
    std::int64_t m_startTimeFrameRateDenominator;
    std::int64_t m_duration;
    std::int64_t m_durationFrameRateNumerator;
    std::int64_t m_durationFrameRateDenominator;
    std::int64_t m_reportedClippedStartTime;
    std::int64_t m_reportedClippedDuration;
    std::string m_reportedPartMapping;
    std::string m_markerType;
    std::string m_location;
    std::string m_target;
    std::string m_cuePointType;
    std::vector<XMPCuePointParam> m_cuePointParamList;
    std::string m_speaker;
    std::string m_probability;
    std::string m_componentMetadataInstanceId;
    detail::ReadOrigin m_readOrigin;  // the read marker this one is, if any
};

}  // namespace teshtemporalxmp
