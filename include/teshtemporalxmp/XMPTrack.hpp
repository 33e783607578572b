#pragma once
// XMPTrack: a named, typed timeline of markers at one frame rate, its markers held as owned
// copies in start-time order.

#include <cstdint>
#include <map>
#include <string>

#include <teshtemporalxmp/Export.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

namespace teshtemporalxmp {

class TTX_API XMPTrack {
  public:
    // Keyed by each marker's start in ticks as stored when it was added (for a reversed
    // marker, its earlier end). Signed order: negative starts first, TIME_UNSPECIFIED last.
    typedef std::multimap<std::int64_t, XMPTemporalMetadataInfo> MarkerMap;
    typedef MarkerMap::iterator MarkerIterator;
    typedef MarkerMap::const_iterator MarkerConstIterator;

    // Name and type empty unless given; the frame rate is 1/1, numerator/1, or as passed.
    XMPTrack();
    explicit XMPTrack(std::int64_t frameRateNumerator);
    XMPTrack(std::int64_t frameRateNumerator, std::int64_t frameRateDenominator);
    XMPTrack(const char* trackName, std::int64_t frameRateNumerator,
             std::int64_t frameRateDenominator);
    XMPTrack(const char* trackName, const char* trackType, std::int64_t frameRateNumerator,
             std::int64_t frameRateDenominator);

    // Copies are deep: every marker is copied. Assignment replaces name, type, rate and all
    // markers of the target.
    XMPTrack(const XMPTrack&) = default;
    XMPTrack(XMPTrack&&) = default;
    XMPTrack& operator=(const XMPTrack&) = default;
    XMPTrack& operator=(XMPTrack&&) = default;
    ~XMPTrack();

    void GetTrackName(std::string* out) const;
    void SetTrackName(const char* name);
    void GetTrackType(std::string* out) const;
    void SetTrackType(const char* type);
    // The rate has no setter: it is fixed at construction or replaced by assignment.
    std::int64_t GetFrameRateNumerator() const { return m_FrameRateNumerator; }
    std::int64_t GetFrameRateDenominator() const { return m_FrameRateDenominator; }

    // Valid while the track lives.
    const MarkerMap& GetMarkers() const { return m_Markers; }

    // Inserts a copy under marker.GetStartTime(), after the markers of equal start.
    void AddMarker(const XMPTemporalMetadataInfo& marker);
    void AddMarker(XMPTemporalMetadataInfo&& marker);  // moves the record in instead
    // Inserts a copy near hint, an iterator of this track (the end included). Among equal
    // starts the copy goes: first, for the first position and a start not after its marker's;
    // last, for the end and a start not before the last marker's; for a hint in the middle,
    // just before the hinted marker when the start lies between its predecessor's and its
    // own, else just after it when the start lies between its own and its successor's (or
    // it is the last); otherwise as without a hint. Start order always holds.
    void AddMarker(MarkerIterator hint, const XMPTemporalMetadataInfo& marker);
    void AddMarker(MarkerIterator hint, XMPTemporalMetadataInfo&& marker);
    // position designates a marker of this track (not the end). Iterators to the other
    // markers stay valid, as they do across AddMarker.
    void RemoveMarker(MarkerIterator position);
    void ClearMarkers();

    MarkerIterator MarkerListIteratorBegin() { return m_Markers.begin(); }
    MarkerIterator MarkerListIteratorEnd() { return m_Markers.end(); }
    MarkerConstIterator MarkerListIteratorBegin() const { return m_Markers.begin(); }
    MarkerConstIterator MarkerListIteratorEnd() const { return m_Markers.end(); }

    // Library-internal: prints name, type, rate and every marker in key order to standard
    // output.
    TTX_LOCAL void debug_Dump() const;

  private:
    friend struct detail::RecordAccess;

    // Where the hinted rules put key: true with the emplace_hint position, or false for the
    // unhinted place.
    bool HintedSlot(MarkerIterator hint, std::int64_t key, MarkerIterator* slot);

    std::string m_TrackName;
    std::string m_TrackType;
    std::int64_t m_FrameRateNumerator;
    std::int64_t m_FrameRateDenominator;
    MarkerMap m_Markers;
    detail::ReadOrigin m_readOrigin;  // the read track this one is, if any
};

}  // namespace teshtemporalxmp
