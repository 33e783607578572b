// FCPXML as written: valid against the content models, times exact and within the format's 32-bit
// denominators, the tracks chosen by the one-list rules, and a clip every marker falls inside; and
// as read: clips outside a project, elements unknown to the reader, malformed markers skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "ExifTool.hpp"
#include "FcpxmlDocumentType.hpp"
#include "ToolRun.hpp"
#include "exporters/FcpxmlWriting.hpp"

namespace tool_test {
namespace {

using ttx_test::RunCommand;
using ttx_test::ShellQuote;
using xmptemporal::Rate;
using xmptemporal::TicksOfFrame;
using xmptemporal::detail::FcpxmlTime;

constexpr std::int64_t kSecond = teshtemporalxmp::XMPDocOpsTemporal::kTicksPerSecond;

TEST(FcpxmlTimes, AreExactFractionsWithin32BitDenominators) {
    const struct {
        std::int64_t ticks;
        Rate rate;  // the marker's track's
        const char* text;
        std::size_t rounded;
    } kCases[] = {
        {0, Rate{}, "0s", 0},
        {5 * kSecond, Rate{25, 1}, "5s", 0},
        {TicksOfFrame(1, Rate{30000, 1001}), Rate{30000, 1001}, "1001/30000s", 0},
        {TicksOfFrame(2, Rate{30000, 1001}), Rate{}, "1001/15000s", 0},
        {kSecond / 44100 * 3, Rate{}, "1/14700s", 0},
        {-kSecond / 25, Rate{25, 1}, "-1/25s", 0},
        // Frames of 11/1 are not whole ticks: a frame is written as the frame it is.
        {TicksOfFrame(1, Rate{11, 1}), Rate{11, 1}, "1/11s", 0},
        {TicksOfFrame(23, Rate{11, 1}), Rate{11, 1}, "23/11s", 0},
        // Off every frame, ticks over a second of ticks needs 38 bits: the nearest fine unit,
        // counted.
        {TicksOfFrame(1, Rate{11, 1}), Rate{}, "128290909/1411200000s", 1},
        {1, Rate{25, 1}, "0s", 1},
        {kSecond + 61, Rate{}, "4233600001/4233600000s", 1},
        {INT64_MAX - 6, Rate{}, "732013653718633/20160000s", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ticks);
        std::size_t rounded = 0;
        EXPECT_EQ(FcpxmlTime(c.ticks, c.rate, &rounded), c.text);
        EXPECT_EQ(rounded, c.rounded);
    }
}

class Fcpxml : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    TempDir dir_;
};

TEST_F(Fcpxml, TakesTracksByTheOneListRulesAndKeepsEveryTimeReadable) {
    // Chapters at 30000/1001 and cues at 11 frames a second, whose frames are not whole ticks.
    WriteFile(dir_.File("chapters.tsv"),
              "start\tduration\tname\tcomment\tcue_point_params\n0\t5.005\tOpening\tfirst & "
              "\"best\"\tposterOffset=11/30s\n5.005\t0\tQ&A <live>\t\tposterOffset=NaNs\n");
    WriteFile(dir_.File("cues.tsv"),
              "start\tduration\tname\tcomment\ttype\tcue_point_params\n"
              "1\t0.090909\tCut\tline one\\tand two\t\t\n"
              "2.181818\t0\tFlash\t\t\tcompleted=1\n3\t1\tb-roll, wide\t\tKeyword\t\n");
    ASSERT_EQ(Run("import clip#1.mov.xmp --from chapters.tsv --track Chapters --type Chapter "
                  "--rate 30000/1001")
                  .status,
              0);
    ASSERT_EQ(Run("import clip#1.mov.xmp --from cues.tsv --track Cues --type Cue --rate 11").status,
              0);
    const ToolResult r = Run("tracks --format fcpxml clip#1.mov.xmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: warning: clip#1.mov.xmp: --format fcpxml: tracks of different types "
              "are merged: 'Chapters' (Chapter), 'Cues' (Cue); choose with --track NAME\n");
    const std::string& x = r.out;
    const std::string markers =
        "<chapter-marker start=\"0s\" duration=\"1001/200s\" value=\"Opening\" "
        "note=\"first &amp; &quot;best&quot;\" posterOffset=\"11/30s\"/>\n"
        "                            <marker start=\"1s\" duration=\"1/11s\" value=\"Cut\" "
        "note=\"line one&#9;and two\"/>\n"
        "                            <marker start=\"24/11s\" value=\"Flash\" completed=\"1\"/>\n"
        "                            <keyword start=\"3s\" duration=\"1s\" value=\"b-roll, "
        "wide\"/>\n"
        "                            <chapter-marker start=\"1001/200s\" value=\"Q&amp;A "
        "&lt;live&gt;\"/>\n";
    EXPECT_NE(x.find(markers), std::string::npos) << x;
    // The clip ends a frame past the last point, so that it falls inside: 151 frames.
    EXPECT_NE(x.find("<asset-clip ref=\"r2\" offset=\"0s\" name=\"clip#1.mov\" start=\"0s\" "
                     "duration=\"151151/30000s\">"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("src=\"file://" + dir_.Path() + "/clip%231.mov\""), std::string::npos) << x;

    const std::regex time(
        R"re(\b(?:start|duration|offset|frameDuration|posterOffset|tcStart)="([^"]*)")re");
    const std::regex fraction("-?[0-9]{1,18}(/[0-9]{1,10})?s");
    int times = 0;
    for (auto it = std::sregex_iterator(x.begin(), x.end(), time); it != std::sregex_iterator();
         ++it, ++times) {
        const std::string t = (*it)[1].str();
        EXPECT_TRUE(std::regex_match(t, fraction)) << (*it)[0];
        const std::size_t slash = t.find('/');
        if (slash != std::string::npos) {
            EXPECT_LE(std::stoll(t.substr(slash + 1)), 4294967295LL) << (*it)[0];
        }
    }
    EXPECT_GT(times, 12);

    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils)";
    }
    WriteFile(dir_.File("fcpxml.dtd"), kFcpxmlDtd);
    WriteFile(dir_.File("clip.fcpxml"), x);
    EXPECT_EQ(RunCommand("xmllint --noout --dtdvalid " + ShellQuote(dir_.File("fcpxml.dtd")) + " " +
                         ShellQuote(dir_.File("clip.fcpxml")) + " 2>&1 && echo valid"),
              "valid\n");
}

// What an import reads of documents beyond the samples, as "start name type" lines.
TEST_F(Fcpxml, ImportReadsClipsWhereverTheyAreAndSkipsWhatItIsAskedTo) {
    const std::string event =
        "<fcpxml version=\"1.10\"><event name=\"E\"><asset-clip name=\"Log\" start=\"10s\" "
        "duration=\"20s\"><marker start=\"12s\" value=\"m\"/><keyword value=\"k\"/>"
        "</asset-clip></event></fcpxml>\n";
    const std::string project =
        "<fcpxml version=\"1.11\" future=\"1\"><project><sequence><spine>\n"
        "<gap offset=\"2s\" start=\"3600s\" duration=\"10s\"><future-item>"
        "<marker start=\"1s\" value=\"inside\"/></future-item>\n"
        "<marker start=\"NaNs\" value=\"bad\"/>\n"
        "<marker start=\"3601s\" value=\"gap\" colour=\"red\"/></gap>\n"
        "</spine></sequence></project></fcpxml>\n";
    const struct {
        const std::string* text;
        const char* options;
        int status;
        const char* markers;  // or the message after "xmptemporal: in.fcpxml"
        const char* warning;  // a part of standard error
    } kCases[] = {
        // An event's clips lie on no sequence: said, and taken in their own time by --clip.
        {&event, "", 0, "", "2 markers of clips outside a project (on no sequence) left out"},
        {&event, "--clip Log", 0, "10.000000 k Keyword\n12.000000 m \n", ""},
        {&event, "--clip Nope", 2, ": no clip named 'Nope' (its clips: 'Log')", ""},
        // Unknown elements and attributes are read through; a bad marker stops the import, or
        // with --skip-bad is counted.
        {&project, "", 2, ":3: <marker> start=\"NaNs\" is not a time", ""},
        {&project, "--skip-bad", 0, "-3597.000000 inside \n3.000000 gap \n",
         "1 malformed entry skipped (line 3)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.markers);
        WriteFile(dir_.File("in.fcpxml"), *c.text);
        ::unlink(dir_.File("doc.xmp").c_str());
        const ToolResult in = Run(std::string("import doc.xmp --from in.fcpxml ") + c.options);
        ASSERT_EQ(in.status, c.status) << in.err;
        EXPECT_NE(in.err.find(c.warning), std::string::npos) << in.err;
        if (c.status != 0) {
            EXPECT_EQ(in.err.rfind(std::string("xmptemporal: in.fcpxml") + c.markers, 0), 0u)
                << in.err;
            continue;
        }
        const ToolResult t = Run("tracks --format tsv doc.xmp");
        std::string lines;
        for (std::size_t at = t.out.find('\n') + 1; at < t.out.size();) {
            const std::size_t end = t.out.find('\n', at);
            std::vector<std::string> cells;
            for (std::size_t p = at;;) {
                const std::size_t tab = t.out.find('\t', p);
                if (tab == std::string::npos || tab > end) {
                    cells.push_back(t.out.substr(p, end - p));
                    break;
                }
                cells.push_back(t.out.substr(p, tab - p));
                p = tab + 1;
            }
            lines += cells[2] + " " + cells[5] + " " + cells[7] + "\n";
            at = end + 1;
        }
        EXPECT_EQ(lines, c.markers);
    }
}

}  // namespace
}  // namespace tool_test
