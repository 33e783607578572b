// Interchange with editors and publishers: CUE sheets read back by another program, and hostile
// sources of every interchange format refused with a message naming them, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ExifTool.hpp"
#include "FcpxmlDocumentType.hpp"
#include "ToolRun.hpp"
#include "WriteCheck.hpp"

namespace tool_test {
namespace {

using nlohmann::json;
using ttx_test::RunCommand;
using ttx_test::ShellQuote;

class Interchange : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    // `tracks --format json` of a file without the lines that name the file or an item's place
    // in the stored array, which an import renumbers in start order.
    std::string Lossless(const std::string& file) {
        const ToolResult r = Run("tracks --format json " + file);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string line, out;
        while (std::getline(in, line)) {
            if (line.find("\"file\":") == std::string::npos &&
                line.find("\"index\":") == std::string::npos) {
                out += line + "\n";
            }
        }
        return out;
    }
    TempDir dir_;
};

// Every track of XMP, its rate, texts as stored, other namespaces' fields, an open end and a
// marker stored reversed come back from the timeline as they went.
TEST_F(Interchange, OtioRoundTripIsLossless) {
    for (const char* sample :
         {"flat-two-tracks.xmp", "editor-export-3-markers-ingredients-pantry.xmp"}) {
        SCOPED_TRACE(sample);
        WriteFile(dir_.File("doc.xmp"), ReadFile(std::string(TTX_SAMPLES_DIR) + "/" + sample));
        const ToolResult otio = Run("tracks --format otio doc.xmp");
        ASSERT_EQ(otio.status, 0) << otio.err;
        WriteFile(dir_.File("doc.otio"), otio.out);
        ::unlink(dir_.File("back.xmp").c_str());
        const ToolResult in = Run("import back.xmp --from doc.otio");
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err.find("warning"), std::string::npos) << in.err;  // no times rounded
        EXPECT_EQ(Lossless("back.xmp"), Lossless("doc.xmp"));
    }
    // The tool's own JSON keeps what the timeline keeps: the reversed marker of cues.json too.
    WriteFile(dir_.File("cues.json"), ReadFile(SourcePath("cues.json")));
    ::unlink(dir_.File("doc.xmp").c_str());
    ASSERT_EQ(Run("import doc.xmp --from cues.json").status, 0);
    WriteFile(dir_.File("doc.otio"), Run("tracks --format otio doc.xmp").out);
    ::unlink(dir_.File("back.xmp").c_str());
    ASSERT_EQ(Run("import back.xmp --from doc.otio").status, 0);
    EXPECT_EQ(Lossless("back.xmp"), Lossless("doc.xmp"));
}

// What the file says as the format's own fields: the clip of the media, its length, markers of
// the released schema with their names, comments and colours.
TEST_F(Interchange, OtioExportIsATimelineOfOneClipInReleasedSchemas) {
    WriteFile(dir_.File("talk.tsv"),
              "start\tduration\tname\tcomment\tcue_point_params\n1\t2\tOne\tfirst\tcolor=red\n"
              "4\t0\tTwo\t\tcolour=Teal\n");
    ASSERT_EQ(Run("import talk.wav.xmp --from talk.tsv --rate 25").status, 0);
    const ToolResult r = Run("tracks --format otio talk.wav.xmp");
    ASSERT_EQ(r.status, 0) << r.err;
    const json t = json::parse(r.out);
    EXPECT_EQ(t["OTIO_SCHEMA"], "Timeline.1");
    const json& track = t["tracks"]["children"][0];
    EXPECT_EQ(track["OTIO_SCHEMA"], "Track.1");
    EXPECT_EQ(track["kind"], "Audio");
    const json& clip = track["children"][0];
    EXPECT_EQ(clip["OTIO_SCHEMA"], "Clip.2");
    EXPECT_EQ(clip["media_references"]["DEFAULT_MEDIA"]["target_url"], "talk.wav");
    EXPECT_EQ(clip["source_range"]["duration"]["value"], 100.0);  // to the last end, 4 s
    EXPECT_EQ(clip["source_range"]["duration"]["rate"], 25.0);
    const json& one = clip["markers"][0];
    EXPECT_EQ(one["OTIO_SCHEMA"], "Marker.2");
    EXPECT_EQ(one["name"], "One");
    EXPECT_EQ(one["comment"], "first");
    EXPECT_EQ(one["color"], "RED");
    EXPECT_EQ(one["marked_range"]["start_time"]["value"], 25.0);
    EXPECT_EQ(one["marked_range"]["duration"]["value"], 50.0);
    EXPECT_EQ(clip["markers"][1]["color"], "GREEN");  // no colour of the format's
}

// A marker an editor moved takes its new time; the others keep their stored texts.
TEST_F(Interchange, AnOtioMarkerMovedInAnEditorTakesItsNewTime) {
    WriteFile(dir_.File("doc.xmp"),
              ReadFile(std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp"));
    json t = json::parse(Run("tracks --format otio --track Chapters doc.xmp").out);
    json& marker = t["tracks"]["children"][0]["children"][0]["markers"][1];
    ASSERT_EQ(marker["name"], "Interview");
    marker["marked_range"]["start_time"]["value"] = 800.0;  // 30 s at 25 was frame 750
    WriteFile(dir_.File("edited.otio"), t.dump(4));
    ASSERT_EQ(Run("import back.xmp --from edited.otio").status, 0);
    const ToolResult rows = Run("tracks --format tsv back.xmp");
    EXPECT_NE(rows.out.find("Chapters\tChapter\t32.000000\t60.000000\t92.000000\tInterview"),
              std::string::npos)
        << rows.out;
    EXPECT_NE(rows.out.find("Chapters\tChapter\t0.000000\t10.000000\t10.000000\tOpening"),
              std::string::npos);
}

// Timelines of other programs: every marker of the stack, its tracks and their items at
// timeline time, or one clip's in its own; older and newer schema versions, unknown schemas
// and keys passed over.
TEST_F(Interchange, OtioTimelinesOfOtherProgramsImportWithEveryMarker) {
    const std::string shared = std::string(TTX_SHARED_SAMPLES_DIR) + "/interchange/otio/";
    const struct {
        std::string source;
        const char* options;
        const char* rows;  // start, duration, name and params of each marker, by start
    } kCases[] = {
        {shared + "editor_example.marker2.otio", "",
         "3.766667 0.0 My MArker 1 color=RED|9.933333 0.0  color=RED|13.166667 0.0  color=RED|"
         "16.400000 0.0 dsf color=RED|"},
        {shared + "editor_example.marker2.otio", "--clip sc01_sh030_anim.mov",
         "2.433333 0.0  color=RED|"},
        {shared + "screening_example.marker2.otio", "",
         "3589.541667 0.0 ANIM FIX NEEDED color=RED|3590.541667 0.0 ANIM FIX NEEDED color=PINK|"
         "3619.750000 0.0  color=GREEN|"},
        // A gap, a clip of the old schema placed by its media's range, a transition, an unknown
        // item, a nested stack trimmed to its second second, a Marker.3 colour by its values.
        {SourcePath("mixed.otio"), "",
         "0.500000 1.0 stack color=RED|2.500000 0.0 in old color=blue|3.201200 0.5 in nested "
         "color=CYAN|"},
        {SourcePath("mixed.otio"), "--clip inner", "1.201200 0.5 in nested color=CYAN|"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source + " " + c.options);
        if (ReadFile(c.source).empty()) {
            GTEST_SKIP() << "no shared samples at " << TTX_SHARED_SAMPLES_DIR;
        }
        WriteFile(dir_.File("in.otio"), ReadFile(c.source));
        ::unlink(dir_.File("doc.xmp").c_str());
        const ToolResult in = Run(std::string("import doc.xmp --from in.otio ") + c.options);
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err.find("warning"), std::string::npos) << in.err;  // no times rounded
        const ToolResult out = Run("tracks --format json doc.xmp");
        const json doc = json::parse(out.out);
        std::string rows;
        for (const json& m : doc["tracks"][0]["markers"]) {
            char start[32];
            std::snprintf(start, sizeof start, "%.6f", m["start"]["seconds"].get<double>());
            std::string params;
            for (const json& p : m["cuePointParams"]) {
                params += p["key"].get<std::string>() + "=" + p["value"].get<std::string>();
            }
            rows += std::string(start) + " " + m["duration"]["seconds"].dump() + " " +
                    m["name"].get<std::string>() + " " + params + "|";
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// Debian's cuetools parse the sheet: its tracks, titles, performers and the breakpoints between
// tracks at CD frames.
TEST_F(Interchange, CueSheetsReadBackThroughCuetools) {
    if (std::system("command -v cuebreakpoints >/dev/null 2>&1 && command -v cueprint "
                    ">/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cuetools is not installed (Debian cuetools)";
    }
    // Starts off the 1/75 s grid go to the nearest CD frame: 5.005 s is 00:05:00, 9.01 s
    // 00:09:01; past 99 minutes the minutes take more digits.
    WriteFile(dir_.File("talk.tsv"),
              "start\tduration\tname\tspeaker\n0\t5.005\tOpening\tAda\n5.005\t4.005\tQ&A "
              "\"first\"\tGrace\n9.01\t6000\tLong part\t\n6009.01\t0\tLast\t\n");
    ASSERT_EQ(Run("import talk.wav.xmp --from talk.tsv --track Chapters").status, 0);
    const ToolResult cue = Run("tracks --format cue talk.wav.xmp");
    ASSERT_EQ(cue.status, 0) << cue.err;
    WriteFile(dir_.File("talk.cue"), cue.out);
    EXPECT_NE(cue.out.find("FILE \"talk.wav\" WAVE\n"), std::string::npos) << cue.out;

    const std::string sheet = ShellQuote(dir_.File("talk.cue"));
    EXPECT_EQ(RunCommand("cuebreakpoints " + sheet + " 2>&1"), "0:05.00\n0:09.01\n100:09.01\n");
    const std::string titles = RunCommand("cueprint -t '%n|%t|%p\\n' " + sheet + " 2>&1");
    EXPECT_EQ(titles, "1|Opening|Ada\n2|Q&A 'first'|Grace\n3|Long part|\n4|Last|\n");
    EXPECT_NE(RunCommand("cueprint -d '%N\\n' " + sheet + " 2>&1").find("4"), std::string::npos);
}

std::string Timeline(const std::string& marker) {
    return "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": \"Stack.1\", "
           "\"children\": [], \"markers\": [" +
           marker + "]}}";
}

std::string Marker(const std::string& value, const std::string& rate) {
    const std::string t =
        "{\"OTIO_SCHEMA\": \"RationalTime.1\", \"rate\": " + rate + ", \"value\": " + value + "}";
    return "{\"OTIO_SCHEMA\": \"Marker.2\", \"marked_range\": {\"OTIO_SCHEMA\": "
           "\"TimeRange.1\", \"start_time\": " +
           t + ", \"duration\": " + t + "}}";
}

// Stacks inside stacks, `depth` of them below the timeline's.
std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "{\"OTIO_SCHEMA\": \"Stack.1\", \"children\": [";
        close += "]}";
    }
    return "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": \"Stack.1\", "
           "\"children\": [" +
           open + close + "]}}";
}

std::string Repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Entities b to j, each ten of the one before.
std::string Laughs() {
    std::string d;
    for (char e = 'b'; e <= 'j'; ++e) {
        d += std::string("<!ENTITY ") + e + " \"" +
             Repeated(std::string("&") + char(e - 1) + ";", 10) + "\">";
    }
    return d;
}

std::string Fcpxml(const std::string& inside) {
    return "<?xml version=\"1.0\"?>\n<fcpxml version=\"1.9\"><project><sequence><spine>" + inside +
           "</spine></sequence></project></fcpxml>\n";
}

// A source no reader can use stops the import with its name first, exit status 2.
TEST_F(Interchange, HostileSourcesAreRefusedNamingTheFile) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* name;
        std::string text;
        const char* error;  // after "xmptemporal: NAME"
    } kCases[] = {
        {"nan.json", "{\"chapters\": [{\"startTime\": NaN}]}", ":1: not JSON"},
        {"inf.json", "{\"chapters\": [{\"startTime\": -Infinity}]}", ":1: not JSON"},
        {"huge.json", "{\"chapters\": [{\"startTime\": 1e400}]}",
         ": not JSON that can be read: number overflow"},
        {"digits.json", "{\"chapters\": [{\"startTime\": 123456789012345678901234567890}]}",
         ":1: chapter 1: no startTime in seconds"},
        {"deep.json", "{\"chapters\": " + deep + "}", ":1: chapter 1: not an object"},
        {"type.json", "{\"version\": \"1.2.0\", \"chapters\": {\"startTime\": 1}}",
         ": \"chapters\" is not a list"},
        {"title.json", "{\"chapters\": [{\"startTime\": 1, \"title\": [\"x\"]}]}",
         ":1: chapter 1: a title that is not text"},
        {"hours.chapters.txt", "# hours of 7 digits\n1234567:00:00.000 Too long\n",
         ":2: expected 'HH:MM:SS.fff"},
        {"newer.otio", "{\"OTIO_SCHEMA\": \"Timeline.2\", \"tracks\": {}}",
         ": the file: Timeline.2 is newer than the Timeline.1 this reader knows"},
        {"schema.otio", "{\"OTIO_SCHEMA\": \"Timeline\", \"tracks\": {}}",
         ": the file: OTIO_SCHEMA 'Timeline' is not NAME.VERSION"},
        {"collection.otio", "{\"OTIO_SCHEMA\": \"ExternalReference.1\", \"target_url\": \"a\"}",
         ": holds a ExternalReference, not a timeline"},
        {"nested.otio", Nested(100), ": tracks"},
        {"range.otio", Timeline("{\"OTIO_SCHEMA\": \"Marker.2\", \"marked_range\": [1, 2]}"),
         ": tracks.markers[0].marked_range: not a TimeRange"},
        {"value.otio", Timeline(Marker("\"hello\"", "24")),
         ": tracks.markers[0].marked_range.start_time: a RationalTime without a numeric"},
        {"far.otio", Timeline(Marker("1e300", "24")),
         ": tracks.markers[0].marked_range.start_time: a time past the range of ticks"},
        {"rate.otio", Timeline(Marker("1", "-24")),
         ": tracks.markers[0].marked_range.start_time: rate -24 is not a rate"},
        {"nan.otio", Timeline(Marker("NaN", "24")), ":1: not JSON"},
        {"broken.fcpxml", "<fcpxml version=\"1.9\">\n<resources>\n</fcpxml>\n",
         ":3: not XML: mismatched tag"},
        {"root.fcpxml", "<xmeml version=\"4\"/>",
         ":1: not an FCPXML document: its root is <xmeml>"},
        {"time.fcpxml", Fcpxml("<gap offset=\"soon\"/>"),
         ":2: <gap> offset=\"soon\" is not a time ('1001/30000s', '5s')"},
        {"huge.fcpxml",
         Fcpxml("<gap><marker start=\"99999999999999999999/1s\" value=\"x\"/></gap>"),
         ":2: <marker> start=\"99999999999999999999/1s\" is not a time"},
        {"sum.fcpxml",
         Fcpxml("<gap offset=\"900000000000000000/7s\"><marker start=\"900000000000000000/11s\" "
                "value=\"x\"/></gap>"),
         ":2: <marker>: a time past the range of ticks"},
        {"deep.fcpxml",
         Fcpxml(Repeated("<clip>", 100000) + "<marker value=\"no start\"/>" +
                Repeated("</clip>", 100000)),
         ":2: <marker> has no start"},
        {"nan.fcpxml", Fcpxml("<gap><marker start=\"NaNs\" value=\"x\"/></gap>"),
         ":2: <marker> start=\"NaNs\" is not a time"},
        {"inf.fcpxml", Fcpxml("<gap><marker start=\"1s\" duration=\"-Infs\" value=\"x\"/></gap>"),
         ":2: <marker> duration=\"-Infs\" is not a time"},
        {"type.fcpxml", Fcpxml("<gap><marker start=\"1s\" duration=\"-1s\" value=\"x\"/></gap>"),
         ":2: <marker> has a negative duration"},
        // Entities that multiply: the reader's limit stops them, early.
        {"laughs.fcpxml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE fcpxml [<!ENTITY a \"" + std::string(64, 'a') + "\">" +
             Laughs() +
             "]>\n<fcpxml version=\"1.9\"><project><sequence><spine><gap><marker start=\"1s\" "
             "value=\"&j;\"/></gap></spine></sequence></project></fcpxml>\n",
         ":3: not XML: limit on input amplification factor"},
        {"minutes.cue", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 999999999:00:00\n",
         ":2: a time past the range of ticks"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.File(c.name), c.text);
        const ToolResult r = Run(std::string("import doc.xmp --from ") + c.name);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(std::string("xmptemporal: ") + c.name + c.error, 0), 0u) << r.err;
    }
}

// Locators of another program's list: at their record timecodes, points, colour kept.
TEST_F(Interchange, EdlLocatorsImportWithEveryMarker) {
    const std::string edl =
        std::string(TTX_SHARED_SAMPLES_DIR) + "/interchange/edl/screening_example.edl";
    if (ReadFile(edl).empty()) {
        GTEST_SKIP() << "no shared samples at " << TTX_SHARED_SAMPLES_DIR;
    }
    WriteFile(dir_.File("in.edl"), ReadFile(edl));
    EXPECT_EQ(Run("import doc.xmp --from in.edl").status, 1);  // no rate: a usage error
    ASSERT_EQ(Run("import doc.xmp --from in.edl --rate 24").status, 0);
    EXPECT_EQ(
        Run("tracks --format tsv doc.xmp").out,
        "track\ttrack_type\tstart\tduration\tend\tname\tcomment\ttype\tcue_point_type\t"
        "cue_point_params\tspeaker\tprobability\tlocation\ttarget\n"
        "Markers\t\t3601.583333\t0.000000\t3601.583333\tANIM FIX NEEDED\t\t\t\tcolor=RED\t\t\t\t\n"
        "Markers\t\t3602.583333\t0.000000\t3602.583333\tANIM FIX NEEDED\t\t\t\tcolor=PINK\t\t\t\t\n"
        "Markers\t\t3615.541667\t0.000000\t3615.541667\t\t\t\t\tcolor=GREEN\t\t\t\t\n");
}

// The written document follows the document type, and reads back with every marker: chapters
// as chapter markers, times exact.
TEST_F(Interchange, FcpxmlFollowsTheDocumentTypeAndReadsBack) {
    WriteFile(dir_.File("doc.xmp"),
              ReadFile(std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp"));
    const ToolResult x = Run("tracks --format fcpxml doc.xmp");
    ASSERT_EQ(x.status, 0) << x.err;
    WriteFile(dir_.File("doc.fcpxml"), x.out);
    EXPECT_NE(x.out.find("<format id=\"r1\" frameDuration=\"1/25s\"/>"), std::string::npos);
    EXPECT_NE(x.out.find("<chapter-marker start=\"30s\" duration=\"60s\" value=\"Interview\""),
              std::string::npos);
    EXPECT_NE(x.out.find("<marker start=\"1001/200s\" duration=\"3003/1000s\""), std::string::npos);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        WriteFile(dir_.File("fcpxml.dtd"), kFcpxmlDtd);
        EXPECT_EQ(RunCommand("xmllint --noout --dtdvalid " + ShellQuote(dir_.File("fcpxml.dtd")) +
                             " " + ShellQuote(dir_.File("doc.fcpxml")) + " 2>&1 && echo valid"),
                  "valid\n");
    } else {
        ADD_FAILURE() << "xmllint is not installed (Debian libxml2-utils)";
    }

    ASSERT_EQ(Run("import back.xmp --from doc.fcpxml").status, 0);
    const json a = json::parse(Run("tracks --format json doc.xmp").out);
    const json b = json::parse(Run("tracks --format json back.xmp").out);
    std::vector<std::string> before, after;
    for (const json& t : a["tracks"]) {
        for (const json& m : t["markers"]) {
            const bool open = m["end"]["ticks"].is_null();
            before.push_back(m["start"]["ticks"].dump() + " " +
                             (open ? "0" : m["duration"]["ticks"].dump()) + " " +
                             m["name"].get<std::string>() + "|" + m["comment"].get<std::string>() +
                             "|" + (t["type"] == "Chapter" ? "Chapter" : ""));
        }
    }
    for (const json& m : b["tracks"][0]["markers"]) {
        after.push_back(m["start"]["ticks"].dump() + " " + m["duration"]["ticks"].dump() + " " +
                        m["name"].get<std::string>() + "|" + m["comment"].get<std::string>() + "|" +
                        m["type"].get<std::string>());
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// Real exports: markers of clips, anchored clips, gaps, a secondary storyline and a compound
// clip, each at sequence time (offset + start - the parent's start, at every level).
TEST_F(Interchange, FcpxmlExportsImportWithEveryMarker) {
    const std::string shared = std::string(TTX_SHARED_SAMPLES_DIR) + "/interchange/fcpxml/";
    const struct {
        std::string source;
        const char* options;
        std::size_t count;
        const char* first;  // the earliest marker: start in seconds and name
    } kCases[] = {
        // 00:50:29:14 at 30000/1001 in the main timeline.
        {shared + "BasicMarkers.v1_9.fcpxml", "", 4, "3032.496133 Standard Marker"},
        {shared + "fcpx_project.v1_8.fcpxml", "", 8, "6.000000 Marker 1"},
        {shared + "fcpx_project.v1_8.fcpxml", "--clip IMG_0740", 1, "5.566667 Marker 4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source + " " + c.options);
        if (ReadFile(c.source).empty()) {
            GTEST_SKIP() << "no shared samples at " << TTX_SHARED_SAMPLES_DIR;
        }
        WriteFile(dir_.File("in.fcpxml"), ReadFile(c.source));
        ::unlink(dir_.File("doc.xmp").c_str());
        const ToolResult in = Run(std::string("import doc.xmp --from in.fcpxml ") + c.options);
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err.find("warning"), std::string::npos) << in.err;  // no times rounded
        const json doc = json::parse(Run("tracks --format json doc.xmp").out);
        const json& markers = doc["tracks"][0]["markers"];
        ASSERT_EQ(markers.size(), c.count);
        char first[160];
        std::snprintf(first, sizeof first, "%.6f %s", markers[0]["start"]["seconds"].get<double>(),
                      markers[0]["name"].get<std::string>().c_str());
        EXPECT_STREQ(first, c.first);
    }
}

}  // namespace
}  // namespace tool_test
