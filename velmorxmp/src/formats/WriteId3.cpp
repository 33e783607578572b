// Writing the XMP of MP3 files: a PRIV frame owned by "XMP" in the ID3v2 tag at the start;
// MPEG audio without a tag gains an ID3v2.3 tag holding only that frame.
//
// Our frame is rewritten in place when the packet fits it, or when it can grow into the
// tag's padding (the frames after it move up, each byte for byte); otherwise the tag grows,
// which moves the audio: a rewrite. Other frames are never decoded, only walked.

#include <algorithm>
#include <cstring>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

constexpr std::uint64_t kHeader = 10;
constexpr std::uint64_t kFrameHeader = 10;
constexpr std::string_view kOwner("XMP\0", 4);
constexpr std::uint64_t kMaxTag = (1u << 28) - 1;  // what a synchsafe size holds
// Bytes of other frames moved up in memory to make room in the padding.
constexpr std::uint64_t kMaxMovedFrames = 64u << 20;

std::uint32_t Synchsafe(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0] & 0x7F) << 21 |
           static_cast<std::uint32_t>(p[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

std::string PutSynchsafe(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[3 - i] = static_cast<char>((v >> (7 * i)) & 0x7F);
    }
    return s;
}

std::string Frame(int version, const std::string& packet) {
    const std::uint64_t size = kOwner.size() + packet.size();
    return "PRIV" +
           (version == 4 ? PutSynchsafe(static_cast<std::uint32_t>(size))
                         : PutBE32(static_cast<std::uint32_t>(size))) +
           std::string(2, '\0') + std::string(kOwner) + packet;
}

struct Frame3 {
    std::uint64_t at = 0;
    std::uint64_t size = 0;  // header included
    bool ours = false;
};

}  // namespace

bool IsBareMpegAudio(Reader& r) {
    const unsigned char* p = r.Peek(0, 4);
    return p != nullptr && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 1) & 3) != 0 &&
           (p[2] >> 4) != 0xF && ((p[2] >> 2) & 3) != 3;
}

void WriteId3XMP(Reader& r, const MediaPacket& packet, Layout* out) {
    if (IsBareMpegAudio(r)) {
        const std::string frame = Frame(3, packet.Padded());
        out->Insert(0, std::string("ID3\x03\x00\x00", 6) +
                           PutSynchsafe(static_cast<std::uint32_t>(frame.size())) + frame);
        return;
    }
    const unsigned char* h = r.Peek(0, kHeader);
    const int version = h[3];
    const unsigned flags = h[5];
    const std::uint64_t tagSize = Synchsafe(h + 6);
    const std::uint64_t tagEnd = kHeader + tagSize;
    const bool footer = version == 4 && (flags & 0x10) != 0;
    if (tagSize > r.Size() - kHeader || (footer && r.Size() - tagEnd < 10)) {
        Damaged(r.Src(), "the file is truncated: the ID3 tag claims " + std::to_string(tagSize) +
                             " bytes, " + std::to_string(r.Size() - kHeader) + " remain");
    }
    if (version == 3 && (flags & 0x80) != 0) {
        Damaged(r.Src(),
                "an ID3v2.3 tag unsynchronised as a whole, whose frames cannot be "
                "rewritten one by one");
    }
    std::uint64_t at = kHeader;
    if ((flags & 0x40) != 0) {
        const unsigned char* e = r.Peek(at, 4);
        // 2.4 counts the size field in the size; one that says less is read as the field alone.
        const std::uint64_t size = e == nullptr   ? 0
                                   : version == 3 ? 4 + BE32(e)
                                                  : std::max<std::uint64_t>(4, Synchsafe(e));
        if (e == nullptr || size > tagEnd - at) {
            Damaged(r.Src(), "the ID3 tag ends inside its extended header");
        }
        at += size;
    }
    std::vector<Frame3> frames;
    while (at + kFrameHeader <= tagEnd) {
        const unsigned char* f = r.Peek(at, kFrameHeader);
        if (f[0] == '\0') {
            break;  // padding
        }
        const bool safe = (f[4] | f[5] | f[6] | f[7]) < 0x80;
        const std::uint64_t size = version == 4 && safe ? Synchsafe(f + 4) : BE32(f + 4);
        if (size > tagEnd - at - kFrameHeader) {
            Damaged(r.Src(), "ID3 frame '" + FourCC(f) + "' at byte " + std::to_string(at) +
                                 " runs past the end of the tag");
        }
        Frame3 fr{at, kFrameHeader + size, false};
        if (std::memcmp(f, "PRIV", 4) == 0) {
            const unsigned format = f[9];
            const unsigned compressed = version == 3 ? format & 0xC0 : format & 0x0C;
            const std::uint64_t skip =
                version == 3 ? ((format & 0x20) != 0 ? 1 : 0)
                             : ((format & 0x40) != 0 ? 1 : 0) + ((format & 0x01) != 0 ? 4 : 0);
            const unsigned char* owner =
                size >= skip + 4 ? r.Peek(at + kFrameHeader + skip, 4) : nullptr;
            fr.ours =
                compressed == 0 && owner != nullptr && std::memcmp(owner, kOwner.data(), 4) == 0 &&
                std::none_of(frames.begin(), frames.end(), [](const Frame3& x) { return x.ours; });
        }
        frames.push_back(fr);
        at += fr.size;
    }
    const std::uint64_t framesEnd = at;
    const std::uint64_t overhead = kFrameHeader + kOwner.size();
    const auto mine =
        std::find_if(frames.begin(), frames.end(), [](const Frame3& f) { return f.ours; });

    const auto setTagSize = [&](std::uint64_t size) {
        if (size > kMaxTag) {
            throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: the ID3 tag of '" +
                                                       r.Src().Name() + "' would pass 256 MiB");
        }
        out->Replace(6, PutSynchsafe(static_cast<std::uint32_t>(size)));
        if (footer) {
            std::string foot(reinterpret_cast<const char*>(h), 6);
            foot[0] = '3';
            foot[1] = 'D';
            foot[2] = 'I';
            out->Replace(tagEnd, foot + PutSynchsafe(static_cast<std::uint32_t>(size)));
        }
    };

    if (mine != frames.end()) {
        const Frame3 x = *mine;
        // Its own frame.
        if (x.size >= overhead && packet.Least() <= x.size - overhead) {
            out->Replace(
                x.at, Frame(version, packet.Exactly(static_cast<std::size_t>(x.size - overhead))));
            return;
        }
        // Into the padding, the frames after it moved up before it.
        const std::uint64_t after = framesEnd - (x.at + x.size);
        if (after <= kMaxMovedFrames && tagEnd - x.at >= after + overhead) {
            if (const std::optional<std::string> p =
                    packet.ForRoom(tagEnd - x.at - after - overhead, 0)) {
                std::string bytes =
                    r.Take(x.at + x.size, after, "the ID3 frames") + Frame(version, *p);
                const std::uint64_t oldEnd = after == 0 ? x.at + x.size : framesEnd;
                // Old frame bytes left behind become padding again.
                if (x.at + bytes.size() < oldEnd) {
                    bytes.append(static_cast<std::size_t>(oldEnd - x.at - bytes.size()), '\0');
                }
                out->Replace(x.at, bytes);
                return;
            }
        }
        const std::string frame = Frame(version, packet.Padded());
        out->Replace(x.at, x.size, frame);
        setTagSize(tagSize - x.size + frame.size());
        return;
    }
    if (tagEnd - framesEnd >= overhead) {
        if (const std::optional<std::string> p = packet.ForRoom(tagEnd - framesEnd - overhead, 0)) {
            out->Replace(framesEnd, Frame(version, *p));
            return;
        }
    }
    const std::string frame = Frame(version, packet.Padded());
    out->Insert(framesEnd, frame);
    setTagSize(tagSize + frame.size());
}

}  // namespace vxmp::formats
