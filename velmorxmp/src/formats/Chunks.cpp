/*
 * Walks RIFF-style chunk lists through a Reader and cuts XMP packets out of them. A ChunkCursor
 * steps from header to header, checking each claimed size against what is left, and keeps a
 * message when a chunk does not fit. ReadDs64 loads the 64-bit sizes that a cursor can look up
 * through its SizeOf callback. NoneFound belongs after Next() has returned false, as it reads that
 * message to tell a cut list from a complete one.
 */
#include "formats/Chunks.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vxmp::formats {

ChunkCursor::ChunkCursor(Reader& r, std::uint64_t begin, std::uint64_t end, bool bigEndian,
                         SizeOf sizeOf)
    : r_(r),
      at_(begin),
      end_(std::min(end, r.Size())),
      big_(bigEndian),
      sizeOf_(std::move(sizeOf)) {}

bool ChunkCursor::Next(Chunk* c) {
    if (at_ >= end_ || end_ - at_ < 8) {
        return false;
    }
    const unsigned char* p = r_.Peek(at_, 8);
    if (p == nullptr) {
        return false;
    }
    c->at = at_;
    std::copy(p, p + 4, c->id);
    const std::uint32_t size32 = big_ ? BE32(p + 4) : LE32(p + 4);
    c->size = sizeOf_ ? sizeOf_(c->id, size32) : size32;
    c->data = at_ + 8;
    // data is at most end_ here, so the subtraction cannot wrap. Moving at_ to end_ makes later
    // calls return false as well.
    if (c->size > end_ - c->data) {
        truncation_ = "chunk '" + FourCC(c->id) + "' at byte " + std::to_string(c->at) +
                      " claims " + std::to_string(c->size) + " bytes, " +
                      std::to_string(end_ - c->data) + " remain";
        at_ = end_;
        return false;
    }
    // The pad byte after odd data may be missing at the very end.
    at_ = c->data + c->size + (c->size & 1);
    return true;
}

Ds64 ReadDs64(Reader& r) {
    const unsigned char* p = r.Peek(12, 36);
    if (p == nullptr || std::memcmp(p, "ds64", 4) != 0 || LE32(p + 4) < 28) {
        Damaged(r.Src(), "an RF64 file without a ds64 chunk first");
    }
    Ds64 ds;
    ds.riffSize = LE64(p + 8);
    ds.dataSize = LE64(p + 16);
    // The fixed fields take 28 bytes and an entry 12, so a chunk size of 52 has room for (52 - 28)
    // / 12 = 2 entries, whatever count is stored.
    const std::uint32_t entries = std::min(LE32(p + 32), (LE32(p + 4) - 28) / 12);
    for (std::uint32_t i = 0; i < std::min(entries, kMaxDs64Entries); ++i) {
        const unsigned char* e = r.Peek(12 + 36 + std::uint64_t{i} * 12, 12);
        if (e == nullptr) {
            break;
        }
        ds.table.emplace_back(BE32(e), LE64(e + 4));
    }
    return ds;
}

FoundPacket ChunkPacket(Reader& r, const Chunk& c, std::uint64_t skip, const char* what) {
    FoundPacket found;
    // skip must not exceed c.size, or the unsigned length below wraps.
    found.offset = c.data + skip;
    found.bytes =
        r.Take(found.offset, c.size - skip,
               std::string("the XMP of the ") + what + " chunk at byte " + std::to_string(c.at));
    return found;
}

std::optional<FoundPacket> NoneFound(Reader& r, const ChunkCursor& cursor) {
    if (!cursor.Truncation().empty()) {
        Damaged(r.Src(), "the file is truncated, " + cursor.Truncation());
    }
    return std::nullopt;
}

}  // namespace vxmp::formats
