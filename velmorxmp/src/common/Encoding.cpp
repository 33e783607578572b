/*
 * Works out which Unicode encoding a buffer is in and turns UTF-16 and UTF-32 into UTF-8.
 * DetectEncoding judges by the first bytes alone, and MarkedEncoding narrows its answer to buffers
 * that carry a byte order mark. ToUTF8 does no detection: it takes the encoding it is given, joins
 * surrogate pairs and passes each code point to AppendUTF8. Bad input leaves through BadText, with
 * an offset that counts bytes of the source, not of the output.
 */
#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"

namespace vxmp {

namespace {

// Where char is signed, 0xFE would read as a negative number: the mark tests would fail and the
// shifts in ToUTF8 would smear sign bits.
unsigned char Byte(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Only a is raised to upper case, so b must already be in capitals: "utf-8" matches "UTF-8", but
// not the other way round.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void BadText(const char* what, std::size_t offset) {
    throw XMP_Error(kXMPErr_BadXML,
                    "bad XML at byte " + std::to_string(offset) + ": " + std::string(what));
}

}  // namespace

// U+20AC takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
void AppendUTF8(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

Encoding DetectEncoding(std::string_view b) {
    const std::size_t n = b.size();
    if (n >= 4 && Byte(b, 0) == 0 && Byte(b, 1) == 0 && Byte(b, 2) == 0xFE && Byte(b, 3) == 0xFF) {
        return Encoding::UTF32BE;
    }
    // Must come before the UTF-16LE mark test, because FF FE 00 00 also starts with FF FE.
    if (n >= 4 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xFE && Byte(b, 2) == 0 && Byte(b, 3) == 0) {
        return Encoding::UTF32LE;  // U+0000 cannot follow a UTF-16 mark in XML
    }
    if (n >= 2 && Byte(b, 0) == 0xFE && Byte(b, 1) == 0xFF) {
        return Encoding::UTF16BE;
    }
    if (n >= 2 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xFE) {
        return Encoding::UTF16LE;
    }
    // No mark: XML starts with '<', whose zero neighbours give the unit size and order.
    if (n >= 4 && Byte(b, 0) == 0 && Byte(b, 1) == 0 && Byte(b, 2) == 0 && Byte(b, 3) == '<') {
        return Encoding::UTF32BE;
    }
    // Again the wider form goes first: 3C 00 00 00 would also pass the UTF-16LE test below.
    if (n >= 4 && Byte(b, 0) == '<' && Byte(b, 1) == 0 && Byte(b, 2) == 0 && Byte(b, 3) == 0) {
        return Encoding::UTF32LE;
    }
    if (n >= 2 && Byte(b, 0) == 0 && Byte(b, 1) == '<') {
        return Encoding::UTF16BE;
    }
    if (n >= 2 && Byte(b, 0) == '<' && Byte(b, 1) == 0) {
        return Encoding::UTF16LE;
    }
    return Encoding::UTF8;
}

std::optional<Encoding> MarkedEncoding(std::string_view b) {
    if (b.size() >= 3 && Byte(b, 0) == 0xEF && Byte(b, 1) == 0xBB && Byte(b, 2) == 0xBF) {
        return Encoding::UTF8;
    }
    const bool utf16 = b.size() >= 2 && ((Byte(b, 0) == 0xFE && Byte(b, 1) == 0xFF) ||
                                         (Byte(b, 0) == 0xFF && Byte(b, 1) == 0xFE));
    const Encoding e = DetectEncoding(b);
    // DetectEncoding also answers without a mark, so the bytes are looked at again: unmarked
    // UTF-32BE has 0 at index 2, and unmarked UTF-32LE starts with '<'.
    if (utf16 || (e == Encoding::UTF32BE && Byte(b, 2) == 0xFE) ||
        (e == Encoding::UTF32LE && Byte(b, 0) == 0xFF)) {
        return e;
    }
    return std::nullopt;
}

bool DeclarationFitsMark(std::string_view declared, Encoding mark) {
    switch (mark) {
        case Encoding::UTF8:
            return SameLetters(declared, "UTF-8");
        case Encoding::UTF16BE:
            return SameLetters(declared, "UTF-16") || SameLetters(declared, "UTF-16BE");
        case Encoding::UTF16LE:
            return SameLetters(declared, "UTF-16") || SameLetters(declared, "UTF-16LE");
        case Encoding::UTF32BE:
            return SameLetters(declared, "UTF-32") || SameLetters(declared, "UTF-32BE");
        case Encoding::UTF32LE:
            return SameLetters(declared, "UTF-32") || SameLetters(declared, "UTF-32LE");
    }
    return false;
}

std::string ToUTF8(std::string_view b, Encoding enc) {
    std::string out;
    if (enc == Encoding::UTF8) {
        // Copied unchanged, a leading EF BB BF included.
        out.assign(b);
        return out;
    }
    const bool wide = enc == Encoding::UTF32BE || enc == Encoding::UTF32LE;
    const bool big = enc == Encoding::UTF16BE || enc == Encoding::UTF32BE;
    const std::size_t unit = wide ? 4 : 2;
    // Whole units only, so that read needs no bounds check of its own.
    if (b.size() % unit != 0) {
        BadText("text ends inside a character", b.size());
    }
    // UTF-16 needs at most 3 bytes per unit, so 100 bytes reserve 166; for UTF-32 it is an
    // estimate of 1.5 per character, and the string may still grow.
    out.reserve(b.size() / unit * 3 / (wide ? 2 : 1) + 16);
    auto read = [&](std::size_t i) -> char32_t {
        char32_t v = 0;
        for (std::size_t k = 0; k < unit; ++k) {
            // Takes the most significant byte first: little-endian 3C 00 is read from index 1 down
            // to 0, giving 0x003C.
            const std::size_t at = big ? i + k : i + unit - 1 - k;
            v = (v << 8) | Byte(b, at);
        }
        return v;
    };
    std::size_t i = 0;
    // Only a mark at the very start is dropped; a later U+FEFF is kept as a character.
    if (b.size() >= unit && read(0) == 0xFEFF) {
        i = unit;
    }
    for (; i < b.size(); i += unit) {
        char32_t cp = read(i);
        if (!wide && cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 * unit > b.size()) {
                BadText("unpaired surrogate", i);
            }
            const char32_t lo = read(i + unit);
            if (lo < 0xDC00 || lo > 0xDFFF) {
                BadText("unpaired surrogate", i);
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            // Steps over the low half; the loop's own step then passes the high one.
            i += unit;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Reached by a low half with no high one before it, and by any surrogate in UTF-32.
            BadText("unpaired surrogate", i);
        } else if (cp > 0x10FFFF) {
            BadText("code point above U+10FFFF", i);
        }
        AppendUTF8(&out, cp);
    }
    return out;
}

}  // namespace vxmp
