// Media files that ExifTool writes: we read the tree it sees as the file's XMP, whole, and not
// the thumbnail's. Skipped (with a message) where ExifTool is absent.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExifTool.hpp"
#include "FileTest.hpp"
#include "MediaFiles.hpp"

namespace {

using ttx_test::HaveExifTool;
using ttx_test::RunCommand;
using namespace files_test;

class ExifToolFiles : public FileTest {
  protected:
    void SetUp() override {
        if (!HaveExifTool()) {
            GTEST_SKIP() << ttx_test::kNoExifTool;
        }
        FileTest::SetUp();
    }

    // ExifTool writes the tags of the argument lines into a copy of `base`.
    fs::path WriteWithExifTool(const std::string& name, const std::string& base,
                               const std::string& argLines) {
        const fs::path in = Write("base-" + name, base);
        const fs::path out = dir_ / name;
        const fs::path args =
            Write(name + ".args", argLines + "-o\n" + out.string() + "\n" + in.string() + "\n");
        const std::string said = RunCommand("exiftool -q -@ '" + args.string() + "' 2>&1");
        EXPECT_TRUE(fs::exists(out)) << said;
        return out;
    }
};

std::string Markers(int count) {
    std::string markers;
    for (int i = 0; i < count; ++i) {
        markers += std::string(i == 0 ? "" : ",") + "{StartTime=" + std::to_string(i * 25) +
                   ",Duration=25,Name=marker " + std::to_string(i) + ",Comment=said at " +
                   std::to_string(i) + "}";
    }
    return "-XMP-xmpDM:Tracks=[{TrackName=Cues,TrackType=Cue,FrameRate=f25,Markers=[" + markers +
           "]}]\n";
}

// The file's XMP packet as ExifTool extracts it, parsed.
TXMPMeta ExifToolsPacket(const fs::path& file) {
    const std::string packet = RunCommand("exiftool -xmp -b '" + file.string() + "'");
    TXMPMeta meta;
    meta.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    return meta;
}

TEST_F(ExifToolFiles, TheTreeItSeesInMoviesAndImages) {
    const std::string thumbnail = Jpeg(App1XMP(Packet("thumbnail")));
    const struct {
        const char* name;
        std::string base;
    } cases[] = {
        {"clip.mp4", Ftyp("isom") + Moov("") + Box("mdat", thumbnail)},
        {"clip.mov", Ftyp("qt  ") + Moov("") + Box("mdat", thumbnail)},
        {"photo.jpg", Jpeg("", thumbnail)},
        {"image.png", Png(ITxt("Comment", Packet("comment")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            WriteWithExifTool(c.name, c.base, Markers(3) + "-XMP-xmp:Label=its own\n");
        TXMPMeta meta;
        meta.ParseFromFile(file.c_str());
        EXPECT_EQ(Label(meta), "its own");
        EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers"), 3);
        EXPECT_EQ(Text(meta), Text(ExifToolsPacket(file)));
    }
}

// Over 64 KB, ExifTool splits a JPEG's XMP into the main packet and extended XMP.
TEST_F(ExifToolFiles, AJpegOfTwoThousandMarkers) {
    const fs::path file = WriteWithExifTool("markers.jpg", Jpeg(""), Markers(2000));
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers"), 2000);
    // -m: ExifTool stops at 1000 items without it.
    const std::string names =
        RunCommand("exiftool -m -s3 -sep '|' -XMP-xmpDM:TracksMarkersName '" + file.string() + "'");
    std::string ours;
    for (int i = 1; i <= 2000; ++i) {
        std::string name;
        meta.GetProperty(kXMP_NS_xmpDM,
                         ("Tracks[1]/xmpDM:markers[" + std::to_string(i) + "]/xmpDM:name").c_str(),
                         &name, nullptr);
        ours += (i == 1 ? "" : "|") + name;
    }
    EXPECT_TRUE(ours + "\n" == names) << "ExifTool's names: " << names.substr(0, 200) << "...";
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpNote, "HasExtendedXMP"));
}

}  // namespace
