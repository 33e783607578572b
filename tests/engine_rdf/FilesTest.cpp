// Sidecars and packets inside other files: reading, scanning for the wrapper in every
// encoding, and atomic writing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "Packets.hpp"
#include "TreeText.hpp"
#include "rdf/Rdf.hpp"

namespace {

namespace fs = std::filesystem;
using rdf_test::Desc;
using rdf_test::TreeText;

// Each test works in a directory of its own under the system's temporary one. The process id and
// the test name are both in its name, so tests running at the same time in separate processes do
// not meet in the same files.
class RdfFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vxmp-rdf-files-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left under this name. Two tests
        // count the entries of the directory and need it to start empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir_ / name;
        // The stream is a temporary that ends with this statement, so the bytes are flushed and
        // the file is closed before the path is used.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

std::string PacketWith(const std::string& label, const char* end = "w") {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
           Desc("<xmp:Label>" + label + "</xmp:Label>") + "   <?xpacket end=\"" + end + "\"?>";
}

// The packet text in another encoding; the begin value is the byte order mark there.
std::string Encode(const std::string& ascii, int unit, bool big) {
    // Each ASCII character becomes one unit: '<' (0x3C) in two bytes is 3C 00 little-endian and 00
    // 3C big-endian. Apart from the three bytes of the mark the input has to be ASCII, since a
    // longer UTF-8 sequence would come out as one unit per byte.
    std::string out;
    const auto put = [&](unsigned v) {
        for (int k = 0; k < unit; ++k) {
            out.push_back(static_cast<char>((v >> (8 * (big ? unit - 1 - k : k))) & 0xFF));
        }
    };
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (ascii.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            put(0xFEFF);
            // Together with the loop's own step this passes all three bytes of the UTF-8 mark,
            // which became the one unit U+FEFF.
            i += 2;
        } else {
            put(static_cast<unsigned char>(ascii[i]));
        }
    }
    return out;
}

std::string Label(const TXMPMeta& meta) {
    std::string value;
    meta.GetProperty(kXMP_NS_xmp, "Label", &value, nullptr);
    return value;
}

TEST_F(RdfFiles, SidecarIsParsedWhole) {
    // The text has no xpacket wrapper, so a scan for packets would find nothing here; the file has
    // to be read as XMP from its first byte. The extension is in upper case on purpose of the same
    // check.
    const fs::path p = Write("clip.XMP", Desc("<xmp:Label>side</xmp:Label>"));
    TXMPMeta meta;
    meta.ParseFromFile(p.c_str());
    EXPECT_EQ(Label(meta), "side");
}

TEST_F(RdfFiles, PacketsAreFoundInEveryEncodingAndTheLastOneWins) {
    // The explicit length keeps the zero bytes, which would otherwise end the string. The
    // "<?xpacket" followed by a zero byte is a false start that must not be counted as a packet.
    const std::string junk("\x00\x01\xFF<?xpacket\x00<junk>\x89PNG\r\n", 20);
    struct Layout {
        const char* name;
        int unit;
        bool big;
    };
    for (const Layout& l :
         {Layout{"UTF-8", 1, false}, Layout{"UTF-16LE", 2, false}, Layout{"UTF-16BE", 2, true},
          Layout{"UTF-32LE", 4, false}, Layout{"UTF-32BE", 4, true}}) {
        SCOPED_TRACE(l.name);
        const auto enc = [&](const std::string& s) {
            // One-byte text is passed through as it is, because Encode would cut the mark U+FEFF
            // down to a single byte.
            return l.unit == 1 ? s : Encode(s, l.unit, l.big);
        };
        const std::string bytes =
            junk + enc(PacketWith("stale")) + junk + enc(PacketWith("current", "r")) + junk;
        const std::vector<vxmp::rdf::PacketSpan> spans = vxmp::rdf::FindPackets(bytes);
        ASSERT_EQ(spans.size(), 2u);
        // A span starts at the first byte of the opening instruction and ends after the closing
        // one, counted in bytes of the file's encoding, not in characters.
        EXPECT_EQ(spans[1].offset, 2 * junk.size() + enc(PacketWith("stale")).size());
        EXPECT_EQ(spans[1].length, enc(PacketWith("current", "r")).size());
        TXMPMeta meta;
        meta.ParseFromFile(Write("movie.mp4", bytes).c_str());
        EXPECT_EQ(Label(meta), "current");
    }
}

TEST_F(RdfFiles, ABrokenLastPacketFallsBackToTheOneBefore) {
    // The wrapper is complete, so the scan finds this packet, but the XML inside is not
    // well-formed: </b> closes <a>.
    const std::string broken =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\"><a></b><?xpacket end=\"w\"?>";
    TXMPMeta meta;
    meta.ParseFromFile(Write("image.jpg", "JFIF" + PacketWith("good") + broken).c_str());
    EXPECT_EQ(Label(meta), "good");
    // With only the broken one the error is that packet's, and names the file.
    const fs::path only = Write("only.jpg", "JFIF" + broken);
    try {
        meta.ParseFromFile(only.c_str());
        FAIL() << "accepted";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadXML);
        EXPECT_NE(std::string(e.GetErrMsg()).find(only.string()), std::string::npos);
    }
    // The failed parse must leave the object as it was, with the content read from the first file.
    EXPECT_EQ(Label(meta), "good");
}

TEST_F(RdfFiles, FileErrorsNameThePath) {
    TXMPMeta meta;
    // A file that cannot be read gives FileIO, and a readable one without a packet gives BadXMP,
    // unlike the BadXML of a packet that is found but broken. The length 12 keeps the four zero
    // bytes inside the WAV header.
    const struct {
        fs::path path;
        XMP_Int32 id;
    } cases[] = {
        {dir_ / "missing.xmp", kXMPErr_FileIO},
        {dir_, kXMPErr_FileIO},
        {Write("audio.wav", std::string("RIFF\0\0\0\0WAVE", 12)), kXMPErr_BadXMP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            meta.ParseFromFile(c.path.c_str());
            // Unlike FAIL, this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), c.id);
            EXPECT_NE(std::string(e.GetErrMsg()).find(c.path.string()), std::string::npos)
                << e.GetErrMsg();
        }
    }
}

TEST_F(RdfFiles, FilesOverOneGibibyteAreRefusedUnread) {
    const fs::path big = dir_ / "huge.xmp";
    { std::ofstream(big, std::ios::binary) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"; }
    // One byte past the limit is the smallest size to be refused. The expected error id tells a
    // refusal by size from a complaint about the unfinished element in the file.
    fs::resize_file(big, vxmp::rdf::kMaxInputBytes + 1);  // sparse: no disk is used
    TXMPMeta meta;
    try {
        meta.ParseFromFile(big.c_str());
        FAIL() << "accepted";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_LimitExceeded);
        EXPECT_NE(std::string(e.GetErrMsg()).find("huge.xmp"), std::string::npos);
    }
}

TEST_F(RdfFiles, SidecarIsWrittenAtomicallyAndReadsBack) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", "written");
    const fs::path p = dir_ / "clip.xmp";
    meta.SerializeToFile(p.c_str());
    ::chmod(p.c_str(), 0640);
    meta.SetProperty(kXMP_NS_xmp, "Label", "rewritten");
    meta.SerializeToFile(p.c_str(), kXMP_UseCompactFormat, 100);
    std::string text = Read(p);
    EXPECT_NE(text.find("xmp:Label=\"rewritten\""), std::string::npos) << text;
    // The file was set to 0640 between the two writes. Replacing it by rename puts a new file
    // under the name, so the old mode survives only if the writer carries it over.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary file is left behind
    TXMPMeta back;
    back.ParseFromFile(p.c_str());
    EXPECT_EQ(TreeText(back), TreeText(meta));
}

TEST_F(RdfFiles, AFailedWriteLeavesTheOldSidecarWhole) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", "kept");
    const fs::path p = dir_ / "clip.xmp";
    meta.SerializeToFile(p.c_str());
    const std::string before = Read(p);
    // A target that cannot be replaced: the rename fails and the temporary file goes.
    const fs::path folder = dir_ / "folder.xmp";
    fs::create_directories(folder / "inside");
    meta.SetProperty(kXMP_NS_xmp, "Label", "new");
    try {
        meta.SerializeToFile(folder.c_str());
        FAIL() << "wrote over a folder";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_FileIO);
        EXPECT_NE(std::string(e.GetErrMsg()).find(folder.string()), std::string::npos);
    }
    EXPECT_THROW(meta.SerializeToFile((dir_ / "no-such-dir" / "x.xmp").c_str()), XMP_Error);
    // Neither the failed rename nor the missing parent directory may touch the sidecar written
    // earlier, so it is compared byte for byte.
    EXPECT_EQ(Read(p), before);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // clip.xmp and folder.xmp only
}

}  // namespace
