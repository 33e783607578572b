#pragma once
// Internal to the engine; not installed.
//
// The memory of one metadata object: its nodes, their child lists and their texts are carved
// from pages of kPageBytes by bumping a pointer, so that building a tree of a million markers
// costs a few thousand allocations and dropping it costs as many frees. Blocks given back are
// kept on a free list of their size class and reused by the object's next allocations of that
// class, so a long-lived object that replaces its subtrees does not grow without bound. Blocks
// larger than kLargest come from the global heap and go back to it when given back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxmp {

class Storage {
  public:
    static constexpr std::size_t kPageBytes = 64 * 1024 - 64;  // a page with malloc's header
    static constexpr std::size_t kLargest = 8192;              // larger blocks: the heap's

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

    // The bytes the object holds from the heap: its pages and its large blocks.
    std::size_t HeldBytes() const { return pages_.size() * kPageBytes + largeBytes_; }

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
    };

    char* next_ = nullptr;  // bump pointer into the newest page
    char* end_ = nullptr;
    std::vector<void*> pages_;
    FreeBlock* free_[kClasses] = {};
    Large* large_ = nullptr;
    std::size_t largeBytes_ = 0;
};

}  // namespace vxmp
