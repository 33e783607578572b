// Internal header, not API: the texts of marker records crossing to and from the engine.
#pragma once

#include <string>
#include <string_view>

#include <velmorxmp/XMP_Markers.hpp>

namespace teshtemporalxmp::detail {

// Null or length 0 is the empty text. The engine's texts end in a NUL right after their
// length and are used in place; any other is copied into scratch, which must outlive the use.
inline const char* MarkerTextOf(const XMP_MarkerText& text, std::string* scratch) {
    if (text.ptr == nullptr || text.len == 0) {
        return "";
    }
    if (text.ptr[text.len] == '\0') {
        return text.ptr;
    }
    scratch->assign(text.ptr, text.len);
    return scratch->c_str();
}

// The text in place; null or length 0 is the empty view.
inline std::string_view ViewOf(const XMP_MarkerText& text) {
    return text.ptr != nullptr && text.len != 0 ? std::string_view(text.ptr, text.len)
                                                : std::string_view();
}

// A reference into a string of the library that must outlive the engine call.
inline XMP_MarkerText Refer(const std::string& text) {
    return XMP_MarkerText{text.data(), static_cast<XMP_Uns32>(text.size()), 0};
}

}  // namespace teshtemporalxmp::detail
