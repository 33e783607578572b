// Opening packets of many markers, side by side with the floor a parser sets: expat alone
// tokenizing the bytes with empty handlers, and pugixml building and walking a whole DOM.
//
// Budgets: open and walk (parse, bind a document, read every marker, touch every text) in no
// more time than expat's empty scan; per-marker cost of parse, load, store and serialize
// within 1.2x from 10k to 1M markers; dropping a parsed object within 2% of its parse.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Workload.hpp"
#include "meta/Access.hpp"
#include "rdf/Rdf.hpp"

namespace {

using open_bench::Packet;
using rdf_bench::MarkerForm;

MarkerForm FormOf(const benchmark::State& state) {
    return state.range(1) == 0 ? MarkerForm::Elements : MarkerForm::Attributes;
}

std::size_t MarkersOf(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void PerMarker(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * MarkersOf(state)));
    state.counters["ns_per_marker"] =
        benchmark::Counter(static_cast<double>(state.iterations() * MarkersOf(state)) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The per-marker benchmarks start each iteration with cold caches: 10,000 markers fit in the
// last-level cache and a million do not, so a warm run would compare cache residency rather
// than cost per marker. A host reads or writes a packet it parsed a while ago.
void EvictCaches() {
    static std::vector<unsigned char> sweep(std::size_t{96} << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<unsigned char>(sweep[i] + 1);
    }
    benchmark::ClobberMemory();
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

void BM_ExpatEmptyHandlersNS(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
        XML_SetElementHandler(p, NoStart, NoEnd);
        XML_SetCharacterDataHandler(p, NoText);
        if (XML_Parse(p, packet.data(), static_cast<int>(packet.size()), XML_TRUE) !=
            XML_STATUS_OK) {
            state.SkipWithError("expat refused the packet");
        }
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    PerMarker(state);
}

// A whole DOM built from a copy of the bytes, then every node and attribute visited.
void BM_PugixmlDomWalk(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(packet.data(), packet.size())) {
            state.SkipWithError("pugixml refused the packet");
        }
        const std::size_t seen = open_bench::WalkDom(doc);
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    PerMarker(state);
}

void BM_Parse(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    std::optional<TXMPMeta> meta;
    for (auto _ : state) {
        state.PauseTiming();
        meta.reset();
        EvictCaches();
        meta.emplace();
        state.ResumeTiming();
        meta->ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    PerMarker(state);
}

// Parse, bind a document, read every marker of every track and touch every text.
void BM_OpenAndWalk(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    std::optional<TXMPMeta> meta;
    std::optional<std::vector<open_bench::Track>> tracks;
    for (auto _ : state) {
        meta.emplace();
        meta->ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        TXMPDocOps doc;
        tracks.emplace(open_bench::OpenAndRead(&*meta, &doc));
        benchmark::DoNotOptimize(open_bench::Walk(*tracks));
        state.PauseTiming();
        tracks.reset();
        meta.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    PerMarker(state);
}

// Only the dropping of a parsed object is timed.
void BM_Drop(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    std::optional<TXMPMeta> meta;
    for (auto _ : state) {
        state.PauseTiming();
        meta.emplace();
        meta->ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        state.ResumeTiming();
        meta.reset();
    }
    PerMarker(state);
}

// Reading every marker of a parsed object into records, which the host keeps from one read to
// the next.
void BM_Load(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    std::vector<open_bench::Track> tracks(open_bench::kTracks);
    TXMPDocOps doc;
    for (auto _ : state) {
        state.PauseTiming();
        for (open_bench::Track& t : tracks) {
            t.Clear();
        }
        EvictCaches();
        state.ResumeTiming();
        open_bench::ReadInto(meta, &doc, &tracks);
    }
    PerMarker(state);
}

// Writing every marker again from records that point into another object, as a host saving
// its tracks does: each write makes the tracks' nodes anew and drops the old ones, which the
// next write reuses (one write before the timing fills the free lists).
void BM_Store(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    TXMPMeta source(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    TXMPDocOps doc;
    const std::vector<open_bench::Track> tracks = open_bench::OpenAndRead(&source, &doc);
    TXMPMeta target = source.Clone();
    open_bench::Store(&target, tracks);
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        open_bench::Store(&target, tracks);
    }
    PerMarker(state);
}

void BM_Serialize(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    const XMP_OptionBits options =
        FormOf(state) == MarkerForm::Attributes ? kXMP_UseCompactFormat : XMP_OptionBits{0};
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        text = std::string();
        EvictCaches();
        state.ResumeTiming();
        meta.SerializeToBuffer(&text, options);
        benchmark::DoNotOptimize(text.data());
    }
    PerMarker(state);
}

// The serializer's own cost: the text handed to a sink that only counts it, as
// SerializeToFile hands it to the file, without the host's buffer for a whole packet.
void BM_SerializeToSink(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    vxmp::rdf::SerializeFormat format;
    format.options = FormOf(state) == MarkerForm::Attributes ? kXMP_UseCompactFormat : 0;
    std::size_t bytes = 0;
    const vxmp::rdf::ByteSink sink = [&](std::string_view piece) { bytes += piece.size(); };
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        vxmp::rdf::Serialize(vxmp::Access::Object(meta), format, sink);
    }
    benchmark::DoNotOptimize(bytes);
    PerMarker(state);
}

// Separate documents on separate threads: each thread opens and walks its own packet.
void BM_OpenAndWalkThreads(benchmark::State& state) {
    const std::string& packet = Packet(MarkersOf(state), FormOf(state));
    for (auto _ : state) {
        TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        TXMPDocOps doc;
        const std::vector<open_bench::Track> tracks = open_bench::OpenAndRead(&meta, &doc);
        benchmark::DoNotOptimize(open_bench::Walk(tracks));
    }
    PerMarker(state);
}

// Arguments: markers, form (0 elements, 1 attributes).
void Sizes(benchmark::internal::Benchmark* b) {
    for (int form = 0; form < 2; ++form) {
        for (int markers : {10000, 100000, 1000000}) {
            b->Args({markers, form});
        }
    }
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

BENCHMARK(BM_ExpatEmptyHandlersNS)->Apply(Sizes);
BENCHMARK(BM_PugixmlDomWalk)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_OpenAndWalk)->Apply(Sizes);
// A drop that costs little must not make the benchmark parse hundreds of times untimed.
BENCHMARK(BM_Drop)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int form = 0; form < 2; ++form) {
            for (int markers : {10000, 100000, 1000000}) {
                b->Args({markers, form});
            }
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_Store)->Apply(Sizes);
BENCHMARK(BM_Serialize)->Apply(Sizes);
BENCHMARK(BM_SerializeToSink)->Apply(Sizes);
BENCHMARK(BM_OpenAndWalkThreads)
    ->Args({10000, 1})
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
