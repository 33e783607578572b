#include "exporters/MarkerJson.hpp"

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

}  // namespace xmptemporal::detail
