// The progress line: drawn only on a terminal and only for large packets, and gone at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "cli/Progress.hpp"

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
        {
            const auto scope = progress.Reading("big.xmp", 2'000'000);
        }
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

}  // namespace
}  // namespace xmptemporal
