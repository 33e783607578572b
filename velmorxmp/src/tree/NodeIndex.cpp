/*
 * Keeps the hash table behind name lookups on a wide node, probing slot by slot from the low bits
 * of a key's hash. Build fills a table from a node's current lists; Insert, FindOrInsert and
 * Remove then follow changes to those lists, and Find looks a key up. A table is kept at most half
 * full, so a probe meets a free slot and ends. The table does not own its entries, and their
 * namespace, name and qualifier bit must stay as they were when indexed, since Remove hashes them
 * again to reach the slot.
 */
#include "tree/NodeIndex.hpp"

#include <cstring>
#include <new>
#include <vector>

#include "tree/Node.hpp"
#include "tree/Storage.hpp"

namespace vxmp {

std::size_t NodeIndex::Bytes(std::uint32_t capacity) {
    // Counted from the offset of slots_ because sizeof(NodeIndex) already includes one slot.
    return offsetof(NodeIndex, slots_) + std::size_t{capacity} * sizeof(Slot);
}

NodeIndex* NodeIndex::Make(Storage& store, std::uint32_t capacity) {
    void* block = store.Allocate(Bytes(capacity));
    // Zeroed memory makes each slot free and used_ zero. The capacity must be a power of two, or
    // the mask would skip slots.
    std::memset(block, 0, Bytes(capacity));
    auto* index = static_cast<NodeIndex*>(block);
    index->mask_ = capacity - 1;
    return index;
}

void NodeIndex::Free(Storage& store, NodeIndex* index) noexcept {
    if (index != nullptr) {
        // The size is worked out again from the mask, so it equals what Make allocated.
        store.Release(index, Bytes(index->mask_ + 1));
    }
}

std::uint32_t NodeIndex::Hash(const std::string* ns, std::string_view name, bool qualifier) {
    // FNV-1a over the name, mixed with the interned namespace's address.
    std::uint64_t h = 14695981039346656037ull ^ (reinterpret_cast<std::uintptr_t>(ns) >> 3);
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    h ^= qualifier ? 0x9E3779B97F4A7C15ull : 0;
    h ^= h >> 29;
    // The product is shifted after the multiplication, so its better mixed high half becomes the
    // hash whose low bits pick a slot.
    return static_cast<std::uint32_t>(h * 0xBF58476D1CE4E5B9ull >> 32);
}

std::uint32_t NodeIndex::HashOf(const Node* entry) {
    return Hash(entry->ns, entry->Name(), (entry->options & kXMP_PropIsQualifier) != 0);
}

bool NodeIndex::Matches(const Slot& slot, std::uint32_t hash, const std::string* ns,
                        std::string_view name, bool qualifier) {
    const Node* e = slot.node;
    // Equal hashes do not prove equal keys, so the whole key is compared; namespaces compare by
    // address because they are interned.
    return slot.hash == hash && e->ns == ns &&
           ((e->options & kXMP_PropIsQualifier) != 0) == qualifier && e->Name() == name;
}

std::size_t NodeIndex::Probe(std::uint32_t hash, const std::string* ns, std::string_view name,
                             bool qualifier) const {
    std::size_t i = hash & mask_;
    while (slots_[i].node != nullptr && !Matches(slots_[i], hash, ns, name, qualifier)) {
        // Wraps at the end: in a table of 32, slot 31 is followed by slot 0.
        i = (i + 1) & mask_;
    }
    return i;
}

// Does not look for an equal key and does not grow the table; callers see to both.
void NodeIndex::Place(Node* entry, std::uint32_t hash) {
    std::size_t i = hash & mask_;
    while (slots_[i].node != nullptr) {
        i = (i + 1) & mask_;
    }
    slots_[i].node = entry;
    slots_[i].hash = hash;
    ++used_;
}

NodeIndex* NodeIndex::Build(Storage& store, const Node& node) {
    std::size_t count = node.Qualifiers().size() + (node.IsArray() ? 0 : node.Children().size());
    std::uint32_t capacity = 32;
    // At least two slots per entry: 16 entries fit in 32 slots, 17 need 64.
    while (capacity < 2 * count) {
        capacity *= 2;
    }
    NodeIndex* index = Make(store, capacity);
    // Hashes first, then the slots asked for ahead of their turn: a wide node's table is
    // larger than the caches, and its slots are reached at random.
    const NodeList quals = node.Qualifiers();
    const NodeList kids = node.IsArray() ? NodeList(nullptr, 0) : node.Children();
    const std::size_t n = quals.size() + kids.size();
    std::vector<std::uint32_t> hashes(n);
    const auto entry = [&](std::size_t i) {
        return i < quals.size() ? quals[i] : kids[i - quals.size()];
    };
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = HashOf(entry(i));
    }
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            __builtin_prefetch(&index->slots_[hashes[i + kAhead] & index->mask_], 1);
        }
        index->Place(entry(i), hashes[i]);
    }
    return index;
}

void NodeIndex::Insert(Storage& store, NodeIndex*& index, Node* entry) {
    // Grows before the table would pass half full: with 16 used of 32, 2 * 17 is 34, so it moves
    // to 64 slots.
    if (2 * (std::size_t{index->used_} + 1) > std::size_t{index->mask_} + 1) {
        NodeIndex* bigger = Make(store, 2 * (index->mask_ + 1));
        constexpr std::uint32_t kAhead = 16;
        for (std::uint32_t i = 0; i <= index->mask_; ++i) {
            if (i + kAhead <= index->mask_) {
                __builtin_prefetch(&bigger->slots_[index->slots_[i + kAhead].hash & bigger->mask_],
                                   1);
            }
            if (index->slots_[i].node != nullptr) {
                // The stored hash is reused, so moving an entry does not read its node.
                bigger->Place(index->slots_[i].node, index->slots_[i].hash);
            }
        }
        Free(store, index);
        index = bigger;
    }
    index->Place(entry, HashOf(entry));
}

Node* NodeIndex::FindOrInsert(Storage& store, NodeIndex*& index, Node* entry) {
    const std::uint32_t hash = HashOf(entry);
    const bool qualifier = (entry->options & kXMP_PropIsQualifier) != 0;
    std::size_t i = index->Probe(hash, entry->ns, entry->Name(), qualifier);
    if (index->slots_[i].node != nullptr) {
        return index->slots_[i].node;
    }
    if (2 * (std::size_t{index->used_} + 1) > std::size_t{index->mask_} + 1) {
        // The slot found above belongs to the old table, so Insert probes again in the new one.
        Insert(store, index, entry);  // grows the table
        return nullptr;
    }
    index->slots_[i].node = entry;
    index->slots_[i].hash = hash;
    ++index->used_;
    return nullptr;
}

void NodeIndex::Remove(const Node* entry) noexcept {
    std::size_t i = HashOf(entry) & mask_;
    // Compares pointers, not keys, so another entry of the same name is left alone; an entry that
    // is absent changes nothing.
    while (slots_[i].node != entry) {
        if (slots_[i].node == nullptr) {
            return;
        }
        i = (i + 1) & mask_;
    }
    // Backward shift: later slots of the run move up so that no lookup stops early.
    std::size_t hole = i;
    std::size_t j = i;
    while (true) {
        j = (j + 1) & mask_;
        if (slots_[j].node == nullptr) {
            break;
        }
        const std::size_t home = slots_[j].hash & mask_;
        // True when the entry's home lies after the hole, up to j, so its probe never crosses the
        // hole. With hole 5 and j 7, home 6 stays and home 5 moves; with hole 30 and j 1 after a
        // wrap, home 31 stays.
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole].node = nullptr;
    --used_;
}

Node* NodeIndex::Find(const std::string* ns, std::string_view name, bool qualifier) const {
    const std::size_t i = Probe(Hash(ns, name, qualifier), ns, name, qualifier);
    return slots_[i].node;
}

}  // namespace vxmp
