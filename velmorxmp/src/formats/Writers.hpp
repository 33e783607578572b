#pragma once
// Internal to the engine; not installed.
//
// Where each media format's writer puts a new packet. A writer never touches the file: it
// walks the container as the readers do and describes the new file as the old one with
// patches (old bytes replaced, new bytes inserted). Whether that is a write in place, a
// write that only grows the file at its end, or a rewrite follows from the patches alone:
// see Classify. Writers prefer, in order, the packet's own slot, a free neighbour they may
// take, the end of the file, and only then a layout that moves media data.
//
// A container that cannot be walked raises kXMPErr_BadFileFormat naming the file, as the
// readers do; nothing has been written then.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "formats/Formats.hpp"

namespace vxmp::formats {

// The bytes [at, at + oldLength) of the old file replaced by `bytes` (oldLength 0: inserted
// before the old byte at `at`).
struct Patch {
    std::uint64_t at = 0;
    std::uint64_t oldLength = 0;
    std::string bytes;
};

// The new file: the old one with patches, which a writer adds in any order but which must
// not overlap.
class Layout {
  public:
    void Replace(std::uint64_t at, std::string bytes) {
        const std::uint64_t n = bytes.size();
        patches_.push_back(Patch{at, n, std::move(bytes)});
    }
    void Replace(std::uint64_t at, std::uint64_t oldLength, std::string bytes) {
        patches_.push_back(Patch{at, oldLength, std::move(bytes)});
    }
    void Insert(std::uint64_t at, std::string bytes) {
        patches_.push_back(Patch{at, 0, std::move(bytes)});
    }
    // The patches sorted by offset; raises kXMPErr_Internal when two overlap.
    const std::vector<Patch>& Sorted();

  private:
    std::vector<Patch> patches_;
};

// How a layout reaches the disk. The values are those of XMP_MediaWrite.
enum class Way { InPlace = 1, AtEnd = 2, Rewrite = 3 };

// One piece of the new file: a run of the old file, or new bytes.
struct Piece {
    bool copy = false;
    std::uint64_t from = 0;  // of the old file, for a copy
    std::uint64_t length = 0;
    const std::string* bytes = nullptr;  // otherwise
};

struct Plan {
    Way way = Way::InPlace;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    // In place and at the end: the new bytes at their offsets (every old byte not named here
    // stays where it is). Rewrite: the whole new file, front to back.
    std::vector<Piece> pieces;
};

// The plan for a layout over a file of `oldSize` bytes: in place when no old byte moves and
// the size stays, at the end when no old byte moves and the file grows, else a rewrite.
// The plan points into the layout's patches.
Plan Classify(Layout& layout, std::uint64_t oldSize);

// The packet a writer puts into a media file, of whatever length its slot calls for. The
// text is made before the file is touched; only its padding varies.
class MediaPacket {
  public:
    // `options` are serialize options (a wrapper is required), `padding` the usual padding
    // (0: 2048 bytes).
    MediaPacket(const TXMPMeta& meta, XMP_OptionBits options, XMP_StringLen padding);

    const TXMPMeta& Meta() const { return meta_; }
    XMP_OptionBits Options() const { return options_; }
    // The packet with its usual padding.
    const std::string& Padded() const { return padded_; }
    // The fewest bytes the packet takes: no padding at all.
    std::size_t Least() const { return least_; }
    // The packet exactly n bytes long; n must be at least Least().
    std::string Exactly(std::size_t n) const;
    // The packet for a room of n bytes that may leave a free box or chunk of at least
    // `minFree` bytes behind it: the padded packet when that leaves such a remainder, else
    // the packet filling the room exactly; nothing when the packet does not fit. `even`
    // keeps the packet's length even (chunks of RIFF and AIFF).
    std::optional<std::string> ForRoom(std::uint64_t n, std::uint64_t minFree,
                                       bool even = false) const;

  private:
    const TXMPMeta& meta_;
    XMP_OptionBits options_;
    std::string padded_;
    std::size_t least_ = 0;
    std::size_t head_ = 0;  // bytes before the padding
    bool lines_ = true;     // padding as lines of spaces
};

// The writers, one a format: the layout that puts the packet where the format keeps it.
void WriteIsoMediaXMP(Reader& r, const MediaPacket& packet, Layout* out);
void WriteRiffXMP(Reader& r, const MediaPacket& packet, Layout* out);
void WriteAiffXMP(Reader& r, const MediaPacket& packet, Layout* out);
// An MP3 with an ID3v2.3 or 2.4 tag, or MPEG audio without a tag (which gains one).
void WriteId3XMP(Reader& r, const MediaPacket& packet, Layout* out);
void WriteJpegXMP(Reader& r, const MediaPacket& packet, Layout* out);
void WritePngXMP(Reader& r, const MediaPacket& packet, Layout* out);

// MPEG audio frames from the first byte (an MP3 without an ID3v2 tag).
bool IsBareMpegAudio(Reader& r);

// Little- and big-endian bytes of v.
std::string PutLE32(std::uint32_t v);
std::string PutLE64(std::uint64_t v);
std::string PutBE32(std::uint32_t v);
std::string PutBE64(std::uint64_t v);
// The CRC-32 of PNG chunks, continued from `crc` (0 to start).
std::uint32_t Crc32(const void* data, std::size_t n, std::uint32_t crc = 0);

}  // namespace vxmp::formats
