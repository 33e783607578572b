/*
 * Appends events to xmpMM:History and reads them back through the metadata object's path-based
 * calls. Writing adds an empty struct item first and then fills its fields. Reading walks the
 * array from its first item and gathers the few fields kept in PastEvent. Nothing is cached here,
 * so each read reflects the object as it is at that moment.
 */
#include "docops/History.hpp"

#include <velmorxmp/XMP_DateTime.hpp>

namespace vxmp::detail {

namespace {

// Skipping empty values keeps an unset field absent instead of present and empty.
void SetField(TXMPMeta& meta, const std::string& item, const char* name, const std::string& v) {
    if (!v.empty()) {
        meta.SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stEvt, name, v.c_str());
    }
}

}  // namespace

void AppendHistoryEvent(TXMPMeta& meta, const NewEvent& event) {
    meta.AppendArrayItem(kXMP_NS_xmpMM, "History", kXMP_ArraySeq, nullptr, kXMP_PropValueIsStruct);
    std::string item;
    // Index -1 stands for the last item, the struct just appended, so nothing may be appended to
    // History between these two calls.
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "History", -1, &item);
    SetField(meta, item, "action", event.action);
    SetField(meta, item, "instanceID", event.instanceID);
    SetField(meta, item, "when", event.when);
    SetField(meta, item, "softwareAgent", event.softwareAgent);
    SetField(meta, item, "changed", event.changed);
    SetField(meta, item, "parameters", event.parameters);
}

std::vector<PastEvent> ReadHistory(const TXMPMeta& meta) {
    std::vector<PastEvent> events;
    XMP_Index n = meta.CountArrayItems(kXMP_NS_xmpMM, "History");
    events.reserve(static_cast<size_t>(n));
    std::string item;
    // Array items are numbered from 1, hence the inclusive upper bound.
    for (XMP_Index i = 1; i <= n; ++i) {
        PastEvent e;
        XMP_OptionBits form = 0;
        std::string ignored;
        meta.GetArrayItem(kXMP_NS_xmpMM, "History", i, &ignored, &form);
        if ((form & kXMP_PropValueIsStruct) != 0) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "History", i, &item);
            const char* path = item.c_str();
            meta.GetStructField(kXMP_NS_xmpMM, path, kXMP_NS_stEvt, "action", &e.action, nullptr);
            meta.GetStructField(kXMP_NS_xmpMM, path, kXMP_NS_stEvt, "instanceID", &e.instanceID,
                                nullptr);
            // The return value is kept so that an absent "changed" can be told from one that is
            // present but empty.
            e.hasChanged = meta.GetStructField(kXMP_NS_xmpMM, path, kXMP_NS_stEvt, "changed",
                                               &e.changed, nullptr);
        }
        // Added for non-struct items too, so event k in the vector always matches array item k +
        // 1.
        events.push_back(std::move(e));
    }
    return events;
}

std::string NowText() {
    std::string text;
    XMP_DateTime::CurrentDateTime().ToISO8601(&text);
    return text;
}

}  // namespace vxmp::detail
