/*
 * Lets the engine reach the library's growable lists: one callback hands out a record's parameters
 * for a write, the other two grow a list during a read and return its first new entry.
 */
#include "engine/DMO_MarkerInfo.hpp"

namespace teshtemporalxmp::detail {

// An empty list gives count 0 and null.
const XMP_MarkerParam* GetMarkerParams(const void* record, XMP_Uns32* count) {
    const auto* info = static_cast<const DMO_MarkerInfo*>(record);
    *count = static_cast<XMP_Uns32>(info->cuePointParams.size());
    return info->cuePointParams.empty() ? nullptr : info->cuePointParams.data();
}

// Growing may move the records, so pointers from earlier calls must not be kept. Null also answers
// n == 0, not just a failure.
void* AppendMarkerRecords(void* recordList, XMP_Uns32 n) {
    try {
        auto* list = static_cast<DMO_MarkerList*>(recordList);
        const std::size_t first = list->size();
        list->resize(first + n);  // value-initialized: null texts, empty parameter lists
        return n == 0 ? nullptr : &(*list)[first];
    } catch (...) {
        return nullptr;
    }
}

XMP_MarkerParam* AppendMarkerParams(void* record, XMP_Uns32 n) {
    try {
        auto& params = static_cast<DMO_MarkerInfo*>(record)->cuePointParams;
        const std::size_t first = params.size();
        params.resize(first + n);
        return n == 0 ? nullptr : &params[first];
    } catch (...) {
        return nullptr;
    }
}

}  // namespace teshtemporalxmp::detail
