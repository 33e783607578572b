/*
 * Turns the items of a tracks array in the metadata into TrackItem values, and marker records into
 * tick times. Read fills a caller's item with its texts, frame rate and marker records. The caller
 * then hands each record and that rate to ReadMarkerTimes. The item's storage serves one read
 * after another, so each read resets what the last one left.
 */
#include "engine/TrackItem.hpp"

#include <string_view>
#include <utility>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Markers.hpp>

#include "engine/MarkerText.hpp"
#include "time/TimeConversion.hpp"

namespace teshtemporalxmp::detail {

namespace {

void ReadField(const TXMPMeta& meta, const char* schemaNS, const std::string& item,
               const char* field, std::string* out) {
    out->clear();
    meta.GetStructField(schemaNS, item.c_str(), kXMP_NS_xmpDM, field, out, nullptr);
}

}  // namespace

// The count is taken through m_tracksPath, not the moved-from parameter, so m_tracksPath must stay
// declared before m_count. The metadata and schemaNS are only referred to and must outlive the
// reader.
TrackItemReader::TrackItemReader(const TXMPMeta& meta, const char* schemaNS, std::string tracksPath)
    : m_meta(meta),
      m_schemaNS(schemaNS),
      m_tracksPath(std::move(tracksPath)),
      m_count(meta.CountArrayItems(schemaNS, m_tracksPath.c_str())) {}

void TrackItemReader::Read(XMP_Index index, TrackItem* item) {
    TXMPMeta::ComposeArrayItemPath(m_schemaNS, m_tracksPath.c_str(), index, &m_item);
    ReadField(m_meta, m_schemaNS, m_item, "trackName", &item->name);
    ReadField(m_meta, m_schemaNS, m_item, "trackType", &item->type);
    ReadField(m_meta, m_schemaNS, m_item, "frameRate", &item->rateText);
    // Reset first because an item without a rate text skips the parse and would otherwise keep the
    // previous track's rate.
    item->rateNumerator = 1;
    item->rateDenominator = 1;
    if (!item->rateText.empty()) {
        XMPDocOpsTemporal::ParseExternalFrameRateString(
            item->rateText.c_str(), &item->rateNumerator, &item->rateDenominator);
    }
    TXMPMeta::ComposeStructFieldPath(m_schemaNS, m_item.c_str(), kXMP_NS_xmpDM, "markers",
                                     &item->markersPath);
    // AppendMarkerRecords only adds to the list, so the previous item's records must go first.
    item->records.clear();
    item->hasMarkers = m_meta.DoesPropertyExist(m_schemaNS, item->markersPath.c_str());
    if (item->hasMarkers) {
        XMP_ReadMarkers(m_meta, m_schemaNS, item->markersPath.c_str(), &item->records,
                        kXMP_MarkerRecordSize, AppendMarkerRecords, AppendMarkerParams);
    }
}

MarkerTimes ReadMarkerTimes(const DMO_MarkerInfo& record, std::int64_t rateNumerator,
                            std::int64_t rateDenominator) {
    std::string_view durationText = ViewOf(record.duration);
    if (durationText.empty()) {
        durationText = "0";
    }
    MarkerTimes t{};
    // Each rate goes in as the track's and may come back as the text's own, so start and duration
    // get separate copies.
    t.startRateNumerator = rateNumerator;
    t.startRateDenominator = rateDenominator;
    t.start = TimeTextToTicks(RangeOf(ViewOf(record.startTime)), &t.startRateNumerator,
                              &t.startRateDenominator, XMPDocOpsTemporal::kTicksPerSecond);
    t.durationRateNumerator = rateNumerator;
    t.durationRateDenominator = rateDenominator;
    t.duration = TimeTextToTicks(RangeOf(durationText), &t.durationRateNumerator,
                                 &t.durationRateDenominator, XMPDocOpsTemporal::kTicksPerSecond);
    return t;
}

}  // namespace teshtemporalxmp::detail
