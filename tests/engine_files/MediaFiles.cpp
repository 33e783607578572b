/*
 * Builds small media files as byte strings, from the inside out: a packet goes into a box, chunk,
 * frame or segment, and these are joined and passed to the function that adds the file's outer
 * header. Sizes are worked out from the payload at each level, so inner parts must be final,
 * padding and unsynchronisation included, before they are wrapped. Arguments are not checked,
 * which lets tests build broken files by cutting the result or joining wrong sizes by hand.
 * Literals that contain zero bytes are given an explicit length, since they would otherwise end at
 * the first zero.
 */
#include "MediaFiles.hpp"

#include "formats/Formats.hpp"

namespace files_test {

namespace {

// `props` goes in unescaped, so it must be well-formed XML and may use only the prefixes declared
// here.
std::string Props(const std::string& props) {
    return "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
           "\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" VXMP_NS_xmp
           "\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmpNote=\"" VXMP_NS_xmpNote
           "\""
           " xmlns:xmpDM=\"" VXMP_NS_xmpDM "\">" +
           props + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

std::string Description(const std::string& label, const std::string& extra) {
    return Props("<xmp:Label>" + label + "</xmp:Label>" + extra);
}

// The bitwise CRC-32 that PNG uses. 0 - (c & 1) is all ones when the low bit is set and 0
// otherwise, so the polynomial is applied only when a 1 is shifted out.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
    }
    return c ^ 0xFFFFFFFF;
}

// Seven bits go in each byte, so no byte reaches 0x80: 300 is 2 * 128 + 44 and becomes 00 00 02
// 2C. Values of 2^28 and above lose their high bits.
std::string Synchsafe(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[3 - i] = static_cast<char>((v >> (7 * i)) & 0x7F);
    }
    return s;
}

}  // namespace

std::string Packet(const std::string& label, const std::string& extra) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
           Description(label, extra) + "\n<?xpacket end=\"w\"?>";
}

std::string BarePacket(const std::string& label, const std::string& extra) {
    return Description(label, extra);
}

std::string Xmpmeta(const std::string& props) {
    return Props(props);
}

// The spaces go before the trailer, so they count as part of the packet. The packet must have a
// trailer and be no longer than `size`, as the subtraction is unsigned.
std::string PadTo(const std::string& packet, std::size_t size) {
    const std::size_t trailer = packet.rfind("<?xpacket end");
    std::string out = packet;
    out.insert(trailer, std::string(size - packet.size(), ' '));
    return out;
}

// Handles sequences of one to three bytes, up to U+FFFF; there are no surrogate pairs. C3 BF gives
// 3 << 6 | 0x3F = 0xFF, written as FF 00.
std::string Utf16LE(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        std::size_t n = 1;
        if (c >= 0xE0) {
            cp = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0) {
            cp = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        out.push_back(static_cast<char>(cp & 0xFF));
        out.push_back(static_cast<char>(cp >> 8));
        i += n;
    }
    return out;
}

std::string BE16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string BE32(std::uint32_t v) {
    return BE16(v >> 16) + BE16(v & 0xFFFF);
}
std::string BE64(std::uint64_t v) {
    return BE32(static_cast<std::uint32_t>(v >> 32)) + BE32(static_cast<std::uint32_t>(v));
}
std::string LE32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
std::string LE64(std::uint64_t v) {
    return LE32(static_cast<std::uint32_t>(v)) + LE32(static_cast<std::uint32_t>(v >> 32));
}

// The size includes the 8 bytes of size and type, so an empty box has size 8.
std::string Box(const std::string& type, const std::string& payload) {
    return BE32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
std::string Box64(const std::string& type, const std::string& payload) {
    // A 32-bit size of 1 says that a 64-bit size follows the type, which makes the header 16
    // bytes.
    return BE32(1) + type + BE64(16 + payload.size()) + payload;
}
std::string LastBox(const std::string& type, const std::string& payload) {
    // Size 0 means that the box runs to the end of the file, so nothing may be appended after it.
    return BE32(0) + type + payload;
}
std::string Ftyp(const std::string& brand) {
    return Box("ftyp", brand + BE32(0) + brand);
}
std::string XMPUuidBox(const std::string& packet) {
    return Box("uuid",
               std::string("\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16) +
                   packet);
}
// An empty packet gives a movie without udta. The mvhd payload comes to 100 bytes, the length of
// its version 0 layout.
std::string Moov(const std::string& packet) {
    // Version and flags, times, time scale, duration, rate, volume, reserved, matrix,
    // pre-defined, next track.
    const std::string mvhd = Box(
        "mvhd", std::string(12, '\0') + BE32(1000) + BE32(0) + BE32(0x10000) + BE16(0x100) +
                    std::string(10, '\0') + BE32(0x10000) + std::string(12, '\0') + BE32(0x10000) +
                    std::string(12, '\0') + BE32(0x40000000) + std::string(24, '\0') + BE32(1));
    return Box("moov", mvhd + (packet.empty() ? "" : Box("udta", Box("XMP_", packet) + BE32(0))));
}

// The size leaves out the pad byte: 3 bytes of data are stored with size 3 and take 12 bytes in
// all, header and padding included.
std::string ChunkLE(const std::string& id, const std::string& data) {
    return id + LE32(static_cast<std::uint32_t>(data.size())) + data +
           (data.size() % 2 != 0 ? std::string(1, '\0') : "");
}
std::string ChunkBE(const std::string& id, const std::string& data) {
    return id + BE32(static_cast<std::uint32_t>(data.size())) + data +
           (data.size() % 2 != 0 ? std::string(1, '\0') : "");
}
std::string Riff(const std::string& form, const std::string& chunks) {
    // The form size counts the 4-byte form type and the chunks, but not the 8 bytes before them.
    return "RIFF" + LE32(static_cast<std::uint32_t>(4 + chunks.size())) + form + chunks;
}
std::string Rf64(const std::string& id, const std::string& dataChunk, const std::string& after) {
    const std::string data = "data" + LE32(0xFFFFFFFF) + dataChunk +
                             (dataChunk.size() % 2 != 0 ? std::string(1, '\0') : "");
    // The form size depends on the length of ds64 itself, so the chunk is first built with 0 in
    // that field. The real value then replaces those 8 bytes, and the body stays 28 bytes long.
    const std::string ds64Body = LE64(0) + LE64(dataChunk.size()) + LE64(0) + LE32(0);
    const std::string ds64 = ChunkLE("ds64", ds64Body);
    const std::uint64_t riffSize = 4 + ds64.size() + data.size() + after.size();
    std::string body = ds64Body;
    body.replace(0, 8, LE64(riffSize));
    return id + LE32(0xFFFFFFFF) + "WAVE" + ChunkLE("ds64", body) + data + after;
}
std::string Aiff(const std::string& form, const std::string& chunks) {
    return "FORM" + BE32(static_cast<std::uint32_t>(4 + chunks.size())) + form + chunks;
}

// Version 3 stores a plain size and others a synchsafe one: 300 is 00 00 01 2C in version 3 and 00
// 00 02 2C in version 4.
std::string Id3Frame(int version, const std::string& id, const std::string& data,
                     unsigned formatFlags) {
    const auto size = static_cast<std::uint32_t>(data.size());
    return id + (version == 3 ? BE32(size) : Synchsafe(size)) + std::string(1, '\0') +
           static_cast<char>(formatFlags) + data;
}
std::string Id3File(int version, const std::string& frames, unsigned flags) {
    std::string body = frames + std::string(16, '\0');  // padding
    if (version == 3 && (flags & 0x80) != 0) {
        // This must come before the size is taken, because the tag size counts the inserted zeros.
        // For other versions, callers unsynchronise single frames themselves.
        body = Unsync(body);
    }
    return "ID3" + std::string(1, static_cast<char>(version)) + std::string(1, '\0') +
           static_cast<char>(flags) + Synchsafe(static_cast<std::uint32_t>(body.size())) + body +
           std::string("\xFF\xFB\x90\x00", 4) + std::string(60, '\0');
}
std::string Unsync(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // A zero goes in after FF where the next byte could complete an MPEG sync or is itself 00,
        // and at the end, where the next byte is unknown. FF E1 becomes FF 00 E1, while FF D8
        // stays.
        if (static_cast<unsigned char>(bytes[i]) == 0xFF &&
            (i + 1 == bytes.size() || static_cast<unsigned char>(bytes[i + 1]) >= 0xE0 ||
             bytes[i + 1] == '\0')) {
            out.push_back('\0');
        }
    }
    return out;
}

std::string Segment(unsigned marker, const std::string& data) {
    // The length counts its own two bytes but not the marker.
    return std::string(1, '\xFF') + static_cast<char>(marker) +
           BE16(static_cast<std::uint32_t>(data.size() + 2)) + data;
}
std::string App1XMP(const std::string& packet) {
    return Segment(0xE1, std::string(vxmp::formats::kJpegMainSignature) + packet);
}
// `fullLength` and `offset` describe the whole extended packet, not this piece, and are written as
// given even if they do not fit it.
std::string App1Extended(const std::string& guid, std::uint32_t fullLength, std::uint32_t offset,
                         const std::string& piece) {
    return Segment(0xE1, std::string(vxmp::formats::kJpegExtendedSignature) + guid +
                             BE32(fullLength) + BE32(offset) + piece);
}
// `segments` land before the frame header and `imageData` after the scan header, where a reader of
// metadata segments should no longer look.
std::string Jpeg(const std::string& segments, const std::string& imageData) {
    const std::string sof = Segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9));
    const std::string sos = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    return "\xFF\xD8" + Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)) +
           segments + sof + sos + imageData + "\x12\x34\xFF\xD9";
}
std::string PngChunk(const std::string& type, const std::string& data) {
    // The length covers the data alone, the CRC the type and data.
    return BE32(static_cast<std::uint32_t>(data.size())) + type + data + BE32(Crc32(type + data));
}
std::string ITxt(const std::string& keyword, const std::string& text, bool compressed) {
    // The three zeros are the compression method and the ends of an empty language tag and
    // translated keyword. `compressed` only sets the flag; the text stays plain.
    return PngChunk("iTXt", keyword + std::string(1, '\0') + (compressed ? '\x01' : '\0') +
                                std::string(3, '\0') + text);
}
// A 1 by 1 image; `chunks` go between IHDR and IDAT.
std::string Png(const std::string& chunks) {
    return "\x89PNG\r\n\x1A\n" +
           PngChunk("IHDR", BE32(1) + BE32(1) + std::string("\x08\x00\x00\x00\x00", 5)) + chunks +
           PngChunk("IDAT",
                    std::string("\x78\x01\x01\x02\x00\xFD\xFF\x00\x00\x00\x02\x00\x01", 13)) +
           PngChunk("IEND", "");
}

}  // namespace files_test
