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

// The same members of one object looked up once, for an object filled again for every marker:
// each lookup by name compares it with the names before it.
struct MarkerTextSlots {
    MarkerTextSlots() = default;
    explicit MarkerTextSlots(Json* object);
    Json* texts[8] = {};
    Json* params = nullptr;
};
void FillMarkerTexts(const MarkerTextSlots& slots,
                     const teshtemporalxmp::XMPTemporalMetadataInfo& marker);

// One marker's object of the tool's JSON, its members always the same and in the same order.
// The object is built once and its values replaced for each marker, so that a marker costs few
// allocations; the reference Fill returns holds until the next Fill.
class MarkerWriter {
  public:
    MarkerWriter();
    MarkerWriter(const MarkerWriter&) = delete;  // it points into its own object
    MarkerWriter& operator=(const MarkerWriter&) = delete;
    const Json& Fill(const MarkerView& v);

  private:
    struct TimeSlots {
        Json* ticks;
        Json* text;
        Json* rate;
        Json* seconds;
    };
    static TimeSlots SlotsOf(Json* time);

    Json j_;
    // Members of j_, which keeps its members from the first Fill to the last.
    Json* index_ = nullptr;
    TimeSlots start_ = {};
    TimeSlots duration_ = {};
    Json* endTicks_ = nullptr;
    Json* endSeconds_ = nullptr;
    Json* reversed_ = nullptr;
    Json* extra_ = nullptr;
    MarkerTextSlots texts_;
};

// A track's object of the tool's JSON without its markers: index, name, type, frameRate, extra.
Json TrackJson(const TrackView& t);

}  // namespace xmptemporal::detail
