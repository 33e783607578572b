// Writing that is never half done: a failed import leaves the old sidecar byte for byte, a media
// file is never written (its sidecar is), --dry-run writes nothing, and every write notes its
// change so that the save renews xmpMM:InstanceID and records a History event.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>

#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "WriteCheck.hpp"
#include "document/Target.hpp"

namespace tool_test {
namespace {

const std::string kFlat = std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp";

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            names.insert(e->d_name);
        }
        ::closedir(d);
    }
    names.erase(".");
    names.erase("..");
    return names;
}

// The tool under a limit on the size of the files it writes, which a full disk looks like to
// it: writes past the limit fail with EFBIG.
int RunWithFileSizeLimit(const std::string& dir, const std::string& args, std::string* err) {
    const std::string errFile = dir + "/../" + "xmptemporal-limit-err.txt";
    const std::string command = "cd '" + dir +
                                "' && sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"' '" +
                                XMPTEMPORAL_EXE + "' " + args + " > /dev/null 2> '" + errFile + "'";
    const int status = std::system(command.c_str());
    *err = ReadFile(errFile);
    ::unlink(errFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Writing : public ::testing::Test {
  protected:
    ToolResult Run(const std::string& line, const std::string& input = "") {
        return RunTool(Words(line), dir_.Path(), input);
    }
    TempDir dir_;
};

TEST_F(Writing, AFailedImportLeavesTheOldSidecarByteForByte) {
    const std::string file = dir_.File("doc.xmp");
    WriteFile(file, ReadFile(kFlat));
    const std::string held = ReadFile(file);
    WriteFile(dir_.File("good.srt"), ReadFile(SourcePath("subtitles.srt")));
    WriteFile(dir_.File("bad.srt"), "1\n00:00:01,000 --> soon\nOne\n");
    const std::set<std::string> files = FilesIn(dir_.Path());

    ToolResult r = Run("import doc.xmp --from bad.srt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("xmptemporal: bad.srt:2: bad timing line", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(file), held);

    ::chmod(file.c_str(), 0444);
    r = Run("import doc.xmp --from good.srt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "xmptemporal: doc.xmp: not written, and left as it was: file I/O: cannot write "
              "the file: the file is read-only\n");
    EXPECT_EQ(ReadFile(file), held);
    ::chmod(file.c_str(), 0644);

    std::string err;
    EXPECT_EQ(RunWithFileSizeLimit(dir_.Path(), "import doc.xmp --from good.srt", &err), 2);
    EXPECT_NE(err.find("xmptemporal: doc.xmp: not written, and left as it was: file I/O: cannot "
                       "write the file"),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadFile(file), held);

    if (::geteuid() != 0) {  // the super user writes into any folder
        ::chmod(dir_.Path().c_str(), 0555);
        r = Run("import doc.xmp --from good.srt");
        ::chmod(dir_.Path().c_str(), 0755);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(ReadFile(file), held);
    }
    // Nothing left behind, and the same import where it can be written goes through.
    EXPECT_EQ(FilesIn(dir_.Path()), files);
    EXPECT_EQ(Run("import doc.xmp --from good.srt").status, 0);
    EXPECT_NE(ReadFile(file), held);
}

// A media file's own packet starts its new sidecar; the media file's bytes never change.
TEST_F(Writing, AMediaFileIsNeverWrittenButItsSidecarIs) {
    const std::string packet = ReadFile(kFlat);
    const std::string media = "\x01\x02 media bytes " + packet + " more media bytes";
    WriteFile(dir_.File("clip.mp4"), media);
    WriteFile(dir_.File("talk.srt"), ReadFile(SourcePath("subtitles.srt")));

    ToolResult r = Run("import clip.mp4 --from talk.srt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "xmptemporal: clip.mp4.xmp: added 3 markers as track 'Subtitles'; written (a new "
              "sidecar of clip.mp4, from the packet inside it; the media file itself is not written "
              "(--in-file writes into it))\n");
    EXPECT_EQ(ReadFile(dir_.File("clip.mp4")), media);
    TXMPMeta meta;
    meta.ParseFromFile(dir_.File("clip.mp4.xmp").c_str());
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 3);

    r = Run("import clip.mp4 --from talk.srt --replace");
    EXPECT_EQ(r.err, "xmptemporal: clip.mp4.xmp: unchanged; not written\n");
    EXPECT_EQ(ReadFile(dir_.File("clip.mp4")), media);

    // Without a packet inside, the sidecar is a new document of the media file's type.
    WriteFile(dir_.File("take.wav"), "RIFF? not really");
    r = Run("import take.wav --from talk.srt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PropertyOf(dir_.File("take.wav.xmp"), kXMP_NS_dc, "format"), "audio/wav");
    EXPECT_EQ(ReadFile(dir_.File("take.wav")), "RIFF? not really");
}

TEST_F(Writing, DryRunPrintsThePacketAndWritesNothing) {
    WriteFile(dir_.File("talk.srt"), ReadFile(SourcePath("subtitles.srt")));
    WriteFile(dir_.File("doc.xmp"), ReadFile(kFlat));
    for (const char* line :
         {"import new.xmp --from talk.srt --dry-run", "import doc.xmp --from talk.srt --dry-run",
          "place doc.xmp doc.xmp --to 5 --dry-run", "remove-track doc.xmp Chapters --dry-run"}) {
        SCOPED_TRACE(line);
        const std::set<std::string> files = FilesIn(dir_.Path());
        const ToolResult r = Run(line);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("<?xpacket begin=", 0), 0u);
        TXMPMeta printed(r.out.data(), static_cast<XMP_StringLen>(r.out.size()));
        EXPECT_TRUE(printed.DoesPropertyExist(kXMP_NS_xmpMM, "InstanceID"));
        EXPECT_EQ(FilesIn(dir_.Path()), files);
        EXPECT_EQ(ReadFile(dir_.File("doc.xmp")), ReadFile(kFlat));
    }
    // Standard input in, the changed packet out: the tool as a filter.
    const ToolResult r = Run("import - --from talk.srt", ReadFile(kFlat));
    ASSERT_EQ(r.status, 0) << r.err;
    TXMPMeta piped(r.out.data(), static_cast<XMP_StringLen>(r.out.size()));
    EXPECT_EQ(piped.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 3);
}

// Each writing subcommand records its save: a new InstanceID and a History event "saved" of
// "/metadata". A command that changes nothing writes nothing.
TEST_F(Writing, EveryWriteNotesItsChangeAndRenewsTheInstanceID) {
    const std::string file = dir_.File("doc.xmp");
    WriteFile(file, ReadFile(kFlat));
    WriteFile(dir_.File("talk.srt"), ReadFile(SourcePath("subtitles.srt")));
    WriteFile(dir_.File("clip.xmp"), ReadFile(kFlat));
    // Each says what it did, in one line, and --quiet keeps it from standard error.
    const struct {
        const char* line;
        const char* did;  // after "xmptemporal: doc.xmp: ", before "; written (...)"
    } kCases[] = {
        {"import doc.xmp --from talk.srt", "added 3 markers as track 'Subtitles'"},
        {"place doc.xmp clip.xmp --to 5+2",
         "placed clip.xmp at 5+2 (its XMP copied into the pantry)"},
        {"unplace doc.xmp --index 1", "took out ingredient 1 of 1, 0 ingredients left"},
        {"shift doc.xmp --track Chapters --by 1",
         "retimed 4 markers of track 'Chapters' (moved by 1)"},
        {"remove-track doc.xmp Transcript", "removed track 'Transcript' (4 markers)"},
        {"shift doc.xmp --track Chapters --by 1 --quiet", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        const std::string id = PropertyOf(file, kXMP_NS_xmpMM, "InstanceID");
        const std::vector<std::string> history = HistoryOf(file);
        const ToolResult r = Run(c.line);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.did == nullptr ? std::string()
                                          : std::string("xmptemporal: doc.xmp: ") + c.did +
                                                "; written (the old file replaced whole)\n");
        EXPECT_NE(PropertyOf(file, kXMP_NS_xmpMM, "InstanceID"), id);
        const std::vector<std::string> now = HistoryOf(file);
        ASSERT_EQ(now.size(), history.size() + 1);
        EXPECT_EQ(now.back(), "saved /metadata");
    }
    const std::string held = ReadFile(file);
    const ToolResult r = Run("shift doc.xmp --track Chapters --by 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "xmptemporal: doc.xmp: unchanged; not written\n");
    EXPECT_EQ(ReadFile(file), held);
}

// Ctrl-C during a write command says what became of the file: as it was until the new one is
// whole, and written once it is.
TEST_F(Writing, AnInterruptedWriteSaysWhetherTheFileWasLeftAsItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = dir_.File("doc.xmp");
    WriteFile(file, ReadFile(kFlat));
    xmptemporal::Progress progress(STDERR_FILENO, false);
    xmptemporal::ToolIO io;
    io.progress = &progress;
    const xmptemporal::WriteArguments args;
    EXPECT_EXIT(
        {
            xmptemporal::Target target(file, false, args, io);
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT),
        "xmptemporal: interrupted; .*doc.xmp was left as it was");
    EXPECT_EXIT(
        {
            xmptemporal::Target target(dir_.File("new.xmp"), true, args, io);
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "xmptemporal: interrupted; .*new.xmp was not made");
    EXPECT_EXIT(
        {
            xmptemporal::Target target(file, false, args, io);
            target.Save(true, args, io, "noted");
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "interrupted after .*doc.xmp was written whole");
    // While the source is read, before the file is opened.
    EXPECT_EXIT(
        {
            const xmptemporal::NothingWrittenYet reading;
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "xmptemporal: interrupted; nothing was written");
    // The parent's own handling of the signal is as it was.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace tool_test
