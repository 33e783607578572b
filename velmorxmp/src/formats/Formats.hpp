#pragma once
// Internal to the engine; not installed.
//
// Where each media format keeps its XMP, found by walking the container's own structure
// (box, chunk, segment and frame sizes) and reading only the bytes on the way. A packet that
// sits anywhere else in such a file (a thumbnail's, a poster frame's) is never the file's.
//
// Walkers return the packet's bytes, or nothing when the format's places hold no XMP. A
// structure that cannot be walked (a size past the end of its parent, a size too small to
// hold its own header, a truncated packet) raises kXMPErr_BadFileFormat naming the file;
// a packet over the 1 GiB limit raises kXMPErr_LimitExceeded. Every size is checked against
// the bytes that remain before it is used, and every step moves forward, so no file makes a
// walker read past its end or loop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <velmorxmp/XMP_Const.hpp>

#include "formats/Source.hpp"

namespace vxmp::formats {

// The signatures under which the formats' XMP storage rules keep the packet, each with the NUL
// that ends it in the file: the JPEG APP1 segments of the main packet and of extended XMP, and
// the keyword of the PNG iTXt chunk.
#define VXMP_JPEG_EXTENDED_SIGNATURE "http://ns.adobe.com/xmp/extension/"
#define VXMP_PNG_KEYWORD "XML:com.adobe.xmp"
inline constexpr std::string_view kJpegMainSignature(VXMP_NS_xmp, sizeof VXMP_NS_xmp);
inline constexpr std::string_view kJpegExtendedSignature(VXMP_JPEG_EXTENDED_SIGNATURE,
                                                         sizeof VXMP_JPEG_EXTENDED_SIGNATURE);
inline constexpr std::string_view kPngKeyword(VXMP_PNG_KEYWORD, sizeof VXMP_PNG_KEYWORD);

enum class Format {
    Unknown,   // no format of this list: the packet wrapper scan
    Sidecar,   // XMP text: x:xmpmeta, or rdf:RDF, or a wrapped packet, is the whole file
    IsoMedia,  // ISO base media and QuickTime: .mp4 .m4v .m4a .mov .3gp
    Riff,      // RIFF, RF64 and BW64: .wav .avi (and .webp)
    Aiff,      // AIFF and AIFC
    Id3,       // an ID3v2.3 or 2.4 tag first: .mp3
    Jpeg,
    Png,
};

// The format, from the file's leading bytes only (never its name).
Format DetectFormat(Reader& r);
// Text whose first character, after a byte order mark and white space, is '<'.
bool LooksLikeXML(Reader& r);
// "ISO base media", "RIFF", ... for messages.
const char* FormatName(Format f);
// Where the format keeps its XMP, for the message when none is there.
const char* XMPPlaces(Format f);

struct FoundPacket {
    std::string bytes;
    std::uint64_t offset = 0;  // of the packet's first byte in the file
};

// The top-level uuid box BE7ACFCB-97A9-42E8-9C71-999491E3AFAC, or moov/udta/XMP_. When a
// file holds both, QuickTime files (major brand 'qt  ', or no ftyp) take XMP_ and the others
// the uuid box; the first box of each kind counts. Sizes may be 64-bit; a box of size 0
// runs to the end of its parent. A top-level box that runs past the end of the file ends
// the walk (a truncated file): what was found before it stands.
std::optional<FoundPacket> FindIsoMediaXMP(Reader& r);
// The first top-level `_PMX` chunk of the RIFF forms WAVE and AVI (and of any AVIX forms that
// follow), `XMP ` for WEBP. RF64 and BW64 take the 64-bit sizes of their ds64 chunk.
std::optional<FoundPacket> FindRiffXMP(Reader& r);
// The first APPL chunk whose application signature is `XMP `.
std::optional<FoundPacket> FindAiffXMP(Reader& r);
// The first PRIV frame whose owner is "XMP", in the ID3v2.3 or 2.4 tag at the start, with
// the tag's or the frame's unsynchronisation undone.
std::optional<FoundPacket> FindId3XMP(Reader& r);
// The first iTXt chunk with the XMP keyword (uncompressed), wrapper or not.
std::optional<FoundPacket> FindPngXMP(Reader& r);
// The first APP1 segment of the XMP namespace before the image data (the main packet).
std::optional<FoundPacket> FindJpegXMP(Reader& r);
// The extended XMP that the main packet names by `guid` (32 hex digits), reassembled from its
// APP1 segments by offset. A part missing, a segment whose offset or full length disagrees
// with the others, or no segment at all raises kXMPErr_BadFileFormat.
std::string ReadJpegExtendedXMP(Reader& r, std::string_view guid);

// Finds the packet of a file of a known format (not Unknown or Sidecar).
std::optional<FoundPacket> FindFormatXMP(Format f, Reader& r);

}  // namespace vxmp::formats
