#include "tree/NodeIndex.hpp"

#include <cstring>
#include <new>

#include "tree/Node.hpp"
#include "tree/Storage.hpp"

namespace vxmp {

std::size_t NodeIndex::Bytes(std::uint32_t capacity) {
    return offsetof(NodeIndex, entries_) + std::size_t{capacity} * sizeof(Node*);
}

NodeIndex* NodeIndex::Make(Storage& store, std::uint32_t capacity) {
    void* block = store.Allocate(Bytes(capacity));
    std::memset(block, 0, Bytes(capacity));
    auto* index = static_cast<NodeIndex*>(block);
    index->mask_ = capacity - 1;
    return index;
}

void NodeIndex::Free(Storage& store, NodeIndex* index) noexcept {
    if (index != nullptr) {
        store.Release(index, Bytes(index->mask_ + 1));
    }
}

std::size_t NodeIndex::Hash(const std::string* ns, std::string_view name, bool qualifier) {
    // FNV-1a over the name, mixed with the interned namespace's address.
    std::uint64_t h = 14695981039346656037ull ^ (reinterpret_cast<std::uintptr_t>(ns) >> 3);
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    h ^= qualifier ? 0x9E3779B97F4A7C15ull : 0;
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull >> 32);
}

std::size_t NodeIndex::HashOf(const Node* entry) {
    return Hash(entry->ns, entry->Name(), (entry->options & kXMP_PropIsQualifier) != 0);
}

void NodeIndex::Place(Node* entry) {
    std::size_t i = HashOf(entry) & mask_;
    while (entries_[i] != nullptr) {
        i = (i + 1) & mask_;
    }
    entries_[i] = entry;
    ++used_;
}

NodeIndex* NodeIndex::Build(Storage& store, const Node& node) {
    std::size_t count = node.Qualifiers().size() + (node.IsArray() ? 0 : node.Children().size());
    std::uint32_t capacity = 32;
    while (capacity < 2 * count) {
        capacity *= 2;
    }
    NodeIndex* index = Make(store, capacity);
    for (Node* q : node.Qualifiers()) {
        index->Place(q);
    }
    if (!node.IsArray()) {
        for (Node* c : node.Children()) {
            index->Place(c);
        }
    }
    return index;
}

void NodeIndex::Insert(Storage& store, NodeIndex*& index, Node* entry) {
    if (2 * (std::size_t{index->used_} + 1) > std::size_t{index->mask_} + 1) {
        NodeIndex* bigger = Make(store, 2 * (index->mask_ + 1));
        for (std::uint32_t i = 0; i <= index->mask_; ++i) {
            if (index->entries_[i] != nullptr) {
                bigger->Place(index->entries_[i]);
            }
        }
        Free(store, index);
        index = bigger;
    }
    index->Place(entry);
}

void NodeIndex::Remove(const Node* entry) noexcept {
    std::size_t i = HashOf(entry) & mask_;
    while (entries_[i] != entry) {
        if (entries_[i] == nullptr) {
            return;
        }
        i = (i + 1) & mask_;
    }
    // Backward shift: later entries of the run move up so that no lookup stops early.
    std::size_t hole = i;
    std::size_t j = i;
    while (true) {
        j = (j + 1) & mask_;
        Node* e = entries_[j];
        if (e == nullptr) {
            break;
        }
        const std::size_t home = HashOf(e) & mask_;
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            entries_[hole] = e;
            hole = j;
        }
    }
    entries_[hole] = nullptr;
    --used_;
}

Node* NodeIndex::Find(const std::string* ns, std::string_view name, bool qualifier) const {
    std::size_t i = Hash(ns, name, qualifier) & mask_;
    while (Node* e = entries_[i]) {
        if (e->ns == ns && ((e->options & kXMP_PropIsQualifier) != 0) == qualifier &&
            e->Name() == name) {
            return e;
        }
        i = (i + 1) & mask_;
    }
    return nullptr;
}

}  // namespace vxmp
