// The self-test routines on a sound build: every check holds, the output shows the dumps and
// ends in the summary; the import test refuses what it cannot read, and says why.
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <teshtemporalxmp/SelfTest.hpp>
#include <velmorxmp/XMP_Const.hpp>

#include "DumpCapture.hpp"

namespace {

using dumptest::Capture;

// The routine's result and everything it printed.
struct Routine {
    // Starts at -1, which differs from both 0 and 1, so a routine that was not run cannot pass as
    // one with no failures or one failure.
    int failed = -1;
    std::string out;
};

// Capture hands back only the text, so the lambda stores the routine's return value in run by
// reference. Capture also fails the test if the routine leaves unflushed text behind, so each use
// of RunOf checks flushing as well.
template <class Call>
Routine RunOf(Call&& routine) {
    Routine run;
    run.out = Capture([&] { run.failed = routine(); });
    return run;
}

// Trailing newlines are skipped first, then the newline before them marks the start: "a\nb\n" has
// end 2 and start 1, giving "b". With a single line start is npos, and end - npos wraps to end +
// 1, the full length. Empty text gives an empty string.
std::string LastLine(const std::string& out) {
    const std::size_t end = out.find_last_not_of('\n');
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

}  // namespace

TEST(SelfTest, GeneralTestHoldsAndShowsItsDumps) {
    const Routine run = RunOf(teshtemporalxmp::RunGeneralTest);
    EXPECT_EQ(run.failed, 0) << run.out;
    // regex_match must cover the whole line, and the leading [1-9] rejects a summary of 0 checks,
    // which would otherwise look like success.
    EXPECT_TRUE(std::regex_match(LastLine(run.out),
                                 std::regex("RunGeneralTest: [1-9][0-9]* checks, 0 failed")))
        << LastLine(run.out);
    // Looks at the text itself, so a printed failure is caught even if the returned count misses
    // it.
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
    // Indexes above 1 show that the dumps go past their first entry. The pieces stop at the
    // opening quote, which leaves the key values free to change.
    for (const char* shown : {
             "[DEBUG teshtemporalxmp::XMPDocOpsTemporal::debug_Dump()] Entering\n",
             "    Ingredient[2] Key='",
             "    PantryEntry[3] Key='",
             "[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Entering\n",
             "----------------- XMPMeta::DumpObject representation -------------------\n",
         }) {
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
    }
}

TEST(SelfTest, AllTestsRunBothAndAddThemUp) {
    const Routine run = RunOf(teshtemporalxmp::RunAllTests);
    EXPECT_EQ(run.failed, 0) << run.out;
    std::smatch general, performance, all;
    // The leading newline makes the summary start its own line. These are assertions because the
    // captured counts are read further down, and they must have matched by then.
    ASSERT_TRUE(std::regex_search(run.out, general,
                                  std::regex("\nRunGeneralTest: ([0-9]+) checks, 0 failed\n")))
        << run.out;
    ASSERT_TRUE(std::regex_search(run.out, performance,
                                  std::regex("\nRunPerformanceTest: ([0-9]+) checks, 0 failed\n")))
        << run.out;
    // Kept in a named string because the match results point into it; a temporary would be gone
    // before all[1] is read.
    const std::string last = LastLine(run.out);
    ASSERT_TRUE(std::regex_match(last, all, std::regex("RunAllTests: ([0-9]+) checks, 0 failed")))
        << last;
    // If the two routines report 3 and 4 checks, the last line has to say 7, so neither a skipped
    // routine nor a double count passes.
    EXPECT_EQ(std::stoi(all[1]), std::stoi(general[1]) + std::stoi(performance[1]));
    // The figure in front of these words is a timing and varies between runs, so only the words
    // are compared.
    EXPECT_NE(run.out.find("ns a marker"), std::string::npos);
}

TEST(SelfTest, ImportTestReadsASidecar) {
    const std::string path =
        std::string(TTX_TEST_DATA_DIR) + "/editor-export-3-markers-ingredients-pantry.xmp";
    const Routine run = RunOf([&] { return teshtemporalxmp::RunImportTest(path.c_str()); });
    EXPECT_EQ(run.failed, 0) << run.out;
    EXPECT_TRUE(std::regex_match(LastLine(run.out),
                                 std::regex("RunImportTest: [1-9][0-9]* checks, 0 failed")))
        << LastLine(run.out);
    EXPECT_NE(run.out.find("    Ingredient[1] Key='"), std::string::npos) << run.out;
}

// What cannot be read fails with the engine's reason, naming the file; a packet the library
// refuses part-way stops the routine with the error counted, not thrown.
TEST(SelfTest, ImportTestSaysWhyItCannotRead) {
    const std::string missing = testing::TempDir() + "ttx-selftest-missing.xmp";
    // Clears a file left by an earlier run; the result is ignored because the file is normally
    // absent already.
    std::remove(missing.c_str());
    const std::string noPacket = testing::TempDir() + "ttx-selftest-no-packet.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the routine opens the file.
    std::ofstream(noPacket) << "plain text, no packet in it\n";
    // A pantry item that is an array, not a document's properties.
    const std::string badPantry = testing::TempDir() + "ttx-selftest-bad-pantry.xmp";
    std::ofstream(badPantry)
        << "<x:xmpmeta xmlns:x='" VXMP_NS_x
           "'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmpMM='" VXMP_NS_xmpMM
           "'>"
           "<xmpMM:Pantry><rdf:Bag><rdf:li><rdf:Seq><rdf:li>loose</rdf:li></rdf:Seq></rdf:li>"
           "</rdf:Bag></xmpMM:Pantry></rdf:Description></rdf:RDF></x:xmpmeta>";

    // The two unreadable files stop at their first check, so checks is 1. The bad pantry gets past
    // that check and then fails, which makes 2 checks with 1 failed.
    const struct {
        const char* what;
        std::string path;
        std::string failed;  // the failed check's line
        std::string reason;  // on that line or the next
        int checks;
    } cases[] = {
        {"missing file", missing, "  FAILED  '" + missing + "' holds a packet",
         "file I/O: cannot open '" + missing + "'", 1},
        {"file without a packet", noPacket, "  FAILED  '" + noPacket + "' holds a packet",
         "no XMP packet in '" + noPacket + "'", 1},
        {"pantry refused", badPantry,
         "  FAILED  stopped by XMP_Error 6 (bad schema): ", "pantry item 'Pantry[1]'", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Routine run = RunOf([&] { return teshtemporalxmp::RunImportTest(c.path.c_str()); });
        EXPECT_EQ(run.failed, 1);
        const std::size_t failed = run.out.find(c.failed);
        // Has to stop here on a miss: substr with npos as its start would throw.
        ASSERT_NE(failed, std::string::npos) << run.out;
        const std::size_t lineEnd = run.out.find('\n', failed);
        // Takes the failed line and the one after it, as the reason may be on either. If no second
        // newline follows, the count is huge and substr takes the rest of the text.
        const std::string lines = run.out.substr(failed, run.out.find('\n', lineEnd + 1) - failed);
        EXPECT_NE(lines.find(c.reason), std::string::npos) << lines;
        // The summary uses the singular for one check, "1 check, 1 failed", and the plural
        // otherwise.
        EXPECT_EQ(LastLine(run.out), "RunImportTest: " + std::to_string(c.checks) +
                                         (c.checks == 1 ? " check" : " checks") + ", 1 failed");
    }
    std::remove(noPacket.c_str());
    std::remove(badPantry.c_str());

    const Routine none = RunOf([] { return teshtemporalxmp::RunImportTest(nullptr); });
    EXPECT_EQ(none.failed, 1) << none.out;
    // Compares the complete output, so a null path must produce these two lines and nothing else.
    EXPECT_EQ(none.out, "  FAILED  no file to read was given\nRunImportTest: 1 check, 1 failed\n");
}
