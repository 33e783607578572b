/*
 * Maps anonymous, zero-filled memory aligned to kHugePage, hints the kernel to back it with huge
 * pages, and unmaps it again. UnmapHuge needs the byte count given to MapHuge, since both derive
 * the mapped length from it through HugeRounded.
 */
#include "tree/Mapped.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vxmp {

void* MapHuge(std::size_t bytes) {
    const std::size_t size = HugeRounded(bytes);
    // Twice the size, keeping the aligned part, so that the kernel can use huge pages.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to a multiple of kHugePage; the mask needs a power of two. Were it 0x200000,
    // 0x7f0000001000 would become 0x7f0000200000.
    const std::uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > at) {
        ::munmap(raw, aligned - at);
    }
    const std::uintptr_t stop = at + size + kHugePage;
    if (aligned + size < stop) {
        ::munmap(reinterpret_cast<void*>(aligned + size), stop - aligned - size);
    }
    void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);  // a hint, refused where THP is off
#endif
    return block;
}

void AdviseHuge(void* block, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    // The range shrinks inward to whole huge pages, so memory next to the block is not advised; a
    // block that spans none is left alone.
    const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (at + bytes) & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)bytes;
#endif
}

void UnmapHuge(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, HugeRounded(bytes));
    }
}

}  // namespace vxmp
