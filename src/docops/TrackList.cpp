// The track list: read from xmpDM:Tracks on first use, written back on save. Markers cross to
// and from the engine as arrays of DMO_MarkerInfo records, one engine call per track each way.
// The load remembers what it saw (TrackSnapshot) and tags what it built, so that the save can
// write back as it was read whatever the host did not change (TrackStore.cpp).
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "docops/TrackSnapshot.hpp"
#include "docops/TrackStore.hpp"
#include "engine/DMO_MarkerInfo.hpp"
#include "engine/MarkerText.hpp"
#include "engine/TrackItem.hpp"
#include "records/RecordAccess.hpp"
#include "time/TimeConversion.hpp"

namespace teshtemporalxmp {

namespace {

using detail::DMO_MarkerInfo;
using detail::DMO_MarkerList;
using detail::RangeOf;
using detail::ViewOf;

// Fills read from one record: texts by their lengths, times as every track read takes them.
void ReadRecord(const DMO_MarkerInfo& rec, const XMPTrack& track, detail::ReadMarker* read) {
    // One ReadMarker is reused for all markers of a load, so the list is emptied and the members
    // below are assigned even from empty texts. Skipping one would carry over the previous
    // marker's value.
    read->params.clear();
    read->params.reserve(rec.cuePointParams.size());
    for (const XMP_MarkerParam& p : rec.cuePointParams) {
        const std::string_view key = ViewOf(p.key);
        const std::string_view value = ViewOf(p.value);
        read->params.emplace_back(detail::RecordAccess::Key(), key.data(), key.size(), value.data(),
                                  value.size());
    }
    read->name = ViewOf(rec.name);
    read->comment = ViewOf(rec.comment);
    read->markerType = ViewOf(rec.markerType);
    read->location = ViewOf(rec.location);
    read->target = ViewOf(rec.target);
    read->cuePointType = ViewOf(rec.cuePointType);
    read->speaker = ViewOf(rec.speaker);
    read->probability = ViewOf(rec.probability);

    // The track's rate is the one the texts are read against, so the track must be built before
    // its markers are read. Start and duration each come back with a rate of their own.
    const detail::MarkerTimes times = detail::ReadMarkerTimes(rec, track.GetFrameRateNumerator(),
                                                              track.GetFrameRateDenominator());
    read->startTime = times.start;
    read->startTimeFrameRateNumerator = times.startRateNumerator;
    read->startTimeFrameRateDenominator = times.startRateDenominator;
    read->duration = times.duration;
    read->durationFrameRateNumerator = times.durationRateNumerator;
    read->durationFrameRateDenominator = times.durationRateDenominator;
}

// Notes the texts of one record that were read by a default.
void NoteUnread(const DMO_MarkerInfo& rec, XMP_Index trackItem, XMP_Index markerItem,
                std::vector<detail::UnreadText>* unread) {
    const std::string_view start = ViewOf(rec.startTime);
    const std::string_view duration = ViewOf(rec.duration);
    // An empty text counts as absent and is not noted. The text is copied because the record
    // belongs to a TrackItem that is filled again for the next track.
    if (!start.empty() && !detail::TimeTextReads(RangeOf(start))) {
        unread->push_back({trackItem, markerItem, "startTime", std::string(start)});
    }
    if (!duration.empty() && !detail::TimeTextReads(RangeOf(duration))) {
        unread->push_back({trackItem, markerItem, "duration", std::string(duration)});
    }
}

}  // namespace

std::uint32_t detail::NewReadSerial() {
    // Constant-initialized: nothing runs when the library loads.
    static std::atomic<std::uint32_t> last{0};
    // The mask keeps 31 bits, and zero is skipped. After 0x7FFFFFFF the sum is 0x80000000, which
    // masks to 0, so the call repeats and returns 1. Relaxed order is enough, as just the number
    // itself has to be distinct.
    const std::uint32_t serial = (last.fetch_add(1, std::memory_order_relaxed) + 1) & 0x7FFFFFFFu;
    return serial != 0 ? serial : NewReadSerial();
}

void XMPDocOpsTemporal::LoadTrackList() {
    if (m_cachedTrackData) {
        return;
    }
    // Set before reading so that a list being read is never read again; a read that fails
    // returns the list to unread, so that a partial list can never be written back.
    m_cachedTrackData = true;
    try {
        TXMPMeta& meta = *m_xmpMetaPtr;
        auto snapshot = std::make_unique<detail::TrackSnapshot>();
        snapshot->serial = detail::NewReadSerial();
        snapshot->meta = meta;
        detail::TrackItemReader reader(meta, kXMP_NS_xmpDM, "Tracks");
        const XMP_Index count = reader.Count();
        snapshot->tracks.reserve(static_cast<std::size_t>(count));
        m_trackList.reserve(static_cast<std::size_t>(count));
        detail::TrackItem stored;
        // This reference stays bound to the list inside stored, so after each reader.Read it shows
        // the markers of the track just read.
        const DMO_MarkerList& records = stored.records;
        detail::ReadMarker read;
        for (XMP_Index i = 1; i <= count; ++i) {
            reader.Read(i, &stored);
            detail::ReadTrackItem seen;
            seen.name = stored.name;
            seen.type = stored.type;
            seen.rateNumerator = stored.rateNumerator;
            seen.rateDenominator = stored.rateDenominator;
            if (!stored.rateText.empty() &&
                !IsExternalFrameRateStringReadable(stored.rateText.c_str())) {
                // Marker item 0 says that the text belongs to the track itself, since real items
                // count from 1.
                snapshot->unread.push_back({i, 0, "frameRate", stored.rateText});
            }
            XMPTrack track(seen.name.c_str(), seen.type.c_str(), seen.rateNumerator,
                           seen.rateDenominator);
            detail::RecordAccess::SetOrigin(&track,
                                            snapshot->TagOf(static_cast<std::uint32_t>(i - 1)));

            // Marker ordinals run on across the tracks: if the first track has 3 markers, the
            // second one starts at 3. Tags are made from these ordinals, while ItemOf takes the
            // position within the track.
            seen.firstMarker = snapshot->markerCount;
            seen.hasMarkers = stored.hasMarkers;
            if (seen.hasMarkers) {
                seen.itemCount = meta.CountArrayItems(kXMP_NS_xmpDM, stored.markersPath.c_str());
                // The counts differ when the array holds items that are no structs, and just then
                // is a table needed to get from a marker back to its item number.
                if (static_cast<std::size_t>(seen.itemCount) != records.size()) {
                    seen.itemOfMarker =
                        detail::StructItems(meta, stored.markersPath, seen.itemCount);
                }
            }
            seen.markerCount = static_cast<std::uint32_t>(records.size());
            std::uint32_t ordinal = seen.firstMarker;
            for (const DMO_MarkerInfo& rec : records) {
                ReadRecord(rec, track, &read);
                NoteUnread(rec, i, seen.ItemOf(ordinal - seen.firstMarker), &snapshot->unread);
                detail::RecordAccess::AppendReadMarker(&track, read, snapshot->TagOf(ordinal++));
            }
            snapshot->markerCount = ordinal;
            // The track is filed in the snapshot and in the list in the same turn, so right after
            // a load both have the same order, and the zero-based tag i - 1 is the position in
            // either.
            snapshot->tracks.push_back(std::move(seen));
            m_trackList.push_back(std::move(track));
        }
        // The snapshot becomes visible once all tracks are read; until then a throw simply
        // discards the local one.
        m_trackSnapshot = std::move(snapshot);
    } catch (...) {
        m_trackList.clear();
        m_trackSnapshot.reset();
        m_cachedTrackData = false;
        throw;
    }
}

void XMPDocOpsTemporal::StoreTrackList() {
    try {
        // The old snapshot is passed as a plain pointer and lives until the call returns, when the
        // one describing the newly written state replaces it.
        m_trackSnapshot =
            detail::StoreTracks(m_xmpMetaPtr.get(), m_trackSnapshot.get(), &m_trackList);
    } catch (...) {
        // Part of the list may be written: nothing in xmpDM:Tracks is known as written.
        m_trackSnapshot.reset();
        throw;
    }
}

void XMPDocOpsTemporal::AddTrack(const char* trackName, const XMPTrack& track) {
    RequireBound("AddTrack");
    if (trackName == nullptr) {
        throw XMP_Error(kXMPErr_BadParam, "XMPDocOpsTemporal::AddTrack: null track name");
    }
    // Loading comes first so that the new track lands behind the stored ones. The name is set on
    // the copy in the list, and the caller's track stays as it was.
    LoadTrackList();
    m_trackList.push_back(track);
    m_trackList.back().SetTrackName(trackName);
    m_hasTrackDataChanged = true;
}

XMPDocOpsTemporal::TrackList::iterator XMPDocOpsTemporal::RemoveTrack(
    TrackList::iterator position) {
    RequireBound("RemoveTrack");
    LoadTrackList();
    // The end position is refused as well, since there is no track to erase there. The changed
    // flag is set after this check, so a refused call does not mark the list as changed.
    if (position < m_trackList.begin() || position >= m_trackList.end()) {
        throw XMP_Error(kXMPErr_BadParam,
                        "XMPDocOpsTemporal::RemoveTrack: the position is no track of the list");
    }
    m_hasTrackDataChanged = true;
    return m_trackList.erase(position);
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

XMP_Index XMPDocOpsTemporal::CountUnreadTexts() {
    RequireBound("CountUnreadTexts");
    LoadTrackList();
    // The count belongs to the current snapshot, so it is 0 after a failed store has dropped it.
    return m_trackSnapshot ? static_cast<XMP_Index>(m_trackSnapshot->unread.size()) : 0;
}

bool XMPDocOpsTemporal::GetUnreadText(XMP_Index index, XMP_Index* trackItem, XMP_Index* markerItem,
                                      std::string* field, std::string* text) {
    // Indexes count from 1. CountUnreadTexts also loads the list, and a positive count implies
    // that a snapshot exists, so the access below needs no null check.
    if (index < 1 || index > CountUnreadTexts()) {
        return false;
    }
    const detail::UnreadText& u = m_trackSnapshot->unread[static_cast<std::size_t>(index - 1)];
    // A null output pointer means the caller does not want that part.
    if (trackItem != nullptr) {
        *trackItem = u.trackItem;
    }
    if (markerItem != nullptr) {
        *markerItem = u.markerItem;
    }
    if (field != nullptr) {
        *field = u.field;
    }
    if (text != nullptr) {
        *text = u.text;
    }
    return true;
}

}  // namespace teshtemporalxmp
