// RIFF forms (WAVE, AVI, WebP) and their 64-bit variants RF64 and BW64: the XMP is the data
// of a top-level `_PMX` chunk (`XMP ` in WebP).

#include <cstring>
#include <vector>

#include "formats/Chunks.hpp"

namespace vxmp::formats {

std::optional<FoundPacket> FindRiffXMP(Reader& r) {
    std::uint64_t form = 0;
    const unsigned char* p = r.Peek(0, 12);
    if (p == nullptr) {
        return std::nullopt;
    }
    const bool wide = std::memcmp(p, "RIFF", 4) != 0;
    Ds64 ds;
    if (wide) {
        ds = ReadDs64(r);
    }
    const char* xmpId = std::memcmp(p + 8, "WEBP", 4) == 0 ? "XMP " : "_PMX";
    // A RIFF file may hold further forms after the first (AVI's AVIX extensions).
    while ((p = r.Peek(form, 12)) != nullptr && (form == 0 || std::memcmp(p, "RIFF", 4) == 0)) {
        const std::uint32_t size32 = LE32(p + 4);
        std::uint64_t size = size32;
        if (wide && form == 0 && size32 == kSizeInDs64) {
            size = ds.riffSize;
        } else if (size32 == 0 || size32 == kSizeInDs64) {
            size = r.Size() - form - 8;  // a streaming writer's unset size: to the end
        }
        if (size < 4) {
            Damaged(r.Src(), "RIFF form at byte " + std::to_string(form) + " has size " +
                                 std::to_string(size));
        }
        // A form claiming more than the file holds (a ds64 size may claim up to 2^64) runs to
        // the end of the file; sizes are compared with what remains, never added past it.
        const bool toTheEnd = size > r.Size() - form - 8;
        const std::uint64_t end = toTheEnd ? r.Size() : form + 8 + size;
        ChunkCursor chunks(r, form + 12, end, false, [&](const unsigned char* id, std::uint32_t s) {
            return wide ? ds.SizeOf(id, s) : s;
        });
        Chunk c;
        while (chunks.Next(&c)) {
            if (std::memcmp(c.id, xmpId, 4) == 0) {
                return ChunkPacket(r, c, 0, xmpId);
            }
        }
        if (!chunks.Truncation().empty() || toTheEnd) {
            // Writers that stream often leave the form's size unset: chunks run to the end.
            return NoneFound(r, chunks);
        }
        form = end + (size & 1);  // past the form: at least 12 bytes on
    }
    return std::nullopt;
}

}  // namespace vxmp::formats
