// Internal header of the xmptemporal tool, not API: what a marker's JSON object holds alike in
// `tracks` and `collect`, filled into an object that is built once and reused for every marker.
#pragma once

#include <string>

#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

#include "text/StoredTree.hpp"

namespace xmptemporal {
struct MarkerView;
struct TrackView;
}  // namespace xmptemporal

namespace xmptemporal::detail {

// A string slot keeps its buffer from one marker to the next: most texts fit in what the
// previous marker's took.
void SetText(Json* slot, const std::string& text);

// The marker's eight texts (name, comment, type, cuePointType, speaker, probability, location,
// target) into the members of those names, and its cue point parameters into cuePointParams
// as {"key", "value"} objects. The members must be there already.
void FillMarkerTexts(Json* object, const teshtemporalxmp::XMPTemporalMetadataInfo& marker);

// One marker's object of the tool's JSON, its members always the same and in the same order.
// The object is built once and its values replaced for each marker, so that a marker costs few
// allocations; the reference Fill returns holds until the next Fill.
class MarkerWriter {
  public:
    MarkerWriter();
    const Json& Fill(const MarkerView& v);

  private:
    Json j_;
};

// A track's object of the tool's JSON without its markers: index, name, type, frameRate, extra.
Json TrackJson(const TrackView& t);

}  // namespace xmptemporal::detail
