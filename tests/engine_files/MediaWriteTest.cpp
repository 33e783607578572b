// Writing the XMP into media files: each format takes the packet in place, at the end or by
// a rewrite as its layout allows, reads it back, and keeps its media; what cannot be written
// is refused and leaves the file as it was.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "FileTest.hpp"
#include "MediaFiles.hpp"
#include "common/Md5.hpp"
#include "formats/Formats.hpp"

namespace {

using namespace files_test;

// The fixture adds nothing to FileTest. Each test gets its own empty folder, which is why the
// tests below can compare Names(dir_) with a complete list and so notice any stray file.
class MediaWrite : public FileTest {};

// 330 bytes: an even length, so a RIFF or AIFF chunk holding just this needs no pad byte, and no
// 0xFF among them, so inside a JPEG scan it cannot be taken for a marker.
const std::string kMedia = "\x01MEDIA-SAMPLES-THAT-MUST-STAY\x02" + std::string(300, '\x7F');

// `extra` is a lower bound on how much the serialized packet grows, since that many letters go
// into a second property. With 0 the property is left out, not set to an empty string.
TXMPMeta WithLabel(const std::string& label, std::size_t extra = 0) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", label.c_str());
    if (extra > 0) {
        meta.SetProperty(kXMP_NS_xmp, "Nickname", std::string(extra, 'n').c_str());
    }
    return meta;
}

// Comparing these words instead of the enum values makes a failed expectation readable. Any value
// besides the first two comes out as "rewritten".
std::string WayName(XMP_MediaWrite w) {
    return w == kXMP_WroteInPlace ? "in place" : w == kXMP_WroteAtEnd ? "at the end" : "rewritten";
}

// A movie whose one chunk offset (stco, or co64) points at kMedia in the mdat after it.
std::string FastStartMovie(const std::string& brand, bool co64) {
    // The offset is written in a fixed width, 4 or 8 bytes, so the box has the same length
    // whatever offset is passed; the two calls below rely on that. The table is version and flags,
    // an entry count of 1, then the entry. substr(8) drops the size and type of the ready-made
    // moov, so that its content can go into a new, larger one.
    const auto moovWith = [&](std::uint64_t offset) {
        const std::string table =
            co64 ? Box("co64", BE32(0) + BE32(1) + BE64(offset))
                 : Box("stco", BE32(0) + BE32(1) + BE32(static_cast<std::uint32_t>(offset)));
        // The movie header of Moov(""), and one track's sample table.
        return Box("moov",
                   Moov("").substr(8) + Box("trak", Box("mdia", Box("minf", Box("stbl", table)))));
    };
    const std::string head = Ftyp(brand);
    // A trial box with offset 0 gives the length of moov; the last 8 are the size and type of
    // mdat. With a 20-byte head and a 200-byte moov, the media would start at 228.
    const std::uint64_t offset = head.size() + moovWith(0).size() + 8;
    return head + moovWith(offset) + Box("mdat", kMedia);
}

// Three packets go into the same file one after another: a short one, one at least 6000 bytes
// larger, and a short one again. Each step starts from what the step before left, so the expected
// ways hold only in this order. The third fits into the room the second took, hence in place
// throughout.
TEST_F(MediaWrite, EachFormatTakesThePacketTheWayItsLayoutAllows) {
    // An old packet smaller than any new one.
    const std::string small = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const std::string vp8l = ChunkLE("VP8L", std::string("\x2F\x00\x00\x00\x10", 5) + kMedia);
    // The explicit lengths here and in the line above keep the zero bytes; without them the string
    // would end at the first one.
    const std::string vp8x = ChunkLE("VP8X", std::string("\0\0\0\0\0\0\0\0\0\0", 10)) + vp8l;
    const std::string aiffComm = ChunkBE("COMM", std::string(18, '\0'));
    const struct {
        const char* name;
        std::string bytes;
        // The expected way of each of the three writes. Padding of 12000 bytes right after the old
        // packet has room even for the second one, so those cases stay in place. The simple WebP
        // is rewritten once to gain its VP8X chunk, and after that a larger packet can go at the
        // end.
        XMP_MediaWrite first, bigger, smaller;
    } cases[] = {
        {"MP4, moov first, no XMP", Ftyp("isom") + Moov("") + Box("mdat", kMedia), kXMP_WroteAtEnd,
         kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"MP4, a small uuid box before mdat",
         Ftyp("isom") + XMPUuidBox(small) + Box("mdat", kMedia), kXMP_WroteAtEnd, kXMP_WroteAtEnd,
         kXMP_WroteInPlace},
        {"MP4, a uuid box with a free box after it",
         Ftyp("mp42") + XMPUuidBox(small) + Box("free", std::string(12000, '\0')) +
             Box("mdat", kMedia),
         kXMP_WroteInPlace, kXMP_WroteInPlace, kXMP_WroteInPlace},
        {"MP4, 64-bit mdat of size 0 last",
         Ftyp("isom") + Moov("") + BE32(1) + "mdat" + BE64(16 + kMedia.size()) + kMedia,
         kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"MOV, moov last", Ftyp("qt  ") + Box("mdat", kMedia) + Moov(""), kXMP_WroteAtEnd,
         kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"MOV, moov last with udta/XMP_", Ftyp("qt  ") + Box("mdat", kMedia) + Moov(small),
         kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"MOV, moov first: chunk offsets move", FastStartMovie("qt  ", false), kXMP_WroteRewritten,
         kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"WAV, no XMP",
         Riff("WAVE", ChunkLE("fmt ", std::string(16, '\0')) + ChunkLE("data", kMedia)),
         kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"WAV, _PMX with JUNK after it",
         Riff("WAVE", ChunkLE("fmt ", std::string(16, '\0')) + ChunkLE("_PMX", small) +
                          ChunkLE("JUNK", std::string(12000, '\0')) + ChunkLE("data", kMedia)),
         kXMP_WroteInPlace, kXMP_WroteInPlace, kXMP_WroteInPlace},
        {"WAV, _PMX before data",
         Riff("WAVE", ChunkLE("fmt ", std::string(16, '\0')) + ChunkLE("_PMX", small + " ") +
                          ChunkLE("data", kMedia)),
         kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"RF64", Rf64("RF64", kMedia, ""), kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"WebP, simple: gains VP8X", Riff("WEBP", vp8l), kXMP_WroteRewritten, kXMP_WroteAtEnd,
         kXMP_WroteInPlace},
        {"WebP, VP8X", Riff("WEBP", vp8x), kXMP_WroteAtEnd, kXMP_WroteAtEnd, kXMP_WroteInPlace},
        {"AIFF", Aiff("AIFF", aiffComm + ChunkBE("SSND", kMedia)), kXMP_WroteAtEnd, kXMP_WroteAtEnd,
         kXMP_WroteInPlace},
        {"AIFC, APPL before the sound",
         Aiff("AIFC", aiffComm + ChunkBE("APPL", "XMP " + small) + ChunkBE("SSND", kMedia)),
         kXMP_WroteRewritten, kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"MP3, ID3v2.3 tag", Id3File(3, Id3Frame(3, "TIT2", std::string("\0title", 6))) + kMedia,
         kXMP_WroteRewritten, kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"MP3, ID3v2.4 tag, PRIV in the middle",
         Id3File(4, Id3Frame(4, "PRIV", std::string("XMP\0", 4) + small) +
                        Id3Frame(4, "TIT2", std::string("\0title", 6))) +
             kMedia,
         kXMP_WroteRewritten, kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"MP3 without a tag", std::string("\xFF\xFB\x90\x00", 4) + kMedia, kXMP_WroteRewritten,
         kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"JPEG", Jpeg("", kMedia), kXMP_WroteRewritten, kXMP_WroteRewritten, kXMP_WroteInPlace},
        {"PNG", Png(PngChunk("tEXt", "Comment\0" + kMedia)), kXMP_WroteRewritten,
         kXMP_WroteRewritten, kXMP_WroteInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so the format has to be found from the bytes. Writing again
        // truncates what the previous case left.
        const fs::path p = Write("media", c.bytes);
        const struct {
            TXMPMeta meta;
            XMP_MediaWrite way;
        } steps[] = {{WithLabel("one"), c.first},
                     {WithLabel("two", 6000), c.bigger},
                     {WithLabel("three"), c.smaller}};
        for (const auto& step : steps) {
            SCOPED_TRACE(Label(step.meta));
            const std::string before = Read(p);
            // The dry run has to announce the same way the real write then takes, and must not
            // touch the file.
            ASSERT_EQ(WayName(step.meta.SerializeToMediaFile(p.c_str(), kXMP_DryRun)),
                      WayName(step.way));
            ASSERT_EQ(Read(p), before) << "a dry run wrote";
            ASSERT_EQ(WayName(step.meta.SerializeToMediaFile(p.c_str())), WayName(step.way));
            const std::string after = Read(p);
            // A rewrite may change the length or keep it, so only the other two ways are checked:
            // in place must keep the file's size, and at the end must change it.
            if (step.way != kXMP_WroteRewritten) {
                EXPECT_EQ(after.size() == before.size(), step.way == kXMP_WroteInPlace);
            }
            TXMPMeta back;
            back.ParseFromFile(p.c_str());
            // Comparing whole trees also shows leftovers: after the third write, the long Nickname
            // of the second must be gone.
            EXPECT_EQ(Text(back), Text(step.meta));
            EXPECT_NE(after.find(kMedia), std::string::npos) << "the media data is gone";
        }
        // No temporary file may remain beside the target after the three writes.
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"media"});
    }
}

// The chunk offsets of a movie whose movie box grows before its media data point at the
// same samples afterwards, in 32 and 64 bits.
TEST_F(MediaWrite, ChunkOffsetsFollowTheMediaData) {
    for (const bool co64 : {false, true}) {
        SCOPED_TRACE(co64 ? "co64" : "stco");
        const fs::path p = Write("movie.mov", FastStartMovie("qt  ", co64));
        // The packet is over 3000 bytes and goes into a movie box that lies before the media, so
        // mdat moves and the old offset would point at the wrong bytes.
        ASSERT_EQ(WithLabel("x", 3000).SerializeToMediaFile(p.c_str()), kXMP_WroteRewritten);
        const std::string after = Read(p);
        const std::size_t table = after.find(co64 ? "co64" : "stco");
        ASSERT_NE(table, std::string::npos);
        // The search finds the box type, so 12 skips the type, version and flags, and the entry
        // count, 4 bytes each. The bytes are read as unsigned because a negative char would be
        // sign-extended and spoil the higher bits in the loop below.
        const auto* q = reinterpret_cast<const unsigned char*>(after.data()) + table + 12;
        std::uint64_t offset = 0;
        for (int i = 0; i < (co64 ? 8 : 4); ++i) {
            // Big-endian: the bytes 00 00 02 1C give 2 * 256 + 28 = 540.
            offset = offset << 8 | q[i];
        }
        EXPECT_EQ(after.compare(offset, kMedia.size(), kMedia), 0);
    }
}

TEST_F(MediaWrite, JpegAboveOneSegmentSplitsIntoExtendedXMP) {
    const fs::path p = Write("photo.jpg", Jpeg("", kMedia));
    TXMPMeta meta = WithLabel("big");
    // A JPEG segment's length field has 16 bits, so neither this value nor the next fits into one
    // segment. Together they are 220000 bytes, which takes at least four segments, so the reader
    // must also join the pieces in order.
    meta.SetProperty(kXMP_NS_xmp, "Nickname", std::string(150000, 'n').c_str());
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", std::string(70000, 't').c_str());
    ASSERT_EQ(meta.SerializeToMediaFile(p.c_str()), kXMP_WroteRewritten);
    TXMPMeta back;
    back.ParseFromFile(p.c_str());
    EXPECT_EQ(Text(back), Text(meta));
    const std::string bytes = Read(p);
    // The main packet names the extended one by the MD5 of its bytes.
    const std::size_t ext = bytes.find(vxmp::formats::kJpegExtendedSignature);
    ASSERT_NE(ext, std::string::npos);
    // The 32 hex digits of the GUID follow the signature directly in an extended segment.
    const std::string guid = bytes.substr(ext + vxmp::formats::kJpegExtendedSignature.size(), 32);
    EXPECT_NE(bytes.find("HasExtendedXMP"), std::string::npos);
    // find returns the first occurrence. The GUID is known to stand after the signature, so a
    // different result means that it also occurs earlier in the file, in the main packet.
    EXPECT_NE(bytes.find(guid), ext + vxmp::formats::kJpegExtendedSignature.size());

    // Back under one segment: the extended segments go.
    ASSERT_EQ(WithLabel("small").SerializeToMediaFile(p.c_str()), kXMP_WroteRewritten);
    EXPECT_EQ(Read(p).find(vxmp::formats::kJpegExtendedSignature), std::string::npos);
    back.ParseFromFile(p.c_str());
    EXPECT_EQ(Label(back), "small");
}

TEST(Md5, KnownDigests) {
    // The expected digests are in upper case, and the comparison is exact, so the case of the
    // digits is tested too.
    EXPECT_EQ(vxmp::Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(vxmp::Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(vxmp::Md5Hex("The quick brown fox jumps over the lazy dog"),
              "9E107D9D372BB6826BD81D3542A419D6");
    // 56 and 64 bytes: the length no longer fits the last block.
    EXPECT_EQ(vxmp::Md5Hex(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
    // With 64 bytes the data fills a block exactly, and the padding and length take a whole block
    // of their own.
    EXPECT_EQ(vxmp::Md5Hex(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
}

// Runs fn in a child whose files may not grow past `limit` bytes; SIGXFSZ kills it unless
// `survive`. Returns the child's wait status.
int InChildWithFileLimit(rlim_t limit, bool survive, const std::function<void()>& fn) {
    // The limit and the signal setting belong to a process, so a child takes them and the test
    // itself stays unrestricted.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, survive ? SIG_IGN : SIG_DFL);
        // With the signal ignored, a write past the limit fails with an error instead, which the
        // library is expected to turn into an XMP_Error and the child into exit code 3. _exit
        // keeps the child from running the test program's exit handlers or flushing its copied
        // buffers.
        const struct rlimit lim { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            fn();
        } catch (const XMP_Error&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw status: exit code 3 arrives as 3 << 8 = 768, while death by a signal has the
    // signal number in the low bits.
    return status;
}

// Each case must end with the expected error, the old bytes and no second file in the folder. The
// WAV stands for a write at the end, the movie with moov first for a rewrite.
TEST_F(MediaWrite, FailuresLeaveTheOldBytes) {
    const std::string wav =
        Riff("WAVE", ChunkLE("fmt ", std::string(16, '\0')) + ChunkLE("data", kMedia));
    const std::string movie = FastStartMovie("qt  ", false);
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(const fs::path&)> setUp;
        // When null, the loop calls SerializeToMediaFile itself and takes the id of the error it
        // throws.
        std::function<int(const fs::path&)> write;  // the error id, or a child's wait status
        int expected;
    } cases[] = {
        {"no known format", "just some text\n", nullptr, nullptr, kXMPErr_BadFileFormat},
        {"an XMP sidecar", Packet("side"), nullptr, nullptr, kXMPErr_BadFileFormat},
        {"a truncated box", Ftyp("isom") + Box("mdat", kMedia).substr(0, 100), nullptr, nullptr,
         kXMPErr_BadFileFormat},
        {"a RIFF chunk past its form", Riff("WAVE", ChunkLE("data", kMedia)).substr(0, 60), nullptr,
         nullptr, kXMPErr_BadFileFormat},
        {"a JPEG segment past the end", Jpeg("").substr(0, 12), nullptr, nullptr,
         kXMPErr_BadFileFormat},
        // A new chunk at the end of a form this short would land before ds64.
        {"an RF64 form too short to hold its ds64 chunk",
         std::string("RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0\x04", 21) + std::string(27, '\0') +
             ChunkLE("data", kMedia),
         nullptr, nullptr, kXMPErr_BadFileFormat},
        {"two XMP chunks, either of which a reader may take",
         Riff("WAVE", ChunkLE("data", kMedia) + ChunkLE("_PMX", Packet("a")) +
                          ChunkLE("_PMX", Packet("b"))),
         nullptr, nullptr, kXMPErr_BadFileFormat},
        {"a read-only file", wav,
         [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read); }, nullptr,
         kXMPErr_FileIO},
        {"a size limit at the end", wav, nullptr,
         [](const fs::path& p) {
             // 100 bytes beyond the present size are too few for a packet, so the write can fail
             // after part of it has reached the file; that part must be taken back.
             return InChildWithFileLimit(fs::file_size(p) + 100, true,
                                         [&] { WithLabel("x").SerializeToMediaFile(p.c_str()); });
         },
         3 << 8},
        {"a size limit in a rewrite", movie, nullptr,
         [](const fs::path& p) {
             return InChildWithFileLimit(fs::file_size(p) + 100, true,
                                         [&] { WithLabel("x").SerializeToMediaFile(p.c_str()); });
         },
         3 << 8},
        {"killed in a rewrite", movie, nullptr,
         [](const fs::path& p) {
             // The signal kills the child at once, so no cleanup code of its own can run. The
             // checks in the loop still demand the old bytes and no leftover file.
             return InChildWithFileLimit(fs::file_size(p) + 100, false,
                                         [&] { WithLabel("x").SerializeToMediaFile(p.c_str()); });
         },
         SIGXFSZ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Write("file", c.bytes);
        if (c.setUp) {
            c.setUp(p);
        }
        // Stays -1 when nothing is thrown, which matches no expected value, so a write that
        // wrongly succeeds fails the test.
        int got = -1;
        if (c.write) {
            got = c.write(p);
        } else {
            try {
                WithLabel("x").SerializeToMediaFile(p.c_str());
            } catch (const XMP_Error& e) {
                got = e.GetID();
                // The message has to name the file concerned.
                EXPECT_NE(std::string(e.GetErrMsg()).find(p.string()), std::string::npos)
                    << e.GetErrMsg();
            }
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(Read(p), c.bytes);
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"file"});
        fs::permissions(p, fs::perms::owner_all);
        // Writing over an existing file would keep its mode, so the file is removed and the next
        // case starts with a new one.
        fs::remove(p);
    }
}

TEST_F(MediaWrite, LinksModesAndOptions) {
    const std::string movie = FastStartMovie("qt  ", false);
    const fs::path real = Write("real.mov", movie);
    // Differs from the 0644 a new file gets under the common umask, so a rewrite that lost the
    // mode would show.
    fs::permissions(real, fs::perms(0640));
    // The target is relative and is resolved from the link's own folder.
    fs::create_symlink("real.mov", dir_ / "link.mov");
    const fs::path link = dir_ / "link.mov";
    // The rewrite has to replace the file behind the link; replacing the link itself would leave
    // real.mov with its old content.
    EXPECT_EQ(WithLabel("x").SerializeToMediaFile(link.c_str()), kXMP_WroteRewritten);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    // "y" is as long as "x", so this packet fits where the first one was written.
    EXPECT_EQ(WithLabel("y").SerializeToMediaFile(link.c_str()), kXMP_WroteInPlace);
    TXMPMeta back;
    // Reading by the real name proves that both writes through the link reached the target.
    back.ParseFromFile(real.c_str());
    EXPECT_EQ(Label(back), "y");
    for (const XMP_OptionBits bad : {kXMP_OmitPacketWrapper, kXMP_ExactPacketLength}) {
        try {
            WithLabel("z").SerializeToMediaFile(real.c_str(), bad);
            // Both options must be refused with an exception; the line after this one runs only
            // when the call returns normally.
            ADD_FAILURE() << "options " << bad << " taken";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadOptions);
        }
    }
}

}  // namespace
