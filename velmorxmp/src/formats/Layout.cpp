// The new file as patches over the old one, how it reaches the disk, and the packet sized
// for its slot.

#include <algorithm>
#include <array>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

// Works out how a set of patches turns an old file into a new one, and builds packets of a
// required length. Classify takes the patches in order from Layout::Sorted, walks old and new
// offsets side by side, and picks between writing only the edits and rewriting everything. Its
// pieces point into the layout's patch bytes, so the layout must outlive the plan unchanged.
// MediaPacket serializes once and later varies only the padding. The remaining functions encode
// integers and compute a checksum.
constexpr std::size_t kPaddingLine = 100;  // spaces per padding line, as the serializer writes
constexpr XMP_StringLen kMediaPadding = 2048;

}  // namespace

const std::vector<Patch>& Layout::Sorted() {
    // Stability matters for patches at the same offset: they keep their order in patches_, which
    // becomes their order in the new file.
    std::stable_sort(patches_.begin(), patches_.end(),
                     [](const Patch& a, const Patch& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < patches_.size(); ++i) {
        const Patch& prev = patches_[i - 1];
        // Touching patches are fine: after one at 10 replacing 5 bytes, the next may start at 15
        // but not at 14.
        if (prev.at + prev.oldLength > patches_[i].at) {
            throw XMP_Error(kXMPErr_Internal,
                            "internal failure: overlapping media patches at byte " +
                                std::to_string(patches_[i].at));
        }
    }
    return patches_;
}

Plan Classify(Layout& layout, std::uint64_t oldSize) {
    Plan plan;
    plan.oldSize = oldSize;
    std::vector<Piece> all;
    std::vector<Piece> edits;
    std::uint64_t oldPos = 0;
    std::uint64_t newPos = 0;
    bool moved = false;
    // Keeps the old bytes between patches. Once such a run lands at a new offset, editing the old
    // file where it stands is ruled out.
    const auto gap = [&](std::uint64_t to) {
        if (to > oldPos) {
            moved = moved || newPos != oldPos;
            all.push_back(Piece{true, oldPos, to - oldPos, nullptr});
            newPos += to - oldPos;
        }
    };
    for (const Patch& p : layout.Sorted()) {
        // Subtracting from oldSize, after at is known to be within it, avoids the overflow that at
        // + oldLength could have.
        if (p.at < oldPos || p.at > oldSize || p.oldLength > oldSize - p.at) {
            throw XMP_Error(kXMPErr_Internal, "internal failure: a media patch at byte " +
                                                  std::to_string(p.at) + " lies outside the file");
        }
        gap(p.at);
        if (!p.bytes.empty()) {
            all.push_back(Piece{false, 0, p.bytes.size(), &p.bytes});
            // Edits carry new-file offsets, while copied pieces in the other list carry old-file
            // ones.
            edits.push_back(Piece{false, newPos, p.bytes.size(), &p.bytes});
        }
        newPos += p.bytes.size();
        oldPos = p.at + p.oldLength;
    }
    gap(oldSize);
    plan.newSize = newPos;
    // With 100 old bytes, replacing the last 10 by 30 gives 120 and AtEnd, by another 10 gives
    // InPlace, and by 4 gives 94 and Rewrite, since a shorter file is not made by edits alone.
    if (!moved && newPos >= oldSize) {
        plan.way = newPos == oldSize ? Way::InPlace : Way::AtEnd;
        plan.pieces = std::move(edits);
    } else {
        plan.way = Way::Rewrite;
        plan.pieces = std::move(all);
    }
    return plan;
}

MediaPacket::MediaPacket(const TXMPMeta& meta, XMP_OptionBits options, XMP_StringLen padding)
    : meta_(meta), options_(options) {
    if ((options & (kXMP_OmitPacketWrapper | kXMP_ExactPacketLength)) != 0) {
        throw XMP_Error(kXMPErr_BadOptions,
                        "bad options: a packet in a media file keeps its wrapper and chooses its "
                        "own length");
    }
    const XMP_StringLen pad = padding == 0 ? kMediaPadding : padding;
    meta.SerializeToBuffer(&padded_, options, pad);
    const std::size_t trailer = padded_.rfind("<?xpacket end=");
    // The padding is taken to be the pad bytes just before the trailer. For 3000 bytes with 2048
    // of padding and a 19-byte trailer, head_ is 933 and least_ is 952.
    head_ = padded_.size() - pad - (padded_.size() - trailer);
    least_ = padded_.size() - pad;
    lines_ = (options & kXMP_OmitAllFormatting) == 0;
}

std::string MediaPacket::Exactly(std::size_t n) const {
    if (n < least_) {
        throw XMP_Error(kXMPErr_Internal, "internal failure: a packet of " +
                                              std::to_string(least_) + " bytes in a slot of " +
                                              std::to_string(n));
    }
    std::string out;
    out.reserve(n);
    out.append(padded_, 0, head_);
    std::size_t fill = n - least_;
    std::size_t column = 0;
    while (fill > 0) {
        // A fill of 250 becomes 100 spaces, a newline, 100 spaces, a newline and 48 spaces. The
        // last byte is never a newline: a fill of 101 is 101 spaces.
        if (lines_ && column == kPaddingLine && fill > 1) {
            out.push_back('\n');
            --fill;
            column = 0;
            continue;
        }
        const std::size_t take =
            column < kPaddingLine ? std::min(fill, kPaddingLine - column) : fill;
        out.append(take, ' ');
        fill -= take;
        column += take;
    }
    out.append(padded_, padded_.size() - (least_ - head_), std::string::npos);
    return out;
}

std::optional<std::string> MediaPacket::ForRoom(std::uint64_t n, std::uint64_t minFree,
                                                bool even) const {
    std::size_t padded = padded_.size() + (even ? padded_.size() & 1 : 0);
    // The full padding is used only if it leaves at least minFree bytes; otherwise the packet
    // takes the whole slot. With 3000 bytes and minFree 8, a slot of 3010 gets 3000 and one of
    // 3004 gets 3004.
    if (padded <= n && n - padded >= minFree) {
        return padded == padded_.size() ? padded_ : Exactly(padded);
    }
    if (least_ <= n && (!even || n % 2 == 0)) {
        return Exactly(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

std::string PutLE32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

std::string PutLE64(std::uint64_t v) {
    return PutLE32(static_cast<std::uint32_t>(v)) + PutLE32(static_cast<std::uint32_t>(v >> 32));
}

std::string PutBE32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[3 - i] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

std::string PutBE64(std::uint64_t v) {
    return PutBE32(static_cast<std::uint32_t>(v >> 32)) + PutBE32(static_cast<std::uint32_t>(v));
}

// Passing an earlier result as crc continues it over the next block, because the final inversion
// is undone on entry.
std::uint32_t Crc32(const void* data, std::size_t n, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                // The subtraction gives all ones when the low bit is set and zero otherwise, so
                // the polynomial is applied without a branch.
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace vxmp::formats
