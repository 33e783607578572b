// Internal header of the xmptemporal tool, not API: the pieces of OpenTimelineIO objects, in the
// member order the format's own writer uses (OTIO_SCHEMA, metadata, name, then the schema's own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/StoredTree.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal::detail {

// The metadata key under which the XMP's own fields travel.
extern const char* const kOtioMetadataKey;

// RationalTime.1 of a time in ticks: frames at the rate, both as doubles.
Json OtioTime(std::int64_t ticks, Rate rate);
// TimeRange.1, duration before start_time.
Json OtioRange(std::int64_t start, Rate startRate, std::int64_t duration, Rate durationRate);
// An item's members (Clip, Gap, Stack, Track): metadata, name, source_range, effects, markers
// (empty) and enabled; the caller adds the schema's own.
Json OtioItem(const char* schema, const std::string& name, Json metadata, Json sourceRange);
Json OtioExternalReference(const std::string& url, Json availableRange);
// Timeline.1 holding a Stack.1 named "tracks" of these children.
Json OtioTimeline(const std::string& name, Json stackChildren);
// "Audio" for a media file of an audio format, else "Video".
const char* OtioKindOf(const std::string& media);
// Replaces the line of doc that holds the string "placeholder" with items.
void InsertAt(std::string* doc, const std::string& placeholder, const std::string& items);
// Dumps joined as the items of a list, each line after `spaces` of indentation.
std::string IndentedItems(const std::vector<std::string>& dumps, std::size_t spaces);

}  // namespace xmptemporal::detail
