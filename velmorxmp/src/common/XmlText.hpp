#pragma once
// Internal to the engine; not installed.
//
// Which texts XML can carry: well-formed UTF-8 of XML characters, with no control character
// other than tab, LF and CR. Values are checked when they are set, so that every object the
// engine holds serializes.

#include <cstddef>
#include <string>
#include <string_view>

namespace vxmp {

// Length of the well-formed UTF-8 sequence of an XML character at s[i] (a lead byte of 0x80 or
// above), 0 when there is none (malformed, overlong, a surrogate, U+FFFE/U+FFFF, above
// U+10FFFF).
std::size_t XmlCharLength(std::string_view s, std::size_t i);

// True when XML can carry text. Fast on plain ASCII, and allocates nothing.
bool IsXmlText(std::string_view text);

// Raises kXMPErr_BadValue naming call, what ("the value of 'xmpDM:Tracks'") and the first byte
// of text XML cannot carry.
[[noreturn]] void RefuseXmlText(const char* call, std::string_view what, std::string_view text);

inline void CheckXmlText(const char* call, std::string_view what, std::string_view text) {
    if (!IsXmlText(text)) {
        RefuseXmlText(call, what, text);
    }
}

}  // namespace vxmp
