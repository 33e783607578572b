#pragma once
// Internal to the engine; not installed.
//
// The chunk lists of RIFF and AIFF files: a four-character id, a 32-bit size (little- or
// big-endian), the data, and a pad byte after data of odd size.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/Formats.hpp"

namespace vxmp::formats {

struct Chunk {
    std::uint64_t at = 0;  // of the id
    unsigned char id[4] = {};
    std::uint64_t size = 0;  // of the data, the pad byte not counted
    std::uint64_t data = 0;  // of the data's first byte
};

class ChunkCursor {
  public:
    // The size a chunk really has, for sizes that stand for a 64-bit one elsewhere.
    using SizeOf = std::function<std::uint64_t(const unsigned char* id, std::uint32_t size)>;

    // Chunks from `begin` up to `end` (at most the file's size).
    ChunkCursor(Reader& r, std::uint64_t begin, std::uint64_t end, bool bigEndian,
                SizeOf sizeOf = nullptr);
    // The next chunk; false at the end of the list, or at a chunk that runs past it.
    bool Next(Chunk* c);
    // Set when a chunk ran past the end of the list: what it was, for messages.
    const std::string& Truncation() const { return truncation_; }

  private:
    Reader& r_;
    std::uint64_t at_;
    std::uint64_t end_;
    bool big_;
    SizeOf sizeOf_;
    std::string truncation_;
};

inline constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
// Table entries of a ds64 chunk read; the table names the few chunks over 4 GiB besides data.
inline constexpr std::uint32_t kMaxDs64Entries = 256;

// The 64-bit sizes of an RF64 or BW64 file, from the ds64 chunk that must come first.
struct Ds64 {
    std::uint64_t riffSize = 0;
    std::uint64_t dataSize = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> table;  // chunk id, size

    std::uint64_t SizeOf(const unsigned char* id, std::uint32_t size32) const {
        if (size32 != kSizeInDs64) {
            return size32;
        }
        if (std::memcmp(id, "data", 4) == 0) {
            return dataSize;
        }
        for (const auto& [entry, size] : table) {
            if (entry == BE32(id)) {
                return size;
            }
        }
        return size32;
    }
};

Ds64 ReadDs64(Reader& r);

// The data of chunk c as a packet (kXMPErr_LimitExceeded over 1 GiB), skipping `skip` bytes
// of it first (an application signature).
FoundPacket ChunkPacket(Reader& r, const Chunk& c, std::uint64_t skip, const char* what);

// Nothing was found: raises kXMPErr_BadFileFormat when the list was cut short (a truncated
// file), since what it lost may have held the XMP; else returns no packet.
std::optional<FoundPacket> NoneFound(Reader& r, const ChunkCursor& cursor);

}  // namespace vxmp::formats
