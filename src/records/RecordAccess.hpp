#pragma once
// Internal to the library; not installed.
//
// The library's own access to its records: the markers a track load builds, and the read
// origins that markers and tracks carry for the track storage.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>

namespace teshtemporalxmp::detail {

// A marker as the track load read it: texts by length, not owned; times in ticks with the
// rates their texts gave.
struct ReadMarker {
    std::string_view name;
    std::string_view comment;
    std::string_view markerType;
    std::string_view location;
    std::string_view target;
    std::string_view cuePointType;
    std::string_view speaker;
    std::string_view probability;
    std::int64_t startTime = 0;
    std::int64_t startTimeFrameRateNumerator = 0;
    std::int64_t startTimeFrameRateDenominator = 0;
    std::int64_t duration = 0;
    std::int64_t durationFrameRateNumerator = 0;
    std::int64_t durationFrameRateDenominator = 0;
    std::vector<XMPCuePointParam> params;  // moved into the record
};

struct RecordAccess {
    static ReadKey Key() { return ReadKey(); }

    // 0 when the host built it; else the tag the load gave it.
    static std::uint64_t Origin(const XMPTemporalMetadataInfo& marker) {
        return marker.m_readOrigin.m_tag;
    }
    static std::uint64_t Origin(const XMPTrack& track) { return track.m_readOrigin.m_tag; }
    static void SetOrigin(XMPTrack* track, std::uint64_t tag) { track->m_readOrigin.m_tag = tag; }
    static void SetOrigin(XMPTemporalMetadataInfo* marker, std::uint64_t tag) {
        marker->m_readOrigin.m_tag = tag;
    }

    // Builds the marker in place after every marker of the track with the same start (or an
    // earlier one), as AddMarker at the end position does, and tags it.
    static void AppendReadMarker(XMPTrack* track, ReadMarker& read, std::uint64_t tag);
};

}  // namespace teshtemporalxmp::detail
