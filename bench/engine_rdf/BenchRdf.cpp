// Parsing and serializing packets of many markers, side by side with expat alone scanning
// the same bytes with empty handlers.
//
// Budgets: parse <= 3x expat; serialize <= parse; object memory <= 4x the packet for the
// element form and <= 6x for the attribute form; 10x the markers <= 11x the time.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <velmorxmp/XMP_Error.hpp>

#include "CountingAllocator.hpp"
#include "PacketGenerator.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace {

using rdf_bench::MarkerForm;

// Keeps generation out of the timed loops and gives the expat and engine benchmarks the very same
// bytes for the same arguments.
const std::string& Packet(std::size_t markers, MarkerForm form) {
    static std::map<std::pair<std::size_t, int>, std::string> cache;
    auto key = std::make_pair(markers, static_cast<int>(form));
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, rdf_bench::GenerateMarkerPacket(markers, form)).first;
    }
    return it->second;
}

MarkerForm FormOf(const benchmark::State& state) {
    return state.range(1) == 0 ? MarkerForm::Elements : MarkerForm::Attributes;
}

// Installed although they do nothing, so that the baseline includes expat's cost of preparing and
// making the callbacks.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// Creating and freeing the parser happens inside the timed loop, as an expat parser takes one
// document and each iteration needs a fresh one.
void ExpatScan(benchmark::State& state, bool namespaces) {
    const std::string& packet = Packet(static_cast<std::size_t>(state.range(0)), FormOf(state));
    for (auto _ : state) {
        // The '\x01' is put between namespace URI and local name in the names expat reports.
        XML_Parser p = namespaces ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, NoStart, NoEnd);
        XML_SetCharacterDataHandler(p, NoText);
        // XML_Parse takes an int length, so a packet must stay below 2 GB; the largest size in
        // Sizes, at roughly 330 bytes a marker, is about 330 MB. XML_TRUE marks this buffer as the
        // last one, so an unfinished document counts as an error.
        if (XML_Parse(p, packet.data(), static_cast<int>(packet.size()), XML_TRUE) !=
            XML_STATUS_OK) {
            // Reporting the error does not leave the loop body, so the parser is still freed
            // below.
            state.SkipWithError("expat refused the packet");
        }
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
}

void BM_ExpatEmptyHandlers(benchmark::State& state) {
    ExpatScan(state, false);
}
void BM_ExpatEmptyHandlersNS(benchmark::State& state) {
    ExpatScan(state, true);
}

void BM_Parse(benchmark::State& state) {
    const std::string& packet = Packet(static_cast<std::size_t>(state.range(0)), FormOf(state));
    std::size_t objectBytes = 0;
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        auto obj = std::make_unique<vxmp::MetaObject>();
        // Taken after the object is allocated, so the figures show what parsing adds and not the
        // MetaObject itself. The peak is reset just before Parse; otherwise it could still hold
        // the height of an earlier iteration.
        const std::size_t before = ttx_support::LiveBytes();
        ttx_support::ResetPeak();
        vxmp::rdf::Parse(packet, 0, obj.get());
        // Must be read while obj is still alive. The last iteration's figures are the ones
        // reported.
        objectBytes = ttx_support::LiveBytes() - before;
        peakBytes = ttx_support::PeakBytes() - before;
        // Freeing the tree is left out of the parse time.
        state.PauseTiming();
        obj.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    state.counters["packet_MB"] = static_cast<double>(packet.size()) / 1e6;
    // A ratio to the packet size, to be held against the budgets above: an object of 8 MB from a 2
    // MB packet gives 4.
    state.counters["object_x_packet"] =
        static_cast<double>(objectBytes) / static_cast<double>(packet.size());
    state.counters["peak_x_packet"] =
        static_cast<double>(peakBytes) / static_cast<double>(packet.size());
}

void BM_Serialize(benchmark::State& state) {
    const std::string& packet = Packet(static_cast<std::size_t>(state.range(0)), FormOf(state));
    vxmp::MetaObject obj;
    // Parsed once ahead of the loop, so only Serialize is timed.
    vxmp::rdf::Parse(packet, 0, &obj);
    vxmp::rdf::SerializeFormat format;
    format.options = FormOf(state) == MarkerForm::Attributes ? kXMP_UseCompactFormat : 0;
    std::size_t outBytes = 0;
    for (auto _ : state) {
        std::string text = vxmp::rdf::Serialize(obj, format);
        outBytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Counts the bytes written, not those of the source packet, so the throughput relates to the
    // output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outBytes));
    state.counters["out_MB"] = static_cast<double>(outBytes) / 1e6;
}

// Arguments: markers, form (0 elements, 1 attributes).
void Sizes(benchmark::internal::Benchmark* b) {
    // Two forms by three sizes give six runs per benchmark. The sizes step by ten so that
    // neighbouring runs can be checked against the 10x markers, 11x time budget.
    for (int form = 0; form < 2; ++form) {
        for (int markers : {10000, 100000, 1000000}) {
            b->Args({markers, form});
        }
    }
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(BM_ExpatEmptyHandlers)->Apply(Sizes);
BENCHMARK(BM_ExpatEmptyHandlersNS)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_Serialize)->Apply(Sizes);

}  // namespace

// `bench_engine_rdf --write-packet N elements|attributes FILE` writes a generated packet,
// for reading it with other tools; `--parse-file FILE [load-only]` reads a file and parses
// it once (or only loads it), for measuring the peak memory with /usr/bin/time -v.
int main(int argc, char** argv) {
    // Done ahead of the argument checks because both --parse-file and the benchmarks go on to
    // parse.
    vxmp::Registry::Get().Initialize();
    // A fourth argument of any wording means load only; the word itself is not compared. Running
    // both ways lets the cost of holding the file be told apart from that of parsing it.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--parse-file") == 0) {
        std::string bytes;
        FILE* f = std::fopen(argv[2], "rb");
        if (f == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            bytes.append(buf, n);
        }
        std::fclose(f);
        if (argc == 3) {
            vxmp::MetaObject obj;
            vxmp::rdf::Parse(bytes, 0, &obj);
            // The buffer with the file is still live and counted, so its capacity is taken off.
            std::printf("parsed %zu bytes; object %zu bytes by operator new\n", bytes.size(),
                        ttx_support::LiveBytes() - bytes.capacity());
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--write-packet") == 0) {
        // Any word other than "attributes" selects the element form.
        const MarkerForm form =
            std::strcmp(argv[3], "attributes") == 0 ? MarkerForm::Attributes : MarkerForm::Elements;
        const std::string packet = rdf_bench::GenerateMarkerPacket(std::stoul(argv[2]), form);
        FILE* f = std::fopen(argv[4], "wb");
        if (f == nullptr || std::fwrite(packet.data(), 1, packet.size(), f) != packet.size()) {
            std::perror(argv[4]);
            return 1;
        }
        std::fclose(f);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
