/*
 * Routes the scalar and array forms of new and delete through one malloc/free pair that keeps
 * three shared atomic totals. Take adds a block to the live bytes and raises the peak, and Give
 * subtracts the same size by asking malloc_usable_size again. The query functions load these
 * totals, so a caller measures by comparing two readings.
 */
#include "CountingAllocator.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace ttx_support {

namespace {
std::atomic<long> gCalls{0};
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
constexpr std::size_t kHeader = 8;

void* Take(std::size_t n) {
    // malloc(0) may return null, which would be mistaken for a failed allocation.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    gCalls.fetch_add(1, std::memory_order_relaxed);
    const std::size_t size = malloc_usable_size(p) + kHeader;
    const std::size_t now = gLive.fetch_add(size) + size;
    std::size_t peak = gPeak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as large.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Give(void* p) {
    if (p != nullptr) {
        // The size must be read before the block is freed.
        gLive.fetch_sub(malloc_usable_size(p) + kHeader);
        std::free(p);
    }
}
}  // namespace

long Allocations() {
    return gCalls.load();
}
std::size_t LiveBytes() {
    return gLive.load();
}
std::size_t PeakBytes() {
    return gPeak.load();
}
void ResetPeak() {
    gPeak.store(gLive.load());
}

}  // namespace ttx_support

void* operator new(std::size_t n) {
    return ttx_support::Take(n);
}
void* operator new[](std::size_t n) {
    return ttx_support::Take(n);
}
void operator delete(void* p) noexcept {
    ttx_support::Give(p);
}
void operator delete[](void* p) noexcept {
    ttx_support::Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    ttx_support::Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ttx_support::Give(p);
}
