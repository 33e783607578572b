#pragma once
// Internal to the library; not installed.
//
// Writing the track list back into xmpDM:Tracks (TrackStore.cpp, MarkerMerge.cpp).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <teshtemporalxmp/XMPTrack.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "docops/TrackSnapshot.hpp"
#include "engine/DMO_MarkerInfo.hpp"
#include "engine/MarkerText.hpp"

namespace teshtemporalxmp::detail {

// Writes tracks into meta's xmpDM:Tracks. snapshot, when given and still true of meta, lets
// what was read and not changed be written back as it was read; without it every track and
// marker is written from its values. Returns what xmpDM:Tracks holds now, and tags the tracks
// and markers with it, so that a later save finds them as they were written.
std::unique_ptr<TrackSnapshot> StoreTracks(TXMPMeta* meta, const TrackSnapshot* snapshot,
                                           std::vector<XMPTrack>* tracks);

// The 1-based items of an array that are structs (the ones the marker read turns into
// records), in order.
std::vector<XMP_Index> StructItems(const TXMPMeta& meta, const std::string& arrayPath,
                                   XMP_Index count);

// ---- Shared by the track writer and the marker merge ----------------------------------------

// A marker's fields as the marker read gives them (a text is there when it is a simple,
// non-empty xmpDM field): a record of a read of its array, or one made from its fields.
// Valid while the Originals that read it and the object it was read from are unchanged.
struct OriginalMarker {
    const DMO_MarkerInfo* record;
    std::int64_t rateNumerator;  // the rate its bare counts were read in
    std::int64_t rateDenominator;

    std::string_view Text(XMP_Uns32 field) const { return ViewOf((&record->startTime)[field]); }
    bool Has(XMP_Uns32 field) const { return !Text(field).empty(); }
};

// The originals of markers of one array, read before anything in it changes.
class Originals {
  public:
    // Appends the original of each listed marker (1-based items of the array at arrayPath),
    // in the order listed; rateNumerator/rateDenominator are the rate its bare counts were
    // read in. Many markers of a long array come from one marker read of the whole array.
    void Read(const TXMPMeta& source, const std::string& arrayPath,
              const std::vector<XMP_Index>& items, XMP_Index itemCount, std::int64_t rateNumerator,
              std::int64_t rateDenominator);
    const OriginalMarker& operator[](std::size_t i) const { return m_markers[i]; }
    std::size_t Size() const { return m_markers.size(); }

  private:
    std::vector<OriginalMarker> m_markers;
    std::deque<DMO_MarkerList> m_reads;  // the records of array reads
    std::deque<DMO_MarkerInfo> m_made;   // records made from fields read by path
    std::deque<std::string> m_texts;     // their texts
};

// What of a marker struct differs from a record, worked out while the packet is as it was read,
// and written afterwards.
struct MarkerChanges {
    std::uint32_t fields = 0;  // bit per XMP_MarkerTextField whose text is to be replaced
    std::uint32_t simple = 0;  // bit per field the struct holds as a simple value
    std::string start;         // the texts for the times to be replaced ("" removes a duration)
    std::string duration;
    bool params = false;  // the cue point parameters are to be rewritten
};

// The changes that give the marker struct, as original shows it, the record's values, keeping
// everything else of it: other fields, qualifiers, and time texts that read back in track as
// the record has them.
MarkerChanges Diff(const XMPTemporalMetadataInfo& marker, const XMPTrack& track,
                   const OriginalMarker& original);
// Writes them into the marker struct at itemPath. scratch is a work object of the caller's.
void Apply(TXMPMeta* meta, const std::string& itemPath, const XMPTemporalMetadataInfo& marker,
           const MarkerChanges& changes, TXMPMeta* scratch);

// How alike a new marker and a removed one are: -1 when the new one keeps neither its start
// nor its (non-empty) name or comment, so that it cannot be the removed one edited; else how
// many of its fields (the eight texts, start, duration, cue point parameters) are the same.
int Likeness(const XMPTemporalMetadataInfo& marker, const OriginalMarker& original);
constexpr int kLikenessAll = 11;

// A simple text field: set to value (replacing a composite of that name), or removed when
// value is empty.
void SetTextField(TXMPMeta* meta, const std::string& structPath, const char* field,
                  const std::string& value);

// The time text the writer gives ticks at a rate: without a rate when the rate has a zero
// part or is the track's, else with its own.
void TimeText(std::string* out, std::int64_t ticks, std::int64_t num, std::int64_t den,
              const XMPTrack& track);

}  // namespace teshtemporalxmp::detail
