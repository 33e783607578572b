// `shift` and `remove-track`: one track's stored times rewritten exactly, or the track taken
// out, and nothing else of the file changed.
#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "WriteCheck.hpp"

namespace tool_test {
namespace {

// "Cues" at 25 frames a second: a marker at 10 s for 2 s with a guid, one at 7/24 s in a rate
// of its own, one stored from its later end (20 s, backwards 1 s), one without a start that runs
// to the end; and a second track.
const char kCues[] =
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmpMM=\"" VXMP_NS_xmpMM
    "\" "
    "xmlns:xmpDM=\"" VXMP_NS_xmpDM
    "\">"
    "<xmpMM:DocumentID>xmp.did:cues</xmpMM:DocumentID>"
    "<xmpMM:OriginalDocumentID>xmp.did:cues</xmpMM:OriginalDocumentID>"
    "<xmpMM:InstanceID>xmp.iid:cues-1</xmpMM:InstanceID><xmpDM:Tracks><rdf:Bag>"
    "<rdf:li rdf:parseType=\"Resource\"><xmpDM:trackName>Cues</xmpDM:trackName>"
    "<xmpDM:frameRate>f25</xmpDM:frameRate><xmpDM:markers><rdf:Seq>"
    "<rdf:li xmpDM:startTime=\"250\" xmpDM:duration=\"50\" xmpDM:name=\"Ten\" xmpDM:guid=\"g1\"/>"
    "<rdf:li xmpDM:startTime=\"7f24\" xmpDM:name=\"Own rate\"/>"
    "<rdf:li xmpDM:startTime=\"500\" xmpDM:duration=\"-25\" xmpDM:name=\"Back\"/>"
    "<rdf:li xmpDM:duration=\"maximum\" xmpDM:name=\"No start\"/>"
    "</rdf:Seq></xmpDM:markers></rdf:li>"
    "<rdf:li rdf:parseType=\"Resource\"><xmpDM:trackName>Other</xmpDM:trackName>"
    "<xmpDM:frameRate>f25</xmpDM:frameRate><xmpDM:markers><rdf:Seq>"
    "<rdf:li xmpDM:startTime=\"1\" xmpDM:name=\"Alone\"/></rdf:Seq></xmpDM:markers></rdf:li>"
    "</rdf:Bag></xmpDM:Tracks></rdf:Description></rdf:RDF></x:xmpmeta>";

// "startTime/duration" of each marker of the first track, "-" for an absent field.
std::vector<std::string> Times(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    std::vector<std::string> times;
    const char* markers = "Tracks[1]/xmpDM:markers";
    for (XMP_Index i = 1; i <= meta.CountArrayItems(kXMP_NS_xmpDM, markers); ++i) {
        std::string item, start = "-", duration = "-";
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, markers, i, &item);
        meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "startTime", &start,
                            nullptr);
        meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "duration", &duration,
                            nullptr);
        times.push_back(start + "/" + duration);
    }
    return times;
}

class TrackEdit : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(File(), kCues); }
    std::string File() const { return dir_.File("cues.xmp"); }
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    TempDir dir_;
};

TEST_F(TrackEdit, ShiftRewritesTheTrackTimesExactlyInTheirOwnRates) {
    const struct {
        const char* args;  // after "shift cues.xmp --track Cues"
        std::vector<std::string> times;
        const char* err;
    } kCases[] = {
        {"--by 2",
         {"300/50", "55f24/-", "550/-25", "50/maximum"},
         "xmptemporal: cues.xmp: retimed 4 markers of track 'Cues' (moved by 2); written (the "
         "old file replaced whole)\n"},
        // 12 frames of the track is 0.48 s, which is no frame at 24: that time is kept in ticks.
        {"--by 12 --time frames",
         {"262/50", "196015680000f254016000000/-", "512/-25", "12/maximum"},
         "xmptemporal: warning: cues.xmp: track 'Cues': 1 time falls between frames of its rate; "
         "written in ticks (f254016000000), which keep them exact\n"
         "xmptemporal: cues.xmp: retimed 4 markers of track 'Cues' (moved by 12); written (the "
         "old file replaced whole)\n"},
        // --scale alone; the point and the open duration stay as they are.
        // --snap keeps the track on its frames: 18.52 frames at 24 go to 19.
        {"--by 12 --time frames --snap",
         {"262/50", "19f24/-", "512/-25", "12/maximum"},
         "xmptemporal: warning: cues.xmp: track 'Cues': 1 time falls between frames of its rate; "
         "moved to the nearest frame (--snap)\n"
         "xmptemporal: cues.xmp: retimed 4 markers of track 'Cues' (moved by 12); written (the "
         "old file replaced whole)\n"},
        {"--scale 2",
         {"500/100", "14f24/-", "1000/-50", "-/maximum"},
         "xmptemporal: cues.xmp: retimed 3 markers of track 'Cues' (scaled by 2); written (the "
         "old file replaced whole)\n"},
        // Earlier: 10 s - 10.1 s is -2.5 frames; the reversed marker's 20 s becomes 9.9 s.
        {"--by -10.1",
         {"-25401600000f254016000000/50", "-2491473600000f254016000000/-",
          "2514758400000f254016000000/-25", "-2565561600000f254016000000/maximum"},
         "xmptemporal: warning: cues.xmp: track 'Cues': 4 times fall between frames of their "
         "rates; written in ticks (f254016000000), which keep them exact\n"
         "xmptemporal: cues.xmp: retimed 4 markers of track 'Cues' (moved by -10.1); written "
         "(the old file replaced whole)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        WriteFile(File(), kCues);
        const std::vector<XmpNode> other = Lasting(NodesSavedAsIs(File()), "xmpDM:Tracks[1]");
        const ToolResult r = Run(std::string("shift cues.xmp --track Cues ") + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Times(File()), c.times);
        EXPECT_EQ(Lasting(NodesOf(File()), "xmpDM:Tracks[1]"), other);
        TXMPMeta meta;
        meta.ParseFromFile(File().c_str());
        std::string guid;
        meta.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:guid", &guid, nullptr);
        EXPECT_EQ(guid, "g1");
    }
}

TEST_F(TrackEdit, ShiftRefusesWhatItCannotDoAndLeavesTheFile) {
    const struct {
        const char* args;
        int status;
        const char* err;
    } kCases[] = {
        {"shift cues.xmp --track Nope --by 1", 2,
         "xmptemporal: cues.xmp: no track named 'Nope' (its tracks: 'Cues', 'Other')\n"},
        {"shift cues.xmp --track Cues --by 0 --scale 1000000000", 2,
         "xmptemporal: cues.xmp: track 'Cues': the time '250' moves past the range of ticks\n"},
        {"shift cues.xmp --track Cues --by 1 --scale 0", 1, "bad --scale '0'"},
        {"shift cues.xmp --track Cues --by later", 1, "bad --by 'later'"},
        {"shift cues.xmp --track Cues --by 00:00:01:00 --time timecode --drop-frame", 2,
         "drop-frame"},
    };
    const std::string held = ReadFile(File());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(File()), held);
    }
}

TEST_F(TrackEdit, RemoveTrackTakesOutThatTrackAlone) {
    // What a save gives without the first track is what remove-track gives.
    TXMPMeta expected;
    expected.ParseFromFile(File().c_str());
    expected.DeleteArrayItem(kXMP_NS_xmpDM, "Tracks", 1);
    WriteFile(dir_.File("expected.xmp"), [&] {
        std::string packet;
        expected.SerializeToBuffer(&packet);
        return packet;
    }());
    ToolResult r = Run("remove-track cues.xmp Cues");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lasting(NodesOf(File())), Lasting(NodesSavedAsIs(dir_.File("expected.xmp"))));

    r = Run("remove-track cues.xmp Cues");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "xmptemporal: cues.xmp: no track named 'Cues' (its tracks: 'Other')\n");

    // The last one goes with xmpDM:Tracks; two of a name need --all.
    ASSERT_EQ(Run("remove-track cues.xmp Other").status, 0);
    TXMPMeta meta;
    meta.ParseFromFile(File().c_str());
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpDM, "Tracks"));
    WriteFile(dir_.File("talk.srt"), ReadFile(SourcePath("subtitles.srt")));
    ASSERT_EQ(Run("import cues.xmp --from talk.srt").status, 0);
    ASSERT_EQ(Run("import cues.xmp --from talk.srt").status, 0);
    r = Run("remove-track cues.xmp Subtitles");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "xmptemporal: cues.xmp: not changed: it holds 2 tracks named 'Subtitles' (--all "
              "removes every one)\n");
    EXPECT_EQ(Run("remove-track cues.xmp Subtitles --all").status, 0);
}

}  // namespace
}  // namespace tool_test
