#pragma once
// Internal to the engine; not installed.
//
// Memory mapped from the system in whole 2 MiB pages, 2 MiB aligned and marked for
// transparent huge pages where the system offers them: large blocks that are filled with
// few page faults, reached at random with few TLB misses and given back at once.

#include <cstddef>

namespace vxmp {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// `bytes` rounded up to whole huge pages; zero-filled. Raises std::bad_alloc.
void* MapHuge(std::size_t bytes);
void UnmapHuge(void* block, std::size_t bytes) noexcept;
// Asks for huge pages under the whole 2 MiB pages inside a large block of the heap (which the
// heap maps from the system on its own), so that filling it faults once per 2 MiB rather than
// per 4 KiB. A hint: nothing happens where the system declines.
void AdviseHuge(void* block, std::size_t bytes) noexcept;
inline std::size_t HugeRounded(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace vxmp
