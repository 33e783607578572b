/*
 * Decides whether XML can carry a text, and builds the error when it cannot. One scan finds the
 * first unacceptable byte: the yes-or-no check needs just its absence, while the error path scans
 * again to name it. ASCII is handled in the scan itself, and longer sequences go to the UTF-8
 * decoder.
 */
#include "common/XmlText.hpp"

#include <string>

#include <velmorxmp/XMP_Error.hpp>

namespace vxmp {

// The index must be inside s, because the lead byte is read before any length test. Later bytes
// are read only after the remaining length is checked.
std::size_t XmlCharLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    const unsigned char lead = b(0);
    const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return left >= 2 && cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) {
            return 0;
        }
        // After E0, a second byte below A0 would be overlong. After ED, A0 and above would encode
        // a surrogate: ED A0 80 is U+D800.
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) {
            return 0;
        }
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF, well-formed but not XML characters.
        if (lead == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        // F0 needs 90 or above to avoid an overlong form, and F4 stays below 90 because F4 8F BF
        // BF is U+10FFFF, the last code point.
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

namespace {

// Position of the first byte XML cannot carry, or npos.
std::size_t FirstRefused(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c < 0x20) {
            return i;
        } else {
            // Advancing by the whole sequence keeps i on a lead byte. A stray continuation byte
            // gives length 0 and is refused.
            const std::size_t len = XmlCharLength(text, i);
            if (len == 0) {
                return i;
            }
            i += len;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool IsXmlText(std::string_view text) {
    return FirstRefused(text) == std::string_view::npos;
}

void RefuseXmlText(const char* call, std::string_view what, std::string_view text) {
    const std::size_t i = FirstRefused(text);
    const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    std::string problem;
    // Control characters are named by code, so 0x1B reads "U+001B". Other bytes are reported by
    // their zero-based offset.
    if (c < 0x20) {
        static const char kHex[] = "0123456789ABCDEF";
        problem =
            std::string("holds U+00") + kHex[c >> 4] + kHex[c & 0xF] + ", which XML cannot carry";
    } else {
        problem = "is not well-formed UTF-8 at byte " + std::to_string(i);
    }
    throw XMP_Error(kXMPErr_BadValue, std::string(call) + ": " + std::string(what) + " " + problem);
}

}  // namespace vxmp
