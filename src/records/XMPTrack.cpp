// XMPTrack: construction, naming and the ordered marker map, including the placement rules
// of a hinted insertion among markers of equal start.
#include <teshtemporalxmp/XMPTrack.hpp>

#include <iterator>

namespace teshtemporalxmp {

// The shorter constructors hand on to longer ones until the four-argument one below sets the
// members; here the name and type are empty and the rate is 1/1.
XMPTrack::XMPTrack() : XMPTrack(1, 1) {}

XMPTrack::XMPTrack(std::int64_t frameRateNumerator) : XMPTrack(frameRateNumerator, 1) {}

XMPTrack::XMPTrack(std::int64_t frameRateNumerator, std::int64_t frameRateDenominator)
    : XMPTrack("", "", frameRateNumerator, frameRateDenominator) {}

XMPTrack::XMPTrack(const char* trackName, std::int64_t frameRateNumerator,
                   std::int64_t frameRateDenominator)
    : XMPTrack(trackName, "", frameRateNumerator, frameRateDenominator) {}

// The rate is kept as the pair given, not reduced: 50/2 stays 50/2.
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

// The key is read before marker is handed to the map, so it cannot come from a moved-from object.
void XMPTrack::AddMarker(XMPTemporalMetadataInfo&& marker) {
    const std::int64_t key = marker.GetStartTime();
    m_Markers.emplace(key, std::move(marker));
}

// On true, *slot is the position the new marker goes directly in front of; on false it is left
// unset and the caller must not use it. With starts 10, 20, 20, 30, a hint at the second 20 and
// key 20, the marker lands between the two 20s, where an unhinted insertion would put it after
// both.
bool XMPTrack::HintedSlot(MarkerIterator hint, std::int64_t key, MarkerIterator* slot) {
    // emplace_hint(p) is only used where the slot just before p keeps the start order; a
    // multimap then inserts exactly there. Every other case falls back to the unhinted place.
    const MarkerIterator begin = m_Markers.begin();
    const MarkerIterator end = m_Markers.end();
    // This comes first because begin equals end in an empty map, and the next branch would
    // dereference end.
    if (m_Markers.empty()) {
        return false;
    }
    if (hint == begin) {
        if (key <= hint->first) {
            *slot = hint;
            return true;
        }
    } else if (hint == end) {
        // std::prev(end) is valid here because the map is known not to be empty.
        if (key >= std::prev(end)->first) {
            *slot = end;
            return true;
        }
    } else {
        const MarkerIterator before = std::prev(hint);
        if (key <= hint->first && key >= before->first) {
            *slot = hint;
            return true;
        }
        // The place before hint did not fit, so the one after it is tried. With starts 10, 20, 30,
        // a hint at 20 and key 25, slot becomes the marker at 30.
        const MarkerIterator after = std::next(hint);
        if (key >= hint->first && (after == end || after->first >= key)) {
            *slot = after;
            return true;
        }
    }
    return false;
}

void XMPTrack::AddMarker(MarkerIterator hint, const XMPTemporalMetadataInfo& marker) {
    const std::int64_t key = marker.GetStartTime();
    MarkerIterator slot;
    if (HintedSlot(hint, key, &slot)) {
        m_Markers.emplace_hint(slot, key, marker);
    } else {
        m_Markers.emplace(key, marker);
    }
}

void XMPTrack::AddMarker(MarkerIterator hint, XMPTemporalMetadataInfo&& marker) {
    const std::int64_t key = marker.GetStartTime();
    MarkerIterator slot;
    if (HintedSlot(hint, key, &slot)) {
        m_Markers.emplace_hint(slot, key, std::move(marker));
    } else {
        m_Markers.emplace(key, std::move(marker));
    }
}

// position must point at a marker of this track; end() is not allowed.
void XMPTrack::RemoveMarker(MarkerIterator position) {
    m_Markers.erase(position);
}

void XMPTrack::ClearMarkers() {
    m_Markers.clear();
}

}  // namespace teshtemporalxmp
