// PNG: the XMP is the text of an iTXt chunk of the XMP keyword, stored without
// compression, with or without the packet wrapper.

#include <cstring>
#include <string_view>

#include "formats/Formats.hpp"

namespace vxmp::formats {

namespace {

constexpr std::uint64_t kSignature = 8;

}  // namespace

std::optional<FoundPacket> FindPngXMP(Reader& r) {
    std::uint64_t at = kSignature;
    for (;;) {
        // Length, type, data, CRC.
        const unsigned char* p = r.Peek(at, 8);
        if (p == nullptr) {
            return std::nullopt;  // ended without IEND: what was read had no XMP
        }
        const std::uint64_t length = BE32(p);
        const std::string where = "PNG chunk '" + FourCC(p + 4) + "' at byte " + std::to_string(at);
        if (length > r.Size() - at - 8 || r.Size() - at - 8 - length < 4) {
            Damaged(r.Src(),
                    "the file is truncated: the " + where + " runs past the end of the file");
        }
        if (std::memcmp(p + 4, "IEND", 4) == 0) {
            return std::nullopt;
        }
        const unsigned char* key =
            std::memcmp(p + 4, "iTXt", 4) == 0 && length >= kPngKeyword.size()
                ? r.Peek(at + 8, kPngKeyword.size())
                : nullptr;
        if (key != nullptr && std::memcmp(key, kPngKeyword.data(), kPngKeyword.size()) == 0) {
            FoundPacket found;
            found.bytes = r.Take(at + 8, length, "the XMP of the " + where);
            // Compression flag and method, then a language tag and a translated keyword, each
            // ended by a zero byte.
            std::size_t i = kPngKeyword.size() + 2;
            for (int field = 0; field < 2 && i <= found.bytes.size(); ++field) {
                const std::size_t nul = found.bytes.find('\0', i);
                i = nul == std::string::npos ? found.bytes.size() + 1 : nul + 1;
            }
            if (i > found.bytes.size()) {
                Damaged(r.Src(), "the " + where + " ends inside its header");
            }
            if (found.bytes[kPngKeyword.size()] != '\0') {
                Damaged(r.Src(),
                        "the XMP in the " + where + " is compressed, which XMP in PNG never is");
            }
            found.offset = at + 8 + i;
            found.bytes.erase(0, i);
            return found;
        }
        at += 8 + length + 4;
    }
}

}  // namespace vxmp::formats
