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
    void Remove(const Node* entry) noexcept;
    Node* Find(const std::string* ns, std::string_view name, bool qualifier) const;

  private:
    NodeIndex() = default;
    static NodeIndex* Make(Storage& store, std::uint32_t capacity);
    static std::size_t Hash(const std::string* ns, std::string_view name, bool qualifier);
    static std::size_t HashOf(const Node* entry);
    void Place(Node* entry);
    static std::size_t Bytes(std::uint32_t capacity);

    std::uint32_t mask_ = 0;  // capacity - 1; capacity is a power of two
    std::uint32_t used_ = 0;
    Node* entries_[1];  // `capacity` entries, null when free
};

}  // namespace vxmp
