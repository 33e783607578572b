// Internal header, not API: one item of a tracks array read as the engine stores it, and the
// times of its marker records. The track list and the collector both read tracks this way.
#pragma once

#include <cstdint>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "engine/DMO_MarkerInfo.hpp"

namespace teshtemporalxmp::detail {

// A track item's fields. Absent fields read as empty texts; an absent or empty "frameRate"
// is 1/1; an absent "markers" array holds no markers.
struct TrackItem {
    std::string name;                  // "trackName"
    std::string type;                  // "trackType"
    std::string rateText;              // "frameRate" as stored
    std::int64_t rateNumerator = 1;    // the rate of its markers' bare counts
    std::int64_t rateDenominator = 1;  //
    std::string markersPath;           // path of its "markers" field
    bool hasMarkers = false;           // that field exists
    DMO_MarkerList records;            // its markers, in array order
};

// The items of one tracks array: xmpDM:Tracks of a document (schemaNS xmpDM, "Tracks"), or the
// xmpDM:Tracks field of a pantry item, whose fields are addressed in xmpMM.
class TrackItemReader {
  public:
    TrackItemReader(const TXMPMeta& meta, const char* schemaNS, std::string tracksPath);

    XMP_Index Count() const { return m_count; }

    // Reads item index (1-based) into *item, reusing its storage.
    void Read(XMP_Index index, TrackItem* item);

  private:
    const TXMPMeta& m_meta;
    const char* m_schemaNS;
    std::string m_tracksPath;
    XMP_Index m_count;
    std::string m_item;
};

// A marker record's start and duration in ticks, with the rates they were read in. Bare
// counts are frames at the track's rate; a rate in the text replaces it. An absent duration
// is "0"; a start or duration past the last tick reads as TIME_UNSPECIFIED.
struct MarkerTimes {
    std::int64_t start;
    std::int64_t startRateNumerator;
    std::int64_t startRateDenominator;
    std::int64_t duration;
    std::int64_t durationRateNumerator;
    std::int64_t durationRateDenominator;
};

MarkerTimes ReadMarkerTimes(const DMO_MarkerInfo& record, std::int64_t rateNumerator,
                            std::int64_t rateDenominator);

}  // namespace teshtemporalxmp::detail
