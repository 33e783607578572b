// Writing the track list back into xmpDM:Tracks: the list and its tracks.
//
// What the load read and the host did not change is written back as it was read: a track or
// marker built by the load carries a tag (ReadOrigin) naming the item it came from, and a
// record is a value nobody can change, so a tagged marker is one the host left alone. Where
// the packet still holds what the load saw (TrackSnapshot), the tracks are edited in place:
// an untouched track costs nothing, an edited marker a few field writes, an added or removed
// one an insertion or deletion in its array (MarkerArrays.cpp). Anything else (moved tracks,
// markers moved between tracks, an xmpDM:Tracks of another array form) first copies the read
// tracks aside and rebuilds the array from those copies and the list.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "docops/TrackWriter.hpp"
#include "records/RecordAccess.hpp"

namespace teshtemporalxmp::detail {

namespace writer {

namespace {

// Whether the packet still holds what the load saw: the same object, as many tracks, each
// with the markers array it had. A host that rewrote xmpDM:Tracks through the engine in the
// meantime gets every track written from the list, as it would without the snapshot.
bool SnapshotHolds(const TXMPMeta& meta, const TrackSnapshot& snapshot) {
    if (!snapshot.meta.SharesObjectWith(meta)) {
        return false;
    }
    try {
        if (meta.CountArrayItems(kDM, "Tracks") != snapshot.TrackCount()) {
            return false;
        }
        for (std::size_t i = 0; i < snapshot.tracks.size(); ++i) {
            const ReadTrackItem& read = snapshot.tracks[i];
            const std::string markers = MarkersOf(TrackPath(static_cast<XMP_Index>(i) + 1));
            if (meta.DoesPropertyExist(kDM, markers.c_str()) != read.hasMarkers ||
                (read.hasMarkers && meta.CountArrayItems(kDM, markers.c_str()) != read.itemCount)) {
                return false;
            }
        }
    } catch (const XMP_Error&) {
        return false;  // something that is no array where the load read one
    }
    return true;
}

}  // namespace

std::size_t TrackStore::TrackOfMarker(std::uint32_t ordinal) const {
    const auto& tracks = m_snapshot->tracks;
    // The last track whose markers start at or before the ordinal: tracks without markers
    // share their start with the next track and come before it.
    auto it = std::upper_bound(
        tracks.begin(), tracks.end(), ordinal,
        [](std::uint32_t value, const ReadTrackItem& t) { return value < t.firstMarker; });
    return static_cast<std::size_t>(it - tracks.begin()) - 1;
}

void TrackStore::PlanTrackOrigins() {
    const std::size_t readCount = m_snapshot->tracks.size();
    std::vector<bool> taken(readCount, false);
    m_origin.assign(m_tracks.size(), -1);
    for (std::size_t p = 0; p < m_tracks.size(); ++p) {
        const std::int64_t o = m_snapshot->OrdinalOf(RecordAccess::Origin(m_tracks[p]));
        if (o >= 0 && static_cast<std::size_t>(o) < readCount) {
            m_origin[p] = o;
            taken[static_cast<std::size_t>(o)] = true;
        }
    }
    // A track assigned over a read one (the way to change a track's rate) is that track: the
    // read one at its place when nothing else claims it, else the first unclaimed one of its
    // name (when tracks were also moved).
    for (std::size_t p = 0; p < m_tracks.size() && p < readCount; ++p) {
        if (m_origin[p] < 0 && !taken[p]) {
            m_origin[p] = static_cast<std::int64_t>(p);
            taken[p] = true;
        }
    }
    std::string name;
    for (std::size_t p = 0; p < m_tracks.size(); ++p) {
        if (m_origin[p] >= 0) {
            continue;
        }
        m_tracks[p].GetTrackName(&name);
        for (std::size_t o = 0; o < readCount; ++o) {
            if (!taken[o] && name == m_snapshot->tracks[o].name) {
                m_origin[p] = static_cast<std::int64_t>(o);
                taken[o] = true;
                break;
            }
        }
    }
}

bool TrackStore::AnyForeignMarker() const {
    if (m_snapshot->markerCount == 0) {
        return false;
    }
    for (std::size_t p = 0; p < m_tracks.size(); ++p) {
        for (const auto& entry : m_tracks[p].GetMarkers()) {
            const std::int64_t k = m_snapshot->OrdinalOf(RecordAccess::Origin(entry.second));
            if (k >= 0 && k < m_snapshot->markerCount &&
                static_cast<std::int64_t>(TrackOfMarker(static_cast<std::uint32_t>(k))) !=
                    m_origin[p]) {
                return true;
            }
        }
    }
    return false;
}

std::vector<Entry> TrackStore::Classify(std::size_t position) {
    XMPTrack& track = m_tracks[position];
    const std::int64_t origin = m_origin[position];
    std::vector<Entry> entries;
    entries.reserve(track.GetMarkers().size());
    std::uint32_t j = 0;
    for (auto it = track.MarkerListIteratorBegin(); it != track.MarkerListIteratorEnd(); ++it) {
        Info& marker = it->second;
        Entry entry{&marker, Kind::New, 0, false};
        const std::int64_t k = m_snapshot->OrdinalOf(RecordAccess::Origin(marker));
        RecordAccess::SetOrigin(&marker, NewTag(position, j++));
        if (k >= 0 && k < m_snapshot->markerCount) {
            const auto ordinal = static_cast<std::uint32_t>(k);
            const std::size_t from = TrackOfMarker(ordinal);
            const ReadTrackItem& read = m_snapshot->tracks[from];
            entry.patch = !SameRate(track, read);  // its bare counts would mean other times
            if (static_cast<std::int64_t>(from) == origin) {
                entry.kind = Kind::Same;
                entry.source = ordinal - read.firstMarker;
            } else {
                entry.kind = Kind::Foreign;
                entry.source = ordinal;
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

void TrackStore::Run() {
    std::vector<XMPTrack>& tracks = m_tracks;
    if (tracks.empty()) {
        m_meta->DeleteProperty(kDM, "Tracks");
        return;
    }
    if (m_snapshot == nullptr || !SnapshotHolds(*m_meta, *m_snapshot)) {
        // Nothing to keep: every track and marker from its values.
        m_meta->DeleteProperty(kDM, "Tracks");
        m_origin.assign(tracks.size(), -1);
        for (std::size_t p = 0; p < tracks.size(); ++p) {
            m_meta->AppendArrayItem(kDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
            WriteNewTrack(TrackPath(static_cast<XMP_Index>(p) + 1), p, nullptr);
        }
        return;
    }

    PlanTrackOrigins();
    const std::size_t readCount = m_snapshot->tracks.size();
    XMP_OptionBits arrayOptions = 0;
    const bool exists = m_meta->GetProperty(kDM, "Tracks", nullptr, &arrayOptions);
    m_inPlace = (!exists || (arrayOptions & kXMP_PropArrayFormMask) == kXMP_ArrayBag) &&
                tracks.size() >= readCount;
    for (std::size_t p = 0; p < tracks.size() && m_inPlace; ++p) {
        const std::int64_t want = p < readCount ? static_cast<std::int64_t>(p) : -1;
        m_inPlace = m_origin[p] == want;
    }
    m_inPlace = m_inPlace && !AnyForeignMarker();

    if (!m_inPlace && exists) {
        // The read tracks go aside; the array keeps its place and qualifiers when it is a Bag.
        TXMPMeta::DuplicateSubtree(*m_meta, &Scratch(), kDM, "Tracks", kDM, "Tracks",
                                   kXMP_DeleteExisting);
        if ((arrayOptions & kXMP_PropArrayFormMask) == kXMP_ArrayBag) {
            for (XMP_Index i = m_snapshot->TrackCount(); i >= 1; --i) {
                m_meta->DeleteArrayItem(kDM, "Tracks", i);
            }
        } else {
            m_meta->DeleteProperty(kDM, "Tracks");
        }
    }
    for (std::size_t p = 0; p < tracks.size(); ++p) {
        WriteTrack(p);
    }
}

std::unique_ptr<TrackSnapshot> TrackStore::Written() const {
    auto written = std::make_unique<TrackSnapshot>();
    written->serial = m_serial;
    written->meta = *m_meta;
    written->tracks.reserve(m_tracks.size());
    for (std::size_t p = 0; p < m_tracks.size(); ++p) {
        XMPTrack& track = m_tracks[p];
        ReadTrackItem item;
        track.GetTrackName(&item.name);
        track.GetTrackType(&item.type);
        item.rateNumerator = track.GetFrameRateNumerator();
        item.rateDenominator = track.GetFrameRateDenominator();
        item.firstMarker = m_firstMarker[p];
        item.markerCount = static_cast<std::uint32_t>(track.GetMarkers().size());
        const std::string array = MarkersOf(TrackPath(static_cast<XMP_Index>(p) + 1));
        item.hasMarkers = m_meta->DoesPropertyExist(kDM, array.c_str());
        if (item.hasMarkers) {
            item.itemCount = m_meta->CountArrayItems(kDM, array.c_str());
            if (static_cast<std::uint32_t>(item.itemCount) != item.markerCount) {
                item.itemOfMarker = StructItems(*m_meta, array, item.itemCount);
            }
        }
        RecordAccess::SetOrigin(&track, written->TagOf(static_cast<std::uint32_t>(p)));
        written->markerCount += item.markerCount;
        written->tracks.push_back(std::move(item));
    }
    return written;
}

void TrackStore::WriteTrack(std::size_t position) {
    m_position = position;
    XMPTrack& track = m_tracks[position];
    const std::string item = TrackPath(static_cast<XMP_Index>(position) + 1);
    const std::int64_t origin = m_origin[position];
    if (!m_inPlace || origin < 0) {
        m_meta->AppendArrayItem(kDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    }
    if (origin < 0) {
        if (m_snapshot->markerCount == 0) {
            WriteNewTrack(item, position, nullptr);  // no marker can be a read one
        } else {
            const std::vector<Entry> entries = Classify(position);
            WriteNewTrack(item, position, &entries);
        }
        return;
    }
    if (!m_inPlace) {
        TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM,
                                   TrackPath(static_cast<XMP_Index>(origin) + 1).c_str(), kDM,
                                   item.c_str(), kXMP_DeleteExisting);
    }
    EditTrack(item, track, static_cast<std::size_t>(origin), Classify(position));
}

void TrackStore::WriteNewTrack(const std::string& item, std::size_t position,
                               const std::vector<Entry>* entries) {
    XMPTrack& track = m_tracks[position];
    std::string text;
    track.GetTrackName(&text);
    if (!text.empty()) {
        m_meta->SetStructField(kDM, item.c_str(), kDM, "trackName", text.c_str(), 0);
    }
    track.GetTrackType(&text);
    if (!text.empty()) {
        m_meta->SetStructField(kDM, item.c_str(), kDM, "trackType", text.c_str(), 0);
    }
    XMPDocOpsTemporal::CreateExternalFrameRateString(&text, track.GetFrameRateNumerator(),
                                                     track.GetFrameRateDenominator());
    m_meta->SetStructField(kDM, item.c_str(), kDM, "frameRate", text.c_str(), 0);
    if (track.GetMarkers().empty()) {
        return;
    }
    const std::string array = MarkersOf(item);
    RecordBatch batch(track.GetMarkers().size());
    if (entries == nullptr) {
        std::uint32_t j = 0;
        for (auto it = track.MarkerListIteratorBegin(); it != track.MarkerListIteratorEnd(); ++it) {
            batch.Add(it->second, track);
            RecordAccess::SetOrigin(&it->second, NewTag(position, j++));
        }
        batch.Write(m_meta, array);
        return;
    }
    bool copies = false;
    for (const Entry& e : *entries) {
        if (e.kind == Kind::New) {
            batch.Add(*e.marker, track);
        } else {
            batch.AddPlaceholder();
            copies = true;
        }
    }
    batch.Write(m_meta, array);
    if (copies) {
        for (std::size_t j = 0; j < entries->size(); ++j) {
            if ((*entries)[j].kind == Kind::Foreign) {
                CopyForeign(ItemPath(array, static_cast<XMP_Index>(j) + 1), (*entries)[j], track);
            }
        }
    }
}

std::string TrackStore::ForeignPath(std::uint32_t ordinal) const {
    const std::size_t from = TrackOfMarker(ordinal);
    const ReadTrackItem& read = m_snapshot->tracks[from];
    return ItemPath(MarkersOf(TrackPath(static_cast<XMP_Index>(from) + 1)),
                    read.ItemOf(ordinal - read.firstMarker));
}

void TrackStore::CopyForeign(const std::string& to, const Entry& entry, const XMPTrack& track) {
    // Foreign markers only occur when the read tracks were set aside in the scratch object.
    const std::string from = ForeignPath(entry.source);
    TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM, from.c_str(), kDM, to.c_str(),
                               kXMP_DeleteExisting);
    if (entry.patch) {
        const ReadTrackItem& read = m_snapshot->tracks[TrackOfMarker(entry.source)];
        const std::string array = from.substr(0, from.rfind('['));
        Originals original;
        original.Read(*m_scratch, array, {read.ItemOf(entry.source - read.firstMarker)},
                      read.itemCount, read.rateNumerator, read.rateDenominator);
        Apply(m_meta, to, *entry.marker, Diff(*entry.marker, track, original[0]), &Scratch());
    }
}

void TrackStore::EditTrack(const std::string& item, const XMPTrack& track, std::size_t origin,
                           std::vector<Entry> entries) {
    const ReadTrackItem& read = m_snapshot->tracks[origin];
    std::string name, type;
    track.GetTrackName(&name);
    track.GetTrackType(&type);
    const bool fieldsChanged = name != read.name || type != read.type || !SameRate(track, read);
    if (!read.hasMarkers && (fieldsChanged || !entries.empty())) {
        // An item that is no struct holds no fields: it becomes a track written anew.
        XMP_OptionBits options = 0;
        m_meta->GetProperty(kDM, item.c_str(), nullptr, &options);
        if ((options & kXMP_PropValueIsStruct) == 0) {
            TXMPMeta& scratch = Scratch();
            scratch.SetProperty(kDM, "e", nullptr, kXMP_PropValueIsStruct);
            TXMPMeta::DuplicateSubtree(scratch, m_meta, kDM, "e", kDM, item.c_str(),
                                       kXMP_DeleteExisting);
            WriteNewTrack(item, m_position, &entries);
            return;
        }
    }
    if (name != read.name) {
        SetTextField(m_meta, item, "trackName", name);
    }
    if (type != read.type) {
        SetTextField(m_meta, item, "trackType", type);
    }
    if (!SameRate(track, read)) {
        std::string rate;
        XMPDocOpsTemporal::CreateExternalFrameRateString(&rate, track.GetFrameRateNumerator(),
                                                         track.GetFrameRateDenominator());
        SetTextField(m_meta, item, "frameRate", rate);
    }
    EditMarkers(item, track, origin, entries);
}

}  // namespace writer

std::unique_ptr<TrackSnapshot> StoreTracks(TXMPMeta* meta, const TrackSnapshot* snapshot,
                                           std::vector<XMPTrack>* tracks) {
    writer::TrackStore store(meta, snapshot, *tracks);
    store.Run();
    return store.Written();
}

std::vector<XMP_Index> StructItems(const TXMPMeta& meta, const std::string& arrayPath,
                                   XMP_Index count) {
    std::vector<XMP_Index> items;
    XMP_OptionBits options = 0;
    for (XMP_Index i = 1; i <= count; ++i) {
        if (meta.GetArrayItem(kXMP_NS_xmpDM, arrayPath.c_str(), i, nullptr, &options) &&
            (options & kXMP_PropValueIsStruct) != 0) {
            items.push_back(i);
        }
    }
    return items;
}

}  // namespace teshtemporalxmp::detail