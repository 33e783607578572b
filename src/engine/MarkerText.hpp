// Internal header, not API: a text of a marker record read from the engine, as a terminated
// text for the record constructors.
#pragma once

#include <string>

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

}  // namespace teshtemporalxmp::detail
