// Real media files that ffmpeg makes: after every write the streams decode to the same frame
// checksums, ExifTool reads our packet without a warning, and the engine reads the same
// tree; a file ExifTool wrote takes our packet, and ExifTool writes over ours. Skipped (with a
// message) where ffmpeg or ExifTool is absent.

#include <cctype>
#include <cstdlib>
#include <string>

#include "ExifTool.hpp"
#include "FileTest.hpp"

namespace {

using ttx_test::HaveExifTool;
using ttx_test::RunCommand;
using ttx_test::ShellQuote;
using namespace files_test;

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

struct Format {
    const char* name;
    const char* args;
    bool exifToolReads;   // ExifTool reads XMP in this format
    bool exifToolWrites;  // and writes it
};

class RealMedia : public FileTest, public ::testing::WithParamInterface<Format> {
  protected:
    void SetUp() override {
        if (!HaveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg is not installed (Debian ffmpeg)";
        }
        if (!HaveExifTool()) {
            GTEST_SKIP() << ttx_test::kNoExifTool;
        }
        FileTest::SetUp();
    }

    // ffmpeg makes `name` from a second of test picture and tone with `args`.
    fs::path Make(const std::string& name, const std::string& args) const {
        const fs::path p = dir_ / name;
        const std::string said = RunCommand(
            "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1:s=64x48:r=10 -f lavfi -i "
            "sine=d=1:r=8000 " +
            args + " " + ShellQuote(p.string()) + " 2>&1");
        EXPECT_TRUE(fs::exists(p)) << said;
        return p;
    }
    static std::string Frames(const fs::path& p) {
        return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(p.string()) +
                          " -map 0 -f framemd5 - 2>&1");
    }
};

// A track of `count` markers, as the library stores them.
TXMPMeta Markers(const std::string& label, int count) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", label.c_str());
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "Cues");
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "frameRate", "f25");
    for (int i = 0; i < count; ++i) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", kXMP_ArraySeq, nullptr,
                             kXMP_PropValueIsStruct);
        const std::string item = "Tracks[1]/xmpDM:markers[" + std::to_string(i + 1) + "]";
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "startTime",
                            std::to_string(i * 25).c_str());
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "name",
                            ("marker " + std::to_string(i)).c_str());
    }
    return meta;
}

// What ExifTool says of the file's XMP: the label it read, and any warning.
std::string ExifToolSays(const fs::path& p) {
    return RunCommand("exiftool -s3 -XMP-xmp:Label -Warning -Error " + ShellQuote(p.string()) +
                      " 2>&1");
}

const Format kFormats[] = {
    {"clip-faststart.mp4", "-c:v mpeg4 -c:a aac -movflags +faststart", true, true},
    {"clip.mp4", "-c:v mpeg4 -c:a aac", true, true},
    {"clip.mov", "-c:v mpeg4 -c:a pcm_s16le", true, true},
    {"tone.m4a", "-map 1 -c:a aac", true, true},
    {"tone.wav", "-map 1 -c:a pcm_s16le", true, false},
    // ExifTool shows an AIFF APPL chunk as application data, never as XMP.
    {"tone.aiff", "-map 1 -c:a pcm_s16be", false, false},
    {"tone.mp3", "-map 1 -c:a libmp3lame", true, false},
    {"frame.jpg", "-map 0 -frames:v 1", true, true},
    {"frame.png", "-map 0 -frames:v 1", true, true},
    {"frame.webp", "-map 0 -frames:v 1 -c:v libwebp", true, true},
};

TEST_P(RealMedia, OurWritesKeepTheMediaAndReadBackEverywhere) {
    const Format& f = GetParam();
    {
        const fs::path p = Make(f.name, f.args);
        ASSERT_TRUE(fs::exists(p));
        const std::string frames = Frames(p);
        ASSERT_FALSE(frames.empty());
        // Few markers, many (past a JPEG segment; ExifTool reads up to 1000), few again.
        for (const auto& [label, count] :
             {std::pair<const char*, int>{"first", 3}, {"many", 900}, {"again", 5}}) {
            SCOPED_TRACE(label);
            const TXMPMeta meta = Markers(label, count);
            meta.SerializeToMediaFile(p.c_str());
            EXPECT_EQ(Frames(p), frames);
            if (f.exifToolReads) {
                EXPECT_EQ(ExifToolSays(p), std::string(label) + "\n");
            }
            TXMPMeta back;
            back.ParseFromFile(p.c_str());
            EXPECT_EQ(Text(back), Text(meta));
        }
    }
}

TEST_P(RealMedia, ExifToolAndWeWriteOverEachOther) {
    const Format& f = GetParam();
    if (!f.exifToolWrites) {
        GTEST_SKIP() << "ExifTool does not write XMP into " << f.name;
    }
    {
        const fs::path p = Make(f.name, f.args);
        ASSERT_TRUE(fs::exists(p));
        const std::string frames = Frames(p);
        const std::string theirs =
            RunCommand("exiftool -q -overwrite_original -XMP-xmp:Label=theirs " +
                       ShellQuote(p.string()) + " 2>&1");
        ASSERT_EQ(ExifToolSays(p), "theirs\n") << theirs;
        const TXMPMeta ours = Markers("ours", 10);
        ours.SerializeToMediaFile(p.c_str());
        EXPECT_EQ(ExifToolSays(p), "ours\n");
        EXPECT_EQ(Frames(p), frames);
        const std::string again =
            RunCommand("exiftool -q -overwrite_original -XMP-xmp:Label=back " +
                       ShellQuote(p.string()) + " 2>&1");
        EXPECT_EQ(again, "");
        TXMPMeta back;
        back.ParseFromFile(p.c_str());
        EXPECT_EQ(Label(back), "back");
        std::string name;
        EXPECT_TRUE(back.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:trackName", &name, nullptr));
        EXPECT_EQ(Frames(p), frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealMedia, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
