// Media files of each known format, built with decoy packets before and around the one their
// format designates: the designated one is read, whole, and no other; damaged containers are
// refused, naming the file.

#include <string>

#include "FileTest.hpp"
#include "MediaFiles.hpp"
#include "formats/Formats.hpp"

namespace {

using namespace files_test;

// FileTest gives each test a folder of its own, so the cases of one loop can reuse a single file
// name: each write replaces the bytes of the case before.
class Formats : public FileTest {};

// The packets differ only in their xmp:Label, so the label a test reads back tells which packet
// the parser took.
const std::string kReal = Packet("real");
const std::string kDecoy = Packet("decoy");
// A thumbnail or poster frame with its own packet, as cameras and editors embed them.
const std::string kThumbnail = Jpeg(App1XMP(Packet("thumbnail")));

// The tag flag 0x80 makes Id3File unsynchronise everything after the tag header, frame headers
// included. A reader must therefore undo it before it reads frame sizes, or it loses its place.
std::string Id3v23Unsynchronised() {
    // A picture full of 0xFF bytes, and a packet whose frame size has one.
    const std::string picture = Id3Frame(3, "APIC", "\0image/jpeg\0\x03\0" + kThumbnail);
    // The owner "XMP\0" takes 4 bytes and the padded packet 0x2FB, so the frame size is 0x2FF,
    // stored as 00 00 02 FF. The flag bytes 00 00 follow, so Unsync puts an extra 00 after that
    // FF, inside the frame header.
    const std::string priv = Id3Frame(3, "PRIV", std::string("XMP\0", 4) + PadTo(kReal, 0x2FF - 4));
    return Id3File(3, picture + priv, 0x80);
}

// Here only the second frame is unsynchronised, marked by its own format flag 0x02, while the
// tag's flags stay 0. The packet's byte order mark is affected too: FF FE becomes FF 00 FE.
std::string Id3v24FrameUnsynchronised() {
    // U+00FF in UTF-16LE is FF 00, which unsynchronisation turns into FF 00 00.
    const std::string utf16 = Utf16LE(Packet("\xC3\xBF"));
    // Unsync runs before Id3Frame, so the frame size counts the inserted zeros. The first PRIV
    // frame belongs to another owner, and a reader that stops at any PRIV would return the decoy.
    return Id3File(4,
                   Id3Frame(4, "PRIV", std::string("other\0", 6) + kDecoy) +
                       Id3Frame(4, "PRIV", Unsync(std::string("XMP\0", 4) + utf16), 0x02),
                   0);
}

// Most cases place a decoy where a plain search for a packet could meet it. The two cases with
// both a uuid box and XMP_ settle which wins: XMP_ under the brand "qt  ", the uuid box under
// "isom", whichever comes first in the file.
TEST_F(Formats, TheDesignatedPacketAndNoOther) {
    const struct {
        const char* name;
        std::string bytes;
        // The xmp:Label of the packet that must be read. It is "real" except where the case needs
        // a label of its own, such as U+00FF for the UTF-16 frame.
        const char* label;
    } cases[] = {
        {"MP4: uuid box after media data that holds a thumbnail",
         Ftyp("isom") + Moov("") + Box("mdat", kThumbnail + kDecoy) + XMPUuidBox(kReal), "real"},
        {"MP4: 64-bit sizes",
         Ftyp("mp42") + Box64("mdat", kDecoy) + Box64("uuid", XMPUuidBox(kReal).substr(8)), "real"},
        {"MP4: a last box of size 0 after the XMP",
         Ftyp("isom") + XMPUuidBox(kReal) + LastBox("mdat", kThumbnail), "real"},
        {"MOV: moov/udta/XMP_ after media data", Ftyp("qt  ") + Box("mdat", kDecoy) + Moov(kReal),
         "real"},
        {"MOV without ftyp", Box("wide", "") + Box("mdat", kThumbnail) + Moov(kReal), "real"},
        {"MOV: XMP_ before a uuid box", Ftyp("qt  ") + XMPUuidBox(Packet("uuid")) + Moov(kReal),
         "real"},
        {"MP4: the uuid box before XMP_", Ftyp("isom") + Moov(Packet("udta")) + XMPUuidBox(kReal),
         "real"},
        {"WAV: _PMX after chunks of odd size",
         Riff("WAVE", ChunkLE("fmt ", std::string(16, '\1')) + ChunkLE("data", kDecoy + "x") +
                          ChunkLE("_PMX", kReal)),
         "real"},
        {"AVI: _PMX in a second form",
         Riff("AVI ", ChunkLE("LIST", "movi" + kThumbnail)) + Riff("AVIX", ChunkLE("_PMX", kReal)),
         "real"},
        {"RF64: data sized in ds64", Rf64("RF64", kDecoy, ChunkLE("_PMX", kReal)), "real"},
        {"BW64", Rf64("BW64", kThumbnail + "x", ChunkLE("_PMX", kReal)), "real"},
        {"WebP", Riff("WEBP", ChunkLE("VP8 ", kDecoy) + ChunkLE("XMP ", kReal)), "real"},
        {"AIFF: the APPL chunk signed 'XMP '",
         Aiff("AIFF", ChunkBE("SSND", kDecoy) + ChunkBE("APPL", "abcd" + Packet("other app")) +
                          ChunkBE("APPL", "XMP " + kReal)),
         "real"},
        {"AIFC", Aiff("AIFC", ChunkBE("APPL", "XMP " + kReal) + ChunkBE("SSND", kDecoy)), "real"},
        {"MP3: ID3v2.3 PRIV owned by XMP",
         Id3File(3, Id3Frame(3, "APIC", "\0image/jpeg\0\x03\0" + kThumbnail) +
                        Id3Frame(3, "PRIV", std::string("other\0", 6) + kDecoy) +
                        Id3Frame(3, "PRIV", std::string("XMP\0", 4) + kReal)) +
             Packet("audio"),
         "real"},
        {"MP3: ID3v2.3 unsynchronised", Id3v23Unsynchronised(), "real"},
        {"MP3: ID3v2.4, the frame unsynchronised", Id3v24FrameUnsynchronised(), "\xC3\xBF"},
        {"JPEG: after an Exif thumbnail, before image data with a packet",
         Jpeg(Segment(0xE1, std::string("Exif\0\0", 6) + kThumbnail) + App1XMP(kReal), kDecoy),
         "real"},
        {"PNG: iTXt after other texts",
         Png(ITxt("Comment", kDecoy) + PngChunk("tEXt", std::string("k\0", 2) + kDecoy) +
             ITxt(VXMP_PNG_KEYWORD, kReal)),
         "real"},
        {"PNG: iTXt without a wrapper", Png(ITxt(VXMP_PNG_KEYWORD, BarePacket("bare"))), "bare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name says sidecar; the leading bytes say otherwise.
        TXMPMeta meta;
        // An id of -1 means that ParseFromFile raised nothing. The label is still checked below,
        // since reading a decoy would also succeed.
        const Outcome o = ParseOutcome(meta, Write("file.xmp", c.bytes));
        EXPECT_EQ(o.id, -1) << o.message;
        EXPECT_EQ(Label(meta), c.label);
    }
}

// Each file holds one packet, in a place its format does not designate. The plain parse must fail,
// and the same file with kXMP_FileScanFallback must give "decoy", which shows that the packet was
// readable and was left out because of its place.
TEST_F(Formats, NoneWhereTheFormatKeepsItIsAnErrorOrTheScanOnRequest) {
    const struct {
        const char* name;
        std::string bytes;
        // Text the message must contain: the place where this format keeps its XMP.
        const char* places;
    } cases[] = {
        {"MP4", Ftyp("isom") + Moov("") + Box("mdat", kDecoy), "a top-level XMP uuid box"},
        {"WAV", Riff("WAVE", ChunkLE("data", kDecoy)), "_PMX"},
        {"AIFF", Aiff("AIFF", ChunkBE("APPL", "abcd" + kDecoy)), "APPL"},
        {"MP3", Id3File(4, Id3Frame(4, "PRIV", std::string("other\0", 6) + kDecoy)), "PRIV"},
        {"JPEG", Jpeg(Segment(0xE1, std::string("Exif\0\0", 6) + kDecoy)), "APP1"},
        {"PNG", Png(ITxt("Comment", kDecoy)), "iTXt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Write("file", c.bytes);
        TXMPMeta meta;
        const Outcome o = ParseOutcome(meta, p);
        EXPECT_EQ(o.id, kXMPErr_BadXMP) << o.message;
        EXPECT_NE(o.message.find("no XMP packet in '" + p.string() + "'"), std::string::npos)
            << o.message;
        EXPECT_NE(o.message.find(c.places), std::string::npos) << o.message;
        // The same object is parsed into again after the failure, this time with the scan allowed.
        EXPECT_EQ(ParseOutcome(meta, p, kXMP_FileScanFallback).id, -1);
        EXPECT_EQ(Label(meta), "decoy");
    }
}

// Sizes here are wrong on purpose, and the byte offsets in the expected messages follow from the
// layout. A first RIFF or AIFF chunk starts at 12, after id, size and form type. A first JPEG
// segment starts at 2, after FF D8. A chunk given to Png starts at 33, after the 8-byte signature
// and an IHDR chunk of 25 bytes.
TEST_F(Formats, DamagedContainersAreRefusedNamingTheFile) {
    const struct {
        const char* name;
        std::string bytes;
        // Two cases expect -1. In one the XMP comes before the cut, so the damage after it does
        // not matter. In the other the ds64 form size is 2^64 - 8, and adding the 8-byte header
        // wraps it to 0, which must not hide the _PMX chunk.
        XMP_Int32 id;  // -1: read all the same
        // Part of the expected message; not looked at where the id is -1.
        const char* says;
    } cases[] = {
        {"MP4: a box smaller than its header", Ftyp("isom") + BE32(4) + "free",
         kXMPErr_BadFileFormat, "less than its header"},
        {"MP4: a box past the end", Ftyp("isom") + BE32(4000) + "mdat" + kReal,
         kXMPErr_BadFileFormat, "the file is truncated"},
        {"MP4: a 64-bit size past the end", Ftyp("isom") + BE32(1) + "mdat" + BE64(1ull << 62),
         kXMPErr_BadFileFormat, "the file is truncated"},
        {"MP4: udta past the end of moov",
         Ftyp("qt  ") + Box("moov", BE32(4000) + "udta" + Box("XMP_", kDecoy)),
         kXMPErr_BadFileFormat, "runs past the end of the moov box"},
        {"MP4: the XMP found, then the file cut",
         Ftyp("isom") + XMPUuidBox(kReal) + BE32(4000) + "mdat", -1, ""},
        {"WAV: a chunk past the end", "RIFF" + LE32(4012) + "WAVE" + "LIST" + LE32(4000) + kReal,
         kXMPErr_BadFileFormat, "chunk 'LIST' at byte 12 claims 4000 bytes"},
        {"RF64 without ds64", "RF64" + LE32(0xFFFFFFFF) + "WAVE" + ChunkLE("_PMX", kReal),
         kXMPErr_BadFileFormat, "without a ds64 chunk"},
        // A form size that wraps past 2^64 when its header is added: read to the end of the file.
        {"RF64: a ds64 form size of nearly 2^64",
         "RF64" + LE32(0xFFFFFFFF) + "WAVE" +
             ChunkLE("ds64", LE64(~std::uint64_t{7}) + LE64(0) + LE64(0) + LE32(0)) +
             ChunkLE("_PMX", kReal),
         -1, ""},
        {"AIFF: a chunk past the end", Aiff("AIFF", "APPL" + BE32(4000) + "XMP " + kReal),
         kXMPErr_BadFileFormat, "chunk 'APPL' at byte 12"},
        {"ID3: a tag past the end", Id3File(3, "").substr(0, 20), kXMPErr_BadFileFormat,
         "the ID3 tag claims"},
        {"ID3: a frame past the end of the tag",
         Id3File(3, "PRIV" + BE32(4000) + std::string(2, '\0') + "XMP" + std::string(1, '\0')),
         kXMPErr_BadFileFormat, "runs past the end of the tag"},
        {"JPEG: a segment length below 2", "\xFF\xD8" + std::string("\xFF\xE1\x00\x01", 4),
         kXMPErr_BadFileFormat, "JPEG segment at byte 2"},
        {"JPEG: the XMP segment cut", Jpeg(App1XMP(kReal)).substr(0, 100), kXMPErr_BadFileFormat,
         "runs past the end of the file"},
        {"PNG: a chunk past the end", Png(ITxt(VXMP_PNG_KEYWORD, kReal)).substr(0, 80),
         kXMPErr_BadFileFormat, "PNG chunk 'iTXt' at byte 33"},
        {"PNG: compressed XMP", Png(ITxt(VXMP_PNG_KEYWORD, kReal, true)), kXMPErr_BadFileFormat,
         "is compressed"},
        {"PNG: an iTXt header cut short",
         Png(PngChunk("iTXt", std::string(VXMP_PNG_KEYWORD "\0\0\0", 20))), kXMPErr_BadFileFormat,
         "ends inside its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Write("damaged", c.bytes);
        TXMPMeta meta;
        const Outcome o = ParseOutcome(meta, p);
        EXPECT_EQ(o.id, c.id) << o.message;
        // A file that was read has no error message to check, so its label is checked instead.
        if (c.id == -1) {
            EXPECT_EQ(Label(meta), "real");
            continue;
        }
        EXPECT_NE(o.message.find("'" + p.string() + "'"), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
    }
    // On request the scan reads what a damaged file holds.
    TXMPMeta meta;
    // The mdat box claims 4000 bytes and the file ends long before that. This is the kind of
    // damage refused above, but here the scan is asked for.
    const fs::path cut = Write("cut.mp4", Ftyp("isom") + BE32(4000) + "mdat" + kDecoy);
    EXPECT_EQ(ParseOutcome(meta, cut, kXMP_FileScanFallback).id, -1);
    EXPECT_EQ(Label(meta), "decoy");
}

// Extended XMP: the main packet names a GUID; pieces under that GUID, in any order, make up
// a second packet whose properties join the main one's.
class JpegExtended : public FileTest {
  protected:
    // 32 hexadecimal digits. Main and Pieces share it, which ties the extended segments to the
    // main packet.
    static constexpr const char* kGuid = "0123456789ABCDEF0123456789ABCDEF";

    // Another value for `guid` makes a main packet that refers to something the segments do not
    // carry, or to no GUID at all, as "12345" does.
    static std::string Main(const char* guid = kGuid) {
        return Packet("main",
                      std::string("<xmpNote:HasExtendedXMP>") + guid + "</xmpNote:HasExtendedXMP>");
    }
    // 300 markers come to about 23 KB, so each third is near 8 KB and fits a JPEG segment, whose
    // 16-bit length allows 65533 bytes of data.
    static std::string Extended() {
        std::string markers;
        for (int i = 0; i < 300; ++i) {
            markers += "<rdf:li rdf:parseType=\"Resource\"><xmpDM:name>marker " +
                       std::to_string(i) + "</xmpDM:name></rdf:li>";
        }
        return Xmpmeta("<xmpDM:markers><rdf:Seq>" + markers + "</rdf:Seq></xmpDM:markers>");
    }
    // The extended packet cut in three, at the given offsets' order.
    static std::string Pieces(const std::string& ext, std::initializer_list<int> order,
                              std::uint32_t length = 0) {
        // The last piece takes the remainder of the division: 100 bytes would be cut at 0, 33 and
        // 66, into pieces of 33, 33 and 34. Each value in `order` must be 0, 1 or 2, because at[i
        // + 1] is read as the piece's end.
        const std::size_t third = ext.size() / 3;
        const std::size_t at[] = {0, third, 2 * third, ext.size()};
        std::string out;
        for (int i : order) {
            // A `length` of 0 stands for the true size; any other value is written as it is, so
            // that a test can make pieces disagree.
            out += App1Extended(
                kGuid, length != 0 ? length : static_cast<std::uint32_t>(ext.size()),
                static_cast<std::uint32_t>(at[i]), ext.substr(at[i], at[i + 1] - at[i]));
        }
        return out;
    }
};

// The pieces come in the order 2, 0, 1, with the main packet after the first of them, so a reader
// cannot rely on file order or on having seen the GUID already.
TEST_F(JpegExtended, PiecesInAnyOrderAreMerged) {
    const std::string ext = Extended();
    // This segment is complete by its own figures, 10 bytes of 10 from offset 0, but is not XML.
    // Only its GUID keeps it out of the result.
    const std::string stale = App1Extended("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 10, 0, "0123456789");
    const fs::path p =
        Write("photo.jpg", Jpeg(Pieces(ext, {2}) + stale + App1XMP(Main()) + Pieces(ext, {0, 1})));
    TXMPMeta meta;
    meta.ParseFromFile(p.c_str());
    EXPECT_EQ(Label(meta), "main");
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "markers"), 300);
    // The property only links the packets, so it must be gone once they are merged.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpNote, "HasExtendedXMP"));
}

// Each case breaks one condition of the merge. For example, a piece of 4 bytes at offset 2 ends at
// 6, past a full length of 4, and pieces 0 and 2 leave a gap where piece 1 belongs.
TEST_F(JpegExtended, AMissingOrDamagedPartIsAnError) {
    const std::string ext = Extended();
    const struct {
        const char* name;
        std::string segments;
        XMP_Int32 id;
        const char* says;
    } cases[] = {
        {"no piece", App1XMP(Main()), kXMPErr_BadFileFormat, "which the file does not hold"},
        {"a piece missing", App1XMP(Main()) + Pieces(ext, {0, 2}), kXMPErr_BadFileFormat,
         "is incomplete"},
        {"lengths that disagree",
         App1XMP(Main()) + Pieces(ext, {0, 1}) + Pieces(ext, {2}, ext.size() + 1),
         kXMPErr_BadFileFormat, "gives a full length of"},
        {"a piece past the full length", App1XMP(Main()) + App1Extended(kGuid, 4, 2, "abcd"),
         kXMPErr_BadFileFormat, "holds bytes 2 to 6 of 4"},
        {"a full length past the file's size",
         App1XMP(Main()) + App1Extended(kGuid, 0x7FFFFFFF, 0, "abcd"), kXMPErr_BadFileFormat,
         "more than the file holds"},
        {"not a GUID", App1XMP(Main("12345")), kXMPErr_BadFileFormat, "not a GUID"},
        {"the extended packet broken", App1XMP(Main()) + App1Extended(kGuid, 7, 0, "<a></b>"),
         kXMPErr_BadXML, "in the extended XMP 0123456789ABCDEF0123456789ABCDEF of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Write("photo.jpg", Jpeg(c.segments));
        TXMPMeta meta;
        // A label set beforehand shows that a failed parse leaves the object as it was, even
        // though the main packet with its label "main" was readable.
        meta.SetProperty(kXMP_NS_xmp, "Label", "before");
        const Outcome o = ParseOutcome(meta, p);
        EXPECT_EQ(o.id, c.id) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
        EXPECT_NE(o.message.find("'" + p.string() + "'"), std::string::npos) << o.message;
        EXPECT_EQ(Label(meta), "before");
    }
}

}  // namespace
