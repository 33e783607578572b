#pragma once
// Internal to the engine; not installed.
//
// The tree of a metadata object. The object's root holds schema nodes (kXMP_SchemaNode), one
// per namespace in order of first use; a schema node holds that namespace's top-level
// properties in insertion order. Struct fields, array items (named rdf:li) and qualifiers
// are nodes of the same kind.
//
// Every node, child list and text of an object lives in the object's Storage; the tree is
// changed only through the object's members, which keep parent links, qualifier order and
// the name index of wide nodes in step. Texts are NUL-terminated; a Text or a child list
// read from a node stays valid until that node changes. The index keys an array's qualifiers
// but not its items (all named rdf:li), so a node becomes or stops being an array only while
// it has no children.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <velmorxmp/XMP_Const.hpp>

#include "tree/Registry.hpp"
#include "tree/Storage.hpp"

namespace vxmp {

// A read-only view of a NUL-terminated text.
class Text {
  public:
    Text() = default;
    Text(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data() const { return data_; }
    const char* c_str() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::string_view() const { return {data_, size_}; }
    std::string str() const { return {data_, size_}; }

  private:
    const char* data_ = "";
    std::size_t size_ = 0;
};

inline bool operator==(Text a, Text b) {
    return std::string_view(a) == std::string_view(b);
}
inline bool operator==(Text a, std::string_view b) {
    return std::string_view(a) == b;
}
inline bool operator==(std::string_view a, Text b) {
    return a == std::string_view(b);
}
inline bool operator==(Text a, const char* b) {
    return std::string_view(a) == b;
}
inline bool operator!=(Text a, std::string_view b) {
    return !(a == b);
}
inline bool operator!=(Text a, const char* b) {
    return !(a == b);
}
inline std::string operator+(const std::string& a, Text b) {
    std::string s = a;
    s.append(b.data(), b.size());
    return s;
}
inline std::string operator+(Text a, const std::string& b) {
    std::string s = a.str();
    s += b;
    return s;
}

struct Node;
class NodeIndex;

// The children or the qualifiers of a node, in order.
class NodeList {
  public:
    using iterator = Node* const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    NodeList(Node* const* first, std::size_t count) : first_(first), count_(count) {}
    iterator begin() const { return first_; }
    iterator end() const { return first_ + count_; }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Node* operator[](std::size_t i) const { return first_[i]; }
    Node* front() const { return first_[0]; }
    Node* back() const { return first_[count_ - 1]; }

  private:
    Node* const* first_;
    std::size_t count_;
};

struct Node {
    const std::string* ns = nullptr;  // interned namespace URI (Registry); never null
    Node* parent = nullptr;           // null for the root and for detached nodes
    XMP_OptionBits options = 0;       // form bits of XMP_Const.hpp

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Text Name() const { return {name_, nameLen_}; }     // local name; "li" for array items
    Text Value() const { return {value_, valueLen_}; }  // simple values; empty on composites

    NodeList Children() const { return {slots_ + nQual_, nKids_}; }  // fields or items
    NodeList Qualifiers() const { return {slots_, nQual_}; }         // xml:lang, rdf:type, the rest

    bool IsStruct() const { return (options & kXMP_PropValueIsStruct) != 0; }
    bool IsArray() const { return (options & kXMP_PropValueIsArray) != 0; }
    bool IsSimple() const { return (options & kXMP_PropCompositeMask) == 0; }

    // Field or qualifier by interned namespace and local name; constant time on wide nodes.
    Node* FindChild(const std::string* nsURI, std::string_view localName) const;
    Node* FindQualifier(const std::string* nsURI, std::string_view localName) const;
    // Asks for what a FindChild (or FindQualifier) of that name will read, when the node is
    // wide: a caller with many to add calls it a few ahead.
    void Prefetch(const std::string* nsURI, std::string_view localName, bool qualifier) const;
    // Position of a child or qualifier of this node; npos when it is none.
    std::size_t ChildPosition(const Node* child) const;
    std::size_t QualifierPosition(const Node* qual) const;

  private:
    friend struct MetaObject;
    friend class NodeIndex;
    Node() = default;

    enum : std::uint8_t {
        kOwnsName = 1,    // name_ is this node's block in the storage
        kOwnsValue = 2,   // value_ is this node's block in the storage
        kIndexed = 4,     // slots_[-1] holds the name index (NodeIndex) of a wide node
        kExactSlots = 8,  // slots_ holds capLog2_ entries, not 2^capLog2_ (see FitSlots)
    };

    bool HasIndex() const { return (flags_ & kIndexed) != 0; }
    NodeIndex* Index() const {
        return HasIndex() ? reinterpret_cast<NodeIndex*>(slots_[-1]) : nullptr;
    }
    std::size_t Capacity() const {
        return (flags_ & kExactSlots) != 0 ? capLog2_ : std::size_t{1} << capLog2_;
    }
    // The slot block: the slots, after a header slot when the node has an index.
    void* Block() const { return HasIndex() ? slots_ - 1 : slots_; }
    std::size_t BlockBytes() const { return (Capacity() + (HasIndex() ? 1 : 0)) * sizeof(Node*); }

    // The small members first, beside `options`, so that no padding makes a node larger.
    XMP_StringLen nameLen_ = 0;
    XMP_StringLen valueLen_ = 0;
    std::uint32_t nKids_ = 0;
    std::uint32_t nQual_ = 0;
    std::uint8_t capLog2_ = 0;  // slots_ holds 2^capLog2_ entries when not null (or see above)
    std::uint8_t flags_ = 0;
    const char* name_ = "";
    const char* value_ = "";
    Node** slots_ = nullptr;  // qualifiers, then children
};
static_assert(sizeof(Node) == 64, "a node is one cache line: a marker is eight of them");

struct MetaObject;

// A subtree of an object that is not (or no longer) in its tree: dropped with the holder
// unless put in place.
class NodePtr {
  public:
    NodePtr() = default;
    NodePtr(MetaObject* owner, Node* node) : owner_(owner), node_(node) {}
    NodePtr(NodePtr&& other) noexcept
        : owner_(other.owner_), node_(std::exchange(other.node_, nullptr)) {}
    NodePtr& operator=(NodePtr&& other) noexcept;
    NodePtr(const NodePtr&) = delete;
    NodePtr& operator=(const NodePtr&) = delete;
    ~NodePtr();

    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    Node& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }
    Node* release() { return std::exchange(node_, nullptr); }
    MetaObject* owner() const { return owner_; }

  private:
    MetaObject* owner_ = nullptr;
    Node* node_ = nullptr;
};

// The shared state behind a TXMPMeta handle: the object name, the tree and its storage.
struct MetaObject {
    MetaObject();
    MetaObject(const MetaObject&) = delete;
    MetaObject& operator=(const MetaObject&) = delete;
    ~MetaObject();

    std::string aboutURI;  // rdf:about

    Node& Root() { return root_; }
    const Node& Root() const { return root_; }

    // The schema node of a namespace; created at the end when asked and absent.
    Node* FindSchema(const std::string* nsURI) const;
    Node* FindOrAddSchema(const std::string* nsURI);
    // An independent deep copy.
    std::shared_ptr<MetaObject> Clone() const;
    // Exchanges the trees (with their storage and namespaces) of two objects; the object
    // names stay.
    void SwapTree(MetaObject& other) noexcept;

    // ---- Making nodes -------------------------------------------------------------------
    // A detached node; its name is copied.
    NodePtr NewNode(const std::string* nsURI, std::string_view localName,
                    XMP_OptionBits options = 0);
    // The same with a name that outlives the node: a literal, or a text of StoreName.
    NodePtr NewNodeNamed(const std::string* nsURI, Text storedName, XMP_OptionBits options = 0);
    // A name kept for the life of this object's storage, for nodes made with NewNodeNamed.
    Text StoreName(std::string_view name);
    // A deep copy of a node of any object (this one included), detached in this one.
    NodePtr Copy(const Node& from);

    void SetValue(Node* node, std::string_view value);
    // The same with a text of StoreName, which the node shares rather than copies.
    void SetStoredValue(Node* node, Text stored);

    // ---- Children and qualifiers --------------------------------------------------------
    Node* AddChild(Node* parent, NodePtr child);  // at the end; amortized constant time
    // AddChild unless a child of the same namespace and name is there: then null, and the
    // child is dropped. Constant time on wide nodes.
    Node* AddNewChild(Node* parent, NodePtr child);
    Node* InsertChild(Node* parent, std::size_t pos, NodePtr child);
    // Puts child in place of the child at pos; the old one is dropped.
    Node* ReplaceChild(Node* parent, std::size_t pos, NodePtr child);
    NodePtr TakeChild(Node* parent, std::size_t pos);
    // Every child, in order, out of the tree at once.
    std::vector<NodePtr> TakeChildren(Node* parent);
    void DeleteChild(Node* parent, std::size_t pos) { TakeChild(parent, pos); }
    void ClearChildren(Node* parent);
    // Moves every child of `from` to the end of `to`'s children.
    void MoveChildren(Node* to, Node* from);
    // Room for count children; a node without any slots yet takes a block of exactly that many.
    void ReserveChildren(Node* parent, std::size_t count);
    // Gives a node whose children are all there (a struct the parser has closed) a slot block
    // of their number rather than of the power of two it grew to: a marker's five fields take
    // 40 bytes instead of 64. Nodes of more than 255 entries, or with an index, keep theirs.
    void FitSlots(Node* node);

    // Keeps xml:lang first and rdf:type second; sets the node's qualifier bits.
    Node* AddQualifier(Node* node, NodePtr qual);
    // AddQualifier unless the node has a qualifier of that name: then null.
    Node* AddNewQualifier(Node* node, NodePtr qual);
    // Adds qualifiers known to differ from each other and from the node's own, in order, and
    // indexes them once.
    void AddDistinctQualifiers(Node* node, std::vector<NodePtr> quals);
    Node* ReplaceQualifier(Node* node, std::size_t pos, NodePtr qual);
    NodePtr TakeQualifier(Node* node, std::size_t pos);
    std::vector<NodePtr> TakeQualifiers(Node* node);
    void ClearQualifiers(Node* node);

    // `to` takes the value, form bits, children and qualifiers of `from` (a detached node of
    // this object), keeping its own qualifier bit; what `to` held is dropped.
    void TakeContent(Node* to, NodePtr from);

    // Drops a detached subtree (NodePtr does it).
    void FreeSubtree(Node* node) noexcept;

    // The bytes this object's tree holds from the heap.
    std::size_t HeldBytes() const { return store_.HeldBytes(); }
    // The interned pointer of a URI met in input, held for this object's nodes.
    const std::string* HoldNamespace(std::string_view uri) { return namespaces_.Hold(uri); }

  private:
    Node* Allocate(const std::string* nsURI, XMP_OptionBits options);
    const char* CopyText(std::string_view text);
    void FreeText(const char* text, std::size_t size) noexcept;
    // Room for `extra` more slots in node's list.
    void Grow(Node* node, std::size_t extra);
    void InsertSlot(Node* node, std::size_t at, Node* entry);
    void EraseSlot(Node* node, std::size_t at);
    void Adopt(Node* parent, Node* child);
    // The name index: kept for nodes of NodeIndex::kFrom entries or more.
    void Indexed(Node* node, Node* entry);  // entry was added to node
    void Unindexed(Node* node, const Node* entry) noexcept;
    void Reindex(Node* node);

    Storage store_;
    Node root_;
    NamespaceUse namespaces_;  // what the nodes' namespace pointers need kept
};

}  // namespace vxmp
