// `import`: every source format read back through the reading side's export, a document's other
// content left as it was, malformed sources refused with their line, rounding to the track's
// rate, and a large transcript written at once and replaced without a change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "WriteCheck.hpp"

namespace tool_test {
namespace {

using teshtemporalxmp::XMPDocOpsTemporal;

class Import : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    std::string Copy(const std::string& from, const std::string& name) {
        WriteFile(dir_.File(name), ReadFile(from));
        return dir_.File(name);
    }
    TempDir dir_;
};

TEST_F(Import, EverySourceFormatReadsBackThroughTheExportOfItsFormat) {
    const struct {
        const char* source;
        const char* import;    // after "import roundtrip.xmp --from SOURCE"
        const char* format;    // exported with tracks --format
        const char* expected;  // empty: the source itself
        const char* rate;      // the track's stored rate
    } kCases[] = {
        // Formatting tags are left out, their text kept.
        {"subtitles.srt", "", "srt", "subtitles.expected.srt", "f1000"},
        {"subtitles.vtt", "", "vtt", "", "f1000"},
        // Cue settings, notes, styles, identifiers and tags other than voices are left out.
        {"cue-settings.vtt", "", "vtt", "cue-settings.expected.vtt", "f1000"},
        // Speech to text: milliseconds kept, speakers and probabilities (or confidences) too.
        {"transcript.json", "", "csv", "transcript.csv", "f1000"},
        // The tool's own JSON: texts as stored ("7f"), a reversed marker, another namespace's
        // fields, a language qualifier, each marker's own rate and an open end.
        {"cues.json", "", "json", "", "f30000s1001"},
        {"chapters.csv", "", "csv", "", "f1000"},
        {"transcript.tsv", "", "tsv", "", "f1000"},
        {"chapters.txt", "", "chapters", "", "f1000"},
        // Microseconds in the source: the track counts them.
        {"labels.txt", "--source-format audacity", "audacity", "", "f1000000"},
        // Podcast chapters: keys the format does not know and a feed's own fields left out, url
        // and img as cue point parameters, a chapter without endTime kept as a point.
        {"podcast.json", "", "podcast-chapters", "podcast.expected.json", "f1000000"},
        // mp4chaps: each chapter ends at the next, the last at the total duration.
        {"book.chapters.txt", "", "mp4chaps", "", "f1000"},
        // A CUE sheet's burning commands and the disc's texts are left out; CD frames are kept.
        {"sheet.cue", "", "cue", "sheet.expected.cue", "f75"},
        // Locators at record in last to the event's record out; the list's rate is given.
        {"locators.edl", "--rate 25", "edl", "", "f25"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        const std::string source = Copy(SourcePath(c.source), c.source);
        ::unlink(dir_.File("roundtrip.xmp").c_str());
        const ToolResult in =
            Run(std::string("import roundtrip.xmp --from ") + c.source + " " + c.import);
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err.rfind("xmptemporal: roundtrip.xmp: added ", 0), 0u) << in.err;
        EXPECT_EQ(in.err.find("; written (a new file)\n"), in.err.size() - 23) << in.err;
        const ToolResult out = Run(std::string("tracks --format ") + c.format + " roundtrip.xmp");
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, ReadFile(*c.expected ? SourcePath(c.expected) : source));
        TXMPMeta meta;
        meta.ParseFromFile(dir_.File("roundtrip.xmp").c_str());
        std::string rate;
        meta.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:frameRate", &rate, nullptr);
        EXPECT_EQ(rate, c.rate);
    }
}

// What each reader makes of the layouts that writers use: speakers named in the text, tags,
// chapter lines with separators or the title first, segments and rows without an end.
TEST_F(Import, EachReaderTakesTheLayoutsWritersUse) {
    const struct {
        const char* name;
        const char* text;
        const char* options;  // after "import NAME.xmp --from NAME"
        const char* markers;  // start, end, name and speaker of each marker, tab-separated
    } kCases[] = {
        {"prefix.srt",
         "1\n00:00:01,000 --> 00:00:02,500\nHost: It <i>began</i> in <font "
         "color=\"red\">spring</font>.\n\n2\n00:00:03,000 --> 00:00:04,000\n- Host: Hi\n- Guest: "
         "Hello\n\n3\n00:00:05,000 --> 00:00:06,000\n{\\an8}At 10:30 sharp, a < b\n",
         "--speaker-prefix",
         "1.000000\t2.500000\tIt began in spring.\tHost\n"
         "3.000000\t4.000000\tHi\\nHello\tHost, Guest\n"
         "5.000000\t6.000000\tAt 10:30 sharp, a < b\t\n"},
        // Without the option a prefix is text.
        {"plain.srt", "1\n00:00:01,000 --> 00:00:02,000\nHost: Hello\n", "",
         "1.000000\t2.000000\tHost: Hello\t\n"},
        // A voice span names the speaker before any prefix does.
        {"prefix.vtt",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nAda: Hello\n\n00:03.000 --> 00:04.000\n<v Bo>Note: "
         "this\n",
         "--speaker-prefix",
         "1.000000\t2.000000\tHello\tAda\n3.000000\t4.000000\tNote: this\tBo\n"},
        {"separators.txt", "0:00 - Intro\n1:05 \u2013 Topic one\n2:10: Topic two\n[3:00] Outro\n",
         "",
         "0.000000\t65.000000\tIntro\t\n65.000000\t130.000000\tTopic one\t\n"
         "130.000000\t180.000000\tTopic two\t\n180.000000\t180.000000\tOutro\t\n"},
        {"title-first.txt", "Intro 0:00\nTopic one - 1:05\nThe end (1:02:03)\n", "",
         "0.000000\t65.000000\tIntro\t\n65.000000\t3723.000000\tTopic one\t\n"
         "3723.000000\t3723.000000\tThe end\t\n"},
        // A segment without an end is a point; a table's text is the markers' name.
        {"points.json",
         "[{\"start\": 1, \"text\": \" word\"}, {\"start\": 2, \"end\": 3, \"text\": \"two\"}]", "",
         "1.000000\t1.000000\tword\t\n2.000000\t3.000000\ttwo\t\n"},
        {"text.csv", "start,end,text,speaker\n1,2,hello,Ada\n3,,open,\n", "",
         "1.000000\t2.000000\thello\tAda\n3.000000\t\topen\t\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.File(c.name), c.text);
        const std::string doc = std::string(c.name) + ".xmp";
        const ToolResult in = Run("import " + doc + " --from " + c.name + " " + c.options);
        ASSERT_EQ(in.status, 0) << in.err;
        const ToolResult out = Run("tracks --format tsv " + doc);
        ASSERT_EQ(out.status, 0) << out.err;
        // start, end, name, speaker of the rows below the header
        std::string markers;
        std::size_t from = out.out.find('\n') + 1;
        while (from < out.out.size()) {
            const std::size_t nl = out.out.find('\n', from);
            std::vector<std::string> cells;
            std::size_t a = from;
            for (std::size_t t = out.out.find('\t', a); a <= nl; t = out.out.find('\t', a)) {
                const std::size_t b = std::min(t, nl);
                cells.push_back(out.out.substr(a, b - a));
                a = b + 1;
            }
            markers += cells[2] + "\t" + cells[4] + "\t" + cells[5] + "\t" + cells[10] + "\n";
            from = nl + 1;
        }
        EXPECT_EQ(markers, c.markers);
    }
}

// The last chapter of a list is a point; its cue lasts to the end of the clip when the clip's
// xmpDM:duration says where that is, and the made-up point duration otherwise.
TEST_F(Import, TheLastCueEndsWithTheClip) {
    Copy(SourcePath("chapters.txt"), "chapters.txt");
    ASSERT_EQ(Run("import clip.xmp --from chapters.txt").status, 0);
    const auto lastCue = [&] {
        const std::string srt = Run("tracks --format srt clip.xmp").out;
        const std::size_t at = srt.rfind(" --> ");
        return srt.substr(at - 12, 29);
    };
    EXPECT_EQ(lastCue(), "01:02:03,000 --> 01:02:04,000");
    TXMPMeta meta;
    meta.ParseFromFile(dir_.File("clip.xmp").c_str());
    meta.SetStructField(kXMP_NS_xmpDM, "duration", kXMP_NS_xmpDM, "value", "93150");
    meta.SetStructField(kXMP_NS_xmpDM, "duration", kXMP_NS_xmpDM, "scale", "1/25");
    meta.SerializeToFile(dir_.File("clip.xmp").c_str());
    EXPECT_EQ(lastCue(), "01:02:03,000 --> 01:02:06,000");

    // Without xmpDM:duration, a movie's own header says how long it is: 3727 s at 1000 a second.
    const auto box = [](const std::string& type, const std::string& body) {
        const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
        return std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + type +
               body;
    };
    const std::string mvhd = std::string(12, '\0') + std::string("\0\0\x03\xE8", 4) +
                             std::string("\0\x38\xDE\x98", 4) + std::string(80, '\0');
    WriteFile(dir_.File("take.mp4"), box("ftyp", std::string("mp42\0\0\0\0mp42isom", 16)) +
                                         box("moov", box("mvhd", mvhd)) + box("mdat", "frames"));
    ASSERT_EQ(Run("import take.mp4 --from chapters.txt").status, 0);
    const std::string srt = Run("tracks --format srt take.mp4").out;
    EXPECT_NE(srt.find("01:02:03,000 --> 01:02:07,000"), std::string::npos) << srt;

    // A WAV file: its data over its byte rate, 7454 bytes at 2 a second.
    const auto le = [](std::uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i) {
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return b;
    };
    const std::string fmt = le(1, 2) + le(1, 2) + le(1, 4) + le(2, 4) + le(2, 2) + le(16, 2);
    const std::string chunks =
        "fmt " + le(16, 4) + fmt + "data" + le(7454, 4) + std::string(7454, '\0');
    WriteFile(dir_.File("take.wav"),
              "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks);
    ASSERT_EQ(Run("import take.wav --from chapters.txt").status, 0);
    const std::string wav = Run("tracks --format srt take.wav").out;
    EXPECT_NE(wav.find("01:02:03,000 --> 01:02:07,000"), std::string::npos) << wav;
}

// A new track beside what the file holds: every other node is as it was, the other tracks'
// foreign fields, the ingredients and the pantry included.
TEST_F(Import, LeavesEverythingElseInTheFileAsItWas) {
    for (const char* sample :
         {"editor-export-3-markers-ingredients-pantry.xmp", "flat-two-tracks.xmp"}) {
        SCOPED_TRACE(sample);
        const std::string file = Copy(std::string(TTX_SAMPLES_DIR) + "/" + sample, "doc.xmp");
        Copy(SourcePath("subtitles.srt"), "subtitles.srt");
        const std::vector<XmpNode> before = NodesSavedAsIs(file);
        TXMPMeta old;
        old.ParseFromFile(file.c_str());
        const XMP_Index tracks = old.CountArrayItems(kXMP_NS_xmpDM, "Tracks");

        const ToolResult r = Run("import doc.xmp --from subtitles.srt");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<XmpNode> after = NodesOf(file);
        const std::string added = "xmpDM:Tracks[" + std::to_string(tracks + 1) + "]";
        EXPECT_EQ(Lasting(after, added), Lasting(before));
        EXPECT_NE(PropertyOf(file, kXMP_NS_xmpMM, "InstanceID"), [&] {
            std::string id;
            old.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
            return id;
        }());

        // The library reads the new track last, with the subtitles' cues.
        TXMPMeta meta;
        meta.ParseFromFile(file.c_str());
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&meta, "");
        ASSERT_EQ(doc.TrackListIteratorEnd() - doc.TrackListIteratorBegin(), tracks + 1);
        const auto& track = *(doc.TrackListIteratorEnd() - 1);
        std::string name;
        track.GetTrackName(&name);
        EXPECT_EQ(name, "Subtitles");
        ASSERT_EQ(track.GetMarkers().size(), 3u);
        EXPECT_EQ(track.GetMarkers().begin()->first, XMPDocOpsTemporal::kTicksPerSecond);
    }
}

TEST_F(Import, ReplacesTheTrackOfItsNameInPlaceOrAddsASecondOne) {
    const std::string file = Copy(std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp", "doc.xmp");
    Copy(SourcePath("chapters.txt"), "chapters.txt");
    const std::vector<XmpNode> before = NodesSavedAsIs(file);

    ToolResult r = Run("import doc.xmp --from chapters.txt --replace");
    ASSERT_EQ(r.status, 0) << r.err;
    // Item 1, "Chapters", is the new one; item 2 is as it was.
    EXPECT_EQ(Lasting(NodesOf(file), "xmpDM:Tracks[1]"), Lasting(before, "xmpDM:Tracks[1]"));
    r = Run("tracks --format chapters --track Chapters doc.xmp");
    EXPECT_EQ(r.out, ReadFile(SourcePath("chapters.txt")));

    r = Run("import doc.xmp --from chapters.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: doc.xmp: added 4 markers as a second track 'Chapters' (--replace "
              "replaces the one there); written (the old file replaced whole)\n");
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 3);

    // Two of that name: which one --replace means is not clear, so nothing is written.
    const std::string held = ReadFile(file);
    r = Run("import doc.xmp --from chapters.txt --replace");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "xmptemporal: doc.xmp: not changed: it holds 2 tracks named 'Chapters', and "
              "--replace replaces only one (remove-track --all, then import)\n");
    EXPECT_EQ(ReadFile(file), held);
}

// A malformed entry stops the import before the target is read; --skip-bad skips and counts.
TEST_F(Import, MalformedEntriesAreReportedWithTheirLineAndNothingIsWritten) {
    const struct {
        const char* name;
        const char* text;
        const char* error;  // after "xmptemporal: NAME:"
        std::size_t kept;   // markers with --skip-bad
    } kCases[] = {
        {"a.srt", "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 -> 00:00:04,000\nTwo\n",
         "6: no timing line 'HH:MM:SS,mmm --> HH:MM:SS,mmm'", 1},
        {"b.srt",
         "1\n00:00:05,000 --> 00:00:02,000\nBackwards\n\n2\n00:00:06,000 --> "
         "00:00:07,000\nFine\n",
         "2: the cue ends before it starts", 1},
        {"c.vtt",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nOne\n\n00:00:61.000 --> "
         "00:01:02.000\nBad seconds\n",
         "6: bad timing line '00:00:61.000 --> 00:01:02.000'", 1},
        {"d.json",
         "[\n {\"start\": 1, \"end\": 2, \"text\": \"a\"},\n {\"start\": 1,\n  "
         "\"end\": \"soon\", \"text\": \"a bad end\"}\n]\n",
         "3: segment 2: the end is not in seconds", 1},
        {"e.csv", "start,name,duration\n1.5,One,1\n2.0,\"Two, unclosed\n",
         "3: a quoted field is "
         "not closed",
         1},
        {"f.tsv", "start\tname\n1\tOne\nsoon\tTwo\n", "3: start 'soon' is not a time in seconds",
         1},
        {"g.txt", "0:00 Opening\n0:75 Bad seconds\n1:00 Fine\n",
         "2: expected 'H:MM:SS Title', 'M:SS - Title' or 'Title M:SS', not '0:75 Bad seconds'", 2},
        {"h.labels", "1.0\t2.0\tOne\n3.0\t2.0\tBackwards\n", "2: the label ends before it starts",
         1},
        // Texts XML cannot carry are malformed entries too, not a failure of the write.
        {"i.json",
         "[\n {\"start\": 1, \"end\": 2, \"text\": \"a\"},\n {\"start\": 3, \"end\": 4, "
         "\"text\": \"bell \\u0007\"}\n]\n",
         "3: segment 2: the name holds U+0007, which XML cannot carry", 1},
        {"j.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\n\xff "
         "bad\n",
         "5: the name holds a byte that is not UTF-8", 1},
        {"k.json",
         "{\"version\": \"1.2.0\", \"chapters\": [\n {\"startTime\": 1},\n {\"startTime\": "
         "\"2\"}]}\n",
         "3: chapter 2: no startTime in seconds", 1},
        {"l.json",
         "{\"chapters\": [\n {\"startTime\": 1, \"endTime\": 1e300},\n {\"startTime\": "
         "3}]}\n",
         "2: chapter 1: an endTime that is not seconds", 1},
        {"m.chapters.txt", "00:00:00.000 One\n00:00:01.500 Two\n00:61:00.000 Bad minutes\n",
         "3: expected 'HH:MM:SS.fff Title', not '00:61:00.000 Bad minutes'", 2},
        {"n.cue",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    "
         "INDEX 01 00:01:75\n",
         "5: expected 'INDEX NN MM:SS:FF', not 'INDEX 01 00:01:75'", 1},
        {"o.cue",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Unclosed\n    INDEX 01 00:00:00\n",
         "3: a quote left open", 1},
    };
    const std::string file = Copy(std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp", "doc.xmp");
    const std::string held = ReadFile(file);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.File(c.name), c.text);
        ToolResult r = Run(std::string("import doc.xmp --track T --from ") + c.name);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(std::string("xmptemporal: ") + c.name + ":" + c.error, 0), 0u)
            << r.err;
        EXPECT_EQ(ReadFile(file), held);

        r = Run(std::string("import doc.xmp --track T --replace --skip-bad --from ") + c.name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("xmptemporal: warning: ") + c.name +
                             ": 1 malformed "
                             "entry skipped (line "),
                  std::string::npos)
            << r.err;
        TXMPMeta meta;
        meta.ParseFromFile(file.c_str());
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&meta, "");
        EXPECT_EQ((doc.TrackListIteratorEnd() - 1)->GetMarkers().size(), c.kept);
        WriteFile(file, held);
    }
    // Entries of a source on one line name that line once.
    WriteFile(dir_.File("oneline.json"),
              "[{\"start\": \"x\", \"text\": \"a\"}, {\"start\": 1, \"end\": \"y\", \"text\": "
              "\"b\"}, {\"start\": 2, \"text\": \"c\"}]");
    EXPECT_EQ(
        Run("import doc.xmp --skip-bad --dry-run --from oneline.json")
            .err.rfind("xmptemporal: warning: oneline.json: 2 malformed entries skipped (line 1)\n",
                       0),
        0u);
    // What no entry can be skipped past.
    WriteFile(dir_.File("broken.json"), "{\"segments\": [\n {\"start\": 1,\n");
    WriteFile(dir_.File("nocols.csv"), "begin,title\n1,One\n");
    WriteFile(dir_.File("novtt.vtt"), "00:00:01.000 --> 00:00:02.000\nOne\n");
    WriteFile(dir_.File("two.cue"),
              "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.wav\" WAVE\n");
    for (const char* bad : {"broken.json", "nocols.csv", "novtt.vtt", "two.cue"}) {
        const ToolResult r = Run(std::string("import doc.xmp --skip-bad --from ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(ReadFile(file), held);
    }
    EXPECT_NE(Run("import doc.xmp --from broken.json").err.find("broken.json:3: not JSON"),
              std::string::npos);
    EXPECT_NE(Run("import doc.xmp --from nocols.csv").err.find("names no 'start' column"),
              std::string::npos);
    EXPECT_NE(Run("import doc.xmp --from two.cue").err.find("two.cue:4: a second FILE"),
              std::string::npos);
}

// Times the track's rate cannot hold move to the nearest frame, and the warning counts them.
TEST_F(Import, TimesBetweenFramesGoToTheNearestFrameWithAWarning) {
    Copy(SourcePath("subtitles.srt"), "subtitles.srt");
    ToolResult r = Run("import at25.xmp --from subtitles.srt --rate 25");
    ASSERT_EQ(r.status, 0) << r.err;
    // 3.5 s is 87.5 frames, 6.25 s 156.25 and 01:02:03.004 93075.1: every cue moves.
    EXPECT_EQ(r.err,
              "xmptemporal: warning: subtitles.srt: 3 markers fall between frames at 25/1; "
              "moved to the nearest frame\n"
              "xmptemporal: at25.xmp: added 3 markers as track 'Subtitles'; written (a new "
              "file)\n");
    r = Run("tracks --format csv --time frames at25.xmp");
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "Subtitles,Speech,25,63,88,\"Hello, and welcome.\",,Speech,,,,,,\n"
              "Subtitles,Speech,88,68,156,\"Two lines\nof styled text & tags.\",,Speech,,,,,,\n"
              "Subtitles,Speech,93075,50,93125,Past the hour.,,Speech,,,,,,\n");
    // At the source's own precision nothing moves.
    r = Run("import exact.xmp --from subtitles.srt --rate 1000");
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    // Milliseconds are no video rate: timecodes at them say so, and at a rate given do not.
    r = Run("tracks --format csv --time timecode exact.xmp");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "xmptemporal: warning: exact.xmp: track 1 ('Subtitles'): its timecodes count "
              "frames at its rate, 1000/1, which is no video rate; give the clip's with --rate "
              "(25, 30000/1001)\n");
    EXPECT_EQ(Run("tracks --format csv --time timecode --rate 25 exact.xmp").err, "");
}

// The import is one write of the whole track; importing the same source again with --replace
// leaves the file as it is, and replacing an older track gives what a fresh import gives.
TEST_F(Import, ATenThousandSegmentTranscriptInOneWriteAndTheSameAgain) {
    WriteFile(dir_.File("talk.json"), Transcript(10000));
    ToolResult r = Run("import talk.xmp --from talk.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = dir_.File("talk.xmp");
    EXPECT_EQ(HistoryOf(file), (std::vector<std::string>{"created", "saved /metadata"}));
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers"), 10000);

    const std::string first = ReadFile(file);
    r = Run("import talk.xmp --from talk.json --replace");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "xmptemporal: talk.xmp: unchanged; not written\n");
    EXPECT_EQ(ReadFile(file), first);

    // Over an older transcript of another length the replaced packet is the fresh one, but for
    // what every save renews (and the document's own IDs, made when each file was new).
    WriteFile(dir_.File("old.json"), Transcript(3, "Older"));
    ASSERT_EQ(Run("import older.xmp --from old.json --track Transcript").status, 0);
    r = Run("import older.xmp --from talk.json --replace");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lasting = [](const std::string& f) {
        std::vector<XmpNode> nodes = Lasting(NodesOf(f));
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                                   [](const XmpNode& n) {
                                       return n.path.find("DocumentID") != std::string::npos ||
                                              n.path == "xmp:CreateDate";
                                   }),
                    nodes.end());
        return nodes;
    };
    EXPECT_EQ(lasting(dir_.File("older.xmp")), lasting(file));
    EXPECT_EQ(HistoryOf(dir_.File("older.xmp")),
              (std::vector<std::string>{"created", "saved /metadata", "saved /metadata"}));
}

TEST(ImportHelp, EveryWritingSubcommandHasHelpWithAnExample) {
    for (const char* sub : {"import", "place", "unplace", "remove-track", "shift"}) {
        SCOPED_TRACE(sub);
        const ToolResult r = RunTool({sub, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string("Usage: xmptemporal ") + sub), std::string::npos);
        EXPECT_NE(r.out.find(std::string("Examples:\n  xmptemporal ") + sub + " "),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace tool_test
