// Test helper: what a dump writes to standard output, with handle addresses masked.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace dumptest {

// Points file descriptor 1 at an unlinked temporary file for the helper's lifetime.
class StdoutToFile {
  public:
    StdoutToFile() {
        std::fflush(stdout);
        char path[] = "/tmp/ttx-dump-XXXXXX";
        file_ = mkstemp(path);
        unlink(path);
        saved_ = dup(1);
        dup2(file_, 1);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        close(file_);
    }
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

    // What has reached the file, without flushing standard output first.
    std::string Written() const {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        for (ssize_t n; (n = pread(file_, buffer, sizeof buffer, offset)) > 0; offset += n) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int file_ = -1;
    int saved_ = -1;
};

// Runs dump and returns its text; fails the test when the dump left text in the buffer.
template <class Dump>
std::string Capture(Dump&& dump) {
    StdoutToFile out;
    dump();
    const std::string flushedByDump = out.Written();
    std::fflush(stdout);
    const std::string all = out.Written();
    EXPECT_EQ(flushedByDump, all) << "the dump did not flush standard output at its end";
    return all;
}

// Addresses change from run to run: "'0x0x55d0c0ffee'" becomes "'0x<ptr>'".
inline std::string MaskPointers(const std::string& text) {
    static const std::regex pointer("'0x[^'\\n]*'");
    return std::regex_replace(text, pointer, "'0x<ptr>'");
}

}  // namespace dumptest
