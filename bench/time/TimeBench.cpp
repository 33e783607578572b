// Marker times each way at 30000/1001: 1,000,000 conversions per iteration, with the heap
// allocations counted by replacing the global allocation functions of this executable.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "CountingAllocator.hpp"

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
constexpr std::int64_t T = XMPDocOpsTemporal::kTicksPerSecond;
constexpr int kMarkers = 1000000;

// Marker times spread over about ten hours, not on frame boundaries.
std::vector<std::int64_t> MarkerTicks() {
    std::vector<std::int64_t> ticks(kMarkers);
    // A fixed seed gives both benchmarks the same times on every run. It must not be zero, as the
    // shifts and xors below would then yield zero forever.
    std::uint64_t state = 88172645463325252ULL;
    for (std::int64_t& t : ticks) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The remainder is taken unsigned, so times fall in 0 up to but not including 36000
        // seconds' worth of ticks and are never negative.
        t = static_cast<std::int64_t>(state % static_cast<std::uint64_t>(36000 * T));
    }
    return ticks;
}

void BM_TicksToText_30000_1001(benchmark::State& state) {
    const std::vector<std::int64_t> ticks = MarkerTicks();
    std::string text;
    // Room is made before counting starts, so growing this reused string up to 64 characters does
    // not show up as an allocation of the conversion.
    text.reserve(64);
    long allocations = 0;
    for (auto _ : state) {
        const long before = ttx_support::Allocations();
        for (const std::int64_t t : ticks) {
            XMPDocOpsTemporal::ConvertTicksToExternalTimeString(&text, t, 30000, 1001, T, true);
            benchmark::DoNotOptimize(text.data());
        }
        // Only the difference around the conversions is added. The counter is the total over all
        // iterations, not a figure per conversion.
        allocations += ttx_support::Allocations() - before;
    }
    state.SetItemsProcessed(state.iterations() * kMarkers);
    state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TicksToText_30000_1001)->Unit(benchmark::kMillisecond);

void BM_TextToTicks_30000_1001(benchmark::State& state) {
    const std::vector<std::int64_t> ticks = MarkerTicks();
    // Bare frame counts, as the track storage writes marker times in the track's rate.
    std::vector<std::string> texts(kMarkers);
    // The texts are made ahead of the timed loop, so only reading them back is measured.
    for (int i = 0; i < kMarkers; ++i) {
        XMPDocOpsTemporal::ConvertTicksToExternalTimeString(&texts[i], ticks[i], 30000, 1001, T,
                                                            false);
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = ttx_support::Allocations();
        // Summing gives every result a use, so the compiler cannot drop the conversions.
        std::int64_t sum = 0;
        for (const std::string& text : texts) {
            sum +=
                XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(text.c_str(), 30000, 1001, T);
        }
        benchmark::DoNotOptimize(sum);
        allocations += ttx_support::Allocations() - before;
    }
    // Counts conversions, not iterations, so the rate reads as markers per second.
    state.SetItemsProcessed(state.iterations() * kMarkers);
    state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TextToTicks_30000_1001)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
