// Writing the XMP of JPEG files: the main packet in an APP1 segment of the XMP namespace and,
// when it does not fit one segment, the largest top-level properties moved into extended
// XMP, named from the main packet by xmpNote:HasExtendedXMP (the MD5 of the extended
// packet) and split over APP1 extension segments.
//
// A main packet that fits its old segment, with no extended XMP before or after, is written
// in place. Otherwise the segments are replaced where the main one was (after the JFIF and
// Exif segments when there was none), the old extended segments dropped, and the image data
// moves: a rewrite. Every other segment stays byte for byte.

#include <algorithm>
#include <cstring>
#include <vector>

#include <velmorxmp/TXMPIterator.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "common/Md5.hpp"
#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

constexpr std::size_t kMaxSegmentData = 65533;  // a segment's length field counts itself
constexpr std::size_t kMaxMainPacket = kMaxSegmentData - kJpegMainSignature.size();
constexpr std::size_t kGuidChars = 32;
constexpr std::size_t kMaxPiece = kMaxSegmentData - kJpegExtendedSignature.size() - kGuidChars - 8;

struct JpegSegment {
    std::uint64_t at = 0;  // of the marker
    unsigned marker = 0;
    std::uint64_t size = 0;  // marker and length included
    std::uint64_t data = 0;
};

std::vector<JpegSegment> Segments(Reader& r) {
    std::vector<JpegSegment> out;
    std::uint64_t at = 2;
    for (;;) {
        const unsigned char* p = r.Peek(at, 2);
        if (p == nullptr) {
            Damaged(r.Src(),
                    "the file ends at byte " + std::to_string(at) + " before the image data");
        }
        if (p[0] != 0xFF) {
            Damaged(r.Src(), "no JPEG marker at byte " + std::to_string(at));
        }
        const unsigned marker = p[1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            out.push_back(JpegSegment{at, marker, 0, at});
            return out;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const unsigned char* len = r.Peek(at + 2, 2);
        if (len == nullptr || BE16(len) < 2 || at + 2 + BE16(len) > r.Size()) {
            Damaged(r.Src(), "the file is truncated: JPEG segment at byte " + std::to_string(at) +
                                 " runs past the end of the file");
        }
        out.push_back(JpegSegment{at, marker, 2u + BE16(len), at + 4});
        at += 2u + BE16(len);
    }
}

bool Signed(Reader& r, const JpegSegment& s, std::string_view sig) {
    const unsigned char* p =
        s.marker == 0xE1 && s.size >= 4 + sig.size() ? r.Peek(s.data, sig.size()) : nullptr;
    return p != nullptr && std::memcmp(p, sig.data(), sig.size()) == 0;
}

std::string SegmentBytes(const std::string& data) {
    return "\xFF\xE1" + PutBE32(static_cast<std::uint32_t>(data.size() + 2)).substr(2) + data;
}

// The main packet that fits a segment, and the extended packet it names (empty when none).
struct Split {
    std::string main;
    std::string extended;
    std::string guid;
};

std::size_t LeastOf(const TXMPMeta& meta, XMP_OptionBits options) {
    return MediaPacket(meta, options, 1).Least();
}

Split SplitPacket(const MediaPacket& packet) {
    Split out;
    if (packet.Least() <= kMaxMainPacket) {
        out.main = packet.Padded().size() <= kMaxMainPacket ? packet.Padded()
                                                            : packet.Exactly(kMaxMainPacket);
        return out;
    }
    const TXMPMeta& meta = packet.Meta();
    const XMP_OptionBits options = packet.Options();
    // Every top-level property with the size it takes alone, largest first.
    struct Prop {
        std::string ns;
        std::string path;
        std::size_t size;
    };
    std::vector<Prop> props;
    TXMPIterator schemas(meta, kXMP_IterJustChildren);
    std::string ns;
    while (schemas.Next(&ns)) {
        TXMPIterator inSchema(meta, ns.c_str(), kXMP_IterJustChildren);
        std::string path;
        while (inSchema.Next(nullptr, &path)) {
            TXMPMeta alone;
            TXMPMeta::DuplicateSubtree(meta, &alone, ns.c_str(), path.c_str(), ns.c_str(),
                                       path.c_str(), 0);
            std::string text;
            alone.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
            props.push_back(Prop{ns, path, text.size()});
        }
    }
    std::stable_sort(props.begin(), props.end(),
                     [](const Prop& a, const Prop& b) { return a.size > b.size; });
    std::string prefix;
    TXMPMeta::RegisterNamespace(kXMP_NS_xmpNote, "xmpNote", &prefix);
    TXMPMeta main = meta.Clone();
    TXMPMeta extended;
    const std::string placeholder(kGuidChars, '0');
    main.SetProperty(kXMP_NS_xmpNote, "HasExtendedXMP", placeholder.c_str());
    for (const Prop& p : props) {
        if (LeastOf(main, options) <= kMaxMainPacket) {
            break;
        }
        if (p.ns == kXMP_NS_xmpNote && p.path.find("HasExtendedXMP") != std::string::npos) {
            continue;
        }
        TXMPMeta::DuplicateSubtree(meta, &extended, p.ns.c_str(), p.path.c_str(), p.ns.c_str(),
                                   p.path.c_str(), 0);
        main.DeleteProperty(p.ns.c_str(), p.path.c_str());
    }
    extended.SerializeToBuffer(&out.extended, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat |
                                                  (options & kXMP_OmitAllFormatting));
    out.guid = Md5Hex(out.extended);
    main.SetProperty(kXMP_NS_xmpNote, "HasExtendedXMP", out.guid.c_str());
    const MediaPacket mainPacket(main, options, 0);
    out.main = mainPacket.Padded().size() <= kMaxMainPacket ? mainPacket.Padded()
                                                            : mainPacket.Exactly(kMaxMainPacket);
    return out;
}

}  // namespace

void WriteJpegXMP(Reader& r, const MediaPacket& packet, Layout* out) {
    const std::vector<JpegSegment> segments = Segments(r);
    const JpegSegment* main = nullptr;
    std::vector<const JpegSegment*> extended;
    for (const JpegSegment& s : segments) {
        if (!main && Signed(r, s, kJpegMainSignature)) {
            main = &s;
        } else if (Signed(r, s, kJpegExtendedSignature)) {
            extended.push_back(&s);
        }
    }
    const Split split = SplitPacket(packet);
    if (main != nullptr && extended.empty() && split.extended.empty()) {
        const std::uint64_t slot = main->size - 4 - kJpegMainSignature.size();
        if (packet.Least() <= slot) {
            out->Replace(main->data + kJpegMainSignature.size(),
                         packet.Exactly(static_cast<std::size_t>(slot)));
            return;
        }
    }
    std::string bytes = SegmentBytes(std::string(kJpegMainSignature) + split.main);
    for (std::size_t offset = 0; offset < split.extended.size(); offset += kMaxPiece) {
        bytes += SegmentBytes(std::string(kJpegExtendedSignature) + split.guid +
                              PutBE32(static_cast<std::uint32_t>(split.extended.size())) +
                              PutBE32(static_cast<std::uint32_t>(offset)) +
                              split.extended.substr(offset, kMaxPiece));
    }
    for (const JpegSegment* s : extended) {
        out->Replace(s->at, s->size, std::string());
    }
    if (main != nullptr) {
        out->Replace(main->at, main->size, std::move(bytes));
        return;
    }
    // After the JFIF and Exif segments that lead the file, where readers look first.
    std::uint64_t at = 2;
    for (const JpegSegment& s : segments) {
        const bool exif = s.marker == 0xE1 && Signed(r, s, std::string_view("Exif\0", 5));
        if (s.marker != 0xE0 && !exif) {
            at = s.at;
            break;
        }
    }
    out->Insert(at, std::move(bytes));
}

}  // namespace vxmp::formats
