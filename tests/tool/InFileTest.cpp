// Writing into the media file itself: --in-file on the writing subcommands and `embed` put the
// packet where the media format keeps it, say which file was written and how, and leave the
// media's own bytes and any sidecar as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "WriteCheck.hpp"

namespace tool_test {
namespace {

// Runs the command-line tool against a small generated WAV and checks the bytes, messages and exit
// statuses that come back. The fixture writes a fresh take.wav and a subtitle source into a
// temporary directory before each test. Within a test the commands run in sequence and build on
// each other: the first write appends a packet, and later ones reuse its space. Results are read
// back both as raw bytes, to show that the media survived, and through the XMP library, to show
// that the packet parses.
std::string LE32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// 32 bytes, an even length, so the data chunk needs no RIFF pad byte.
const std::string kSamples = "\x01 sound samples that must stay \x02";

// A WAV of a few samples: fmt and data chunks, no XMP.
std::string Wav() {
    // The explicit length 4 keeps the zero bytes; built from the bare literal, the string would
    // end at its first \x00 and the chunk would be short.
    const std::string fmt = "fmt " + LE32(16) + std::string("\x01\x00\x01\x00", 4) + LE32(8000) +
                            LE32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string data = "data" + LE32(static_cast<std::uint32_t>(kSamples.size())) + kSamples;
    // The form size leaves out the eight bytes of "RIFF" and the size itself: 4 + 24 + 40 = 68 for
    // a file of 76 bytes.
    return "RIFF" + LE32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt +
           data;
}

int Tracks(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    return meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
}

class InFile : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir_.File("take.wav"), Wav());
        WriteFile(dir_.File("talk.srt"), ReadFile(SourcePath("subtitles.srt")));
    }
    // Commands can use bare names such as take.wav because the temporary directory goes along with
    // the words.
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    TempDir dir_;
};

TEST_F(InFile, WritingSubcommandsWriteIntoTheMediaFileAndSayHow) {
    const std::string before = ReadFile(dir_.File("take.wav"));
    ToolResult r = Run("import take.wav --from talk.srt --in-file --dry-run");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: take.wav: added 3 markers as track 'Subtitles'; not written "
              "(--dry-run: the packet is on standard output; it would be written at the "
              "end of the file)\n");
    EXPECT_NE(r.out.find("<x:xmpmeta"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_.File("take.wav")), before);

    r = Run("import take.wav --from talk.srt --in-file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: take.wav: added 3 markers as track 'Subtitles'; written (at "
              "the end of the file)\n");
    EXPECT_EQ(Tracks(dir_.File("take.wav")), 1);
    // Only the form's size changed in the old bytes; the new chunk follows them.
    const std::string after = ReadFile(dir_.File("take.wav"));
    // Bytes 4 to 7 hold the form size and are skipped on both sides. Limiting the second piece to
    // before.size() - 8 stops the comparison at the old end, before the appended chunk.
    EXPECT_EQ(after.substr(0, 4) + after.substr(8, before.size() - 8),
              before.substr(0, 4) + before.substr(8));
    // A nonzero result means that no sidecar was created.
    EXPECT_NE(::access(dir_.File("take.wav.xmp").c_str(), F_OK), 0);

    // The packet's padding takes the next change.
    r = Run("shift take.wav --track Subtitles --by 1s --in-file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("; written (in place)\n"), std::string::npos) << r.err;
    r = Run("remove-track take.wav Subtitles --in-file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tracks(dir_.File("take.wav")), 0);
}

TEST_F(InFile, RefusalsSayWhy) {
    WriteFile(dir_.File("notes.txt"), "not media\n");
    WriteFile(dir_.File("doc.xmp"), "");
    // Status 1 goes with a target that is itself an .xmp file, status 2 with a file that is not
    // media or has no sidecar.
    const struct {
        const char* line;
        int status;
        const char* says;
    } cases[] = {
        {"import doc.xmp --from talk.srt --in-file", 1, "--in-file writes into a media file"},
        {"import notes.txt --from talk.srt --in-file", 2, "not a media format"},
        {"embed take.wav", 2, "take.wav: no sidecar beside it to embed"},
        {"embed doc.xmp", 1, "embed writes into a media file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ToolResult r = Run(c.line);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(dir_.File("notes.txt")), "not media\n");
    // Wav() builds the same bytes each time, so it stands for the file as SetUp wrote it.
    EXPECT_EQ(ReadFile(dir_.File("take.wav")), Wav());
}

TEST_F(InFile, EmbedWritesTheSidecarIntoItsMediaFileAndKeepsTheSidecar) {
    ASSERT_EQ(Run("import take.wav --from talk.srt").status, 0);  // into take.wav.xmp
    const std::string sidecar = ReadFile(dir_.File("take.wav.xmp"));
    ToolResult r = Run("embed take.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: take.wav: the XMP of take.wav.xmp; written (at the end of the "
              "file; take.wav.xmp is kept)\n");
    EXPECT_EQ(ReadFile(dir_.File("take.wav.xmp")), sidecar);
    TXMPMeta fromMedia;
    fromMedia.ParseFromFile(dir_.File("take.wav").c_str());
    TXMPMeta fromSidecar;
    fromSidecar.ParseFromFile(dir_.File("take.wav.xmp").c_str());
    std::string a, b;
    // Without the packet wrapper, differences in wrapper or padding between the two files cannot
    // affect the comparison.
    fromMedia.SerializeToBuffer(&a, kXMP_OmitPacketWrapper);
    fromSidecar.SerializeToBuffer(&b, kXMP_OmitPacketWrapper);
    EXPECT_EQ(a, b);

    // A sidecar named on the command line; --in-file now warns that reads still prefer the
    // sidecar beside it.
    WriteFile(dir_.File("other.xmp"), sidecar);
    r = Run("embed take.wav other.xmp --dry-run");
    EXPECT_EQ(r.err,
              "xmptemporal: take.wav: the XMP of other.xmp; not written (--dry-run: the "
              "packet is on standard output; it would be written in place)\n");
    r = Run("remove-track take.wav Subtitles --in-file");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match just at the start, so the warning has to come before the
    // result line.
    EXPECT_EQ(r.err.rfind("xmptemporal: warning: take.wav.xmp beside take.wav is left as it is, "
                          "and reads still take it first\n",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("; written (in place)\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tool_test
