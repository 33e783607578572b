// Every output format on the bundled samples, compared byte for byte with the expected files
// in golden/. XMPTEMPORAL_UPDATE_GOLDEN=1 rewrites those files from the tool's output instead.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

// One row is one run of the tool: what to pass it and what both of its output streams must hold.
// There is no field for the exit status because the test expects 0 for every row, so a command
// meant to fail does not fit this table.
struct GoldenCase {
    // Sample files are named without a directory, and the messages expected in err repeat those
    // bare names.
    const char* args;      // run in samples/
    // Each row needs a name of its own: if two rows shared one, an update would leave only the
    // later row's output, and the earlier row would fail the next comparison unless both outputs
    // were equal.
    const char* expected;  // file in golden/
    // An empty string is an expectation too: the run must print nothing there, so a warning that
    // newly appears fails the row.
    const char* err;       // the whole of standard error
};

// Rows with a message show that a warning does not change the exit status. Whether one is due can
// hang on the options alone: ffmetadata over both tracks of the flat sample must warn that Chapter
// and Speech are merged, while edl with --track Chapters on the same file must stay silent. A new
// row needs its file in golden/, which an update run can create.
const GoldenCase kCases[] = {
    {"tracks --format table flat-two-tracks.xmp", "flat.table.txt", ""},
    {"tracks --format table --time timecode flat-two-tracks.xmp", "flat.table-timecode.txt", ""},
    {"tracks --format json flat-two-tracks.xmp", "flat.json", ""},
    {"tracks --format jsonl flat-two-tracks.xmp", "flat.jsonl", ""},
    {"tracks --format csv flat-two-tracks.xmp", "flat.csv", ""},
    {"tracks --format csv --time ms flat-two-tracks.xmp", "flat.ms.csv", ""},
    // tsv is the default when standard output is not a terminal.
    {"tracks flat-two-tracks.xmp", "flat.tsv", ""},
    {"tracks --format tsv --time ticks flat-two-tracks.xmp", "flat.ticks.tsv", ""},
    {"tracks --format tsv --time frames flat-two-tracks.xmp", "flat.frames.tsv", ""},
    {"tracks --format tsv --time samples --rate 48000 flat-two-tracks.xmp", "flat.samples.tsv", ""},
    {"tracks --format tsv --time timecode --drop-frame --start-timecode 01:00:00;00 --track "
     "Transcript flat-two-tracks.xmp",
     "flat.transcript.dropframe.tsv", ""},
    {"tracks --format chapters --track Chapters flat-two-tracks.xmp", "flat.chapters.txt", ""},
    {"tracks --format chapters --track Transcript flat-two-tracks.xmp",
     "flat.transcript.chapters.txt",
     "xmptemporal: warning: flat-two-tracks.xmp: the first chapter, 'Welcome to the workshop.' "
     "at 0:05, is listed at 0:00\n"},
    {"tracks --format srt --track Transcript flat-two-tracks.xmp", "flat.transcript.srt", ""},
    // Without --track, srt and vtt take the speech tracks, chapters the chapter tracks.
    {"tracks --format vtt flat-two-tracks.xmp", "flat.vtt", ""},
    {"tracks --format srt --point-duration 2.5 --track Chapters flat-two-tracks.xmp",
     "flat.chapters.srt", ""},
    {"tracks --format edl --track Chapters flat-two-tracks.xmp", "flat.chapters.edl", ""},
    {"tracks --format edl --track Transcript --drop-frame --start-timecode 01:00:00;00 "
     "flat-two-tracks.xmp",
     "flat.transcript.dropframe.edl", ""},
    {"tracks --format ffmetadata flat-two-tracks.xmp", "flat.ffmetadata.txt",
     "xmptemporal: warning: flat-two-tracks.xmp: --format ffmetadata: tracks of different types "
     "are "
     "merged: 'Chapters' (Chapter), 'Transcript' (Speech); choose with --track NAME\n"},
    {"tracks --format audacity flat-two-tracks.xmp", "flat.audacity.txt",
     "xmptemporal: warning: flat-two-tracks.xmp: --format audacity: tracks of different types are "
     "merged: 'Chapters' (Chapter), 'Transcript' (Speech); choose with --track NAME\n"},
    // Several files: each one's rows in argument order, csv and tsv with a file column.
    {"tracks --format csv --jobs 2 flat-two-tracks.xmp "
     "editor-export-3-markers-ingredients-pantry.xmp",
     "two-files.csv", ""},
    {"tracks --format table flat-two-tracks.xmp editor-export-3-markers-ingredients-pantry.xmp",
     "two-files.table.txt", ""},
    // The composed sample: a scene at half speed that plays an interview backwards, the
    // interview again as it is, and music whose markers are masked.
    {"tracks --format table composed-three-levels.xmp", "composed.tracks.table.txt", ""},
    {"collect --format table composed-three-levels.xmp", "composed.collect.table.txt", ""},
    {"collect --format table --start 8 --duration 24 --options default,normalize-reversed "
     "composed-three-levels.xmp",
     "composed.collect.window.table.txt", ""},
    {"collect --format table --start 00:00:32:00 --duration -24 --time timecode --options 0x3F "
     "composed-three-levels.xmp",
     "composed.collect.window-timecode.table.txt", ""},
    // Pictures of the timeline: the whole composition, a window in timecode, a flat document.
    {"draw composed-three-levels.xmp", "composed.draw.svg", ""},
    {"draw --start 8 --duration 24 --time timecode --rate 25 --options default,normalize-reversed "
     "composed-three-levels.xmp",
     "composed.draw.window.svg", ""},
    {"draw flat-two-tracks.xmp", "flat.draw.svg", ""},
    {"draw --format html composed-three-levels.xmp", "composed.draw.html", ""},
    {"collect --format json --start 8 --duration 24 composed-three-levels.xmp",
     "composed.collect.window.json", ""},
    {"collect --format jsonl --options default,ignore-masks,dag composed-three-levels.xmp",
     "composed.collect.jsonl", ""},
    {"collect --format csv composed-three-levels.xmp", "composed.collect.csv", ""},
    {"collect --format tsv --time frames --options ingredient-markers,ignore-masks "
     "composed-three-levels.xmp",
     "composed.collect.frames.tsv", ""},
    {"collect --format chapters --track Chapters --track Shots composed-three-levels.xmp",
     "composed.collect.chapters.txt",
     "xmptemporal: warning: composed-three-levels.xmp: 1 chapter is listed at or before the time "
     "of the one above (0:05 'Wide'); video sites refuse such a list\n"},
    {"collect --format srt --track Transcript composed-three-levels.xmp",
     "composed.collect.transcript.srt", ""},
    {"collect --format vtt --track Transcript --options default,normalize-reversed "
     "composed-three-levels.xmp",
     "composed.collect.transcript.vtt", ""},
    {"collect --format edl --start 8 --duration 24 composed-three-levels.xmp",
     "composed.collect.window.edl",
     "xmptemporal: warning: composed-three-levels.xmp: --format edl: tracks of different types "
     "are merged: 'Chapters' (Chapter), 'Shots' (Cue), 'Transcript' (Speech); choose with --track "
     "NAME\n"},
    {"collect --format ffmetadata --track Shots composed-three-levels.xmp",
     "composed.collect.shots.ffmetadata.txt", ""},
    {"collect --format audacity --options default,ignore-masks --track Beats "
     "composed-three-levels.xmp",
     "composed.collect.beats.audacity.txt", ""},
    {"ingredients --format table composed-three-levels.xmp", "composed.ingredients.table.txt", ""},
    {"ingredients --format json composed-three-levels.xmp", "composed.ingredients.json", ""},
    {"ingredients --format csv composed-three-levels.xmp", "composed.ingredients.csv", ""},
    {"ingredients --format tsv --time timecode --rate 25 composed-three-levels.xmp",
     "composed.ingredients.timecode.tsv", ""},
    // A flat document: the collector finds its own markers, and it has no ingredients.
    {"collect --format table flat-two-tracks.xmp", "flat.collect.table.txt", ""},
    {"collect --format csv --start 30 --duration 20 flat-two-tracks.xmp", "flat.collect.csv", ""},
    {"ingredients --format table flat-two-tracks.xmp "
     "editor-export-3-markers-ingredients-pantry.xmp",
     "two-files.ingredients.table.txt", ""},
};

// One test walks the whole table, and its checks are all non-fatal, so a single run reports every
// row that differs rather than stopping at the first.
TEST(Golden, EveryFormatByteForByte) {
    // Only the variable's presence counts, not its value: setting it to 0 or to nothing still
    // selects rewriting, and it has to be unset to compare again.
    const bool update = std::getenv("XMPTEMPORAL_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& c : kCases) {
        // The trace lasts for one turn of the loop, so a failure is reported with the command line
        // of its own row and no other.
        SCOPED_TRACE(c.args);
        // Running inside the samples directory lets the rows use bare file names and keeps
        // machine-dependent paths out of the expected messages. The row without --format also
        // relies on the output being captured here, not sent to a terminal.
        const ToolResult r = RunTool(Words(c.args), TTX_SAMPLES_DIR);
        // This and the next check also run during an update, but a mismatch does not end the row,
        // so its file is still written. Check that the update run passed before keeping the new
        // files.
        EXPECT_EQ(r.status, 0);
        // The comparison is of the whole text, so a missing warning fails as well as an extra one.
        // An update does not touch these texts; a reworded message has to be changed in the table
        // by hand.
        EXPECT_EQ(r.err, c.err);
        // The std::string comes first because two character pointers cannot be joined with +.
        const std::string path = std::string(TTX_TOOL_GOLDEN_DIR) + "/" + c.expected;
        if (update) {
            WriteFile(path, r.out);
            // Comparing now would only read back what was just written, so the row ends here.
            continue;
        }
        // Line endings and the final newline count as well. The added text names the expected
        // file, since the trace shows only the command.
        EXPECT_EQ(r.out, ReadFile(path)) << "differs from golden/" << c.expected;
    }
}

}  // namespace
}  // namespace tool_test
