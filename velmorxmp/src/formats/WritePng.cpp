// Writing the XMP of PNG files: an iTXt chunk of the XMP keyword, uncompressed, without a
// language or a translated keyword, its CRC over the type and the data.
//
// The packet fits its chunk: only the text and the CRC change. Otherwise the chunk is
// replaced where it is, or a file without one gains it before the image data (where
// readers expect text chunks), and the chunks after it move.

#include <algorithm>
#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

constexpr std::uint64_t kSignature = 8;

struct PngChunk {
    std::uint64_t at = 0;
    std::uint64_t length = 0;  // of the data
    unsigned char type[4] = {};
};

std::string ITxtChunk(const std::string& packet) {
    // Keyword and its NUL, compression flag and method, empty language and translated keyword.
    const std::string data = std::string(kPngKeyword) + std::string(4, '\0') + packet;
    std::string out = PutBE32(static_cast<std::uint32_t>(data.size())) + "iTXt" + data;
    out += PutBE32(Crc32(out.data() + 4, out.size() - 4));
    return out;
}

}  // namespace

void WritePngXMP(Reader& r, const MediaPacket& packet, Layout* out) {
    std::uint64_t at = kSignature;
    std::optional<PngChunk> xmp;
    std::optional<PngChunk> iend;
    std::optional<PngChunk> idat;
    for (;;) {
        const unsigned char* p = r.Peek(at, 8);
        if (p == nullptr) {
            Damaged(r.Src(), "the file ends at byte " + std::to_string(at) + " without IEND");
        }
        PngChunk c;
        c.at = at;
        c.length = BE32(p);
        std::memcpy(c.type, p + 4, 4);
        if (c.length > r.Size() - at - 8 || r.Size() - at - 8 - c.length < 4) {
            Damaged(r.Src(), "the file is truncated: the PNG chunk '" + FourCC(c.type) +
                                 "' at byte " + std::to_string(at) +
                                 " runs past the end of the file");
        }
        if (std::memcmp(c.type, "IEND", 4) == 0) {
            iend = c;
            break;
        }
        if (!idat && std::memcmp(c.type, "IDAT", 4) == 0) {
            idat = c;
        }
        if (!xmp && std::memcmp(c.type, "iTXt", 4) == 0 && c.length >= kPngKeyword.size()) {
            const unsigned char* key = r.Peek(at + 8, kPngKeyword.size());
            if (key != nullptr && std::memcmp(key, kPngKeyword.data(), kPngKeyword.size()) == 0) {
                xmp = c;
            }
        }
        at += 8 + c.length + 4;
    }
    if (!xmp) {
        // Before the image data, where readers that stop there still see it.
        out->Insert(idat ? idat->at : iend->at, ITxtChunk(packet.Padded()));
        return;
    }
    // The text follows the keyword, the two compression bytes, and two NUL-ended fields.
    const std::string head = r.Take(xmp->at + 8, std::min<std::uint64_t>(xmp->length, 4096),
                                    "the PNG XMP chunk's header");
    std::size_t text = kPngKeyword.size() + 2;
    for (int field = 0; field < 2 && text != std::string::npos; ++field) {
        const std::size_t nul = head.find('\0', text);
        text = nul == std::string::npos ? std::string::npos : nul + 1;
    }
    if (text != std::string::npos && head[kPngKeyword.size()] == '\0') {
        const std::uint64_t slot = xmp->length - text;
        if (packet.Least() <= slot) {
            const std::string bytes = packet.Exactly(static_cast<std::size_t>(slot));
            std::uint32_t crc = Crc32("iTXt", 4);
            crc = Crc32(head.data(), text, crc);
            crc = Crc32(bytes.data(), bytes.size(), crc);
            out->Replace(xmp->at + 8 + text, bytes + PutBE32(crc));
            return;
        }
    }
    out->Replace(xmp->at, 8 + xmp->length + 4, ITxtChunk(packet.Padded()));
}

}  // namespace vxmp::formats
