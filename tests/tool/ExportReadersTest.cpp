// The one-list formats (chapters, srt, vtt, edl, ffmetadata, audacity) as other programs read
// them: which tracks they take, and what they write of texts and times that would not read.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

class ExportReaders : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line) { return RunTool(Words(line), TTX_SAMPLES_DIR); }
};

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

}  // namespace
}  // namespace tool_test
