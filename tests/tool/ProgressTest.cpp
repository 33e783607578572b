// The progress line: drawn only on a terminal and only for large packets, and gone at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "ToolRun.hpp"
#include "cli/Progress.hpp"
#include "document/Target.hpp"

namespace xmptemporal {
namespace {

std::string Drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

TEST(Progress, ALineOnATerminalWhileALargePacketIsRead) {
    const struct {
        bool terminal;
        std::uint64_t bytes;
        const char* expected;
    } kCases[] = {
        {true, 2'000'000,
         "\r\033[Kxmptemporal: reading big.xmp (2 MB)... 0 s"
         "\r\033[Kxmptemporal: note\n"
         "\r\033[Kxmptemporal: reading big.xmp (2 MB)... 0 s\r\033[K"},
        {true, 1'000'000, "xmptemporal: note\n"},   // not over the threshold
        {false, 2'000'000, "xmptemporal: note\n"},  // not a terminal
    };
    for (const auto& c : kCases) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        {
            Progress progress(fds[1], c.terminal, 1'000'000, std::chrono::hours(1));
            const auto scope = progress.Reading("big.xmp", c.bytes);
            progress.Message("xmptemporal: note\n");
        }
        ::close(fds[1]);
        EXPECT_EQ(Drain(fds[0]), c.expected) << c.terminal << " " << c.bytes;
        ::close(fds[0]);
    }
}

// A run over many files keeps its count on the line, out of the way of messages and of large
// reads, and takes it away at the end.
TEST(Progress, TheCountOfARunOverManyFilesStaysOnTheLine) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    {
        Progress progress(fds[1], true, 1'000'000, std::chrono::hours(1));
        progress.Status("1 of 20 files, 3 markers, 0 errors");
        progress.Message("xmptemporal: note\n");
        { const auto scope = progress.Reading("big.xmp", 2'000'000); }
        progress.Status(std::string());
    }
    ::close(fds[1]);
    EXPECT_EQ(Drain(fds[0]),
              "\r\033[Kxmptemporal: 1 of 20 files, 3 markers, 0 errors"
              "\r\033[Kxmptemporal: note\n"
              "\r\033[Kxmptemporal: 1 of 20 files, 3 markers, 0 errors"
              "\r\033[Kxmptemporal: reading big.xmp (2 MB)... 0 s"
              "\r\033[K\r\033[Kxmptemporal: 1 of 20 files, 3 markers, 0 errors"
              "\r\033[K");
    ::close(fds[0]);
    // Elsewhere nothing.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    {
        Progress progress(fds[1], false);
        progress.Status("1 of 20 files, 3 markers, 0 errors");
    }
    ::close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), "");
    ::close(fds[0]);
}

// A QuickTime file whose movie box comes before its media, so that a packet added to the movie
// box moves the media: a rewrite.
void WriteMovieFirst(const std::string& path, std::size_t mediaBytes) {
    const auto box = [](const char* type, const std::string& payload) {
        const auto size = static_cast<std::uint32_t>(8 + payload.size());
        std::string b{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                      static_cast<char>(size >> 8), static_cast<char>(size)};
        return b + type + payload;
    };
    std::ofstream out(path, std::ios::binary);
    out << box("ftyp", std::string("qt  ") + std::string(4, '\0') + "qt  ")
        << box("moov", box("mvhd", std::string(100, '\0')));
    const auto size = static_cast<std::uint32_t>(8 + mediaBytes);
    out << std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                       static_cast<char>(size >> 8), static_cast<char>(size)}
        << "mdat" << std::string(mediaBytes, '\0');
}

// A rewrite of a large media file is said on the line while it runs, on a terminal only.
TEST(Progress, ALargeMediaRewriteIsSaidWhileItRuns) {
    const struct {
        bool terminal;
        std::size_t mediaBytes;
        bool said;
    } kCases[] = {
        {true, 51'000'000, true},
        {false, 51'000'000, false},  // not a terminal
        {true, 1'000'000, false},    // not over the threshold
    };
    tool_test::TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mediaBytes);
        const std::string path = dir.File("clip.mov");
        WriteMovieFirst(path, c.mediaBytes);
        XMP_FileStamp stamp;
        TXMPMeta::GetFileStamp(path.c_str(), &stamp);
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Label", "rewritten");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        {
            Progress progress(fds[1], c.terminal);
            EXPECT_EQ(WriteIntoMediaFile(meta, path, "clip.mov", stamp, false, &progress),
                      kXMP_WroteRewritten);
        }
        ::close(fds[1]);
        const std::string line = Drain(fds[0]);
        ::close(fds[0]);
        EXPECT_EQ(line.find("xmptemporal: rewriting clip.mov (51 MB): the media is copied to a "
                            "new file beside it") != std::string::npos,
                  c.said)
            << line;
        EXPECT_EQ(line.empty(), !c.said) << line;
    }
}

}  // namespace
}  // namespace xmptemporal
