// The tool as a script sees it: exit statuses and messages on bad input, which file a media
// file's name leads to, standard input, and several files at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <velmorxmp/XMP_Const.hpp>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

// The stdin test uses this sample as its reference and the bad-input test cuts it short, so
// editing the sample can move the error position expected there.
const std::string kFlat = std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp";

// A packet with one track of `markers` markers named after `name`, and no frame rate unless one
// is given.
std::string Packet(const std::string& name, int markers = 1, const std::string& rate = "") {
    // The name goes into the XML as it stands, without escaping, so callers must pass text free of
    // characters such as < and &. It serves both as the track name and as the prefix of each
    // marker name.
    std::string p = "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
                    "\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                    "rdf:about=\"\" xmlns:xmpDM=\"" VXMP_NS_xmpDM
                    "\"><xmpDM:Tracks>"
                    "<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpDM:trackName>" +
                    name + "</xmpDM:trackName>";
    // An empty rate leaves the element out altogether; the "has no frame rate" cases depend on
    // that.
    if (!rate.empty()) {
        p += "<xmpDM:frameRate>" + rate + "</xmpDM:frameRate>";
    }
    p += "<xmpDM:markers><rdf:Seq>";
    // Marker i starts at frame i, so at rate "f1" marker 1 of "Notes" is "Notes 1" at 1.000000
    // seconds. With markers at 0 the Seq is still written, but empty.
    for (int i = 0; i < markers; ++i) {
        p += "<rdf:li xmpDM:startTime=\"" + std::to_string(i) + "\" xmpDM:name=\"" + name + " " +
             std::to_string(i) + "\"/>";
    }
    return p +
           "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks></rdf:Description>"
           "</rdf:RDF></x:xmpmeta>";
}

// Puts the packet between xpacket processing instructions, as it stands inside a media file; the
// sidecars in these tests are written without them.
std::string Wrapped(const std::string& packet) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + packet +
           "<?xpacket end=\"w\"?>";
}

// A minimal MP4: an ftyp box, then the XMP in its top-level uuid box, as media files keep it.
std::string Mp4WithXmpBox(const std::string& packet) {
    // Builds one box: a size, the type, the body. The size counts its own four bytes and the four
    // of the type, hence the 8, so type must be exactly four characters long. The 13-byte mdat
    // body gives 21.
    const auto box = [](const std::string& type, const std::string& body) {
        const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
        // The size is stored big-endian, most significant byte first; each cast keeps the low byte
        // of the shifted value. The 16-byte ftyp body makes a size of 24, stored as 00 00 00 18 in
        // hexadecimal.
        std::string b{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        return b + type + body;
    };
    // The array is 17 bytes long with its terminator, which is why the length 16 is given where it
    // is used; the packet must follow the identifier directly.
    static const char kXmpUuid[] =
        "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC";
    // The explicit length keeps the zero bytes inside the ftyp body: built from the bare literal,
    // the string would end after the first "mp42", with 4 bytes instead of 16.
    return box("ftyp", std::string("mp42\0\0\0\0mp42isom", 16)) + box("mdat", " media bytes ") +
           box("uuid", std::string(kXmpUuid, 16) + packet);
}

// GoogleTest constructs a new fixture object for each TEST_F, so dir_ is made anew each time.
// Tests write their files through dir_.File and hand dir_.Path() to RunTool, which lets the
// arguments and expected messages use short relative names.
class CommandLine : public ::testing::Test {
  protected:
    TempDir dir_;
};

// The table separates two kinds of failure: status 1 for a command line that is wrong in itself,
// such as an unknown format or a bad rate, and status 2 for input that is missing, unreadable or
// lacks what the options need.
TEST_F(CommandLine, BadInputSaysWhatAndWhereWithItsExitStatus) {
    WriteFile(dir_.File("notes.txt"), "no packet here, just words\n");
    WriteFile(dir_.File("cut.xmp"), ReadFile(kFlat).substr(0, 3000));
    WriteFile(dir_.File("doctype.xmp"),
              "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n" + Packet("T"));
    WriteFile(dir_.File("norate.xmp"), Packet("Cues"));
    ::mkdir(dir_.File("folder.xmp").c_str(), 0755);
    const struct {
        const char* args;
        int status;
        const char* err;  // a part of standard error
    } kCases[] = {
        {"tracks missing.xmp", 2, "xmptemporal: missing.xmp: no such file\n"},
        {"tracks missing.mp4", 2,
         "missing.mp4: no such file, and no sidecar missing.xmp or "
         "missing.mp4.xmp"},
        {"tracks folder.xmp", 2,
         "xmptemporal: folder.xmp: is a directory (-r reads the files in it)\n"},
        {"tracks notes.txt", 2, "xmptemporal: notes.txt: bad XMP: no XMP packet in the file\n"},
        {"tracks cut.xmp", 2, "xmptemporal: cut.xmp: bad XML at line 71, column 10"},
        {"tracks doctype.xmp", 2,
         "xmptemporal: doctype.xmp: bad XML at line 2, column 1: a "
         "DOCTYPE is not allowed"},
        {"tracks --time frames norate.xmp", 2,
         "xmptemporal: norate.xmp: track 1 ('Cues') has no frame rate; give one with --rate for "
         "--time frames\n"},
        {"tracks --time timecode norate.xmp", 2, "has no frame rate"},
        {"tracks --format edl norate.xmp", 2, "has no frame rate"},
        {"tracks --track Nope norate.xmp", 2,
         "xmptemporal: norate.xmp: no track named 'Nope' (its tracks: 'Cues')\n"},
        {"tracks --format yaml norate.xmp", 1,
         "xmptemporal: --format: yaml not in {table,json,jsonl,csv,tsv,chapters,srt,vtt,edl,"
         "ffmetadata,audacity,podcast-chapters,mp4chaps,cue,otio,fcpxml}\nUsage: xmptemporal "
         "tracks "
         "[OPTIONS] FILE...\n"},
        {"tracks --time beats norate.xmp", 1, "Usage: xmptemporal tracks [OPTIONS] FILE...\n"},
        {"tracks --rate 0 --time frames norate.xmp", 1, "xmptemporal: bad rate '0'"},
        {"tracks --time timecode --rate 25 --drop-frame norate.xmp", 1,
         "drop-frame timecode needs a rate of 30000/1001 or 60000/1001, not 25/1"},
        {"tracks --drop-frame norate.xmp", 1, "--drop-frame applies to timecodes"},
        {"tracks --point-duration -1 --format srt norate.xmp", 1, "bad length '-1'"},
        {"tracks --format srt norate.xmp norate.xmp", 1,
         "--format srt holds the markers of one file; give one FILE"},
        {"tracks --jobs 0 norate.xmp", 1, "--jobs: Value 0 not in range 1 to 1024"},
        {"tracks --format srt --time frames norate.xmp", 1, "--time applies to table, csv and tsv"},
        {"tracks - -", 1, "standard input (-) can be read only once"},
        {"tracks", 1, "xmptemporal: FILE is required\nUsage: xmptemporal tracks [OPTIONS] FILE..."},
        {"export norate.xmp", 1,
         "xmptemporal: 'export' is not a subcommand (tracks, collect, draw, ingredients, dump, "
         "selftest, import, place, unplace, remove-track, shift, embed)\n"},
    };
    // Cases share the files written above and run in turn; SCOPED_TRACE adds the arguments to a
    // failure, since the assertions are the same for all of them.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunTool(Words(c.args), dir_.Path());
        EXPECT_EQ(r.status, c.status);
        // A substring search lets a case quote just the telling part of a long message. Cases that
        // begin with "xmptemporal: " and end in a newline pin down a whole line.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Nothing may reach standard output on failure, so a script that pipes the result onward
        // doesn't take in half a listing or an error text as data.
        EXPECT_EQ(r.out, "");
    }
    // With a rate given, the same track counts frames.
    const ToolResult ok = RunTool(Words("tracks --time frames --rate 25 norate.xmp"), dir_.Path());
    // This is the same file that failed above, so those failures come from the missing rate and
    // not from the packet.
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// An archive of folders: -r reads every sidecar and media file in them, each clip once, a link
// back to a folder not followed; --match keeps the markers whose texts match, and -l lists only
// the files that hold one; -H names the file even for one.
TEST_F(CommandLine, FoldersReadRecursivelyAndMarkersFilteredByTheirTexts) {
    ::mkdir(dir_.File("arc").c_str(), 0755);
    ::mkdir(dir_.File("arc/reel1").c_str(), 0755);
    ::mkdir(dir_.File("arc/reel2").c_str(), 0755);
    // The rate "f1" makes one frame last one second, so the marker numbers can be read straight
    // off the start times in the expected rows.
    WriteFile(dir_.File("arc/reel1/notes.xmp"), Packet("Notes", 2, "f1"));
    // The media file's own packet is not read: its sidecar is, once.
    WriteFile(dir_.File("arc/reel1/take.mp4"), Mp4WithXmpBox(Wrapped(Packet("Inside"))));
    // The sidecar's track name differs from the "Inside" of the packet in take.mp4, so reading the
    // wrong one, or both, would show in the rows.
    WriteFile(dir_.File("arc/reel1/take.mp4.xmp"), Packet("Interview", 2, "f1"));
    // This clip has neither packet nor sidecar, yet the runs over arc expect status 0 and no
    // message about it: a recursive read passes over such a file quietly.
    WriteFile(dir_.File("arc/reel2/silent.mov"), "no packet in this one");
    // Passed over as well, whereas a text file named on the command line fails with status 2, as
    // the bad-input test shows.
    WriteFile(dir_.File("arc/readme.txt"), "not a clip");
    // A relative link target is resolved from the link's own folder, so this one leads from
    // arc/reel2 back to arc. The assertion is fatal because the expected warning depends on the
    // link.
    ASSERT_EQ(::symlink("..", dir_.File("arc/reel2/up").c_str()), 0);
    // Expected in runs that start at arc. Those that start at arc/reel1 don't reach the link and
    // expect an empty standard error.
    const std::string loop =
        "xmptemporal: warning: arc/reel2/up: a folder read already (a link back to it); not "
        "read again\n";
    const std::string head =
        "file,track,track_type,start,duration,end,name,comment,type,"
        "cue_point_type,cue_point_params,speaker,probability,location,"
        "target\n";
    const std::string notes0 =
        "arc/reel1/notes.xmp,Notes,,0.000000,0.000000,0.000000,Notes 0,,,,,,,,\n";
    const std::string notes1 =
        "arc/reel1/notes.xmp,Notes,,1.000000,0.000000,1.000000,Notes 1,,,,,,,,\n";
    // The rows name the sidecar, the file actually read, even in the case whose command line names
    // take.mp4.
    const std::string take =
        "arc/reel1/take.mp4.xmp,Interview,,0.000000,0.000000,0.000000,Interview 0,,"
        ",,,,,,\narc/reel1/take.mp4.xmp,Interview,,1.000000,0.000000,1.000000,"
        "Interview 1,,,,,,,,\n";
    // Matching ignores case and takes a regular expression: INTERVIEW.1 finds "Interview 1", the
    // dot standing for the space. Finding no match is no error: status 0 with empty output. Status
    // 1 goes to an invalid expression, to --match-field without --match and to an unknown field
    // name.
    const struct {
        const char* line;
        int status;
        std::string out;
        std::string err;
    } kCases[] = {
        {"tracks -r --format csv arc", 0, head + notes0 + notes1 + take, loop},
        {"tracks --recursive --format csv --match INTERVIEW.1 arc/reel1", 0,
         head + take.substr(take.find('\n') + 1), ""},
        {"tracks -r --match ^notes -l arc", 0, "arc/reel1/notes.xmp\n", loop},
        {"tracks -r --match interview --match-field comment,speaker -l arc", 0, "", loop},
        {"tracks -r --match interview --match-field track --files-with-matches arc/reel1", 0,
         "arc/reel1/take.mp4.xmp\n", ""},
        {"tracks -H --format csv --match 1$ arc/reel1/notes.xmp", 0, head + notes1, ""},
        // collect takes the same, through the markers it collects.
        {"collect -r --match interview -l arc", 0, "arc/reel1/take.mp4.xmp\n", loop},
        // A clip named is read as it is named, with the line that says which file that is,
        // unless --quiet.
        {"tracks --format csv -H arc/reel1/take.mp4 --quiet", 0, head + take, ""},
        {"tracks arc", 2, "", "xmptemporal: arc: is a directory (-r reads the files in it)\n"},
        {"tracks -r --match ( arc", 1, "", ""},
        {"tracks -r --match-field name arc", 1, "", ""},
        {"tracks -r --match x --match-field title arc", 1, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        const ToolResult r = RunTool(Words(c.line), dir_.Path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The status 1 cases leave err empty in the table because their wording isn't compared;
        // the other cases must match standard error exactly, so an extra warning fails them.
        if (c.status != 1) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// The steps build on one another in the same folder: first the clip alone, then a sidecar named
// after its stem, then one named after its full name. Each new file must win over the earlier
// ones, so the order can't be changed.
TEST_F(CommandLine, AMediaFileLeadsToItsSidecarAndSaysWhichWasRead) {
    WriteFile(dir_.File("clip.mp4"), Mp4WithXmpBox(Wrapped(Packet("Inside"))));
    const auto track = [&](const std::string& file) {
        const ToolResult r = RunTool({"tracks", "--format", "csv", file}, dir_.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        // Takes the first field of the second line, the first row under the CSV header. With one
        // file and no -H there is no file column, so that field is the track name: for "Inside"
        // the comma lies seven characters after the newline, giving a length of 6.
        return std::make_pair(r.out.substr(r.out.find('\n') + 1, r.out.find(',', r.out.find('\n')) -
                                                                     r.out.find('\n') - 1),
                              r.err);
    };
    auto [name, err] = track("clip.mp4");
    EXPECT_EQ(name, "Inside");
    EXPECT_EQ(err,
              "xmptemporal: reading the packet inside clip.mp4 (no sidecar clip.xmp or "
              "clip.mp4.xmp)\n");

    WriteFile(dir_.File("clip.xmp"), Packet("Stem"));
    // The names bound above refer to the members of a pair held by value, so std::tie can assign
    // the next result to them.
    std::tie(name, err) = track("clip.mp4");
    EXPECT_EQ(name, "Stem");
    EXPECT_EQ(err, "xmptemporal: reading clip.xmp, the sidecar of clip.mp4\n");

    WriteFile(dir_.File("clip.mp4.xmp"), Packet("Exact"));
    std::tie(name, err) = track("clip.mp4");
    EXPECT_EQ(name, "Exact");
    EXPECT_EQ(err,
              "xmptemporal: warning: clip.mp4 has two sidecars, clip.xmp and clip.mp4.xmp; "
              "reading clip.mp4.xmp\n"
              "xmptemporal: reading clip.mp4.xmp, the sidecar of clip.mp4\n");

    // A sidecar named on the command line is read as it is, without a word.
    std::tie(name, err) = track("clip.xmp");
    EXPECT_EQ(name, "Stem");
    EXPECT_EQ(err, "");
    // The sidecar is enough when the media file itself is not there.
    WriteFile(dir_.File("gone.xmp"), Packet("Gone"));
    // gone.mov is never created; its name alone has to lead to gone.xmp.
    std::tie(name, err) = track("gone.mov");
    EXPECT_EQ(name, "Gone");
}

TEST_F(CommandLine, StandardInputAsTextOrAsAFileHoldingAPacket) {
    const std::string flat = ReadFile(kFlat);
    ToolResult r = RunTool({"tracks", "--format", "csv", "-"}, "", flat);
    EXPECT_EQ(r.status, 0) << r.err;
    // The output can equal that of a run on the file itself because the CSV of a single input has
    // no file column, where the two sources would differ.
    EXPECT_EQ(r.out, RunTool({"tracks", "--format", "csv", kFlat}).out);
    // The packet now has to be found among other bytes. In the literal, the space after \x02 ends
    // the escape, which would otherwise go on taking in hexadecimal digits.
    r = RunTool({"tracks", "--format", "csv", "-"}, "", "binary\x01\x02 lead-in " + flat + " tail");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, RunTool({"tracks", "--format", "csv", kFlat}).out);
    // The root element is recognisable but the tag after it is cut off, so the error must be about
    // the XML; the next input holds no packet at all and gets the other message.
    r = RunTool({"tracks", "-"}, "", "<x:xmpmeta xmlns:x=\"" VXMP_NS_x "\"><oops");
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the column and the parser's own wording open.
    EXPECT_EQ(r.err.rfind("xmptemporal: (standard input): bad XML at line 1", 0), 0u) << r.err;
    r = RunTool({"tracks", "-"}, "", "\x01\x02 no packet at all");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "xmptemporal: (standard input): bad XMP: no XMP packet in the input\n");
}

TEST_F(CommandLine, SeveralFilesInArgumentOrderWhateverTheJobsAndFailures) {
    std::vector<std::string> args = {"tracks", "--format", "jsonl"};
    // The marker counts fall from 400 for f0 to 70 for f11. The two failing inputs go in after f4
    // and f8, so good files have to be read both before and after each failure.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".xmp";
        // Larger files first, so that later ones finish first with several jobs.
        WriteFile(dir_.File(name), Packet("T" + std::to_string(i), 400 - 30 * i, "f25"));
        args.push_back(name);
        if (i == 4) {
            args.push_back("missing.xmp");
        }
        if (i == 8) {
            args.push_back("bad.xmp");
            WriteFile(dir_.File("bad.xmp"), "<x:xmpmeta");
        }
    }
    const ToolResult one = RunTool(args, dir_.Path());
    // Inserted right after the subcommand, so both runs get the same files in the same order and
    // differ just in the number of jobs.
    args.insert(args.begin() + 1, {"--jobs", "5"});
    const ToolResult five = RunTool(args, dir_.Path());
    for (const ToolResult* r : {&one, &five}) {
        EXPECT_EQ(r->status, 2);
        // The run with five jobs must give the same bytes as the first; for the first run itself
        // this holds trivially, and the other checks are what count.
        EXPECT_EQ(r->out, one.out);
        EXPECT_EQ(r->err.rfind("xmptemporal: missing.xmp: no such file\n"
                               "xmptemporal: bad.xmp: bad XML at line 1",
                               0),
                  0u)
            << r->err;
        // Two line breaks mean one line for each failing file and nothing else, in argument order
        // as checked above.
        EXPECT_EQ(std::count(r->err.begin(), r->err.end(), '\n'), 2);
    }
    // Every good file is there, in order.
    std::size_t at = 0;
    // Each search starts where the last name was found, so a file out of order isn't found. The
    // closing ".xmp" and quote keep f1 from matching f10 or f11.
    for (int i = 0; i < 12; ++i) {
        const std::size_t next = one.out.find("\"file\":\"f" + std::to_string(i) + ".xmp\"", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
}

TEST_F(CommandLine, EveryFormatTakesATrackWithoutMarkersAndAFileWithoutTracks) {
    // Zero markers still gives a track with a name and a rate, while none.xmp is well-formed RDF
    // without any track: two different kinds of empty.
    WriteFile(dir_.File("empty.xmp"), Packet("Empty", 0, "f25"));
    WriteFile(dir_.File("none.xmp"),
              "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
              "\"><rdf:RDF "
              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>");
    for (const char* file : {"empty.xmp", "none.xmp"}) {
        for (const char* format : {"table", "json", "jsonl", "csv", "tsv", "chapters", "srt", "vtt",
                                   "edl", "ffmetadata", "audacity"}) {
            SCOPED_TRACE(std::string(file) + " " + format);
            const ToolResult r =
                RunTool({"tracks", "--format", format, "--rate", "25", file}, dir_.Path());
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
    // JSON keeps the key with an empty array, so readers needn't handle a missing one; JSON Lines
    // has no marker to write a line for and prints nothing.
    const ToolResult json = RunTool({"tracks", "--format", "json", "empty.xmp"}, dir_.Path());
    EXPECT_NE(json.out.find("\"markers\": []"), std::string::npos) << json.out;
    EXPECT_EQ(RunTool({"tracks", "--format", "jsonl", "empty.xmp"}, dir_.Path()).out, "");
    EXPECT_EQ(RunTool({"tracks", "--format", "table", "none.xmp"}, dir_.Path()).out,
              "No tracks.\n");
}

// A plain TEST, since help and version need no files and therefore no temporary folder.
TEST(Help, TheToolAndEverySubcommandHaveHelpWithAnExample) {
    const struct {
        const char* args;
        const char* example;
    } kCases[] = {
        {"--help", "Examples:\n  xmptemporal tracks "},
        {"tracks --help", "Examples:\n  xmptemporal tracks "},
        {"collect --help", "Examples:\n  xmptemporal collect "},
        {"ingredients --help", "Examples:\n  xmptemporal ingredients "},
        {"dump --help", "Examples:\n  xmptemporal dump "},
        {"selftest --help", "Examples:\n  xmptemporal selftest "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunTool(Words(c.args));
        EXPECT_EQ(r.status, 0);
        // Help that was asked for goes to standard output with status 0, unlike the usage text
        // after a mistake, which goes to standard error with status 1.
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Usage: xmptemporal"), std::string::npos);
        EXPECT_NE(r.out.find(c.example), std::string::npos);
    }
    // The tool's own help names every subcommand with an example of it.
    const ToolResult help = RunTool({"--help"});
    for (const char* sub : {"tracks", "collect", "ingredients", "dump", "selftest"}) {
        // The newline and two spaces require an example line of its own, and the trailing space
        // requires something after the subcommand, so a mere mention in a list doesn't pass.
        EXPECT_NE(help.out.find(std::string("\n  xmptemporal ") + sub + " "), std::string::npos)
            << sub;
    }
    const ToolResult r = RunTool({"--version"});
    EXPECT_EQ(r.status, 0);
    // Checks just the prefix, so the test needn't change with the version number.
    EXPECT_EQ(r.out.rfind("xmptemporal ", 0), 0u);
}

}  // namespace
}  // namespace tool_test
