#pragma once
// ExifTool, the independent XMP reader and writer the interoperability tests compare with:
// whether it is here, and its output.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ttx_test {

// The reason a test skips when ExifTool is missing.
inline constexpr const char* kNoExifTool =
    "ExifTool is not installed (Debian libimage-exiftool-perl)";

inline bool HaveExifTool() {
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// s quoted for the shell, as one word.
inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// What `command` prints on standard output; empty when it cannot be started.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    ::pclose(p);
    return out;
}

}  // namespace ttx_test
