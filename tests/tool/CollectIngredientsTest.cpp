// collect and ingredients held against the library: the records of a window as the collector
// files them, the tree of a pantry whose documents hold each other, and the bundled composed
// sample, which must be what the library writes today.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ComposedSample.hpp"
#include "ToolRun.hpp"

namespace tool_test {
namespace {

using nlohmann::json;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;
using Info = teshtemporalxmp::XMPTemporalMetadataInfo;

// Runs the command-line tool on documents and compares its output with what the library gives for
// the same input. The composed sample is first checked against a fresh build of it, then serves as
// input for collect, where the JSON records are matched one by one with a collector run in this
// process. A small packet whose documents hold each other, made by RingPacket, drives the
// ingredients tests and the error cases. The tool is run in a temporary directory for these, so
// its messages show bare file names.
const std::string kComposed = std::string(TTX_SAMPLES_DIR) + "/composed-three-levels.xmp";
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

// Turns a document into one string, so that two documents can be compared with a plain string
// comparison.
std::string Serialized(const TXMPMeta& meta) {
    std::string packet;
    meta.SerializeToBuffer(&packet);
    return packet;
}

TEST(ComposedSample, TheCommittedFileIsWhatTheLibraryWrites) {
    // Compose names the process's software agent; the other tests of this process save
    // without one.
    std::string agent;
    TXMPDocOps::GetAppName(&agent);
    TXMPMeta built;
    composed_sample::Compose(&built);
    // The agent goes back before anything is checked, so a failure below cannot leave the changed
    // name behind for later tests.
    TXMPDocOps::SetAppName(agent.c_str());
    TXMPMeta committed;
    committed.ParseFromFile(kComposed.c_str());
    // Both through one serializer, so that only what they hold is compared.
    TXMPMeta rebuilt;
    // The committed document has been through the parser and the built one has not, so the built
    // one is written and read back before the comparison.
    const std::string packet = Serialized(built);
    rebuilt.ParseFromBuffer(packet.c_str(), static_cast<XMP_StringLen>(packet.size()));
    EXPECT_EQ(Serialized(rebuilt), Serialized(committed))
        << "rebuild it with: build/release/examples/ttx_demo samples/composed-three-levels.xmp";
}

// Every record of the tool's json, in order, against the collector run on the same file.
TEST(Collect, EachRecordIsTheCollectorsWithItsLevelTrackAndTimes) {
    TXMPMeta meta;
    meta.ParseFromFile(kComposed.c_str());
    // Each case gives the arguments and the option bits and window they must lead to. The names
    // ignore-masks and ingredient-markers together make 0x18, and 127 is 0x7F given as a number.
    // The window that starts at 32 s with -24 s has the same two ends as the one before it, since
    // 32 - 24 = 8, but is given backwards. The start 9.5 is built from whole ticks, so no floating
    // point enters the expected value.
    const struct {
        const char* args;
        unsigned char options;
        std::int64_t start, duration;
    } kCases[] = {
        {"", XMPTemporalMetadataCollector::kCollect_Default, 0,
         XMPDocOpsTemporal::TIME_UNSPECIFIED},
        {"--start 8 --duration 24 --options default,normalize-reversed", 0x2F, 8 * kSecond,
         24 * kSecond},
        // A timecode counts at the rate the document's tracks share (25/1).
        {"--start 00:00:32:00 --duration -24s --options 127", 0x7F, 32 * kSecond, -24 * kSecond},
        {"--start 9.5 --duration 0 --options ignore-masks,ingredient-markers", 0x18,
         9 * kSecond + kSecond / 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        std::vector<std::string> args = Words(std::string("collect --format json ") + c.args);
        // The path is added after the splitting, so a samples directory with a space in its name
        // stays one argument.
        args.push_back(kComposed);
        const ToolResult r = RunTool(args);
        // Stops here on failure, because json::parse throws on output that is not JSON.
        ASSERT_EQ(r.status, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc["options"]["value"], c.options);
        EXPECT_EQ(doc["window"]["start"]["ticks"], c.start);
        const XMPTemporalMetadataCollector collector(c.options, meta, c.start, c.duration);
        const auto& records = collector.GetXMPTemporalMetadataInfoCollection();
        // The sizes must agree before the loop: doc is const, and indexing a const array past its
        // end is undefined.
        ASSERT_EQ(doc["records"].size(), records.size());
        std::size_t i = 0;
        // The key is the clipped start time, so it is checked against the tool's value as well as
        // the getter below. The loop takes the collection in its own order, which makes the order
        // of the JSON records part of the test.
        for (const auto& [key, info] : records) {
            const json& j = doc["records"][i++];
            // The field pointer is dereferenced without a check, so use this only for fields that
            // the records have.
            const auto text = [&](Info::_infoFieldEnum f) { return *info.GetMarkerFieldPtr(f); };
            EXPECT_EQ(j["form"],
                      info.GetInfoForm() == Info::kInfoForm_MarkerReportback ? "marker" : "level");
            EXPECT_EQ(j["name"], text(Info::kInfoField_Name));
            EXPECT_EQ(j["level"], text(Info::kInfoField_ReportedContainingInstanceID));
            EXPECT_EQ(j["track"]["name"], text(Info::kInfoField_ReportedTrackName));
            EXPECT_EQ(j["mapping"], text(Info::kInfoField_ReportedPartMapping));
            EXPECT_EQ(j["start"]["ticks"], info.GetStartTime());
            EXPECT_EQ(j["duration"]["ticks"], info.GetDuration());
            EXPECT_EQ(j["clippedStart"]["ticks"], key);
            EXPECT_EQ(j["clippedStart"]["ticks"], info.GetReportedClippedStartTime());
            EXPECT_EQ(j["clippedDuration"]["ticks"], info.GetReportedClippedDuration());
        }
    }
}

// base holds A, a document missing from the pantry, and A again; A holds C, and C holds A and
// the base itself; D is in the pantry but nobody places it.
std::string RingPacket() {
    // Builds one placement of document id for 10 units from at, taken from the start of the
    // source. With at = 20 the part reads time:20d10, which is also the end of the key the test
    // expects.
    const auto ingredient = [](const std::string& id, int at) {
        return "<rdf:li rdf:parseType=\"Resource\"><stRef:instanceID>" + id +
               "</stRef:instanceID><stRef:toPart>time:" + std::to_string(at) +
               "d10</stRef:toPart><stRef:fromPart>time:0d10</stRef:fromPart></rdf:li>";
    };
    // Builds one pantry item. An empty holds leaves out the Ingredients property altogether
    // instead of writing an empty bag; iid:D is made that way.
    const auto item = [&](const std::string& id, const std::string& holds) {
        return "<rdf:li rdf:parseType=\"Resource\"><xmpMM:InstanceID>" + id +
               "</xmpMM:InstanceID>" +
               (holds.empty()
                    ? ""
                    : "<xmpMM:Ingredients><rdf:Bag>" + holds + "</rdf:Bag></xmpMM:Ingredients>") +
               "</rdf:li>";
    };
    // The order of the item calls fixes the paths the test expects: A is Pantry[1], C is Pantry[2]
    // and D is Pantry[3]. The base places A, M, A in this order, which differs from the order by
    // key in the output.
    return "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
           "\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:xmpMM=\"" VXMP_NS_xmpMM
           "\" "
           "xmlns:stRef=\"" VXMP_NS_stRef
           "\">"
           "<xmpMM:InstanceID>iid:B</xmpMM:InstanceID><xmpMM:Ingredients><rdf:Bag>" +
           ingredient("iid:A", 0) + ingredient("iid:M", 10) + ingredient("iid:A", 20) +
           "</rdf:Bag></xmpMM:Ingredients><xmpMM:Pantry><rdf:Bag>" +
           item("iid:A", ingredient("iid:C", 0)) +
           item("iid:C", ingredient("iid:A", 0) + ingredient("iid:B", 5)) + item("iid:D", "") +
           "</rdf:Bag></xmpMM:Pantry></rdf:Description></rdf:RDF></x:xmpmeta>";
}

TEST(Ingredients, ATreeOfWhoHoldsWhomThatEndsAtCyclesRepeatsAndGaps) {
    TempDir dir;
    WriteFile(dir.File("ring.xmp"), RingPacket());
    const ToolResult r = RunTool({"ingredients", "--format", "json", "ring.xmp"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    const json& top = doc["ingredients"];
    ASSERT_EQ(top.size(), 3u);
    // The library's order: by key, so the two placements of A come before M.
    EXPECT_EQ(top[0]["key"], "iid:A/time:0d10");
    EXPECT_EQ(top[0]["pantryPath"], "Pantry[1]");
    EXPECT_EQ(top[0]["note"], nullptr);
    // Follows the ring down from the first A: A holds C, and C holds A and B. Both of these stand
    // above C already, A as its parent and B as the base document.
    const json& c = top[0]["ingredients"];
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["instanceID"], "iid:C");
    EXPECT_EQ(c[0]["pantryPath"], "Pantry[2]");
    const json& below = c[0]["ingredients"];
    ASSERT_EQ(below.size(), 2u);
    for (const json& back : below) {
        EXPECT_EQ(back["note"], "holds a document above it; not followed") << back["instanceID"];
        EXPECT_TRUE(back["ingredients"].empty());
    }
    // A row where the walk stops still says where its document is, so A keeps its pantry path
    // here.
    EXPECT_EQ(below[0]["pantryPath"], "Pantry[1]");
    EXPECT_EQ(below[1]["pantryPath"], nullptr);  // the base document is no pantry item
    // This is a repeat and not a cycle: A is not above itself here, but its ingredients were
    // listed under the first placement.
    EXPECT_EQ(top[1]["key"], "iid:A/time:20d10");
    EXPECT_EQ(top[1]["note"], "placed again; its ingredients are listed above");
    EXPECT_EQ(top[2]["instanceID"], "iid:M");
    EXPECT_EQ(top[2]["note"], "not in the pantry");
    EXPECT_EQ(top[2]["pantryPath"], nullptr);

    const json& pantry = doc["pantry"];
    ASSERT_EQ(pantry.size(), 3u);
    // The base places A twice but is named once. C is in the list too, although the tree stopped
    // at that placement.
    EXPECT_EQ(pantry[0]["placedBy"], json::array({"iid:B", "iid:C"}));
    EXPECT_EQ(pantry[1]["placedBy"], json::array({"iid:A"}));
    EXPECT_EQ(pantry[2]["placedBy"], json::array());
    // In the pantry list ingredients is a count, while in the tree it is an array.
    EXPECT_EQ(pantry[1]["ingredients"], 2);

    // The table draws the same tree, and leaves out the columns nobody fills.
    const ToolResult table = RunTool({"ingredients", "--format", "table", "ring.xmp"}, dir.Path());
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> lines;
    // Takes the text up to each newline. Anything after the last newline is dropped, so a table
    // without a final newline would come out one line short of the 15 below.
    for (std::size_t from = 0, nl; (nl = table.out.find('\n', from)) != std::string::npos;
         from = nl + 1) {
        lines.push_back(table.out.substr(from, nl - from));
    }
    ASSERT_EQ(lines.size(), 15u) << table.out;
    // A rfind from position 0 that returns 0 means the line starts with the text. The headings
    // stand directly side by side, so a column between them would fail this.
    EXPECT_EQ(lines[2].rfind("  INGREDIENT   TO START   TO DURATION", 0), 0u) << lines[2];
    const char* const kTree[] = {"  iid:A ",
                                 "  \xE2\x94\x94\xE2\x94\x80 iid:C ",
                                 "     \xE2\x94\x9C\xE2\x94\x80 iid:A ",
                                 "     \xE2\x94\x94\xE2\x94\x80 iid:B ",
                                 "  iid:A ",
                                 "  iid:M "};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[3 + i].rfind(kTree[i], 0), 0u) << lines[3 + i];
    }
    EXPECT_EQ(lines[14].rfind("  Pantry[3]  iid:D", 0), 0u) << lines[14];
    // The word is six characters long and has to end the line, with no padding after it.
    EXPECT_EQ(lines[14].substr(lines[14].size() - 6), "nobody");
}

TEST(CollectAndIngredients, BadCommandLinesAndDocumentsWithoutARate) {
    TempDir dir;
    WriteFile(dir.File("ring.xmp"), RingPacket());
    // Status 1 goes with a command line that is wrong in itself, status 2 with a failure tied to
    // the named file. The ring document has no frame rate, so a timecode start without --rate ends
    // in 2. At 25 frames per second the frame field runs from 0 to 24, so 00:00:01:30 is refused
    // even with a rate. The value 256 is the first that no longer fits in 8 bits.
    const struct {
        const char* args;
        int status;
        const char* err;  // a part of standard error
    } kCases[] = {
        {"collect --options nope ring.xmp", 1,
         "xmptemporal: bad --options 'nope': 'nope' is none of default, base-report, "
         "component-report, base-markers, ingredient-markers, ignore-masks, normalize-reversed, "
         "dag, nor a number\nUsage: xmptemporal collect [OPTIONS] FILE...\n"},
        {"collect --options default,,dag ring.xmp", 1, "bad --options 'default,,dag': '' is none"},
        {"collect --options 256 ring.xmp", 1, "the options are 8 bits, 0 to 255"},
        {"collect --start 1x ring.xmp", 1,
         "bad --start '1x': give seconds (8, -2.5), milliseconds (500ms), ticks (3600t), a "
         "timecode HH:MM:SS:FF\n"},
        {"collect --start open ring.xmp", 1, "bad --start 'open'"},
        {"collect --duration 1:2 ring.xmp", 1, "bad --duration '1:2'"},
        {"collect --start 00:00:01:00 ring.xmp", 2,
         "xmptemporal: ring.xmp: the timeline has no frame rate for the timecode '00:00:01:00'; "
         "give one with --rate\n"},
        {"collect --start 00:00:01:30 --rate 25 ring.xmp", 2,
         "timecode '00:00:01:30' at 25/1 for ring.xmp: the timeline: minutes and seconds go to "
         "59, frames to 24"},
        {"collect --time frames ring.xmp", 2,
         "ring.xmp: the timeline has no frame rate; give one with --rate for --time frames"},
        {"collect --format edl ring.xmp", 2,
         "ring.xmp: the timeline has no frame rate; give one with --rate for --format edl"},
        {"collect --format srt ring.xmp ring.xmp", 1, "--format srt holds the markers of one file"},
        {"collect", 1, "xmptemporal: FILE is required\nUsage: xmptemporal collect [OPTIONS]"},
        {"ingredients --format srt ring.xmp", 1, "--format: srt not in {table,json,csv,tsv}"},
        {"ingredients --time beats ring.xmp", 1, "--time: beats not in"},
        {"ingredients --time frames ring.xmp", 1, "--time frames needs --rate for ingredients"},
        {"ingredients --format json --time ms ring.xmp", 1, "--time applies to table, csv and tsv"},
        {"ingredients missing.xmp", 2, "xmptemporal: missing.xmp: no such file\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunTool(Words(c.args), dir.Path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A failed run leaves standard output empty, so a script reading it gets no partial
        // result.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tool_test
