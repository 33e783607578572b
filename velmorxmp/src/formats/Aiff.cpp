// AIFF and AIFC: the XMP is the data of an APPL chunk after its signature `XMP `.

#include <cstring>

#include "formats/Chunks.hpp"

namespace vxmp::formats {

std::optional<FoundPacket> FindAiffXMP(Reader& r) {
    const unsigned char* p = r.Peek(0, 12);
    if (p == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t size = BE32(p + 4);
    if (size < 4) {
        Damaged(r.Src(), "FORM of size " + std::to_string(size));
    }
    ChunkCursor chunks(r, 12, std::uint64_t{8} + size, true);
    Chunk c;
    while (chunks.Next(&c)) {
        if (std::memcmp(c.id, "APPL", 4) != 0 || c.size < 4) {
            continue;
        }
        const unsigned char* sig = r.Peek(c.data, 4);
        if (sig != nullptr && std::memcmp(sig, "XMP ", 4) == 0) {
            return ChunkPacket(r, c, 4, "APPL");
        }
    }
    return NoneFound(r, chunks);
}

}  // namespace vxmp::formats
