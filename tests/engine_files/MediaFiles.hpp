#pragma once
// Test helper, not API: small media files built byte by byte, each holding its XMP where its
// format keeps it, and decoy packets (a thumbnail's, a poster frame's) elsewhere.

#include <cstdint>
#include <string>
#include <vector>

namespace files_test {

// A wrapped packet whose xmp:Label is `label`; `extra` goes into the rdf:Description.
std::string Packet(const std::string& label, const std::string& extra = "");
// The same without the packet wrapper: x:xmpmeta alone.
std::string BarePacket(const std::string& label, const std::string& extra = "");

// x:xmpmeta holding one rdf:Description of `props` (namespaces xmp, dc, xmpNote, xmpDM).
std::string Xmpmeta(const std::string& props);
// The packet with spaces added before its trailer, `size` bytes in all.
std::string PadTo(const std::string& packet, std::size_t size);
// UTF-8 text (of the first plane) as UTF-16LE, without a byte order mark.
std::string Utf16LE(const std::string& utf8);

std::string BE16(std::uint32_t v);
std::string BE32(std::uint32_t v);
std::string BE64(std::uint64_t v);
std::string LE32(std::uint32_t v);
std::string LE64(std::uint64_t v);

// ---- ISO base media and QuickTime -------------------------------------------------------
std::string Box(const std::string& type, const std::string& payload);
std::string Box64(const std::string& type, const std::string& payload);    // size 1, 64-bit size
std::string LastBox(const std::string& type, const std::string& payload);  // size 0
std::string Ftyp(const std::string& brand);
std::string XMPUuidBox(const std::string& packet);
// moov holding a movie header and udta/XMP_ (when packet is not empty).
std::string Moov(const std::string& packet);

// ---- RIFF and AIFF ------------------------------------------------------------------------
std::string ChunkLE(const std::string& id, const std::string& data);  // with its pad byte
std::string ChunkBE(const std::string& id, const std::string& data);
std::string Riff(const std::string& form, const std::string& chunks);
// RF64 (or BW64): ds64 first; `dataChunk` is the data chunk's content, written with size
// 0xFFFFFFFF and its real size in ds64.
std::string Rf64(const std::string& id, const std::string& dataChunk, const std::string& after);
std::string Aiff(const std::string& form, const std::string& chunks);

// ---- ID3 ----------------------------------------------------------------------------------
// A frame of version 3 or 4 (sizes plain or synchsafe), format flags as given.
std::string Id3Frame(int version, const std::string& id, const std::string& data,
                     unsigned formatFlags = 0);
// The tag and a few MPEG audio bytes after it; `flags` 0x80 is unsynchronisation, applied
// here to the whole tag (version 3) or to the frames given already unsynchronised (version 4).
std::string Id3File(int version, const std::string& frames, unsigned flags = 0);
// A zero byte after each 0xFF.
std::string Unsync(const std::string& bytes);

// ---- JPEG and PNG -------------------------------------------------------------------------
std::string Segment(unsigned marker, const std::string& data);
std::string App1XMP(const std::string& packet);
// One piece of extended XMP: GUID, full length, offset, data.
std::string App1Extended(const std::string& guid, std::uint32_t fullLength, std::uint32_t offset,
                         const std::string& piece);
// SOI, the segments, a tiny frame and scan holding `imageData`, EOI.
std::string Jpeg(const std::string& segments, const std::string& imageData = "");
std::string PngChunk(const std::string& type, const std::string& data);
std::string ITxt(const std::string& keyword, const std::string& text, bool compressed = false);
// Signature, IHDR, the chunks, IDAT, IEND.
std::string Png(const std::string& chunks);

}  // namespace files_test
