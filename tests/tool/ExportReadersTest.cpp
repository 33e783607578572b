// The one-list formats (chapters, srt, vtt, edl, ffmetadata, audacity) as other programs read
// them: which tracks they take, and what they write of texts and times that would not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ExifTool.hpp"
#include "ToolRun.hpp"

namespace tool_test {
namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;
using ttx_test::RunCommand;
using ttx_test::ShellQuote;

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

class ExportReaders : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), TTX_SAMPLES_DIR); }
    ToolResult RunHere(const std::string& line) { return RunTool(Words(line), dir_.Path()); }

    // A sidecar of one track of the type, a marker a second from each even second on, named
    // by `names` in turn.
    void WriteTrack(const std::string& file, const char* type,
                    const std::vector<std::string>& names) {
        TXMPMeta meta;
        XMPDocOpsTemporal doc;
        doc.NewXMP(&meta, "video/mp4");
        XMPTrack track("Talk", type, 25, 1);
        std::int64_t at = 0;
        for (const std::string& name : names) {
            track.AddMarker(XMPTemporalMetadataInfo(name.c_str(), "", at, kSecond, type, "", "", "",
                                                    {}, "", ""));
            at += 2 * kSecond;
        }
        doc.AddTrack("Talk", track);
        doc.PrepareForSave("video/mp4");
        meta.SerializeToFile(dir_.File(file).c_str());
    }

    // What a reader prints of the exported file; skips when the reader is not here.
    std::string Read(const std::string& command, const std::string& file) {
        return RunCommand(command + " " + ShellQuote(dir_.File(file)) + " 2>&1");
    }

    TempDir dir_;
};

bool HavePython(const char* module) {
    return std::system(("/usr/bin/python3 -c 'import " + std::string(module) + "' >/dev/null 2>&1")
                           .c_str()) == 0;
}

bool HaveCommand(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Line breaks of every kind, and text each format would take for its own syntax, read back by
// the formats' own readers as the text they were.
const std::vector<std::string> kHardNames = {"one\rtwo", "three\r\nfour", "five\nsix",
                                             "00:00:01,000 --> 00:00:02,000", "a=b;c#d\\e"};

TEST_F(ExportReaders, SubtitlesReadBackThroughPythonAndFfmpeg) {
    WriteTrack("talk.xmp", "Speech", kHardNames);
    const ToolResult srt = RunHere("tracks --format srt talk.xmp");
    ASSERT_EQ(srt.status, 0) << srt.err;
    EXPECT_EQ(srt.err,
              "xmptemporal: warning: talk.xmp: 1 marker's text holds \"-->\", which "
              "SRT reads as a timing line; written \"->\"\n");
    WriteFile(dir_.File("talk.srt"), srt.out);
    const ToolResult vtt = RunHere("tracks --format vtt talk.xmp");
    ASSERT_EQ(vtt.status, 0) << vtt.err;
    EXPECT_EQ(vtt.err, "");
    WriteFile(dir_.File("talk.vtt"), vtt.out);

    const char* const kCues =
        "(0.0, 1.0, 'one\\ntwo')\n(2.0, 3.0, 'three\\nfour')\n(4.0, 5.0, 'five\\nsix')\n"
        "(6.0, 7.0, '00:00:01,000 -> 00:00:02,000')\n(8.0, 9.0, 'a=b;c#d\\\\e')\n";
    if (HavePython("srt")) {
        EXPECT_EQ(Read("/usr/bin/python3 -c 'import srt, sys\n"
                       "for s in srt.parse(open(sys.argv[1], encoding=\"utf-8\").read()):\n"
                       "    print((s.start.total_seconds(), s.end.total_seconds(), s.content))'",
                       "talk.srt"),
                  kCues);
    } else {
        std::printf("skipped: Python's srt is not installed (Debian python3-srt)\n");
    }
    if (HavePython("webvtt")) {
        EXPECT_EQ(Read("/usr/bin/python3 -c 'import webvtt, sys\n"
                       "for c in webvtt.read(sys.argv[1]):\n"
                       "    print((c.start_in_seconds, c.end_in_seconds, c.text))'",
                       "talk.vtt"),
                  "(0.0, 1.0, 'one\\ntwo')\n(2.0, 3.0, 'three\\nfour')\n(4.0, 5.0, "
                  "'five\\nsix')\n(6.0, 7.0, '00:00:01,000 --&gt; 00:00:02,000')\n(8.0, 9.0, "
                  "'a=b;c#d\\\\e')\n");
    } else {
        std::printf("skipped: Python's webvtt is not installed (Debian python3-webvtt)\n");
    }
    if (HaveCommand("ffmpeg")) {
        // ffmpeg writes every cue it read again; a text it took for a timing line is lost.
        std::string again = RunCommand("ffmpeg -v error -i " + ShellQuote(dir_.File("talk.srt")) +
                                       " -f srt - 2>&1");
        again.erase(std::remove(again.begin(), again.end(), '\r'),
                    again.end());  // it ends lines CR LF
        std::size_t cues = 0;
        for (std::size_t at = again.find(" --> "); at != std::string::npos;
             at = again.find(" --> ", at + 1)) {
            ++cues;
        }
        EXPECT_EQ(cues, 5u) << again;
        EXPECT_NE(again.find("three\nfour\n"), std::string::npos) << again;
    } else {
        std::printf("skipped: ffmpeg is not installed (Debian ffmpeg)\n");
    }
}

// A real editor's export: a comment broken by bare CRs, as SRT and ffmetadata readers see it.
TEST_F(ExportReaders, AnEditorsBareLineBreaksReadBackAsLineBreaks) {
    const std::string sample =
        std::string(TTX_SAMPLES_DIR) + "/editor-export-3-markers-ingredients-pantry.xmp";
    for (const char* format : {"srt", "ffmetadata"}) {
        const ToolResult r =
            RunTool({"tracks", "--format", format, "--rate", "30000/1001", sample});
        ASSERT_EQ(r.status, 0) << r.err;
        WriteFile(dir_.File(std::string("editor.") + format), r.out);
    }
    if (HavePython("srt")) {
        EXPECT_EQ(Read("/usr/bin/python3 -c 'import srt, sys\n"
                       "print([s.content for s in srt.parse(open(sys.argv[1]).read())][2])'",
                       "editor.srt"),
                  "third timecode\nwith a linebreak\nand another linebreak\n");
    } else {
        std::printf("skipped: Python's srt is not installed (Debian python3-srt)\n");
    }
    if (HaveCommand("ffprobe")) {
        EXPECT_NE(
            Read("ffprobe -v error -show_chapters -of json -f ffmetadata -i", "editor.ffmetadata")
                .find("\"title\": \"third timecode\\rwith a linebreak\\rand another "
                      "linebreak\""),
            std::string::npos);
    } else {
        std::printf("skipped: ffprobe is not installed (Debian ffmpeg)\n");
    }
}

TEST_F(ExportReaders, ChapterMetadataReadsBackThroughFfprobe) {
    if (!HaveCommand("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed (Debian ffmpeg)";
    }
    WriteTrack("talk.xmp", "Chapter", kHardNames);
    const ToolResult meta = RunHere("tracks --format ffmetadata talk.xmp");
    ASSERT_EQ(meta.status, 0) << meta.err;
    WriteFile(dir_.File("talk.ffmeta"), meta.out);
    const std::string json =
        Read("ffprobe -v error -show_chapters -of json -f ffmetadata -i", "talk.ffmeta");
    const char* const titles[] = {"one\\rtwo", "three\\r\\nfour", "five\\nsix",
                                  "00:00:01,000 --> 00:00:02,000", "a=b;c#d\\\\e"};
    std::size_t from = 0;
    for (const char* t : titles) {
        const std::size_t at = json.find("\"title\": \"" + std::string(t) + "\"", from);
        EXPECT_NE(at, std::string::npos) << t << " in\n" << json;
        from = at == std::string::npos ? from : at;
    }
    EXPECT_NE(json.find("\"start_time\": \"8.000000\""), std::string::npos) << json;
}

// Without --track a format takes the tracks of its kind; one warning names the tracks taken
// when none is of that kind or when tracks of different types are merged.
TEST_F(ExportReaders, OneListFormatsChooseTheirTracks) {
    const std::string flat = "flat-two-tracks.xmp";
    const std::string editor = "editor-export-3-markers-ingredients-pantry.xmp";
    const struct {
        std::string args;
        const char* first;  // the first entry's text
        int entries;        // lines holding a text of the samples
        std::string err;
    } cases[] = {
        {"tracks --format chapters " + flat, "Opening", 4, ""},
        {"tracks --format srt " + flat, "Welcome to the workshop.", 4, ""},
        {"tracks --format vtt " + flat, "Welcome to the workshop.", 4, ""},
        {"tracks --format audacity --track Transcript --track Chapters " + flat, "Opening", 8, ""},
        {"tracks --format ffmetadata " + flat, "Opening", 8,
         "xmptemporal: warning: flat-two-tracks.xmp: --format ffmetadata: tracks of different "
         "types are merged: 'Chapters' (Chapter), 'Transcript' (Speech); choose with --track "
         "NAME\n"},
        // The editor's track has no type; its markers are all comments.
        {"tracks --format srt " + editor, "first timecode @00:00:33:14", 3,
         "xmptemporal: warning: " + editor +
             ": --format srt: no track is typed Speech or Subtitle; every track is taken: "
             "'Markers' (Comment)\n"},
    };
    const char* const texts[] = {"Opening",
                                 "Interview",
                                 "Credits",
                                 "Outtakes",
                                 "Welcome to the workshop.",
                                 "Thanks, glad to be here.",
                                 "Q&A first, or the slides?",
                                 "Q&amp;A first, or the slides?",
                                 "[music to the end]",
                                 "first timecode @00:00:33:14",
                                 "second timecode @ 00:01:38:23",
                                 "third timecode"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        std::size_t first = std::string::npos;
        int entries = 0;
        for (const char* t : texts) {
            const std::size_t at = r.out.find(t);
            if (at != std::string::npos) {
                ++entries;
                first = std::min(first, at);
            }
        }
        EXPECT_EQ(entries, c.entries) << r.out;
        EXPECT_EQ(r.out.find(c.first), first) << r.out;
    }
}

// Chapters imported at a rate that is no whole number of frames a second sit at the nearest
// frame (94.995 s for 1:35) and list at the second they were given at; a list whose times
// repeat is written as it is, with a warning.
TEST_F(ExportReaders, ChapterTimesListAtTheirSecondAndRepeatsAreWarnedOf) {
    const std::string list = "0:00 Intro\n0:15 One\n0:42 Two\n1:10 Three\n1:35 Four\n";
    WriteFile(dir_.File("ntsc.txt"), list);
    ASSERT_EQ(RunHere("import ntsc.xmp --from ntsc.txt --rate 30000/1001").status, 0);
    const ToolResult ntsc = RunHere("tracks --format chapters ntsc.xmp");
    EXPECT_EQ(ntsc.out, list);
    EXPECT_EQ(ntsc.err, "");

    WriteFile(dir_.File("twice.txt"), "0:00 Intro\n0:00 First frame\n0:10 Middle\n");
    ASSERT_EQ(RunHere("import twice.xmp --from twice.txt").status, 0);
    const ToolResult twice = RunHere("tracks --format chapters twice.xmp");
    EXPECT_EQ(twice.out, "0:00 Intro\n0:00 First frame\n0:10 Middle\n");
    EXPECT_EQ(twice.err,
              "xmptemporal: warning: twice.xmp: 1 chapter is listed at or before the time of the "
              "one above (0:00 'First frame'); video sites refuse such a list\n");
}

// CMX3600 event numbers have three digits: the 1000th event is 001 again, and a warning says so.
TEST_F(ExportReaders, EditListsPast999EventsNumberFrom001Again) {
    std::string rows = "start\tduration\tname\n";
    for (int i = 0; i < 1200; ++i) {
        rows += std::to_string(i) + "\t0.5\tm" + std::to_string(i) + "\n";
    }
    WriteFile(dir_.File("many.tsv"), rows);
    ASSERT_EQ(RunHere("import many.xmp --from many.tsv --rate 25").status, 0);
    const ToolResult edl = RunHere("tracks --format edl many.xmp");
    ASSERT_EQ(edl.status, 0) << edl.err;
    EXPECT_EQ(edl.err,
              "xmptemporal: warning: many.xmp: 1200 events; an edit list numbers them to 999, so "
              "event 1000 and those after it are numbered from 001 again\n");
    EXPECT_NE(edl.out.find("\n999  AX"), std::string::npos);
    EXPECT_EQ(edl.out.find("\n1000"), std::string::npos);
    const std::size_t again = edl.out.find("\n001  AX", edl.out.find("\n999  AX"));
    ASSERT_NE(again, std::string::npos);
    EXPECT_NE(edl.out.find("m999\n", again), std::string::npos);  // the 1000th marker
}

// Stored texts the library reads by a default are named, with what they were read as; with
// --strict the file fails. A track without a rate says its counts were taken as seconds.
TEST_F(ExportReaders, TextsThatDoNotReadAreNamedAndStrictRefusesThem) {
    TXMPMeta meta;
    const auto field = [&](const std::string& path, const char* name, const char* value) {
        meta.SetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, name, value);
    };
    const auto marker = [&](int track, const char* name, const char* start, const char* length) {
        const std::string markers = "xmpDM:Tracks[" + std::to_string(track) + "]/xmpDM:markers";
        meta.AppendArrayItem(kXMP_NS_xmpDM, markers.c_str(), kXMP_PropArrayIsOrdered, nullptr,
                             kXMP_PropValueIsStruct);
        const std::string item = markers + "[last()]";
        field(item, "name", name);
        field(item, "startTime", start);
        if (length != nullptr) {
            field(item, "duration", length);
        }
    };
    for (const char* name : {"Cues", "Bare"}) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_PropValueIsArray, nullptr,
                             kXMP_PropValueIsStruct);
        field("xmpDM:Tracks[last()]", "trackName", name);
    }
    field("xmpDM:Tracks[1]", "frameRate", "fxyz");
    marker(1, "Intro", "abc150", nullptr);
    marker(1, "Later", "25f25", "10f");
    marker(2, "Bare", "3", nullptr);
    meta.SerializeToFile(dir_.File("odd.xmp").c_str());

    const ToolResult r = RunHere("tracks odd.xmp");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "xmptemporal: warning: odd.xmp: track 1 ('Cues'): frameRate 'fxyz' is no frame "
              "rate; read as 0/1\n"
              "xmptemporal: warning: odd.xmp: track 1 ('Cues'), marker 1 ('Intro'): startTime "
              "'abc150' is no time; read as 0.000000 s\n"
              "xmptemporal: warning: odd.xmp: track 1 ('Cues'), marker 2 ('Later'): duration "
              "'10f' is no time; read as 10.000000 s\n"
              "xmptemporal: warning: odd.xmp: track 1 ('Cues') has no frame rate: 1 marker's "
              "counts were taken at one a second\n"
              "xmptemporal: warning: odd.xmp: track 2 ('Bare') has no frame rate: 1 marker's "
              "counts were taken at one a second\n");
    EXPECT_NE(r.out.find("Bare\t\t3.000000"), std::string::npos) << r.out;

    const ToolResult strict = RunHere("tracks --strict odd.xmp");
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err,
              "xmptemporal: odd.xmp: track 1 ('Cues'): frameRate 'fxyz' is no frame rate; read "
              "as 0/1 (and 2 more); --strict takes no such text\n");
    EXPECT_EQ(RunTool(Words("tracks --strict flat-two-tracks.xmp"), TTX_SAMPLES_DIR).status, 0);
}

}  // namespace
}  // namespace tool_test
