// Packets with one very wide node: every tree operation the parser uses must be linear or
// n log n in the siblings, so each shape parses within 3x the time of the same number of
// array items, and a field of a struct of 100,000 fields is found as fast as one of 10.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <velmorxmp/VelmorXMP.hpp>

#include "PacketGenerator.hpp"

namespace {

using rdf_bench::WideForm;

const std::string& WidePacket(std::size_t n, WideForm form) {
    static std::map<std::pair<std::size_t, int>, std::string> cache;
    const auto key = std::make_pair(n, static_cast<int>(form));
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, rdf_bench::GenerateWidePacket(n, form)).first;
    }
    return it->second;
}

constexpr const char* kWideNS = "http://ns.example.com/wide/1.0/";

void BM_ParseWide(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string& packet = WidePacket(n, static_cast<WideForm>(state.range(1)));
    std::optional<TXMPMeta> meta;
    for (auto _ : state) {
        meta.emplace();
        meta->ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        state.PauseTiming();
        meta.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
    state.counters["children"] = static_cast<double>(n);
    state.counters["packet_MB"] = static_cast<double>(packet.size()) / 1e6;
}

// Arguments: children, form (WideForm).
void WideSizes(benchmark::internal::Benchmark* b) {
    for (int form = 0; form <= static_cast<int>(WideForm::QualifierElements); ++form) {
        for (int n : {10000, 100000, 1000000}) {
            b->Args({n, form});
        }
    }
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}
BENCHMARK(BM_ParseWide)->Apply(WideSizes);

// The last field of a struct of n fields, by path.
void BM_FieldLookup(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string& packet = WidePacket(n, WideForm::FieldAttributes);
    TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    std::string prefix;
    TXMPMeta::GetNamespacePrefix(kWideNS, &prefix);
    const std::string structPath = prefix + "s";
    const std::string field = "f" + std::to_string(n - 1);
    std::string value;
    for (auto _ : state) {
        if (!meta.GetStructField(kWideNS, structPath.c_str(), kWideNS, field.c_str(), &value,
                                 nullptr)) {
            state.SkipWithError("no such field");
        }
        benchmark::DoNotOptimize(value.data());
    }
}
BENCHMARK(BM_FieldLookup)->Arg(10)->Arg(100000);

}  // namespace
