// `place` and `unplace`, checked through the library's collector on the result: the placed
// document's markers land where the placement maps them, forward, reversed and retimed.
#include <gtest/gtest.h>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "WriteCheck.hpp"

namespace tool_test {
namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;
using teshtemporalxmp::XMPTemporalMetadataInfo;

constexpr std::int64_t kTps = XMPDocOpsTemporal::kTicksPerSecond;

// A clip at 25 frames a second: "A" from 1 s for 1 s, "B" from 3 s for 0.4 s.
const char kClip[] =
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmpMM=\"" VXMP_NS_xmpMM
    "\" "
    "xmlns:xmpDM=\"" VXMP_NS_xmpDM
    "\">"
    "<xmpMM:InstanceID>xmp.iid:clip-1</xmpMM:InstanceID><xmpDM:Tracks><rdf:Bag><rdf:li "
    "rdf:parseType=\"Resource\"><xmpDM:trackName>Cues</xmpDM:trackName>"
    "<xmpDM:frameRate>f25</xmpDM:frameRate><xmpDM:markers><rdf:Seq>"
    "<rdf:li xmpDM:startTime=\"25\" xmpDM:duration=\"25\" xmpDM:name=\"A\"/>"
    "<rdf:li xmpDM:startTime=\"75\" xmpDM:duration=\"10\" xmpDM:name=\"B\"/>"
    "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks></rdf:Description></rdf:RDF>"
    "</x:xmpmeta>";

struct Seen {
    std::string name;
    double start;  // seconds on the sequence's timeline
    double duration;
    bool operator==(const Seen& o) const {
        return name == o.name && start == o.start && duration == o.duration;
    }
};
void PrintTo(const Seen& s, std::ostream* out) {
    *out << s.name << " at " << s.start << " for " << s.duration;
}

// The ingredients' markers the collector finds in the whole of a sequence, reversed ones from
// their earlier end.
std::vector<Seen> Collected(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    const XMPTemporalMetadataCollector collector(
        XMPTemporalMetadataCollector::kCollect_IngredientMarkers |
            XMPTemporalMetadataCollector::kCollect_NormalizeReversed,
        meta, 0, XMPDocOpsTemporal::TIME_UNSPECIFIED);
    std::vector<Seen> seen;
    for (const auto& entry : collector.GetXMPTemporalMetadataInfoCollection()) {
        const XMPTemporalMetadataInfo& m = entry.second;
        std::string name;
        m.GetMarkerField(&name, XMPTemporalMetadataInfo::kInfoField_Name);
        seen.push_back(Seen{name, double(m.GetReportedClippedStartTime()) / kTps,
                            double(m.GetReportedClippedDuration()) / kTps});
    }
    return seen;
}

class Place : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dir_.File("clip.xmp"), kClip); }
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    TempDir dir_;
};

TEST_F(Place, TheCollectorFindsTheIngredientsMarkersWhereThePlacementMapsThem) {
    const struct {
        const char* args;  // after "place seq.xmp clip.xmp"
        std::vector<Seen> seen;
    } kCases[] = {
        {"--to 10+5", {{"A", 11, 1}, {"B", 13, 0.4}}},
        {"--to 00:00:10:00+00:00:05:00 --time timecode --rate 25", {{"A", 11, 1}, {"B", 13, 0.4}}},
        {"--to 250+125 --time frames --rate 25", {{"A", 11, 1}, {"B", 13, 0.4}}},
        // Backwards: clip time t lands at 15 s - t, so B [3, 3.4] covers 11.6 to 12.
        {"--to 10+5 --reversed", {{"B", 11.6, 0.4}, {"A", 13, 1}}},
        // Ten seconds of the clip in five: twice the speed.
        {"--to 10+5 --from 0+10", {{"A", 10.5, 0.5}, {"B", 11.5, 0.2}}},
        // The clip from 2.5 s on: A is not in the stretch.
        {"--to 20+2 --from 2500ms", {{"B", 20.5, 0.4}}},
        // Before the sequence's start nothing is seen: A is cut to its last half second.
        {"--to -1.5+3", {{"A", 0, 0.5}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        ::unlink(dir_.File("seq.xmp").c_str());
        const ToolResult r = Run(std::string("place seq.xmp clip.xmp ") + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Collected(dir_.File("seq.xmp")), c.seen);
    }
}

TEST_F(Place, TheIngredientRecordNamesTheFileFromTheSequencesFolder) {
    ::mkdir(dir_.File("cuts").c_str(), 0755);
    ASSERT_EQ(Run("place cuts/seq.xmp clip.xmp --to 10+5 --mask").status, 0);
    TXMPMeta meta;
    meta.ParseFromFile(dir_.File("cuts/seq.xmp").c_str());
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "");
    ASSERT_EQ(std::distance(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd()), 1);
    const auto& record = doc.IngredientListIteratorBegin()->second;
    std::string path, to, mask, id;
    record.GetIngredientField(&path, record.kIngredientField_FilePath);
    record.GetIngredientField(&to, record.kIngredientField_ToPart);
    record.GetIngredientField(&mask, record.kIngredientField_MaskMarkers);
    record.GetIngredientField(&id, record.kIngredientField_InstanceID);
    EXPECT_EQ(path, "../clip.xmp");
    EXPECT_EQ(to, "time:10d5");
    EXPECT_EQ(mask, "All");
    EXPECT_EQ(id, "xmp.iid:clip-1");
    std::string pantryPath;
    EXPECT_TRUE(
        XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, id.c_str(), &pantryPath));
}

TEST_F(Place, UnplaceTakesOnePlacementOut) {
    ASSERT_EQ(Run("place seq.xmp clip.xmp --to 10+5").status, 0);
    ASSERT_EQ(Run("place seq.xmp clip.xmp --to 30+5").status, 0);
    // The list is in key order: the placement at 10 s first.
    ToolResult r = Run("unplace seq.xmp --index 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Collected(dir_.File("seq.xmp")), (std::vector<Seen>{{"A", 31, 1}, {"B", 33, 0.4}}));

    const std::string held = ReadFile(dir_.File("seq.xmp"));
    r = Run("unplace seq.xmp --index 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "xmptemporal: seq.xmp has 1 ingredient; there is no 2\n");
    EXPECT_EQ(ReadFile(dir_.File("seq.xmp")), held);
}

TEST_F(Place, TimesThatCannotWorkAreRefusedBeforeAnythingIsRead) {
    const struct {
        const char* args;
        const char* err;  // a part of standard error
    } kCases[] = {
        {"place seq.xmp clip.xmp --to 10 --reversed", "--reversed needs a duration"},
        {"place seq.xmp clip.xmp --to 10+-5", "a duration is not negative"},
        {"place seq.xmp clip.xmp --to 250 --time frames", "--time frames needs --rate"},
        {"place seq.xmp clip.xmp --to 00:00:61:00 --time timecode --rate 25",
         "bad --to start '00:00:61:00'"},
        {"place seq.xmp clip.xmp --to soon", "bad --to start 'soon'"},
        {"place seq.xmp missing.xmp --to 1", "missing.xmp: no such file"},
        {"unplace seq.xmp --index 1", "seq.xmp: no such file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = Run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(::access(dir_.File("seq.xmp").c_str(), F_OK), 0);
    }
}

}  // namespace
}  // namespace tool_test
