// Writes of one file at the same moment: each takes its turn on the file's lock and reads what
// the one before left, so no write is lost; a held lock makes a write wait or, with --wait 0,
// refuse at once naming the holder; a writer killed while it holds the lock leaves the file as
// it was and the next goes on at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;

// A transcript of `count` one-second segments named "<label> m<k>".
std::string Transcript(const std::string& label, int count) {
    std::ostringstream json;
    json << "{\"segments\": [";
    for (int k = 0; k < count; ++k) {
        json << (k == 0 ? "" : ",") << "{\"start\": " << k << ", \"end\": " << k + 1
             << ", \"text\": \"" << label << " m" << k << "\"}";
    }
    json << "]}";
    return json.str();
}

// Track name -> the names of its markers, in order; a name met twice counts twice.
std::multimap<std::string, std::vector<std::string>> TracksOf(const std::string& path) {
    TXMPMeta meta;
    meta.ParseFromFile(path.c_str());
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "");
    std::multimap<std::string, std::vector<std::string>> tracks;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        std::vector<std::string> names;
        for (const auto& [start, marker] : t->GetMarkers()) {
            (void)start;
            const std::string* name =
                marker.GetMarkerFieldPtr(XMPTemporalMetadataInfo::kInfoField_Name);
            names.push_back(name != nullptr ? *name : "");
        }
        std::string trackName;
        t->GetTrackName(&trackName);
        tracks.emplace(trackName, names);
    }
    return tracks;
}

// Whether process pid holds a flock on the file at path.
bool HoldsLock(pid_t pid, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    char where[64];
    std::snprintf(where, sizeof where, " %d %02x:%02x:%llu ", static_cast<int>(pid),
                  major(st.st_dev), minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(where) != std::string::npos) {
            return true;
        }
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(XMPTEMPORAL_EXE)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(XMPTEMPORAL_EXE, argv.data());
        ::_exit(127);
    }
    return pid;
}

class ConcurrentWrites : public ::testing::Test {
  protected:
    TempDir dir_;
};

// Eight writers, each replacing its own track of 100 markers in one sidecar again and again,
// in random order, starting from no sidecar at all: afterwards every writer's last track is
// there once and whole. XMPTEMPORAL_SOAK_ROUNDS raises the rounds a writer makes.
TEST_F(ConcurrentWrites, EightWritersLoseNothing) {
    constexpr int kWriters = 8;
    const char* env = std::getenv("XMPTEMPORAL_SOAK_ROUNDS");
    const int rounds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 6;
    const std::string side = dir_.File("side.xmp");
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < rounds; ++i) {
            WriteFile(dir_.File("w" + std::to_string(w) + "-" + std::to_string(i) + ".json"),
                      Transcript("w" + std::to_string(w) + " i" + std::to_string(i), 100));
        }
    }
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::mt19937 random(static_cast<unsigned>(w) * 7919u + 1u);
            int failed = 0;
            for (int i = 0; i < rounds; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                const std::string source = "w" + std::to_string(w) + "-" + std::to_string(i);
                const ToolResult r =
                    RunTool({"import", side, "--from", source + ".json", "--track",
                             "W" + std::to_string(w), "--replace", "--wait", "120"},
                            dir_.Path());
                if (r.status != 0) {
                    std::fprintf(stderr, "writer %d round %d: %s", w, i, r.err.c_str());
                    ++failed;
                }
            }
            ::_exit(failed);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "imports failed";
    }
    const auto tracks = TracksOf(side);
    EXPECT_EQ(tracks.size(), std::size_t{kWriters});
    for (int w = 0; w < kWriters; ++w) {
        const std::string name = "W" + std::to_string(w);
        ASSERT_EQ(tracks.count(name), 1u) << name;
        const std::vector<std::string>& markers = tracks.find(name)->second;
        ASSERT_EQ(markers.size(), 100u) << name;
        const std::string last = "w" + std::to_string(w) + " i" + std::to_string(rounds - 1);
        for (std::size_t k = 0; k < markers.size(); ++k) {
            EXPECT_EQ(markers[k], last + " m" + std::to_string(k)) << name;
        }
    }
}

// Another write holds the file: --wait 0 refuses at once, naming the holder and leaving the
// file; a wait long enough goes on when the holder lets go.
TEST_F(ConcurrentWrites, AHeldLockMakesAWriteWaitOrRefuse) {
    const std::string side = dir_.File("side.xmp");
    WriteFile(dir_.File("t.json"), Transcript("t", 3));
    ASSERT_EQ(RunTool(Words("import side.xmp --from t.json --track A"), dir_.Path()).status, 0);
    const std::string before = ReadFile(side);

    const int held = ::open(side.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto t0 = std::chrono::steady_clock::now();
    const ToolResult refused =
        RunTool(Words("import side.xmp --from t.json --track B --wait 0"), dir_.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("side.xmp: not written: another write holds it (process " +
                               std::to_string(::getpid())),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(side), before);

    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ::close(held);
    });
    const ToolResult waited =
        RunTool(Words("import side.xmp --from t.json --track B --wait 30"), dir_.Path());
    release.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(TracksOf(side).count("B"), 1u);
}

// A writer killed while it holds the lock: the file is as it was, and the next write goes on
// at once (the lock went with the process).
TEST_F(ConcurrentWrites, AWriterKilledHoldingTheLockLeavesTheFile) {
    const std::string side = dir_.File("side.xmp");
    WriteFile(dir_.File("big.json"), Transcript("big", 60000));
    WriteFile(dir_.File("t.json"), Transcript("t", 3));
    ASSERT_EQ(RunTool(Words("import side.xmp --from big.json --track Big"), dir_.Path()).status, 0);
    const std::string before = ReadFile(side);
    bool killedHolding = false;
    for (int attempt = 0; attempt < 5 && !killedHolding; ++attempt) {
        const pid_t writer = Spawn({"import", side, "--from", dir_.File("t.json"), "--track", "K"});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!HoldsLock(writer, side) && std::chrono::steady_clock::now() < give_up &&
               ::waitpid(writer, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        killedHolding = HoldsLock(writer, side);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        if (killedHolding) {
            EXPECT_EQ(ReadFile(side), before);
        } else {
            WriteFile(side, before);  // it finished first: start again from the old file
        }
    }
    ASSERT_TRUE(killedHolding) << "no writer was seen holding the lock";
    const ToolResult next =
        RunTool(Words("import side.xmp --from t.json --track N --wait 0"), dir_.Path());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(TracksOf(side).count("N"), 1u);
}

}  // namespace
}  // namespace tool_test
