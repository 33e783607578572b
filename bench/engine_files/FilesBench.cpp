// Reading the XMP of big files, beside ExifTool on the same files: a 3 GB movie whose XMP box
// follows its media data (which holds a thumbnail with its own packet), and files of no known
// format scanned whole, 100 MB to 4 GB, from the page cache.
//
// Budgets: the movie's XMP in at most a quarter of ExifTool's time and no more memory than
// it; the scan at 1 GB/s or more, with memory flat over the sizes.
//
// The files are made in /tmp on first use (the movie sparse) and left there for later runs;
// `--remove-files` deletes them. Memory is the peak resident size of a child process that
// reads the file once (the engine: this program with `--read FILE`), and for the engine also
// the peak of its heap during the read.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

#include "CountingAllocator.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMB = 1000 * 1000;
const char* const kMovie = "/tmp/vxmp-bench-3GB.mp4";

std::string BE32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string BE64(std::uint64_t v) {
    return BE32(static_cast<std::uint32_t>(v >> 32)) + BE32(static_cast<std::uint32_t>(v));
}
std::string Box(const std::string& type, const std::string& payload) {
    return BE32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

// A packet of one track of 1,000 markers.
std::string MarkersPacket(const char* label) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", label);
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArraySeq, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "Cues");
    for (int i = 0; i < 1000; ++i) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", kXMP_ArraySeq, nullptr,
                             kXMP_PropValueIsStruct);
        const std::string item = "Tracks[1]/xmpDM:markers[last()]";
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "startTime",
                            std::to_string(i * 25).c_str());
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "name",
                            ("marker " + std::to_string(i)).c_str());
    }
    std::string packet;
    meta.SerializeToBuffer(&packet);
    return packet;
}

// ftyp, moov, a 3 GB mdat (sparse but for a thumbnail at its start), then the XMP uuid box.
void MakeMovie() {
    if (fs::exists(kMovie)) {
        return;
    }
    const std::uint64_t media = 3000 * kMB;
    const std::string thumbnail =
        "\xFF\xD8\xFF\xE1" + BE32(0).substr(2) + MarkersPacket("thumbnail");
    std::string head = Box("ftyp", "isom" + BE32(0) + "isommp41") +
                       Box("moov", Box("mvhd", std::string(100, '\0')));
    head += BE32(1) + "mdat" + BE64(16 + media) + thumbnail;
    const std::string uuid = "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC";
    const std::string tail = Box("uuid", uuid + MarkersPacket("the movie's"));
    {
        std::ofstream out(kMovie, std::ios::binary);
        out << head;
    }
    fs::resize_file(kMovie, head.size() - thumbnail.size() + media);
    std::ofstream(kMovie, std::ios::binary | std::ios::app) << tail;
}

// Bytes of no known format: a random block repeated ('<' about once in 256 bytes), the
// packet at the very end.
std::string UnknownFile(std::uint64_t size) {
    const std::string path = "/tmp/vxmp-bench-scan-" + std::to_string(size / kMB) + "MB.bin";
    if (fs::exists(path)) {
        return path;
    }
    std::vector<char> block(1 << 20);
    std::mt19937 rng(7);
    for (char& c : block) {
        c = static_cast<char>(rng());
    }
    block[0] = 'D';  // no format's leading bytes
    const std::string packet = MarkersPacket("scanned");
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t done = 0; done + packet.size() < size;) {
        const std::uint64_t n = std::min<std::uint64_t>(block.size(), size - packet.size() - done);
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
    out << packet;
    return path;
}

// Warms the page cache with the file's pages (holes included).
void Warm(const std::string& path) {
    std::vector<char> buf(1 << 20);
    std::ifstream in(path, std::ios::binary);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size()))) {
    }
}

struct ChildRun {
    double seconds = 0;
    long maxRssKB = 0;
    bool ok = false;
};

// Runs a command to its end: wall time and peak resident size.
ChildRun Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

std::string self;

void ReportChild(benchmark::State& state, const std::vector<std::string>& argv) {
    ChildRun last;
    for (auto _ : state) {
        last = Spawn(argv);
        if (!last.ok) {
            state.SkipWithError("the child failed");
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(last.maxRssKB) / 1024.0;
}

// The engine in this process: time, and the peak of the heap during the read.
void EngineRead(benchmark::State& state, const std::string& path, std::uint64_t bytes) {
    if (bytes != 0) {
        Warm(path);
    }
    std::size_t peak = 0;
    for (auto _ : state) {
        ttx_support::ResetPeak();
        const std::size_t before = ttx_support::LiveBytes();
        TXMPMeta meta;
        meta.ParseFromFile(path.c_str());
        peak = std::max(peak, ttx_support::PeakBytes() - before);
        benchmark::DoNotOptimize(meta);
    }
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / 1e6;
    if (bytes != 0) {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    }
}

void BM_MovieXMP_Engine(benchmark::State& state) {
    MakeMovie();
    EngineRead(state, kMovie, 0);
}
void BM_MovieXMP_EngineProcess(benchmark::State& state) {
    MakeMovie();
    ReportChild(state, {self, "--read", kMovie});
}
void BM_MovieXMP_ExifTool(benchmark::State& state) {
    MakeMovie();
    ReportChild(state, {"exiftool", "-api", "LargeFileSupport=1", "-j", "-XMP:all", kMovie});
}

void BM_Scan_Engine(benchmark::State& state) {
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) * kMB;
    EngineRead(state, UnknownFile(size), size);
}
void BM_Scan_EngineProcess(benchmark::State& state) {
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) * kMB;
    const std::string path = UnknownFile(size);
    Warm(path);
    ReportChild(state, {self, "--read", path});
}

BENCHMARK(BM_MovieXMP_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieXMP_EngineProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieXMP_ExifTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scan_Engine)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Scan_EngineProcess)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    self = argv[0];
    if (!TXMPMeta::Initialize()) {
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        // A child of the benchmark: one read, for its peak resident size.
        TXMPMeta meta;
        try {
            meta.ParseFromFile(argv[2]);
        } catch (const XMP_Error& e) {
            std::fprintf(stderr, "%s\n", e.GetErrMsg());
            return 1;
        }
        return meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers") == 1000 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--remove-files") == 0) {
        for (const auto& e : fs::directory_iterator("/tmp")) {
            if (e.path().filename().string().rfind("vxmp-bench-", 0) == 0) {
                fs::remove(e.path());
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TXMPMeta::Terminate();
    return 0;
}
