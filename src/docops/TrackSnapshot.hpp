#pragma once
// Internal to the library; not installed.
//
// What a track load saw of xmpDM:Tracks, kept so that a save can write back what was read and
// not changed: one entry per track item. The load tags every track and marker it builds with
// the read's serial and the item's ordinal; copies of them carry the tag (ReadOrigin).

#include <cstdint>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp::detail {

struct ReadTrackItem {
    std::string name;                  // "trackName" as read, "" when absent
    std::string type;                  // "trackType" as read
    std::int64_t rateNumerator = 1;    // the rate its markers' bare counts were read in
    std::int64_t rateDenominator = 1;  //
    std::uint32_t firstMarker = 0;     // ordinal of its first marker among all read markers
    std::uint32_t markerCount = 0;     // struct items of its markers array: the markers read
    XMP_Index itemCount = 0;           // every item of that array, markers or not
    bool hasMarkers = false;           // the "markers" field existed
    // The 1-based item of each marker, kept only when some items of the array are no markers.
    std::vector<XMP_Index> itemOfMarker;

    // The 1-based item of the track's k-th marker (k from 0).
    XMP_Index ItemOf(std::uint32_t k) const {
        return itemOfMarker.empty() ? static_cast<XMP_Index>(k) + 1 : itemOfMarker[k];
    }
};

// A stored time or rate text that did not read as it stands.
struct UnreadText {
    XMP_Index trackItem = 0;
    XMP_Index markerItem = 0;  // 0: the track's frameRate
    const char* field = "";
    std::string text;
};

struct TrackSnapshot {
    std::uint32_t serial = 0;           // this read's; never 0
    TXMPMeta meta;                      // a handle on the object that was read
    std::vector<ReadTrackItem> tracks;  // one per item of xmpDM:Tracks
    std::uint32_t markerCount = 0;
    std::vector<UnreadText> unread;  // in packet order

    XMP_Index TrackCount() const { return static_cast<XMP_Index>(tracks.size()); }

    // The ordinal a tag of this read names, or -1 for a tag of another read or none.
    std::int64_t OrdinalOf(std::uint64_t tag) const {
        return (tag >> 32) == serial ? static_cast<std::int64_t>(tag & 0xFFFFFFFFu) : -1;
    }
    std::uint64_t TagOf(std::uint32_t ordinal) const {
        return (static_cast<std::uint64_t>(serial) << 32) | ordinal;
    }
};

// A serial no other read of this process has: 1 to 2^31 - 1, then again from 1.
std::uint32_t NewReadSerial();

}  // namespace teshtemporalxmp::detail
