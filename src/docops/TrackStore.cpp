// Writing the track list back into xmpDM:Tracks.
//
// What the load read and the host did not change is written back as it was read: a track or
// marker built by the load carries a tag (ReadOrigin) naming the item it came from, and a
// record is a value nobody can change, so a tagged marker is one the host left alone. Where
// the packet still holds what the load saw (TrackSnapshot), the tracks are edited in place:
// an untouched track costs nothing, an edited marker a few field writes, an added or removed
// one an insertion or deletion in its array. Anything else (moved tracks, markers moved
// between tracks, an xmpDM:Tracks of another array form) first copies the read tracks aside
// and rebuilds the array from those copies and the list.
#include "docops/TrackStore.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Markers.hpp>

#include "engine/DMO_MarkerInfo.hpp"
#include "records/RecordAccess.hpp"

namespace teshtemporalxmp::detail {

namespace {

using Info = XMPTemporalMetadataInfo;

constexpr const char* kDM = kXMP_NS_xmpDM;

std::string TrackPath(XMP_Index i) {
    return "xmpDM:Tracks[" + std::to_string(i) + "]";
}

std::string MarkersOf(const std::string& track) {
    return track + "/xmpDM:markers";
}

std::string ItemPath(const std::string& array, XMP_Index i) {
    return array + "[" + std::to_string(i) + "]";
}

// The same into a string kept for the next one, for loops over many markers.
const std::string& ItemPath(const std::string& array, XMP_Index i, std::string* out) {
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%d", i);
    out->assign(array)
        .append(1, '[')
        .append(number, static_cast<std::size_t>(length))
        .append(1, ']');
    return *out;
}

// A reference into a string of the library that outlives the engine call.
XMP_MarkerText Refer(const std::string& text) {
    return XMP_MarkerText{text.data(), static_cast<XMP_Uns32>(text.size()), 0};
}

// Records for one marker write: a marker's values, or a placeholder (an empty struct) where a
// marker of the packet is copied in afterwards.
class RecordBatch {
  public:
    explicit RecordBatch(std::size_t count) {
        m_records.reserve(count);
        m_starts.reserve(count);
        m_durations.reserve(count);
    }

    void Add(const Info& m, const XMPTrack& track) {
        m_records.emplace_back();
        DMO_MarkerInfo& rec = m_records.back();
        rec.name = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Name));
        rec.comment = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Comment));
        rec.location = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Location));
        rec.target = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Target));
        rec.cuePointType = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_CuePointType));
        rec.speaker = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Speaker));
        rec.probability = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_Probability));
        // Always, also when it equals the track's type: readers take it from the marker.
        rec.markerType = Refer(*m.GetMarkerFieldPtr(Info::kInfoField_MarkerType));
        m_starts.emplace_back();
        TimeText(&m_starts.back(), m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                 m.GetStartTimeFrameRateDenominator(), track);
        m_durations.emplace_back();
        if (m.GetDuration() != 0) {
            TimeText(&m_durations.back(), m.GetDuration(), m.GetDurationFrameRateNumerator(),
                     m.GetDurationFrameRateDenominator(), track);
        }
        const auto& params = m.GetCuePointParamList();
        rec.cuePointParams.reserve(params.size());
        for (const XMPCuePointParam& p : params) {
            rec.cuePointParams.push_back(
                XMP_MarkerParam{Refer(*p.GetKeyPtr()), Refer(*p.GetValuePtr())});
        }
    }

    void AddPlaceholder() {
        m_records.emplace_back();
        m_starts.emplace_back();
        m_durations.emplace_back();
    }

    std::size_t Size() const { return m_records.size(); }

    // Replaces the array at arrayPath (keeping its qualifiers), or creates it.
    void Write(TXMPMeta* meta, const std::string& arrayPath) {
        // The time texts are complete only now: no string moves while the records refer to it.
        for (std::size_t k = 0; k < m_records.size(); ++k) {
            m_records[k].startTime = Refer(m_starts[k]);
            m_records[k].duration = Refer(m_durations[k]);
        }
        XMP_WriteMarkers(meta, kDM, arrayPath.c_str(), static_cast<XMP_Uns32>(m_records.size()),
                         m_records.data(), kXMP_MarkerRecordSize, GetMarkerParams);
    }

  private:
    DMO_MarkerList m_records;
    std::vector<std::string> m_starts;
    std::vector<std::string> m_durations;
};

// How a marker of the list relates to the packet.
enum class Kind : std::uint8_t {
    New,      // built by the host: written from its values
    Same,     // read from this track's item: kept there as read
    Paired,   // built by the host in the place of a removed marker it resembles: that marker,
              // edited
    Foreign,  // read from another track's item: copied from there
};

struct Entry {
    Info* marker;
    Kind kind;
    std::uint32_t source;  // Same, Paired: its index among the track's read markers; Foreign:
                           // its ordinal among all read markers
    bool patch;            // its fields are rewritten where they differ from what it holds
    std::uint32_t change = UINT32_MAX;  // Same, Paired with patch: its MarkerChanges
};

bool SameRate(const XMPTrack& track, const ReadTrackItem& read) {
    return track.GetFrameRateNumerator() == read.rateNumerator &&
           track.GetFrameRateDenominator() == read.rateDenominator;
}

// Whether the packet still holds what the load saw: the same object, as many tracks, each
// with the markers array it had. A host that rewrote xmpDM:Tracks through the engine in the
// meantime gets every track written from the list, as it would without the snapshot.
bool SnapshotHolds(const TXMPMeta& meta, const TrackSnapshot& snapshot) {
    if (!snapshot.meta.SharesObjectWith(meta)) {
        return false;
    }
    try {
        if (meta.CountArrayItems(kDM, "Tracks") != snapshot.trackCount) {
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

bool IsSeq(const TXMPMeta& meta, const std::string& path) {
    XMP_OptionBits options = 0;
    return meta.GetProperty(kDM, path.c_str(), nullptr, &options) &&
           (options & kXMP_PropArrayFormMask) == kXMP_ArraySeq;
}

class TrackStore {
  public:
    TrackStore(TXMPMeta* meta, const TrackSnapshot* snapshot, std::vector<XMPTrack>& tracks)
        : m_meta(meta), m_snapshot(snapshot), m_tracks(tracks), m_serial(NewReadSerial()) {
        // The markers are numbered across the list, as a read numbers them: what the packet
        // holds after the save is described with these numbers (Written).
        m_firstMarker.reserve(tracks.size());
        std::uint32_t first = 0;
        for (const XMPTrack& track : tracks) {
            m_firstMarker.push_back(first);
            first += static_cast<std::uint32_t>(track.GetMarkers().size());
        }
    }

    void Run();
    // What xmpDM:Tracks holds after Run, and tags the list with it.
    std::unique_ptr<TrackSnapshot> Written() const;

  private:
    TXMPMeta& Scratch() {
        if (!m_scratch) {
            m_scratch.emplace();
        }
        return *m_scratch;
    }

    // The read track, by its index, that a read marker's ordinal belongs to.
    std::size_t TrackOfMarker(std::uint32_t ordinal) const;
    void PlanTrackOrigins();
    bool AnyForeignMarker() const;
    // How each marker of the track at position relates to the packet, in list order; each
    // gets the tag of its place after the save on the way.
    std::vector<Entry> Classify(std::size_t position);
    // The tag of the k-th marker of the track at position after the save.
    std::uint64_t NewTag(std::size_t position, std::uint32_t k) const {
        return (static_cast<std::uint64_t>(m_serial) << 32) | (m_firstMarker[position] + k);
    }

    void WriteTrack(std::size_t position);
    std::size_t m_position = 0;  // the list position being written
    // A track written from its values into the (empty) item. entries, when given, are the
    // track's classified markers; without them every marker is written from its values.
    void WriteNewTrack(const std::string& item, std::size_t position,
                       const std::vector<Entry>* entries);
    void EditTrack(const std::string& item, const XMPTrack& track, std::size_t origin,
                   std::vector<Entry> entries);
    void EditMarkers(const std::string& item, const XMPTrack& track, std::size_t origin,
                     std::vector<Entry>& entries);
    void PairMovedMarkers(const TXMPMeta& source, const std::string& sourceArray,
                          const ReadTrackItem& read, std::vector<Entry>& entries,
                          std::vector<bool>* kept, Originals* originals,
                          std::vector<std::uint32_t>* originalOf);
    void PatchInPlace(const std::string& array, const XMPTrack& track, const ReadTrackItem& read,
                      const std::vector<Entry>& entries, const std::vector<bool>& kept,
                      const std::vector<MarkerChanges>& changes);
    void RebuildMarkers(const std::string& array, const XMPTrack& track, std::size_t origin,
                        const std::vector<Entry>& entries,
                        const std::vector<MarkerChanges>& changes);
    // The source of a foreign marker, and the marker copied there (patched when its track's
    // rate changed under it).
    std::string ForeignPath(std::uint32_t ordinal) const;
    void CopyForeign(const std::string& to, const Entry& entry, const XMPTrack& track);

    TXMPMeta* m_meta;
    const TrackSnapshot* m_snapshot;
    std::vector<XMPTrack>& m_tracks;
    std::uint32_t m_serial;                    // of what the packet holds after the save
    std::vector<std::uint32_t> m_firstMarker;  // per list position
    std::optional<TXMPMeta> m_scratch;
    bool m_inPlace = true;               // else the read tracks are in the scratch object
    std::vector<std::int64_t> m_origin;  // per list position: the read track it is, or -1
};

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
            for (XMP_Index i = m_snapshot->trackCount; i >= 1; --i) {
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
    written->trackCount = static_cast<XMP_Index>(m_tracks.size());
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

void TrackStore::EditMarkers(const std::string& item, const XMPTrack& track, std::size_t origin,
                             std::vector<Entry>& entries) {
    const ReadTrackItem& read = m_snapshot->tracks[origin];
    const std::string array = MarkersOf(item);
    const std::uint32_t count = read.markerCount;

    // The read markers still in the list, and whether they keep their order of the array.
    std::vector<bool> kept(count, false);
    bool ordered = true;
    bool distinct = true;
    std::int64_t last = -1;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same) {
            ordered = ordered && static_cast<std::int64_t>(e.source) > last;
            last = e.source;
            distinct = distinct && !kept[e.source];
            kept[e.source] = true;
        }
    }

    // Where the order holds, a new marker between the same neighbours as removed ones may be
    // one of them edited (assigned through the track's iterators, or removed and added back).
    // Candidates: the removed markers of each stretch between kept ones that gained markers.
    std::vector<std::uint32_t> wanted;  // read markers whose fields are needed, ascending
    struct Stretch {
        std::size_t firstEntry, endEntry;      // entries of the stretch
        std::uint32_t firstMarker, endMarker;  // read markers of the stretch
    };
    std::vector<Stretch> stretches;
    if (ordered) {
        std::size_t firstEntry = 0;
        std::uint32_t firstMarker = 0;
        auto close = [&](std::size_t endEntry, std::uint32_t endMarker) {
            bool gained = false;
            for (std::size_t j = firstEntry; j < endEntry; ++j) {
                gained = gained || entries[j].kind == Kind::New;
            }
            bool lost = false;
            for (std::uint32_t k = firstMarker; k < endMarker; ++k) {
                lost = lost || !kept[k];
            }
            if (gained && lost) {
                stretches.push_back(Stretch{firstEntry, endEntry, firstMarker, endMarker});
            }
        };
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (entries[j].kind == Kind::Same) {
                close(j, entries[j].source);
                firstEntry = j + 1;
                firstMarker = entries[j].source + 1;
            }
        }
        close(entries.size(), count);
    }
    for (const Stretch& s : stretches) {
        for (std::uint32_t k = s.firstMarker; k < s.endMarker; ++k) {
            if (!kept[k]) {
                wanted.push_back(k);
            }
        }
    }
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same && e.patch) {
            wanted.push_back(e.source);
        }
    }
    if (!std::is_sorted(wanted.begin(), wanted.end())) {
        std::sort(wanted.begin(), wanted.end());
    }
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // What those markers hold, read before anything of the array changes.
    const TXMPMeta& source = m_inPlace ? *m_meta : *m_scratch;
    const std::string sourceArray =
        m_inPlace ? array : MarkersOf(TrackPath(static_cast<XMP_Index>(origin) + 1));
    std::vector<XMP_Index> items;
    items.reserve(wanted.size());
    for (std::uint32_t k : wanted) {
        items.push_back(read.ItemOf(k));
    }
    Originals originals;
    originals.Read(source, sourceArray, items, read.itemCount, read.rateNumerator,
                   read.rateDenominator);
    // originalOf[k]: the index into originals of read marker k.
    std::vector<std::uint32_t> originalOf(count, UINT32_MAX);
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        originalOf[wanted[j]] = static_cast<std::uint32_t>(j);
    }

    for (const Stretch& s : stretches) {
        std::uint32_t next = s.firstMarker;
        for (std::size_t j = s.firstEntry; j < s.endEntry; ++j) {
            Entry& e = entries[j];
            if (e.kind != Kind::New) {
                continue;
            }
            for (std::uint32_t k = next; k < s.endMarker; ++k) {
                if (!kept[k] && Resembles(*e.marker, originals[originalOf[k]])) {
                    e.kind = Kind::Paired;
                    e.source = k;
                    e.patch = true;
                    kept[k] = true;
                    next = k + 1;
                    break;
                }
            }
        }
    }

    PairMovedMarkers(source, sourceArray, read, entries, &kept, &originals, &originalOf);
    // What the edited markers change, worked out while the array is as it was read.
    std::vector<MarkerChanges> changes;
    for (Entry& e : entries) {
        if (e.patch && (e.kind == Kind::Same || e.kind == Kind::Paired)) {
            e.change = static_cast<std::uint32_t>(changes.size());
            changes.push_back(Diff(*e.marker, track, originals[originalOf[e.source]]));
        }
    }
    // Whether the kept markers (read ones, and edited ones in the place of read ones) are in
    // the order of the array; a track whose only change is edits may keep an order it was
    // read in, one with moved markers gets the start order.
    bool keptInOrder = true;
    bool anyPaired = false;
    last = -1;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            keptInOrder = keptInOrder && static_cast<std::int64_t>(e.source) > last;
            last = e.source;
            anyPaired = anyPaired || e.kind == Kind::Paired;
        }
    }

    std::size_t inserts = 0;
    std::size_t present = 0;
    for (const Entry& e : entries) {
        if (e.kind == Kind::New || e.kind == Kind::Foreign) {
            ++inserts;
        }
    }
    for (bool k : kept) {
        present += k ? 1 : 0;
    }
    const std::size_t removals = count - present;

    if (inserts == 0 && removals == 0 && distinct && (keptInOrder || !anyPaired) &&
        (count == 0 || IsSeq(*m_meta, array))) {
        // Every read marker once and nothing else: the array stays as it is, in its order.
        if (!keptInOrder) {
            // Markers are numbered by their place in the array, which is not the list's order.
            for (const Entry& e : entries) {
                RecordAccess::SetOrigin(e.marker, NewTag(m_position, e.source));
            }
        }
        std::string path;
        for (const Entry& e : entries) {
            if (e.patch) {
                Apply(m_meta, ItemPath(array, read.ItemOf(e.source), &path), *e.marker,
                      changes[e.change], &Scratch());
            }
        }
        return;
    }
    if (entries.empty()) {
        if (static_cast<std::uint32_t>(read.itemCount) == count) {
            m_meta->DeleteStructField(kDM, item.c_str(), kDM, "markers");
        } else {
            // Items that are no markers stay.
            for (std::uint32_t k = count; k > 0; --k) {
                m_meta->DeleteArrayItem(kDM, array.c_str(), read.ItemOf(k - 1));
            }
        }
        return;
    }
    // A few insertions and removals in a long ordered array cost less than rebuilding it;
    // each moves the array's item pointers, a rebuild copies every marker.
    const std::uint64_t ops = inserts + removals;
    const std::uint64_t itemCount = static_cast<std::uint64_t>(read.itemCount);
    if (read.hasMarkers && keptInOrder && distinct &&
        ops * (1250 + itemCount) <= 5000 * itemCount && IsSeq(*m_meta, array)) {
        PatchInPlace(array, track, read, entries, kept, changes);
        return;
    }
    RebuildMarkers(array, track, origin, entries, changes);
}

void TrackStore::PairMovedMarkers(const TXMPMeta& source, const std::string& sourceArray,
                                  const ReadTrackItem& read, std::vector<Entry>& entries,
                                  std::vector<bool>* kept, Originals* originals,
                                  std::vector<std::uint32_t>* originalOf) {
    // A marker moved past its neighbours (removed and added back at another start) is the
    // removed one that alone has its name, when no other new marker has that name either.
    std::map<std::string, std::pair<std::size_t, std::size_t>> newByName;  // count, entry
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        const std::string& name = *e.marker->GetMarkerFieldPtr(Info::kInfoField_Name);
        if (e.kind == Kind::New && !name.empty()) {
            auto& slot = newByName[name];
            slot = {slot.first + 1, j};
        }
    }
    if (newByName.empty()) {
        return;
    }
    std::vector<std::uint32_t> removed;
    std::vector<XMP_Index> unread;
    for (std::uint32_t k = 0; k < read.markerCount; ++k) {
        if (!(*kept)[k]) {
            removed.push_back(k);
            if ((*originalOf)[k] == UINT32_MAX) {
                (*originalOf)[k] = static_cast<std::uint32_t>(originals->Size() + unread.size());
                unread.push_back(read.ItemOf(k));
            }
        }
    }
    if (removed.empty()) {
        return;
    }
    originals->Read(source, sourceArray, unread, read.itemCount, read.rateNumerator,
                    read.rateDenominator);
    std::map<std::string_view, std::pair<std::size_t, std::uint32_t>> removedByName;
    for (std::uint32_t k : removed) {
        const std::string_view name = (*originals)[(*originalOf)[k]].Text(kXMP_MarkerName);
        if (!name.empty()) {
            auto& slot = removedByName[name];
            slot = {slot.first + 1, k};
        }
    }
    for (const auto& [name, found] : newByName) {
        const auto it = removedByName.find(name);
        if (found.first == 1 && it != removedByName.end() && it->second.first == 1) {
            Entry& e = entries[found.second];
            e.kind = Kind::Paired;
            e.source = it->second.second;
            e.patch = true;
            (*kept)[e.source] = true;
        }
    }
}

void TrackStore::PatchInPlace(const std::string& array, const XMPTrack& track,
                              const ReadTrackItem& read, const std::vector<Entry>& entries,
                              const std::vector<bool>& kept,
                              const std::vector<MarkerChanges>& changes) {
    // New markers are built in one write aside, then copied to their places.
    RecordBatch batch(entries.size());
    std::vector<XMP_Index> builtAt(entries.size(), 0);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (entries[j].kind == Kind::New) {
            batch.Add(*entries[j].marker, track);
            builtAt[j] = static_cast<XMP_Index>(batch.Size());
        }
    }
    if (batch.Size() != 0) {
        batch.Write(&Scratch(), "n");
    }

    // What happens at which item of the read array. An inserted marker goes just before the
    // item of the next kept marker (after whatever else of the array precedes it), or after
    // the last item.
    enum What { kInsert, kPatch, kRemove };
    struct Action {
        XMP_Index at;
        What what;
        std::size_t entry;
    };
    std::vector<Action> actions;
    std::vector<std::size_t> pending;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            const XMP_Index at = read.ItemOf(e.source);
            for (std::size_t p : pending) {
                actions.push_back(Action{at, kInsert, p});
            }
            pending.clear();
            if (e.patch) {
                actions.push_back(Action{at, kPatch, j});
            }
        } else {
            pending.push_back(j);
        }
    }
    for (std::size_t p : pending) {
        actions.push_back(Action{read.itemCount + 1, kInsert, p});
    }
    for (std::uint32_t k = 0; k < read.markerCount; ++k) {
        if (!kept[k]) {
            actions.push_back(Action{read.ItemOf(k), kRemove, 0});
        }
    }
    // From the last item back, so that every index still names the item it named when read;
    // at one item, its own change first, then the insertions before it, in list order.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) {
        if (a.at != b.at) {
            return a.at > b.at;
        }
        return a.what > b.what;
    });

    auto fill = [&](const std::string& to, std::size_t j) {
        const Entry& e = entries[j];
        if (e.kind == Kind::New) {
            TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM, ItemPath("n", builtAt[j]).c_str(),
                                       kDM, to.c_str(), kXMP_DeleteExisting);
        } else {
            CopyForeign(to, e, track);
        }
    };
    XMP_Index insertedAt = 0;  // the item the last insertions went before, and how many
    XMP_Index inserted = 0;
    for (const Action& a : actions) {
        const std::string here = ItemPath(array, a.at);
        switch (a.what) {
            case kPatch: {
                const Entry& e = entries[a.entry];
                Apply(m_meta, here, *e.marker, changes[e.change], &Scratch());
                break;
            }
            case kRemove:
                m_meta->DeleteArrayItem(kDM, array.c_str(), a.at);
                break;
            case kInsert:
                if (a.at > read.itemCount) {
                    m_meta->AppendArrayItem(kDM, array.c_str(), kXMP_ArraySeq, nullptr,
                                            kXMP_PropValueIsStruct);
                    fill(array + "[last()]", a.entry);
                } else {
                    inserted = insertedAt == a.at ? inserted + 1 : 0;
                    insertedAt = a.at;
                    const XMP_Index to = a.at + inserted;
                    m_meta->SetArrayItem(kDM, array.c_str(), to, nullptr,
                                         kXMP_PropValueIsStruct | kXMP_InsertBeforeItem);
                    fill(ItemPath(array, to), a.entry);
                }
                break;
        }
    }
}

void TrackStore::RebuildMarkers(const std::string& array, const XMPTrack& track, std::size_t origin,
                                const std::vector<Entry>& entries,
                                const std::vector<MarkerChanges>& changes) {
    const ReadTrackItem& read = m_snapshot->tracks[origin];
    // The read array is the source of what is kept; in place it is first set aside.
    std::string sourceArray;
    if (m_inPlace) {
        if (read.hasMarkers) {
            TXMPMeta::DuplicateSubtree(*m_meta, &Scratch(), kDM, array.c_str(), kDM, "a",
                                       kXMP_DeleteExisting);
        }
        sourceArray = "a";
    } else {
        sourceArray = MarkersOf(TrackPath(static_cast<XMP_Index>(origin) + 1));
    }

    RecordBatch batch(entries.size());
    for (const Entry& e : entries) {
        if (e.kind == Kind::New) {
            batch.Add(*e.marker, track);
        } else {
            batch.AddPlaceholder();
        }
    }
    batch.Write(m_meta, array);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        const std::string to = ItemPath(array, static_cast<XMP_Index>(j) + 1);
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM,
                                       ItemPath(sourceArray, read.ItemOf(e.source)).c_str(), kDM,
                                       to.c_str(), kXMP_DeleteExisting);
            if (e.patch) {
                Apply(m_meta, to, *e.marker, changes[e.change], &Scratch());
            }
        } else if (e.kind == Kind::Foreign) {
            CopyForeign(to, e, track);
        }
    }
    // Items of the read array that are no markers stay, after the markers.
    if (read.hasMarkers && static_cast<std::uint32_t>(read.itemCount) != read.markerCount) {
        std::vector<bool> isMarker(static_cast<std::size_t>(read.itemCount) + 1, false);
        for (std::uint32_t k = 0; k < read.markerCount; ++k) {
            isMarker[static_cast<std::size_t>(read.ItemOf(k))] = true;
        }
        const std::string last = array + "[last()]";
        for (XMP_Index i = 1; i <= read.itemCount; ++i) {
            if (!isMarker[static_cast<std::size_t>(i)]) {
                m_meta->AppendArrayItem(kDM, array.c_str(), kXMP_ArraySeq, "", 0);
                TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM,
                                           ItemPath(sourceArray, i).c_str(), kDM, last.c_str(),
                                           kXMP_DeleteExisting);
            }
        }
    }
}

}  // namespace

std::unique_ptr<TrackSnapshot> StoreTracks(TXMPMeta* meta, const TrackSnapshot* snapshot,
                                           std::vector<XMPTrack>* tracks) {
    TrackStore store(meta, snapshot, *tracks);
    store.Run();
    return store.Written();
}

std::vector<XMP_Index> StructItems(const TXMPMeta& meta, const std::string& arrayPath,
                                   XMP_Index count) {
    std::vector<XMP_Index> items;
    XMP_OptionBits options = 0;
    for (XMP_Index i = 1; i <= count; ++i) {
        if (meta.GetArrayItem(kDM, arrayPath.c_str(), i, nullptr, &options) &&
            (options & kXMP_PropValueIsStruct) != 0) {
            items.push_back(i);
        }
    }
    return items;
}

}  // namespace teshtemporalxmp::detail
