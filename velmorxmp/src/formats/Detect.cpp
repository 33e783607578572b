// Which format a file is, from its leading bytes.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Encoding.hpp"
#include "formats/Formats.hpp"

namespace vxmp::formats {

namespace {

// The length test comes first, so input too short for the signature is a plain mismatch and memcmp
// stays inside the n bytes.
bool Starts(const unsigned char* p, std::size_t n, std::string_view sig, std::size_t at = 0) {
    return n >= at + sig.size() && std::memcmp(p + at, sig.data(), sig.size()) == 0;
}

// The characters of text in `enc` as ASCII, the byte order mark dropped and any other
// character outside ASCII as '?'.
std::string AsciiPrefix(std::string_view b, Encoding enc) {
    // Bytes per code unit. The result has one character per unit, so an index into it is not a
    // byte offset into `b`, and a multi-byte UTF-8 character becomes several '?'.
    const std::size_t unit = enc == Encoding::UTF8                                  ? 1
                             : enc == Encoding::UTF16BE || enc == Encoding::UTF16LE ? 2
                                                                                    : 4;
    const bool big = enc == Encoding::UTF16BE || enc == Encoding::UTF32BE;
    const auto at = [&](std::size_t i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < unit; ++k) {
            // Takes the most significant byte first: in UTF-16LE the bytes 3C 00 are read as 00,
            // then 3C, giving 0x3C, '<'.
            v = v << 8 | static_cast<unsigned char>(b[big ? i + k : i + unit - 1 - k]);
        }
        return v;
    };
    std::size_t i = 0;
    if (unit == 1 && b.substr(0, 3) == "\xEF\xBB\xBF") {
        // Units are read in the order `enc` names, so a byte order mark comes out as 0xFEFF in
        // both byte orders.
        i = 3;
    } else if (unit > 1 && b.size() >= unit && at(0) == 0xFEFF) {
        i = unit;
    }
    std::string out;
    // A partial unit at the end, as when the prefix cuts a character in two, is dropped.
    for (; i + unit <= b.size(); i += unit) {
        const std::uint32_t v = at(i);
        out.push_back(v < 0x80 ? static_cast<char>(v) : '?');
    }
    return out;
}

// XMP text: after white space, processing instructions (an XML declaration, a packet header)
// and comments, the first element is x:xmpmeta, x:xapmeta or rdf:RDF, or a DOCTYPE comes.
bool IsXMPText(const unsigned char* p, std::size_t n) {
    const std::string_view raw(reinterpret_cast<const char*>(p), n);
    const std::string a = AsciiPrefix(raw, DetectEncoding(raw));
    std::size_t i = 0;
    for (;;) {
        while (i < a.size() && (a[i] == ' ' || a[i] == '\t' || a[i] == '\r' || a[i] == '\n')) {
            ++i;
        }
        const std::string_view rest = std::string_view(a).substr(i);
        // An empty `close` means that neither an instruction nor a comment starts here, which ends
        // the skipping.
        const std::string_view close = rest.substr(0, 2) == "<?"     ? "?>"
                                       : rest.substr(0, 4) == "<!--" ? "-->"
                                                                     : "";
        if (close.empty()) {
            break;
        }
        // The search starts after the two opening characters, so the '?' of "<?>" does not serve
        // as both start and end. A construct still open at the end of the prefix makes the answer
        // false, even if the file closes it later.
        const std::size_t end = a.find(close, i + 2);
        if (end == std::string::npos) {
            return false;
        }
        i = end + close.size();
    }
    if (i >= a.size() || a[i] != '<') {
        return false;
    }
    // An XML document that declares a DOCTYPE is handed to the parser whole, which refuses
    // it, rather than read from a packet found after the declaration.
    if (std::string_view(a).substr(i, 9) == "<!DOCTYPE") {
        return true;
    }
    // For "<x:xmpmeta xmlns..." e stops at the space, the name is "x:xmpmeta", and dropping the
    // prefix leaves "xmpmeta".
    std::size_t e = i + 1;
    while (e < a.size() && a[e] != ' ' && a[e] != '\t' && a[e] != '\r' && a[e] != '\n' &&
           a[e] != '>' && a[e] != '/') {
        ++e;
    }
    std::string_view name = std::string_view(a).substr(i + 1, e - i - 1);
    // Only the local name counts, since a document may bind these namespaces to other prefixes.
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        name = name.substr(colon + 1);
    }
    // e < a.size() demands that a delimiter was seen: a name that runs to the end of the prefix
    // may be cut short and is not accepted.
    return e < a.size() && (name == "xmpmeta" || name == "xapmeta" || name == "RDF");
}

bool IsIsoMedia(const unsigned char* p, std::size_t n) {
    if (n < 8) {
        return false;
    }
    const std::uint32_t size = BE32(p);
    // Size 0 means that the box runs to the end of the file and 1 that a 64-bit size follows the
    // type. Other values under 8 could not cover the box's own header.
    if (size != 0 && size != 1 && size < 8) {
        return false;
    }
    // More than "ftyp" is accepted because older QuickTime movies can begin directly with another
    // box.
    for (const char* type : {"ftyp", "styp", "moov", "mdat", "free", "skip", "wide", "pnot"}) {
        if (std::memcmp(p + 4, type, 4) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The fixed signatures are tested before the looser box and text tests, and the first match
// decides. Formats that share a lead-in, such as RIFF files of another form type, fall through to
// the later tests.
Format DetectFormat(Reader& r) {
    // Capped at the file's size, so a file under 4096 bytes is judged by the bytes it has.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.Size(), 4096));
    const unsigned char* p = r.Peek(0, n);
    if (p == nullptr) {
        return Format::Unknown;
    }
    if (Starts(p, n, "\xFF\xD8\xFF")) {
        return Format::Jpeg;
    }
    if (Starts(p, n, "\x89PNG\r\n\x1A\n")) {
        return Format::Png;
    }
    // Bytes 4 to 7 hold the size, so the form type is looked for at 8.
    if ((Starts(p, n, "RIFF") || Starts(p, n, "RF64") || Starts(p, n, "BW64")) &&
        (Starts(p, n, "WAVE", 8) || Starts(p, n, "AVI ", 8) || Starts(p, n, "WEBP", 8))) {
        return Format::Riff;
    }
    if (Starts(p, n, "FORM") && (Starts(p, n, "AIFF", 8) || Starts(p, n, "AIFC", 8))) {
        return Format::Aiff;
    }
    // ORing the four size bytes tests their high bits at once: a synchsafe number keeps them
    // clear, so sizes 00 00 02 01 pass and 00 00 80 01 do not. A tag of another major version is
    // not taken as Id3.
    if (Starts(p, n, "ID3") && n >= 10 && (p[3] == 3 || p[3] == 4) &&
        (p[6] | p[7] | p[8] | p[9]) < 0x80) {
        return Format::Id3;
    }
    if (IsIsoMedia(p, n)) {
        return Format::IsoMedia;
    }
    if (IsXMPText(p, n)) {
        return Format::Sidecar;
    }
    return Format::Unknown;
}

// Weaker than IsXMPText: no element name is checked, so other XML, or HTML, passes too. Input that
// is empty or only white space gives false.
bool LooksLikeXML(Reader& r) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.Size(), 4096));
    const unsigned char* p = r.Peek(0, n);
    if (p == nullptr) {
        return false;
    }
    const std::string_view raw(reinterpret_cast<const char*>(p), n);
    const std::string a = AsciiPrefix(raw, DetectEncoding(raw));
    const std::size_t first = a.find_first_not_of(" \t\r\n");
    return first != std::string::npos && a[first] == '<';
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a Format is added. XMPPlaces and FindFormatXMP are built the same way and need the new case
// too.
const char* FormatName(Format f) {
    switch (f) {
        case Format::IsoMedia:
            return "ISO base media";
        case Format::Riff:
            return "RIFF";
        case Format::Aiff:
            return "AIFF";
        case Format::Id3:
            return "ID3";
        case Format::Jpeg:
            return "JPEG";
        case Format::Png:
            return "PNG";
        case Format::Sidecar:
            return "XMP";
        case Format::Unknown:
            break;
    }
    return "unknown";
}

const char* XMPPlaces(Format f) {
    switch (f) {
        case Format::IsoMedia:
            return "a top-level XMP uuid box, or moov/udta/XMP_";
        case Format::Riff:
            return "a top-level _PMX chunk ('XMP ' in WebP)";
        case Format::Aiff:
            return "an APPL chunk of signature 'XMP '";
        case Format::Id3:
            return "a PRIV frame of owner 'XMP' in the ID3v2 tag";
        case Format::Jpeg:
            return "an APP1 segment of the XMP namespace";
        case Format::Png:
            // The adjacent literals join, so the message shows the same keyword that kPngKeyword
            // is made from.
            return "an iTXt chunk of keyword " VXMP_PNG_KEYWORD;
        case Format::Sidecar:
        case Format::Unknown:
            break;
    }
    return "a packet wrapper";
}

// For Sidecar and Unknown the empty result means that no walker ran, not that the file was
// searched. For the others an exception from the walker passes through to the caller.
std::optional<FoundPacket> FindFormatXMP(Format f, Reader& r) {
    switch (f) {
        case Format::IsoMedia:
            return FindIsoMediaXMP(r);
        case Format::Riff:
            return FindRiffXMP(r);
        case Format::Aiff:
            return FindAiffXMP(r);
        case Format::Id3:
            return FindId3XMP(r);
        case Format::Jpeg:
            return FindJpegXMP(r);
        case Format::Png:
            return FindPngXMP(r);
        case Format::Sidecar:
        case Format::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace vxmp::formats
