#include "tree/Storage.hpp"

#include "tree/Mapped.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Blocks on a free list and the unused rest of a page are poisoned, so that the address
// sanitizer sees a node or text used after it was given back as it sees a freed heap block.
#define VXMP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VXMP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VXMP_POISON(p, n) ((void)(p), (void)(n))
#define VXMP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vxmp {

Storage::~Storage() {
    for (const Page& page : pages_) {
        VXMP_UNPOISON(page.at, page.bytes);
        ::operator delete(page.at);
    }
    for (void* region : regions_) {
        VXMP_UNPOISON(region, kRegionBytes);
        UnmapHuge(region, kRegionBytes);
    }
    while (large_ != nullptr) {
        Large* l = large_;
        large_ = l->next;
        FreeLarge(l);
    }
}

void Storage::FreeLarge(Large* l) noexcept {
    const std::size_t total = sizeof(Large) + l->bytes;
    if (total >= kMapFrom) {
        UnmapHuge(l, total);
    } else {
        ::operator delete(l);
    }
}

int Storage::ClassOf(std::size_t bytes, std::size_t* rounded) {
    if (bytes <= kSmallLimit) {
        *rounded = bytes == 0 ? kGrain : (bytes + kGrain - 1) & ~(kGrain - 1);
        return static_cast<int>(*rounded / kGrain) - 1;
    }
    int cls = kSmallLimit / kGrain;
    std::size_t size = 2 * kSmallLimit;
    while (size < bytes) {
        size *= 2;
        ++cls;
    }
    *rounded = size;
    return cls;
}

std::size_t Storage::Rounded(std::size_t bytes) {
    if (bytes > kLargest) {
        return bytes;
    }
    std::size_t size = 0;
    ClassOf(bytes, &size);
    return size;
}

void* Storage::Allocate(std::size_t bytes) {
    if (bytes > kLargest) {
        const std::size_t total = sizeof(Large) + bytes;
        auto* l = static_cast<Large*>(total >= kMapFrom ? MapHuge(total) : ::operator new(total));
        l->bytes = bytes;
        l->prev = nullptr;
        l->next = large_;
        if (large_ != nullptr) {
            large_->prev = l;
        }
        large_ = l;
        largeBytes_ += bytes;
        return l + 1;
    }
    std::size_t size = 0;
    const int cls = ClassOf(bytes, &size);
    if (FreeBlock* f = free_[cls]) {
        VXMP_UNPOISON(f, size);
        free_[cls] = f->next;
        // The next block of the class is read at the next allocation of it: ask for it now,
        // since the blocks of a large dropped subtree are spread over the whole storage.
        __builtin_prefetch(f->next);
        return f;
    }
    if (static_cast<std::size_t>(end_ - next_) < size) {
        // The rest of the page stays unused: less than one block of the largest class.
        next_ = NewPage(size);
    }
    void* block = next_;
    VXMP_UNPOISON(block, size);
    next_ += size;
    return block;
}

char* Storage::NewPage(std::size_t atLeast) {
    std::size_t bytes = nextPage_;
    while (bytes < atLeast) {
        bytes = 2 * bytes + 32;
    }
    if (HeldBytes() >= kRegionsFrom && bytes <= kRegionBytes) {
        if (regions_.size() == regions_.capacity()) {
            regions_.reserve(2 * regions_.size() + 16);  // before the region, so none is lost
        }
        char* region = static_cast<char*>(MapHuge(kRegionBytes));
        regions_.push_back(region);
        VXMP_POISON(region, kRegionBytes);
        end_ = region + kRegionBytes;
        return region;
    }
    if (pages_.size() == pages_.capacity()) {
        pages_.reserve(2 * pages_.size() + 16);  // before the page, so that none is lost
    }
    char* page = static_cast<char*>(::operator new(bytes));
    pages_.push_back({page, bytes});
    pageBytes_ += bytes;
    nextPage_ = bytes < kPageBytes ? std::min(2 * bytes + 32, kPageBytes) : kPageBytes;
    VXMP_POISON(page, bytes);
    end_ = page + bytes;
    return page;
}

void Storage::Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes > kLargest) {
        Large* l = static_cast<Large*>(block) - 1;
        (l->prev != nullptr ? l->prev->next : large_) = l->next;
        if (l->next != nullptr) {
            l->next->prev = l->prev;
        }
        largeBytes_ -= bytes;
        FreeLarge(l);
        return;
    }
    std::size_t size = 0;
    const int cls = ClassOf(bytes, &size);
    auto* f = static_cast<FreeBlock*>(block);
    f->next = free_[cls];
    free_[cls] = f;
    VXMP_POISON(block, size);
}

void Storage::Swap(Storage& other) noexcept {
    std::swap(next_, other.next_);
    std::swap(end_, other.end_);
    pages_.swap(other.pages_);
    regions_.swap(other.regions_);
    std::swap(pageBytes_, other.pageBytes_);
    std::swap(nextPage_, other.nextPage_);
    for (int i = 0; i < kClasses; ++i) {
        std::swap(free_[i], other.free_[i]);
    }
    std::swap(large_, other.large_);
    std::swap(largeBytes_, other.largeBytes_);
}

}  // namespace vxmp
