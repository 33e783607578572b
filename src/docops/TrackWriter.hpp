#pragma once
// Internal to the library; not installed.
//
// The track writer's parts shared by TrackStore.cpp (the list and its tracks) and
// MarkerArrays.cpp (each track's markers array).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Markers.hpp>

#include "docops/TrackStore.hpp"
#include "engine/DMO_MarkerInfo.hpp"

namespace teshtemporalxmp::detail::writer {

using Info = XMPTemporalMetadataInfo;

constexpr const char* kDM = kXMP_NS_xmpDM;

inline std::string TrackPath(XMP_Index i) {
    return "xmpDM:Tracks[" + std::to_string(i) + "]";
}

inline std::string MarkersOf(const std::string& track) {
    return track + "/xmpDM:markers";
}

inline std::string ItemPath(const std::string& array, XMP_Index i) {
    return array + "[" + std::to_string(i) + "]";
}

// The same into a string kept for the next one, for loops over many markers.
inline const std::string& ItemPath(const std::string& array, XMP_Index i, std::string* out) {
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%d", i);
    out->assign(array)
        .append(1, '[')
        .append(number, static_cast<std::size_t>(length))
        .append(1, ']');
    return *out;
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

inline bool SameRate(const XMPTrack& track, const ReadTrackItem& read) {
    return track.GetFrameRateNumerator() == read.rateNumerator &&
           track.GetFrameRateDenominator() == read.rateDenominator;
}

inline bool IsSeq(const TXMPMeta& meta, const std::string& path) {
    XMP_OptionBits options = 0;
    return meta.GetProperty(kDM, path.c_str(), nullptr, &options) &&
           (options & kXMP_PropArrayFormMask) == kXMP_ArraySeq;
}

// One save of the track list: works out what of the read packet each track and marker is,
// then writes the list.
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
    // A track written from its values into the (empty) item. entries, when given, are the
    // track's classified markers; without them every marker is written from its values.
    void WriteNewTrack(const std::string& item, std::size_t position,
                       const std::vector<Entry>* entries);
    // The item holds read track origin (or a copy of it): its changed fields, then markers.
    void EditTrack(const std::string& item, const XMPTrack& track, std::size_t origin,
                   std::vector<Entry> entries);
    // Its markers array made the list's: new markers paired with removed ones they are, then
    // the array kept (its edited markers patched), patched in place, or rebuilt.
    void EditMarkers(const std::string& item, const XMPTrack& track, std::size_t origin,
                     std::vector<Entry>& entries);
    // Pairs new markers with removed ones by a name only the two have.
    void PairMovedMarkers(const TXMPMeta& source, const std::string& sourceArray,
                          const ReadTrackItem& read, std::vector<Entry>& entries,
                          std::vector<bool>* kept, Originals* originals,
                          std::vector<std::uint32_t>* originalOf);
    // Removals, insertions and patches in the array, its kept markers in their order.
    void PatchInPlace(const std::string& array, const XMPTrack& track, const ReadTrackItem& read,
                      const std::vector<Entry>& entries, const std::vector<bool>& kept,
                      const std::vector<MarkerChanges>& changes);
    // The array written anew in list order, read markers copied from where they were read.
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
    std::size_t m_position = 0;          // the list position being written
};

}  // namespace teshtemporalxmp::detail::writer
