// ID3v2.3 and 2.4 tags (MP3 and others that put one first): the XMP is the private data of
// a PRIV frame whose owner is "XMP".
//
// Unsynchronisation puts a zero byte after every 0xFF that could read as a frame sync; it is
// undone over the whole tag in 2.3, and frame by frame in 2.4 (where sizes count the bytes
// as stored).

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "formats/Formats.hpp"

namespace vxmp::formats {

namespace {

constexpr std::uint64_t kHeader = 10;

std::uint32_t Synchsafe(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0] & 0x7F) << 21 |
           static_cast<std::uint32_t>(p[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

// Drops the zero byte after each 0xFF; `lastFF` carries a 0xFF at the end of one piece to
// the next.
void Resync(std::string* bytes, bool* lastFF) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        const unsigned char c = static_cast<unsigned char>((*bytes)[i]);
        if (c == 0 && *lastFF) {
            *lastFF = false;
            continue;
        }
        *lastFF = c == 0xFF;
        (*bytes)[out++] = static_cast<char>(c);
    }
    bytes->resize(out);
}

// The tag's bytes after its header, read in order, with the whole tag's unsynchronisation
// undone as they are read when `resync` is set.
class TagStream {
  public:
    TagStream(Reader& r, std::uint64_t end, bool resync)
        : r_(r), at_(kHeader), end_(end), resync_(resync) {}

    // n bytes of the tag into out; false when the tag ends first.
    bool Read(std::uint64_t n, std::string* out) {
        out->clear();
        while (out->size() < n) {
            if (!Fill(n - out->size())) {
                return false;
            }
            const std::size_t k = static_cast<std::size_t>(
                std::min<std::uint64_t>(n - out->size(), piece_.size() - used_));
            out->append(piece_, used_, k);
            used_ += k;
        }
        return true;
    }
    bool Skip(std::uint64_t n) {
        if (!resync_) {
            if (n > end_ - at_) {
                return false;
            }
            at_ += n;
            return true;
        }
        while (n > 0) {
            if (!Fill(n)) {
                return false;
            }
            const std::uint64_t k = std::min<std::uint64_t>(n, piece_.size() - used_);
            used_ += static_cast<std::size_t>(k);
            n -= k;
        }
        return true;
    }
    // Offset in the file of the next byte (for messages; approximate under resync).
    std::uint64_t Offset() const { return at_ - (piece_.size() - used_); }

  private:
    bool Fill(std::uint64_t want) {
        if (used_ < piece_.size()) {
            return true;
        }
        if (at_ >= end_) {
            return false;
        }
        const std::uint64_t k = std::min<std::uint64_t>({want, end_ - at_, Reader::kBlockBytes});
        piece_ = r_.Take(at_, k, "the ID3 tag");
        at_ += k;
        used_ = 0;
        if (resync_) {
            Resync(&piece_, &lastFF_);
        }
        return true;
    }

    Reader& r_;
    std::uint64_t at_;
    std::uint64_t end_;
    bool resync_;
    bool lastFF_ = false;
    std::string piece_;
    std::size_t used_ = 0;
};

}  // namespace

std::optional<FoundPacket> FindId3XMP(Reader& r) {
    const unsigned char* h = r.Peek(0, kHeader);
    if (h == nullptr) {
        return std::nullopt;
    }
    const int version = h[3];
    const unsigned flags = h[5];
    const std::uint64_t tagSize = Synchsafe(h + 6);
    if (tagSize > r.Size() - kHeader) {
        Damaged(r.Src(), "the file is truncated: the ID3 tag claims " + std::to_string(tagSize) +
                             " bytes, " + std::to_string(r.Size() - kHeader) + " remain");
    }
    const bool wholeTagResync = version == 3 && (flags & 0x80) != 0;
    TagStream tag(r, kHeader + tagSize, wholeTagResync);
    std::string bytes;
    if ((flags & 0x40) != 0) {  // an extended header
        if (!tag.Read(4, &bytes)) {
            Damaged(r.Src(), "the ID3 tag ends inside its extended header");
        }
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::uint64_t rest = version == 3 ? BE32(p) : Synchsafe(p) < 4 ? 0 : Synchsafe(p) - 4;
        if (!tag.Skip(rest)) {
            Damaged(r.Src(), "the ID3 tag ends inside its extended header");
        }
    }
    for (;;) {
        const std::uint64_t frameAt = tag.Offset();
        if (!tag.Read(10, &bytes) || bytes[0] == '\0') {
            return std::nullopt;  // the end of the frames, or padding
        }
        const auto* f = reinterpret_cast<const unsigned char*>(bytes.data());
        const bool safe = (f[4] | f[5] | f[6] | f[7]) < 0x80;
        // Some 2.4 writers store plain sizes; those with a high bit set cannot be synchsafe.
        const std::uint64_t size = version == 4 && safe ? Synchsafe(f + 4) : BE32(f + 4);
        const unsigned format = f[9];
        const std::string id(bytes, 0, 4);
        if (id != "PRIV") {
            if (!tag.Skip(size)) {
                Damaged(r.Src(), "ID3 frame '" + id + "' at byte " + std::to_string(frameAt) +
                                     " runs past the end of the tag");
            }
            continue;
        }
        // The owner first: other programs' private frames are skipped unread.
        const bool frameResync = version == 4 && ((format & 0x02) != 0 || (flags & 0x80) != 0);
        std::string data;
        std::string rest;
        if (!tag.Read(std::min<std::uint64_t>(size, 16), &data)) {
            Damaged(r.Src(), "ID3 frame 'PRIV' at byte " + std::to_string(frameAt) +
                                 " runs past the end of the tag");
        }
        std::string head = data;
        bool lastFF = false;
        if (frameResync) {
            Resync(&head, &lastFF);
        }
        // Grouping and data length prefixes; compressed or encrypted frames cannot hold ours.
        const unsigned compressed = version == 3 ? format & 0xC0 : format & 0x0C;
        const std::size_t skip =
            version == 3 ? ((format & 0x20) != 0 ? 1 : 0)
                         : ((format & 0x40) != 0 ? 1 : 0) + ((format & 0x01) != 0 ? 4 : 0);
        const bool ours =
            compressed == 0 && head.size() >= skip + 4 && head.compare(skip, 4, "XMP\0", 4) == 0;
        if (!(ours ? tag.Read(size - data.size(), &rest) : tag.Skip(size - data.size()))) {
            Damaged(r.Src(), "ID3 frame 'PRIV' at byte " + std::to_string(frameAt) +
                                 " runs past the end of the tag");
        }
        if (!ours) {
            continue;
        }
        data += rest;
        if (frameResync) {
            lastFF = false;
            Resync(&data, &lastFF);
        }
        FoundPacket found;
        found.offset = frameAt + 10 + skip + 4;
        data.erase(0, skip + 4);
        found.bytes = std::move(data);
        return found;
    }
}

}  // namespace vxmp::formats
