// dump and selftest: the library's own dumps and self-tests, reached from the command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

// The sample is named by its full path because the dump runs here pass no working directory to
// RunTool.
const std::string kComposed = std::string(TTX_SAMPLES_DIR) + "/composed-three-levels.xmp";

// Each search resumes one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

TEST(Dump, TheDocumentWithItsListsReadThenTheCollectionOfItsTimeline) {
    // The document dump must meet the same expectations under both option sets. Only the
    // collection may differ, and it is held against a collect run with the same options.
    for (const char* options : {"default", "default,ignore-masks"}) {
        SCOPED_TRACE(options);
        const ToolResult r = RunTool({"dump", "--options", options, kComposed});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: nothing may be printed before the dump.
        EXPECT_EQ(
            r.out.rfind("[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Entering\n", 0),
            0u);
        // Every list was read before the dump, so each shows what the document holds.
        EXPECT_NE(r.out.find("  m_cachedTrackData=          'true'\n"), std::string::npos);
        EXPECT_NE(r.out.find("  m_cachedPantryData=         'true'\n"), std::string::npos);
        EXPECT_EQ(Count(r.out, "    Ingredient["), 3u);
        EXPECT_EQ(Count(r.out, "    PantryEntry["), 3u);
        const std::size_t collector = r.out.find(
            "[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Entering");
        ASSERT_NE(collector, std::string::npos);
        // Had the document's closing line not been found, the right side would be npos and no
        // position could be greater, so a missing line fails here too.
        EXPECT_GT(collector,
                  r.out.find("[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Exiting"));
        // The collection is collect's, record for record.
        const ToolResult rows =
            RunTool({"collect", "--format", "tsv", "--options", options, kComposed});
        ASSERT_EQ(rows.status, 0) << rows.err;
        // The column header is the one line that is not a record: 8 lines of tsv mean 7 records.
        const std::size_t records = std::count(rows.out.begin(), rows.out.end(), '\n') - 1;
        // Cutting the output at the collector's opening line keeps entries of the document's dump
        // out of the count.
        EXPECT_EQ(Count(r.out.substr(collector), "  MarkerInfo["), records);
    }
    const ToolResult gone = RunTool({"dump", "missing.xmp"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.err, "xmptemporal: missing.xmp: no such file\n");
    EXPECT_EQ(gone.out, "");
}

TEST(Selftest, TheRoutinesReportAndTheirFailedChecksSetTheExitStatus) {
    TempDir dir;
    WriteFile(dir.File("notes.xmp"), "no packet here\n");
    // The rows run in the temporary directory, so notes.xmp is found there and missing.xmp is not.
    // Statuses: 0 for passed checks, 3 for failed ones, 1 for wrong usage, 2 for a file that is
    // not there.
    const struct {
        const char* args;
        int status;
        const char* lastLine;  // of standard output; empty: nothing is printed
        const char* err;       // a part of standard error
    } kCases[] = {
        {"selftest general", 0, "RunGeneralTest: ", ""},
        {"selftest import notes.xmp", 3, "RunImportTest: 1 check, 1 failed",
         "xmptemporal: selftest import: 1 check failed\n"},
        {"selftest import", 1, "", "xmptemporal: selftest import needs a FILE\nUsage:"},
        {"selftest import -", 1, "", "not standard input"},
        {"selftest import missing.xmp", 2, "", "xmptemporal: missing.xmp: no such file\n"},
        {"selftest general notes.xmp", 1, "", "only selftest import takes a FILE"},
        {"selftest quick", 1, "", "TEST: quick not in {general,performance,all,import}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunTool(Words(c.args), dir.Path());
        EXPECT_EQ(r.status, c.status);
        // An empty expected text is found in anything, so the first row leaves standard error
        // unchecked.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (*c.lastLine == '\0') {
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_FALSE(r.out.empty());
        // The search starts before the final newline to find the end of the line before it. With a
        // single line it returns npos, and adding 1 wraps to 0, the start of the output.
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
        const std::string line = r.out.substr(last + 1);
        EXPECT_EQ(line.rfind(c.lastLine, 0), 0u) << line;
        if (c.status == 0) {
            // The 11 characters are the comma, the space, "0 failed" and the newline. Including
            // the comma keeps a line ending in "10 failed" from passing.
            EXPECT_EQ(line.substr(line.size() - 11), ", 0 failed\n") << line;
        }
    }
    const ToolResult sample = RunTool({"selftest", "import", kComposed});
    // On failure only the last 2000 characters are shown, where the closing report stands.
    EXPECT_EQ(sample.status, 0) << sample.out.substr(
        sample.out.size() > 2000 ? sample.out.size() - 2000 : 0);
}

}  // namespace
}  // namespace tool_test
