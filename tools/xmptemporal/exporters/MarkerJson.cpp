/*
 * Turns markers and tracks into JSON objects with a fixed set of members. A MarkerWriter builds
 * one marker object with every member in place and keeps pointers to them; each Fill overwrites
 * the values and returns that same object, which AppendMarkers dumps before it asks for the next.
 * The pointers hold only while no member is added to or removed from the object. A single table
 * pairs the marker's text fields with their keys, both for the writer and for callers that bring
 * an object of their own.
 */
#include "exporters/MarkerJson.hpp"

#include "document/TrackSet.hpp"
#include "exporters/ExportFormats.hpp"
#include "text/JsonText.hpp"

namespace xmptemporal::detail {

using Info = teshtemporalxmp::XMPTemporalMetadataInfo;

void SetText(Json* slot, const std::string& text) {
    if (slot->is_string()) {
        slot->get_ref<std::string&>() = text;
    } else {
        *slot = text;
    }
}

namespace {

const struct {
    const char* key;
    Info::_infoFieldEnum field;
} kTexts[] = {
    {"name", Info::kInfoField_Name},         {"comment", Info::kInfoField_Comment},
    {"type", Info::kInfoField_MarkerType},   {"cuePointType", Info::kInfoField_CuePointType},
    {"speaker", Info::kInfoField_Speaker},   {"probability", Info::kInfoField_Probability},
    {"location", Info::kInfoField_Location}, {"target", Info::kInfoField_Target}};
// Both loops over kTexts also index texts, so a ninth row without a ninth slot would write past
// the array.
static_assert(sizeof kTexts / sizeof kTexts[0] == sizeof(MarkerTextSlots::texts) / sizeof(Json*),
              "a slot a text");

}  // namespace

// A missing key would be inserted by the lookup and could move members already pointed to.
MarkerTextSlots::MarkerTextSlots(Json* object) {
    Json& j = *object;
    for (std::size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
        texts[i] = &j[kTexts[i].key];
    }
    params = &j["cuePointParams"];
}

void FillMarkerTexts(const MarkerTextSlots& slots, const Info& marker) {
    for (std::size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
        SetText(slots.texts[i], *marker.GetMarkerFieldPtr(kTexts[i].field));
    }
    Json& params = *slots.params;
    // Clearing keeps the value an array, so a marker without parameters gives [] and not the
    // previous marker's list.
    params.clear();
    for (const auto& p : marker.GetCuePointParamList()) {
        params.push_back(Json{{"key", *p.GetKeyPtr()}, {"value", *p.GetValuePtr()}});
    }
}

void FillMarkerTexts(Json* object, const Info& marker) {
    FillMarkerTexts(MarkerTextSlots(object), marker);
}

namespace {

Json Pair(std::int64_t num, std::int64_t den) {
    return Json::array({num, den});
}

}  // namespace

MarkerWriter::TimeSlots MarkerWriter::SlotsOf(Json* time) {
    Json& t = *time;
    return {&t["ticks"], &t["text"], &t["rate"], &t["seconds"]};
}

namespace {

// A template because TimeSlots is private to MarkerWriter: the type can be deduced here but not
// named.
template <class Slots>
void SetTime(const Slots& t, std::int64_t ticks, const std::optional<std::string>& text,
             std::int64_t num, std::int64_t den) {
    *t.ticks = ticks;
    // A time with no stored text gives null, while a stored empty text stays "".
    if (text) {
        SetText(t.text, *text);
    } else {
        *t.text = nullptr;
    }
    Json& rate = *t.rate;
    rate[0] = num;
    rate[1] = den;
    *t.seconds = Seconds(ticks);
}

}  // namespace

MarkerWriter::MarkerWriter() {
    j_ = Json::object();
    // All keys go in before the first pointer is taken below; the nulls are placeholders.
    for (const char* key : {"index", "start", "duration", "end", "reversed", "name", "comment",
                            "type", "cuePointType", "cuePointParams", "speaker", "probability",
                            "location", "target", "extra"}) {
        j_[key] = nullptr;
    }
    for (const char* time : {"start", "duration"}) {
        Json& t = j_[time];
        t = Json::object();
        t["ticks"] = 0;
        t["text"] = nullptr;
        // Two elements from the start, so SetTime can overwrite them by index.
        t["rate"] = Pair(0, 0);
        t["seconds"] = nullptr;
    }
    j_["end"] = Json{{"ticks", nullptr}, {"seconds", nullptr}};
    j_["cuePointParams"] = Json::array();
    j_["extra"] = Json::object();
    index_ = &j_["index"];
    start_ = SlotsOf(&j_["start"]);
    duration_ = SlotsOf(&j_["duration"]);
    endTicks_ = &j_["end"]["ticks"];
    endSeconds_ = &j_["end"]["seconds"];
    reversed_ = &j_["reversed"];
    extra_ = &j_["extra"];
    texts_ = MarkerTextSlots(&j_);
}

const Json& MarkerWriter::Fill(const MarkerView& v) {
    const Info& m = *v.info;
    *index_ = v.storedIndex;
    SetTime(start_, m.GetStartTime(), v.startText, m.GetStartTimeFrameRateNumerator(),
            m.GetStartTimeFrameRateDenominator());
    SetTime(duration_, m.GetDuration(), v.durationText, m.GetDurationFrameRateNumerator(),
            m.GetDurationFrameRateDenominator());
    // An unspecified end is written as null ticks, not as the sentinel number.
    const std::int64_t end = EndOf(m.GetStartTime(), m.GetDuration());
    *endTicks_ = end == XMPDocOpsTemporal::TIME_UNSPECIFIED ? Json(nullptr) : Json(end);
    *endSeconds_ = Seconds(end);
    // A marker stored with a negative duration is kept from its earlier end.
    *reversed_ = Field(m, Info::kInfoField_ReportedPartMapping) == "(debug:reversed)";
    FillMarkerTexts(texts_, m);
    Json& extra = *extra_;
    // Without this branch a marker with no extra fields would show those of the marker before it.
    if (v.extra.is_null()) {
        extra.clear();
    } else {
        extra = v.extra;
    }
    return j_;
}

Json TrackJson(const TrackView& t) {
    Json j = Json::object();
    j["index"] = t.index;
    j["name"] = t.name;
    j["type"] = t.type;
    // The text is null when the track has none, but the numeric pair is written either way.
    j["frameRate"] =
        Json{{"text", t.rateText ? Json(*t.rateText) : Json(nullptr)},
             {"rate", Pair(t.track->GetFrameRateNumerator(), t.track->GetFrameRateDenominator())}};
    j["extra"] = t.extra.is_null() ? Json::object() : t.extra;
    return j;
}

}  // namespace xmptemporal::detail
