#pragma once
// Internal to the engine; not installed.
//
// The memory of one metadata object: its nodes, their child lists and their texts are carved
// from pages by bumping a pointer, so that building a tree of a million markers costs a few
// hundred allocations and dropping it as many frees. Pages grow with the object: from 1 KiB
// for a small packet to 64 KiB from the heap, then, once the object holds 8 MiB, regions of
// 2 MiB mapped from the system and marked for transparent huge pages where the system offers
// them, which cost fewer page faults to fill and are given back at once. Blocks given back
// are kept on a free list of their size class and reused by the object's next allocations of
// that class, so a long-lived object that replaces its subtrees does not grow without bound.
// Blocks larger than kLargest come from the global heap and go back to it when given back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxmp {

class Storage {
  public:
    static constexpr std::size_t kFirstPage = 1024 - 32;  // pages with malloc's header
    static constexpr std::size_t kPageBytes = 64 * 1024 - 64;
    static constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;  // one huge page
    static constexpr std::size_t kRegionsFrom = 8 * 1024 * 1024;  // bytes held before regions
    static constexpr std::size_t kLargest = 8192;                 // larger blocks: the heap's

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    // A block of at least `bytes` (not 0), aligned to 8. Raises std::bad_alloc.
    void* Allocate(std::size_t bytes);
    // Gives back a block of Allocate(bytes); the same `bytes` must be passed.
    void Release(void* block, std::size_t bytes) noexcept;
    // The size a request of `bytes` really takes: blocks of one size class are exchangeable.
    static std::size_t Rounded(std::size_t bytes);

    // The bytes the object holds from the heap and the system: pages, regions, large blocks.
    std::size_t HeldBytes() const {
        return pageBytes_ + regions_.size() * kRegionBytes + largeBytes_;
    }

    void Swap(Storage& other) noexcept;

  private:
    // Classes: multiples of 8 up to 256 bytes, then powers of two up to kLargest.
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kSmallLimit = 256;
    static constexpr int kClasses = kSmallLimit / kGrain + 5;  // 32 small, 512..8192
    static int ClassOf(std::size_t bytes, std::size_t* rounded);

    struct FreeBlock {
        FreeBlock* next;
    };
    // Large blocks are linked, so that the storage frees those still held when it dies.
    struct Large {
        Large* prev;
        Large* next;
        std::size_t bytes;
        std::size_t unused;  // keeps the block 16-aligned
    };
    // Large blocks from this size on are mapped in huge pages.
    static constexpr std::size_t kMapFrom = 1024 * 1024;
    static void FreeLarge(Large* l) noexcept;

    char* NewPage(std::size_t bytes);

    char* next_ = nullptr;  // bump pointer into the newest page
    char* end_ = nullptr;
    struct Page {
        void* at;
        std::size_t bytes;
    };
    std::vector<Page> pages_;     // from the heap
    std::vector<void*> regions_;  // mapped, kRegionBytes each
    std::size_t pageBytes_ = 0;
    std::size_t nextPage_ = kFirstPage;
    FreeBlock* free_[kClasses] = {};
    Large* large_ = nullptr;
    std::size_t largeBytes_ = 0;
};

}  // namespace vxmp
