// Internal header of the xmptemporal tool, not API: what a marker's JSON object holds alike in
// `tracks` and `collect`, filled into an object that is built once and reused for every marker.
#pragma once

#include <string>

#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

#include "text/StoredTree.hpp"

namespace xmptemporal::detail {

// A string slot keeps its buffer from one marker to the next: most texts fit in what the
// previous marker's took.
void SetText(Json* slot, const std::string& text);

// The marker's eight texts (name, comment, type, cuePointType, speaker, probability, location,
// target) into the members of those names, and its cue point parameters into cuePointParams
// as {"key", "value"} objects. The members must be there already.
void FillMarkerTexts(Json* object, const teshtemporalxmp::XMPTemporalMetadataInfo& marker);

}  // namespace xmptemporal::detail
