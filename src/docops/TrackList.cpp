// The track list: read from xmpDM:Tracks on first use, rebuilt from the list on save.
// Markers cross to and from the engine as arrays of DMO_MarkerInfo records, one engine call
// per track each way.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <string>
#include <vector>

#include "engine/DMO_MarkerInfo.hpp"

namespace teshtemporalxmp {

namespace {

using detail::DMO_MarkerInfo;
using detail::DMO_MarkerList;

constexpr std::int64_t kTicks = XMPDocOpsTemporal::kTicksPerSecond;

// A text the engine handed over, by its length, as a terminated text for the record
// constructors. The engine's texts end in a NUL right after their length, so most are used in
// place; any other is copied into scratch.
const char* TextOf(const XMP_MarkerText& text, std::string* scratch) {
    if (text.ptr == nullptr || text.len == 0) {
        return "";
    }
    if (text.ptr[text.len] == '\0') {
        return text.ptr;
    }
    scratch->assign(text.ptr, text.len);
    return scratch->c_str();
}

// A parameter text; copied up to its terminating NUL.
const char* ParamTextOf(const XMP_MarkerText& text) {
    return text.ptr == nullptr || text.len == 0 ? "" : text.ptr;
}

// A reference into a string of the library that outlives the engine call.
XMP_MarkerText Refer(const std::string& text) {
    return XMP_MarkerText{text.data(), static_cast<XMP_Uns32>(text.size()), 0};
}

XMPTemporalMetadataInfo MarkerFromRecord(const DMO_MarkerInfo& rec, const XMPTrack& track) {
    std::vector<XMPCuePointParam> params;
    params.reserve(rec.cuePointParams.size());
    for (const XMP_MarkerParam& p : rec.cuePointParams) {
        params.emplace_back(ParamTextOf(p.key), ParamTextOf(p.value));
    }

    std::string scratch[10];
    const char* startText = TextOf(rec.startTime, &scratch[0]);
    const char* durationText = TextOf(rec.duration, &scratch[1]);
    if (*durationText == '\0') {
        durationText = "0";
    }
    // Bare counts are frames at the track's rate; a rate in the text replaces it.
    std::int64_t startNum = track.GetFrameRateNumerator();
    std::int64_t startDen = track.GetFrameRateDenominator();
    const std::int64_t start = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
        startText, &startNum, &startDen, kTicks);
    std::int64_t durNum = track.GetFrameRateNumerator();
    std::int64_t durDen = track.GetFrameRateDenominator();
    const std::int64_t duration =
        XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(durationText, &durNum, &durDen, kTicks);

    return XMPTemporalMetadataInfo(
        TextOf(rec.name, &scratch[2]), TextOf(rec.comment, &scratch[3]), start, startNum, startDen,
        duration, durNum, durDen, TextOf(rec.markerType, &scratch[4]),
        TextOf(rec.location, &scratch[5]), TextOf(rec.target, &scratch[6]),
        TextOf(rec.cuePointType, &scratch[7]), params, TextOf(rec.speaker, &scratch[8]),
        TextOf(rec.probability, &scratch[9]));
}

// A marker time in the track's rate without a rate, unless the marker carries a rate of its
// own that differs from the track's.
void TimeText(std::string* out, std::int64_t ticks, std::int64_t num, std::int64_t den,
              const XMPTrack& track) {
    const std::int64_t trackNum = track.GetFrameRateNumerator();
    const std::int64_t trackDen = track.GetFrameRateDenominator();
    if (num != 0 && den != 0 && (num != trackNum || den != trackDen)) {
        XMPDocOpsTemporal::ConvertTicksToExternalTimeString(out, ticks, num, den, kTicks, true);
    } else {
        XMPDocOpsTemporal::ConvertTicksToExternalTimeString(out, ticks, trackNum, trackDen, kTicks,
                                                            false);
    }
}

}  // namespace

void XMPDocOpsTemporal::LoadTrackList() {
    if (m_cachedTrackData) {
        return;
    }
    // Set before reading so that a list being read is never read again; a read that fails
    // returns the list to unread, so that a partial list can never be written back.
    m_cachedTrackData = true;
    try {
        TXMPMeta& meta = *m_xmpMetaPtr;
        const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
        std::string item, name, type, rate, markersPath;
        DMO_MarkerList records;
        for (XMP_Index i = 1; i <= count; ++i) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
            name.clear();
            type.clear();
            rate.clear();
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackName", &name,
                                nullptr);
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackType", &type,
                                nullptr);
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate", &rate,
                                nullptr);
            std::int64_t num = 1;
            std::int64_t den = 1;
            if (!rate.empty()) {
                ParseExternalFrameRateString(rate.c_str(), &num, &den);
            }
            XMPTrack track(name.c_str(), type.c_str(), num, den);

            TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers",
                                             &markersPath);
            records.clear();
            if (meta.DoesPropertyExist(kXMP_NS_xmpDM, markersPath.c_str())) {
                XMP_ReadMarkers(meta, kXMP_NS_xmpDM, markersPath.c_str(), &records,
                                kXMP_MarkerRecordSize, detail::AppendMarkerRecords,
                                detail::AppendMarkerParams);
            }
            for (const DMO_MarkerInfo& rec : records) {
                // Hinted at the end: the same place as an unhinted insertion (after equal
                // keys), in constant time for markers that arrive in time order.
                track.AddMarker(track.MarkerListIteratorEnd(), MarkerFromRecord(rec, track));
            }
            m_trackList.push_back(std::move(track));
        }
    } catch (...) {
        m_trackList.clear();
        m_cachedTrackData = false;
        throw;
    }
}

void XMPDocOpsTemporal::StoreTrackList() {
    TXMPMeta& meta = *m_xmpMetaPtr;
    meta.DeleteProperty(kXMP_NS_xmpDM, "Tracks");

    std::string item, name, type, rate, markersPath;
    DMO_MarkerList records;
    std::vector<std::string> startTexts, durationTexts;
    for (const XMPTrack& track : m_trackList) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_PropValueIsArray, nullptr,
                             kXMP_PropValueIsStruct);
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", -1, &item);
        track.GetTrackName(&name);
        if (!name.empty()) {
            meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackName",
                                name.c_str(), 0);
        }
        track.GetTrackType(&type);
        if (!type.empty()) {
            meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackType",
                                type.c_str(), 0);
        }
        CreateExternalFrameRateString(&rate, track.GetFrameRateNumerator(),
                                      track.GetFrameRateDenominator());
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate", rate.c_str(),
                            0);

        const auto& markers = track.GetMarkers();
        if (markers.empty()) {
            continue;
        }
        // Sized before filling: the records point into these strings until the write returns.
        const std::size_t count = markers.size();
        records.assign(count, DMO_MarkerInfo{});
        startTexts.assign(count, std::string());
        durationTexts.assign(count, std::string());
        std::size_t k = 0;
        for (const auto& entry : markers) {
            const XMPTemporalMetadataInfo& m = entry.second;
            DMO_MarkerInfo& rec = records[k];
            using F = XMPTemporalMetadataInfo;
            rec.name = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Name));
            rec.comment = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Comment));
            rec.location = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Location));
            rec.target = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Target));
            rec.cuePointType = Refer(*m.GetMarkerFieldPtr(F::kInfoField_CuePointType));
            rec.speaker = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Speaker));
            rec.probability = Refer(*m.GetMarkerFieldPtr(F::kInfoField_Probability));

            TimeText(&startTexts[k], m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                     m.GetStartTimeFrameRateDenominator(), track);
            rec.startTime = Refer(startTexts[k]);
            if (m.GetDuration() != 0) {
                TimeText(&durationTexts[k], m.GetDuration(), m.GetDurationFrameRateNumerator(),
                         m.GetDurationFrameRateDenominator(), track);
                rec.duration = Refer(durationTexts[k]);
            }

            const std::string& markerType = *m.GetMarkerFieldPtr(F::kInfoField_MarkerType);
            if (markerType != type) {
                rec.markerType = Refer(markerType);
            }

            const auto& params = m.GetCuePointParamList();
            rec.cuePointParams.reserve(params.size());
            for (const XMPCuePointParam& p : params) {
                rec.cuePointParams.push_back(
                    XMP_MarkerParam{Refer(*p.GetKeyPtr()), Refer(*p.GetValuePtr())});
            }
            ++k;
        }
        TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers",
                                         &markersPath);
        XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, markersPath.c_str(), static_cast<XMP_Uns32>(count),
                         records.data(), kXMP_MarkerRecordSize, detail::GetMarkerParams);
    }
}

void XMPDocOpsTemporal::AddTrack(const char* trackName, const XMPTrack& track) {
    RequireBound("AddTrack");
    if (trackName == nullptr) {
        throw XMP_Error(kXMPErr_BadParam, "XMPDocOpsTemporal::AddTrack: null track name");
    }
    LoadTrackList();
    m_trackList.push_back(track);
    m_trackList.back().SetTrackName(trackName);
    m_hasTrackDataChanged = true;
}

XMPDocOpsTemporal::TrackList::iterator XMPDocOpsTemporal::TrackListIteratorBegin() {
    RequireBound("TrackListIteratorBegin");
    LoadTrackList();
    return m_trackList.begin();
}

XMPDocOpsTemporal::TrackList::iterator XMPDocOpsTemporal::TrackListIteratorEnd() {
    RequireBound("TrackListIteratorEnd");
    LoadTrackList();
    return m_trackList.end();
}

}  // namespace teshtemporalxmp
