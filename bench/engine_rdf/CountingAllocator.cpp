// Counts the heap bytes held through operator new, so that the benchmark can report the
// memory of a parsed object. Sizes are the allocator's usable sizes plus one 8-byte chunk
// header each, which is what the heap really spends.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "CountingAllocator.hpp"

namespace rdf_bench {

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
constexpr std::size_t kHeader = 8;

void* Take(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now =
        gLive.fetch_add(malloc_usable_size(p) + kHeader) + malloc_usable_size(p) + kHeader;
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Give(void* p) {
    if (p != nullptr) {
        gLive.fetch_sub(malloc_usable_size(p) + kHeader);
        std::free(p);
    }
}
}  // namespace

std::size_t LiveBytes() {
    return gLive.load();
}
std::size_t PeakBytes() {
    return gPeak.load();
}
void ResetPeak() {
    gPeak.store(gLive.load());
}

}  // namespace rdf_bench

void* operator new(std::size_t n) {
    return rdf_bench::Take(n);
}
void* operator new[](std::size_t n) {
    return rdf_bench::Take(n);
}
void operator delete(void* p) noexcept {
    rdf_bench::Give(p);
}
void operator delete[](void* p) noexcept {
    rdf_bench::Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    rdf_bench::Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    rdf_bench::Give(p);
}
