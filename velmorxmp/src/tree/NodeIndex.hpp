#pragma once
// Internal to the engine; not installed.
//
// The name index of a wide node: an open-addressed table of its qualifiers and, unless it is
// an array (whose items all share one name), its children, keyed by namespace, local name and
// whether the entry is a qualifier. It lets the parser refuse a duplicate field of a struct
// of a million fields, and a path find one, in constant time. It holds no order: the node's
// slots keep that.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxmp {

class Storage;
struct Node;

class NodeIndex {
  public:
    // Nodes with this many indexable entries get an index.
    static constexpr std::size_t kFrom = 16;

    // A table for the node's present entries.
    static NodeIndex* Build(Storage& store, const Node& node);
    static void Free(Storage& store, NodeIndex* index) noexcept;

    // Adds an entry; may move the table (hence the reference).
    static void Insert(Storage& store, NodeIndex*& index, Node* entry);
    // The entry of entry's name, or null after adding entry: one probe for both.
    static Node* FindOrInsert(Storage& store, NodeIndex*& index, Node* entry);
    void Remove(const Node* entry) noexcept;
    Node* Find(const std::string* ns, std::string_view name, bool qualifier) const;
    // Asks for the slot of a key ahead of its lookup.
    void Prefetch(const std::string* ns, std::string_view name, bool qualifier) const {
        __builtin_prefetch(&slots_[Hash(ns, name, qualifier) & mask_]);
    }

  private:
    // A node and the hash of its key side by side: a probe reads a node only when the hashes
    // agree, and one cache line holds four slots.
    struct Slot {
        Node* node;
        std::uint32_t hash;
        std::uint32_t unused;
    };

    NodeIndex() = default;
    static NodeIndex* Make(Storage& store, std::uint32_t capacity);
    static std::uint32_t Hash(const std::string* ns, std::string_view name, bool qualifier);
    static std::uint32_t HashOf(const Node* entry);
    static std::size_t Bytes(std::uint32_t capacity);
    static bool Matches(const Slot& slot, std::uint32_t hash, const std::string* ns,
                        std::string_view name, bool qualifier);
    void Place(Node* entry, std::uint32_t hash);
    // The slot of a key, or the free slot where the probe for it ends.
    std::size_t Probe(std::uint32_t hash, const std::string* ns, std::string_view name,
                      bool qualifier) const;

    std::uint32_t mask_ = 0;  // capacity - 1; capacity is a power of two
    std::uint32_t used_ = 0;
    Slot slots_[1];  // `capacity` slots, node null when free
};

}  // namespace vxmp
