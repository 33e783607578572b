// Appending struct items of five fields and reading every field back through composed
// paths. The time per item must not grow with the item count: compare the per-item rates
// ("items_per_second") of the 10,000 and 100,000 runs.

#include <benchmark/benchmark.h>

#include <string>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

const char* const kFields[] = {"name", "startTime", "duration", "comment", "type"};

struct Engine {
    Engine() { TXMPMeta::Initialize(); }
    ~Engine() { TXMPMeta::Terminate(); }
};

void AppendItems(TXMPMeta* meta, int count) {
    std::string item;
    for (int i = 1; i <= count; ++i) {
        meta->AppendArrayItem(kXMP_NS_xmpDM, "markers", kXMP_ArraySeq, nullptr,
                              kXMP_PropValueIsStruct);
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "markers", i, &item);
        for (const char* field : kFields) {
            meta->SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, field, "12345");
        }
    }
}

void BM_AppendStructItems(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TXMPMeta meta;
        AppendItems(&meta, count);
        benchmark::DoNotOptimize(meta);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ReadStructItems(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    TXMPMeta meta;
    AppendItems(&meta, count);
    std::string item, value;
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 1; i <= count; ++i) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "markers", i, &item);
            for (const char* field : kFields) {
                meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, field, &value,
                                    nullptr);
                bytes += value.size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Two seconds each, so that the 100,000 runs repeat too and neither size is measured on a
// cold heap alone.
BENCHMARK(BM_AppendStructItems)
    ->Arg(10000)
    ->Arg(100000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStructItems)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
