// File reads: what is refused before it is opened, errors that name the file, and files of
// any size.

#include <sys/stat.h>

#include <string>

#include "FileTest.hpp"
#include "MediaFiles.hpp"

namespace {

using namespace files_test;

// Writes small files into the test folder, reads them into a TXMPMeta, and checks either the label
// that arrives or the error's number and text. In the error table the object is given the label
// "before" first, so a failed read that had already changed it would show. The large files are a
// written head, a hole and an appended tail, which lets a read reach offsets past 4 GiB without
// using that much disk.
class FileRead : public FileTest {};

TEST_F(FileRead, ErrorsNameTheFileAndLeaveTheObjectAlone) {
    ::mkfifo((dir_ / "pipe.xmp").c_str(), 0644);
    fs::create_symlink("/dev/null", dir_ / "device.xmp");
    fs::create_directories(dir_ / "folder.xmp");
    const std::string unclosed = "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
                                 "\">\n<rdf:RDF "
                                 "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    // The files are written while the table is built, so they exist before the loop starts. In
    // bad.bin the four bytes of DATA put the packet at byte 4; in cut.mp4 the mdat box claims 100
    // bytes, but 9 are there.
    const struct {
        fs::path path;
        XMP_Int32 id;
        std::string says;
    } cases[] = {
        {dir_ / "missing.xmp", kXMPErr_FileIO, "cannot open"},
        {dir_ / "folder.xmp", kXMPErr_FileIO, "is a folder, not a regular file"},
        {dir_ / "pipe.xmp", kXMPErr_FileIO, "is a FIFO, not a regular file"},
        {dir_ / "device.xmp", kXMPErr_FileIO, "is a character device"},
        {Write("empty.xmp", ""), kXMPErr_BadXMP,
         "no XMP packet in '" + (dir_ / "empty.xmp").string() + "': the file is empty"},
        {Write("empty.jpg", ""), kXMPErr_BadXMP, "the file is empty"},
        {Write("bad.xmp", unclosed), kXMPErr_BadXML, "bad XML at line 2, column"},
        {Write("doctype.xmp", "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n" +
                                  BarePacket("behind")),
         kXMPErr_BadXML, "DOCTYPE"},
        {Write("bad.bin", "DATA" + Packet("x", "<xmp:a></xmp:b>")), kXMPErr_BadXML,
         "in the XMP packet at byte 4 of"},
        {Write("none.wav", Riff("WAVE", ChunkLE("data", Packet("decoy")))), kXMPErr_BadXMP,
         "the RIFF file has none in a top-level _PMX chunk"},
        {Write("cut.mp4", Ftyp("isom") + BE32(100) + "mdat" + "x"), kXMPErr_BadFileFormat,
         "the file is truncated: box 'mdat' at byte 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Label", "before");
        const Outcome o = ParseOutcome(meta, c.path);
        EXPECT_EQ(o.id, c.id) << o.message;
        EXPECT_NE(o.message.find("'" + c.path.string() + "'"), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
        EXPECT_EQ(Label(meta), "before");
    }
}

TEST_F(FileRead, AFifoIsRefusedWithoutWaitingForAWriter) {
    const fs::path fifo = dir_ / "clip.xmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO for reading normally blocks until some process opens it for writing. The
    // parse runs under a time limit, so a read that waits fails the test instead of hanging it.
    EXPECT_TRUE(ExitsCleanlyWithin(10, [&] {
        TXMPMeta meta;
        return ParseOutcome(meta, fifo).id == kXMPErr_FileIO;
    }));
}

TEST_F(FileRead, XMPTextIsReadWholeWhateverItsName) {
    for (const char* name : {"clip.XMP", "notes.txt", "no-extension"}) {
        SCOPED_TRACE(name);
        TXMPMeta meta;
        meta.ParseFromFile(Write(name, "\xEF\xBB\xBF\n" + BarePacket("side")).c_str());
        EXPECT_EQ(Label(meta), "side");
    }
}

// Sparse files: the sizes are real, the disk holds almost nothing.
TEST_F(FileRead, SizesFarOverTheOldLimit) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const auto sparse = [&](const std::string& name, const std::string& head, std::uint64_t hole,
                            const std::string& tail) {
        const fs::path p = Write(name, head);
        // Growing the file leaves a hole that reads as zeros; append mode then puts the tail after
        // it, at head.size() + hole.
        fs::resize_file(p, head.size() + hole);
        std::ofstream(p, std::ios::binary | std::ios::app) << tail;
        return p;
    };
    TXMPMeta meta;
    // A 5 GiB movie whose XMP follows its media data.
    const std::uint64_t media = 5 * kGiB;
    // A 32-bit size of 1 says that a 64-bit size follows the type, since 5 GiB does not fit in 32
    // bits. The size counts its own header, 4 + 4 + 8 = 16 bytes.
    const std::string mdat = BE32(1) + "mdat" + BE64(16 + media);
    meta.ParseFromFile(
        sparse("long.mp4", Ftyp("isom") + mdat, media, XMPUuidBox(Packet("after"))).c_str());
    EXPECT_EQ(Label(meta), "after");
    // A file of no known format, scanned to its end.
    meta.ParseFromFile(sparse("long.bin", "DATA", kGiB + 4096, Packet("scanned")).c_str());
    EXPECT_EQ(Label(meta), "scanned");
    // The packet itself keeps its limit, refused before it is read.
    const std::string huge =
        BE32(1) + "uuid" + BE64(16 + 16 + 2 * kGiB) + XMPUuidBox("").substr(8, 16);
    // The hole supplies the 2 GiB the box claims, so the box is not truncated and its size is what
    // gets refused. The claim also counts the 16 header bytes and the 16-byte id cut from an empty
    // XMP box.
    const fs::path claim = sparse("claim.mp4", Ftyp("isom") + huge, 2 * kGiB, "");
    const Outcome o = ParseOutcome(meta, claim);
    EXPECT_EQ(o.id, kXMPErr_LimitExceeded) << o.message;
    EXPECT_NE(o.message.find(claim.string()), std::string::npos) << o.message;
    // XMP text over the limit is refused unread.
    const fs::path side = sparse("huge.xmp", BarePacket("big"), kGiB, "");
    EXPECT_EQ(ParseOutcome(meta, side).id, kXMPErr_LimitExceeded);
}

}  // namespace
