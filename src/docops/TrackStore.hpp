#pragma once
// Internal to the library; not installed.
//
// Writing the track list back into xmpDM:Tracks (TrackStore.cpp, MarkerMerge.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPTrack.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "docops/TrackSnapshot.hpp"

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
// non-empty xmpDM field), copied out of the packet before anything in it changes.
struct OriginalMarker {
    std::string text[10];  // by XMP_MarkerTextField
    bool has[10] = {};
    std::vector<std::pair<std::string, std::string>> params;  // its struct items' key and value
    std::int64_t start = 0;  // ticks, as the load filed it (a reversed marker by its earlier end)
};

// Reads the original of each listed marker (1-based items of the array at arrayPath), in the
// order listed; rateNumerator/rateDenominator are the rate its bare counts were read in.
std::vector<OriginalMarker> ReadOriginals(const TXMPMeta& source, const std::string& arrayPath,
                                          const std::vector<XMP_Index>& items, XMP_Index itemCount,
                                          std::int64_t rateNumerator, std::int64_t rateDenominator);

// Gives the marker struct at itemPath the record's values where they differ from original,
// keeping everything else of it: other fields, qualifiers, and texts that read back as the
// record has them in track. scratch is a work object of the caller's.
void PatchMarker(TXMPMeta* meta, const std::string& itemPath, const XMPTemporalMetadataInfo& marker,
                 const XMPTrack& track, const OriginalMarker& original, TXMPMeta* scratch);

// Whether a new marker may be the edited form of a removed one: it keeps its start, its
// non-empty name or its non-empty comment.
bool Resembles(const XMPTemporalMetadataInfo& marker, const OriginalMarker& original);

// A simple text field: set to value (replacing a composite of that name), or removed when
// value is empty.
void SetTextField(TXMPMeta* meta, const std::string& structPath, const char* field,
                  const std::string& value);

// The time text the writer gives ticks at a rate: without a rate when the rate has a zero
// part or is the track's, else with its own.
void TimeText(std::string* out, std::int64_t ticks, std::int64_t num, std::int64_t den,
              const XMPTrack& track);

}  // namespace teshtemporalxmp::detail
