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

void FillMarkerTexts(Json* object, const Info& marker) {
    static const struct {
        const char* key;
        Info::_infoFieldEnum field;
    } kTexts[] = {
        {"name", Info::kInfoField_Name},         {"comment", Info::kInfoField_Comment},
        {"type", Info::kInfoField_MarkerType},   {"cuePointType", Info::kInfoField_CuePointType},
        {"speaker", Info::kInfoField_Speaker},   {"probability", Info::kInfoField_Probability},
        {"location", Info::kInfoField_Location}, {"target", Info::kInfoField_Target}};
    Json& j = *object;
    for (const auto& t : kTexts) {
        SetText(&j[t.key], *marker.GetMarkerFieldPtr(t.field));
    }
    Json& params = j["cuePointParams"];
    params.clear();
    for (const auto& p : marker.GetCuePointParamList()) {
        params.push_back(Json{{"key", *p.GetKeyPtr()}, {"value", *p.GetValuePtr()}});
    }
}

namespace {

Json Pair(std::int64_t num, std::int64_t den) {
    return Json::array({num, den});
}

void SetTime(Json* t, std::int64_t ticks, const std::optional<std::string>& text, std::int64_t num,
             std::int64_t den) {
    (*t)["ticks"] = ticks;
    Json& slot = (*t)["text"];
    if (text) {
        SetText(&slot, *text);
    } else {
        slot = nullptr;
    }
    Json& rate = (*t)["rate"];
    rate[0] = num;
    rate[1] = den;
    (*t)["seconds"] = Seconds(ticks);
}

}  // namespace

MarkerWriter::MarkerWriter() {
    j_ = Json::object();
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
        t["rate"] = Pair(0, 0);
        t["seconds"] = nullptr;
    }
    j_["end"] = Json{{"ticks", nullptr}, {"seconds", nullptr}};
    j_["cuePointParams"] = Json::array();
    j_["extra"] = Json::object();
}

const Json& MarkerWriter::Fill(const MarkerView& v) {
    const Info& m = *v.info;
    j_["index"] = v.storedIndex;
    SetTime(&j_["start"], m.GetStartTime(), v.startText, m.GetStartTimeFrameRateNumerator(),
            m.GetStartTimeFrameRateDenominator());
    SetTime(&j_["duration"], m.GetDuration(), v.durationText, m.GetDurationFrameRateNumerator(),
            m.GetDurationFrameRateDenominator());
    const std::int64_t end = EndOf(m.GetStartTime(), m.GetDuration());
    Json& e = j_["end"];
    e["ticks"] = end == XMPDocOpsTemporal::TIME_UNSPECIFIED ? Json(nullptr) : Json(end);
    e["seconds"] = Seconds(end);
    // A marker stored with a negative duration is kept from its earlier end.
    j_["reversed"] = Field(m, Info::kInfoField_ReportedPartMapping) == "(debug:reversed)";
    FillMarkerTexts(&j_, m);
    Json& extra = j_["extra"];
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
    j["frameRate"] =
        Json{{"text", t.rateText ? Json(*t.rateText) : Json(nullptr)},
             {"rate", Pair(t.track->GetFrameRateNumerator(), t.track->GetFrameRateDenominator())}};
    j["extra"] = t.extra.is_null() ? Json::object() : t.extra;
    return j;
}

}  // namespace xmptemporal::detail
