#pragma once
// Test helper, not API: a fresh folder per test, and what a test reads back from a file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

namespace files_test {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vxmp-files-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path Write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in a folder, sorted.
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Runs fn in a child process; true when it exits with status 0 within `seconds` (a call that
// blocks for ever would otherwise hang the test).
template <class Fn>
bool ExitsCleanlyWithin(int seconds, Fn fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(fn() ? 0 : 1);
    }
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

inline std::string Label(const TXMPMeta& meta) {
    std::string value;
    meta.GetProperty(kXMP_NS_xmp, "Label", &value, nullptr);
    return value;
}

// The object as canonical RDF/XML, for comparing whole trees.
inline std::string Text(const TXMPMeta& meta) {
    std::string out;
    meta.SerializeToBuffer(&out, kXMP_OmitPacketWrapper);
    return out;
}

// The error ParseFromFile raises, or id -1 when it reads the file.
struct Outcome {
    XMP_Int32 id = -1;
    std::string message;
};
inline Outcome ParseOutcome(TXMPMeta& meta, const fs::path& p, XMP_OptionBits options = 0) {
    try {
        meta.ParseFromFile(p.c_str(), options);
    } catch (const XMP_Error& e) {
        return Outcome{e.GetID(), e.GetErrMsg()};
    }
    return Outcome{};
}

}  // namespace files_test
