// Interchange with editors and publishers: CUE sheets read back by another program, and hostile
// sources of every interchange format refused with a message naming them, never a crash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ExifTool.hpp"
#include "ToolRun.hpp"

namespace tool_test {
namespace {

using ttx_test::RunCommand;
using ttx_test::ShellQuote;

class Interchange : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), dir_.Path()); }
    TempDir dir_;
};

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

}  // namespace
}  // namespace tool_test
