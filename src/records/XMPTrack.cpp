// XMPTrack: construction, naming and the ordered marker map, including the placement rules
// of a hinted insertion among markers of equal start.
#include <teshtemporalxmp/XMPTrack.hpp>

#include <iterator>

namespace teshtemporalxmp {

XMPTrack::XMPTrack() : XMPTrack(1, 1) {}

XMPTrack::XMPTrack(std::int64_t frameRateNumerator) : XMPTrack(frameRateNumerator, 1) {}

XMPTrack::XMPTrack(std::int64_t frameRateNumerator, std::int64_t frameRateDenominator)
    : XMPTrack("", "", frameRateNumerator, frameRateDenominator) {}

XMPTrack::XMPTrack(const char* trackName, std::int64_t frameRateNumerator,
                   std::int64_t frameRateDenominator)
    : XMPTrack(trackName, "", frameRateNumerator, frameRateDenominator) {}

XMPTrack::XMPTrack(const char* trackName, const char* trackType, std::int64_t frameRateNumerator,
                   std::int64_t frameRateDenominator)
    : m_TrackName(trackName),
      m_TrackType(trackType),
      m_FrameRateNumerator(frameRateNumerator),
      m_FrameRateDenominator(frameRateDenominator) {}

XMPTrack::~XMPTrack() = default;

void XMPTrack::GetTrackName(std::string* out) const {
    *out = m_TrackName;
}

void XMPTrack::SetTrackName(const char* name) {
    m_TrackName = name;
}

void XMPTrack::GetTrackType(std::string* out) const {
    *out = m_TrackType;
}

void XMPTrack::SetTrackType(const char* type) {
    m_TrackType = type;
}

void XMPTrack::AddMarker(const XMPTemporalMetadataInfo& marker) {
    // A multimap places an equal key after the equal keys already there.
    m_Markers.emplace(marker.GetStartTime(), marker);
}

void XMPTrack::AddMarker(MarkerIterator hint, const XMPTemporalMetadataInfo& marker) {
    // emplace_hint(p) is only used where the slot just before p keeps the start order; a
    // multimap then inserts exactly there. Every other case falls back to the unhinted place.
    const std::int64_t key = marker.GetStartTime();
    const MarkerIterator begin = m_Markers.begin();
    const MarkerIterator end = m_Markers.end();
    if (m_Markers.empty()) {
        m_Markers.emplace(key, marker);
        return;
    }
    if (hint == begin) {
        if (key <= hint->first) {
            m_Markers.emplace_hint(hint, key, marker);
            return;
        }
    } else if (hint == end) {
        if (key >= std::prev(end)->first) {
            m_Markers.emplace_hint(end, key, marker);
            return;
        }
    } else {
        const MarkerIterator before = std::prev(hint);
        if (key <= hint->first && key >= before->first) {
            m_Markers.emplace_hint(hint, key, marker);
            return;
        }
        const MarkerIterator after = std::next(hint);
        if (key >= hint->first && (after == end || after->first >= key)) {
            m_Markers.emplace_hint(after, key, marker);
            return;
        }
    }
    m_Markers.emplace(key, marker);
}

void XMPTrack::RemoveMarker(MarkerIterator position) {
    m_Markers.erase(position);
}

void XMPTrack::ClearMarkers() {
    m_Markers.clear();
}

}  // namespace teshtemporalxmp
