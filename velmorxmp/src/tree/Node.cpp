/*
 * Builds, edits, copies and frees the node tree of a metadata object. A node keeps one block of
 * slots, qualifiers first and children after them, so each edit of the list must keep the slots,
 * the two counts, the parent links and the name index in agreement. The index pointer sits in a
 * header slot just before the slots, which is why code that moves the block carries that slot
 * along. Nodes, blocks and copied texts come from the object's storage and go back to it with the
 * size they were taken with. Detached subtrees travel in a NodePtr, which frees them unless
 * release() hands the node over to a slot.
 */
#include "tree/Node.hpp"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "tree/NodeIndex.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

namespace {

// The namespace is compared by pointer, which works because URIs are interned in the Registry; a
// URI string from elsewhere would not match even with equal text.
bool IsLang(const Node* q, const Registry& reg) {
    return q->ns == reg.XmlURI() && q->Name() == "lang";
}

bool IsType(const Node* q, const Registry& reg) {
    return q->ns == reg.RdfURI() && q->Name() == "type";
}

}  // namespace

// ---- Node -----------------------------------------------------------------------------------

Node* Node::FindChild(const std::string* nsURI, std::string_view localName) const {
    // The index of an array holds its qualifiers but not its items, so a child lookup in an array
    // has to scan even when the node is indexed.
    if (const NodeIndex* index = Index(); index != nullptr && !IsArray()) {
        return index->Find(nsURI, localName, false);
    }
    for (Node* c : Children()) {
        if (c->ns == nsURI && c->Name() == localName) {
            return c;
        }
    }
    return nullptr;
}

Node* Node::FindQualifier(const std::string* nsURI, std::string_view localName) const {
    // No array test is needed here, unlike in FindChild: qualifiers are indexed on arrays too.
    if (const NodeIndex* index = Index()) {
        return index->Find(nsURI, localName, true);
    }
    for (Node* q : Qualifiers()) {
        if (q->ns == nsURI && q->Name() == localName) {
            return q;
        }
    }
    return nullptr;
}

void Node::Prefetch(const std::string* nsURI, std::string_view localName, bool qualifier) const {
    // The same condition under which the matching Find call uses the index; a lookup that would
    // scan gets no prefetch.
    if (const NodeIndex* index = Index(); index != nullptr && (qualifier || !IsArray())) {
        index->Prefetch(nsURI, localName, qualifier);
    }
}

std::size_t Node::ChildPosition(const Node* child) const {
    const NodeList kids = Children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (kids[i] == child) {
            return i;
        }
    }
    return std::string::npos;
}

std::size_t Node::QualifierPosition(const Node* qual) const {
    const NodeList quals = Qualifiers();
    for (std::size_t i = 0; i < quals.size(); ++i) {
        if (quals[i] == qual) {
            return i;
        }
    }
    return std::string::npos;
}

// ---- NodePtr --------------------------------------------------------------------------------

NodePtr& NodePtr::operator=(NodePtr&& other) noexcept {
    // On self-assignment the node would be freed first and its stale pointer then stored back.
    if (this != &other) {
        if (node_ != nullptr) {
            owner_->FreeSubtree(node_);
        }
        owner_ = other.owner_;
        node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
}

// The holder keeps a plain pointer to its object, so it must be destroyed or released before the
// object is.
NodePtr::~NodePtr() {
    if (node_ != nullptr) {
        owner_->FreeSubtree(node_);
    }
}

// ---- MetaObject: storage --------------------------------------------------------------------

MetaObject::MetaObject() = default;

// The storage drops every node, list and text at once: no walk over the tree.
MetaObject::~MetaObject() = default;

Node* MetaObject::Allocate(const std::string* nsURI, XMP_OptionBits options) {
    // Noted before the node is made, so that no node exists whose namespace this object has not
    // asked to keep.
    namespaces_.Use(nsURI);
    Node* n = new (store_.Allocate(sizeof(Node))) Node();
    n->ns = nsURI;
    n->options = options;
    return n;
}

const char* MetaObject::CopyText(std::string_view text) {
    // Empty text takes no storage: the result is a literal, which must not reach FreeText. Callers
    // therefore set an ownership flag just for non-empty text.
    if (text.empty()) {
        return "";
    }
    char* p = static_cast<char*>(store_.Allocate(text.size() + 1));
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// The size is the text length without the NUL and must lead to the same block size CopyText asked
// for: "abc" was allocated as 4 bytes and is released as 4.
void MetaObject::FreeText(const char* text, std::size_t size) noexcept {
    store_.Release(const_cast<char*>(text), size + 1);
}

Text MetaObject::StoreName(std::string_view name) {
    return {CopyText(name), name.size()};
}

NodePtr MetaObject::NewNode(const std::string* nsURI, std::string_view localName,
                            XMP_OptionBits options) {
    const char* name = CopyText(localName);
    Node* n = nullptr;
    try {
        n = Allocate(nsURI, options);
    } catch (...) {
        // The name was copied before the node was allocated, so a failure here has to give it
        // back; the literal for an empty name was never allocated.
        if (!localName.empty()) {
            FreeText(name, localName.size());
        }
        throw;
    }
    n->name_ = name;
    n->nameLen_ = static_cast<XMP_StringLen>(localName.size());
    n->flags_ = localName.empty() ? 0 : Node::kOwnsName;
    return NodePtr(this, n);
}

// The node gets no kOwnsName flag, so freeing it leaves the name alone and many nodes can point to
// one text.
NodePtr MetaObject::NewNodeNamed(const std::string* nsURI, Text storedName,
                                 XMP_OptionBits options) {
    Node* n = Allocate(nsURI, options);
    n->name_ = storedName.data();
    n->nameLen_ = static_cast<XMP_StringLen>(storedName.size());
    return NodePtr(this, n);
}

void MetaObject::SetStoredValue(Node* node, Text stored) {
    // The node's own block is freed before the new pointer is set, so the stored text must not lie
    // in the value being replaced.
    if ((node->flags_ & Node::kOwnsValue) != 0) {
        FreeText(node->value_, node->valueLen_);
        node->flags_ &= ~Node::kOwnsValue;
    }
    node->value_ = stored.data();
    node->valueLen_ = static_cast<XMP_StringLen>(stored.size());
}

void MetaObject::SetValue(Node* node, std::string_view value) {
    const bool owned = (node->flags_ & Node::kOwnsValue) != 0;
    if (value.empty()) {
        if (owned) {
            FreeText(node->value_, node->valueLen_);
        }
        node->value_ = "";
        node->valueLen_ = 0;
        node->flags_ &= ~Node::kOwnsValue;
        return;
    }
    // Reuse requires both lengths to round to the same block size. That also keeps the later
    // release correct, since FreeText works from the new length and not from the one first
    // allocated.
    if (owned && Storage::Rounded(node->valueLen_ + 1) == Storage::Rounded(value.size() + 1)) {
        // The same block serves; the new text may be part of the old one.
        char* p = const_cast<char*>(node->value_);
        std::memmove(p, value.data(), value.size());
        p[value.size()] = '\0';
        node->valueLen_ = static_cast<XMP_StringLen>(value.size());
        return;
    }
    // Copied before the old block is freed: value may point into the old text, and if the
    // allocation throws, the node still has its old value.
    const char* fresh = CopyText(value);
    if (owned) {
        FreeText(node->value_, node->valueLen_);
    }
    node->value_ = fresh;
    node->valueLen_ = static_cast<XMP_StringLen>(value.size());
    node->flags_ |= Node::kOwnsValue;
}

// The slot counts serve as the progress marker and are run down to zero on the way, so depth costs
// no memory and nothing here can throw. The cleared parent of the top node ends the loop.
void MetaObject::FreeSubtree(Node* top) noexcept {
    // Without a stack: down the last slot of each node, back up the parent links, freeing
    // each node once it has no slots left.
    top->parent = nullptr;
    Node* n = top;
    while (n != nullptr) {
        if (n->nKids_ + n->nQual_ > 0) {
            // Children are counted down before qualifiers. With one qualifier and two children,
            // the slots visited are 2, 1 and then 0.
            const std::size_t at = std::size_t{n->nQual_} + n->nKids_ - 1;
            Node* last = n->slots_[at];
            if (at >= 2) {
                __builtin_prefetch(n->slots_[at - 2]);  // visited after the next one's subtree
            }
            if (n->nKids_ > 0) {
                --n->nKids_;
            } else {
                --n->nQual_;
            }
            last->parent = n;
            n = last;
            continue;
        }
        // Read now, because the node's memory is released before the loop moves up.
        Node* up = n->parent;
        if (n->slots_ != nullptr) {
            // The index goes first, as its pointer is stored in the header slot of the block
            // released next. Block() and BlockBytes() read the flags and capacity, so those must
            // still be unchanged here.
            NodeIndex::Free(store_, n->Index());
            store_.Release(n->Block(), n->BlockBytes());
        }
        if (n->flags_ & Node::kOwnsName) {
            FreeText(n->name_, n->nameLen_);
        }
        if (n->flags_ & Node::kOwnsValue) {
            FreeText(n->value_, n->valueLen_);
        }
        n->~Node();
        store_.Release(n, sizeof(Node));
        n = up;
    }
}

// ---- MetaObject: slots ----------------------------------------------------------------------

void MetaObject::Grow(Node* node, std::size_t extra) {
    const std::size_t need = std::size_t{node->nQual_} + node->nKids_ + extra;
    if (node->slots_ != nullptr && need <= node->Capacity()) {
        return;
    }
    // In an exact block capLog2_ is a number of slots and not an exponent, so the search starts
    // again from 0. An exact block of 5 that needs a sixth slot arrives at exponent 3, which is 8
    // slots.
    const bool exact = (node->flags_ & Node::kExactSlots) != 0;
    std::uint8_t log2 = node->slots_ != nullptr && !exact ? node->capLog2_ : 0;
    while ((std::size_t{1} << log2) < need) {
        ++log2;
    }
    // The smallest block has two slots, even when one or none is needed.
    if (log2 < 1) {
        log2 = 1;
    }
    // An indexed node needs one more slot in front, and the index pointer moves over with it; the
    // index itself stays where it is.
    const std::size_t header = node->HasIndex() ? 1 : 0;
    auto** block =
        static_cast<Node**>(store_.Allocate(((std::size_t{1} << log2) + header) * sizeof(Node*)));
    Node** fresh = block + header;
    if (header != 0) {
        block[0] = node->slots_[-1];
    }
    const std::size_t used = std::size_t{node->nQual_} + node->nKids_;
    if (used != 0) {
        std::memcpy(fresh, node->slots_, used * sizeof(Node*));
    }
    // Released while slots_, the capacity and the flags still describe the old block, since its
    // address and size are computed from them.
    if (node->slots_ != nullptr) {
        store_.Release(node->Block(), node->BlockBytes());
    }
    node->slots_ = fresh;
    node->capLog2_ = log2;
    node->flags_ &= static_cast<std::uint8_t>(~Node::kExactSlots);
}

// The count must fit the single byte of capLog2_, hence the limit of 255. The new block is
// allocated before anything changes, so a throw leaves the node as it was.
void MetaObject::FitSlots(Node* node) {
    const std::size_t used = std::size_t{node->nQual_} + node->nKids_;
    if (node->slots_ == nullptr || node->HasIndex() || used == 0 || used > 255 ||
        used == node->Capacity()) {
        return;
    }
    auto** fresh = static_cast<Node**>(store_.Allocate(used * sizeof(Node*)));
    std::memcpy(fresh, node->slots_, used * sizeof(Node*));
    store_.Release(node->Block(), node->BlockBytes());
    node->slots_ = fresh;
    node->capLog2_ = static_cast<std::uint8_t>(used);
    node->flags_ |= Node::kExactSlots;
}

// Called once the entry is in its slot and counted, because Reindex builds from the node as it
// stands. The entry's qualifier bit must be set by then too, as it decides whether the entry
// counts as a child.
void MetaObject::Indexed(Node* node, Node* entry) {
    const bool child = (entry->options & kXMP_PropIsQualifier) == 0;
    if (child && node->IsArray()) {
        return;
    }
    if (NodeIndex* index = node->Index()) {
        NodeIndex::Insert(store_, index, entry);
        // Stored again because the insertion may have replaced the index.
        node->slots_[-1] = reinterpret_cast<Node*>(index);
        return;
    }
    // Array items are left out of the count: an array with thousands of items and one qualifier
    // counts as 1.
    const std::size_t entries = node->nQual_ + (node->IsArray() ? 0 : node->nKids_);
    if (entries >= NodeIndex::kFrom) {
        Reindex(node);
    }
}

void MetaObject::Unindexed(Node* node, const Node* entry) noexcept {
    if (NodeIndex* index = node->Index()) {
        index->Remove(entry);
    }
}

// Builds the index afresh from the current slots and counts, first adding the header slot if the
// node has none. Callers must have the counts right beforehand.
void MetaObject::Reindex(Node* node) {
    if (!node->HasIndex()) {
        // Room for the header slot in front of the slots.
        const std::size_t cap = node->Capacity();
        auto** block = static_cast<Node**>(store_.Allocate((cap + 1) * sizeof(Node*)));
        block[0] = nullptr;
        const std::size_t used = std::size_t{node->nQual_} + node->nKids_;
        if (used != 0) {
            std::memcpy(block + 1, node->slots_, used * sizeof(Node*));
        }
        if (node->slots_ != nullptr) {
            store_.Release(node->Block(), node->BlockBytes());
        }
        node->slots_ = block + 1;
        // Set after the old block is released: with the flag on, Block() and BlockBytes() would
        // reckon with a header slot the old block did not have.
        node->flags_ |= Node::kIndexed;
    }
    NodeIndex::Free(store_, node->Index());
    // Cleared before the build, so that a throw from Build does not leave a pointer to the freed
    // index.
    node->slots_[-1] = nullptr;
    node->slots_[-1] = reinterpret_cast<Node*>(NodeIndex::Build(store_, *node));
}

void MetaObject::ReserveChildren(Node* parent, std::size_t count) {
    // An exact block stores its size in the byte capLog2_, so larger counts go through Grow and
    // get a power of two.
    if (parent->slots_ == nullptr && parent->nQual_ == 0 && count > 0 && count <= 255) {
        // A node built whole (a marker written from its record) takes a block of its size.
        parent->slots_ = static_cast<Node**>(store_.Allocate(count * sizeof(Node*)));
        parent->capLog2_ = static_cast<std::uint8_t>(count);
        parent->flags_ |= Node::kExactSlots;
        return;
    }
    // count is the total wanted, not an addition: with 3 children present and a count of 10, room
    // for 7 more is requested.
    if (count > parent->nKids_) {
        Grow(parent, count - parent->nKids_);
    }
}

// Here `at` counts from the first qualifier, not from the first child. The counts are left to the
// caller, who raises them afterwards; only Grow can throw, and it runs before any slot is changed.
void MetaObject::InsertSlot(Node* node, std::size_t at, Node* entry) {
    Grow(node, 1);
    const std::size_t used = std::size_t{node->nQual_} + node->nKids_;
    // With 5 entries and `at` 2, the three pointers in slots 2 to 4 move to 3 to 5.
    std::memmove(node->slots_ + at + 1, node->slots_ + at, (used - at) * sizeof(Node*));
    node->slots_[at] = entry;
}

// Expects the counts to still include the entry being removed; the caller lowers them afterwards.
void MetaObject::EraseSlot(Node* node, std::size_t at) {
    const std::size_t used = std::size_t{node->nQual_} + node->nKids_;
    std::memmove(node->slots_ + at, node->slots_ + at + 1, (used - at - 1) * sizeof(Node*));
}

void MetaObject::Adopt(Node* parent, Node* child) {
    child->parent = parent;
}

Node* MetaObject::AddChild(Node* parent, NodePtr child) {
    return InsertChild(parent, parent->nKids_, std::move(child));
}

Node* MetaObject::AddNewChild(Node* parent, NodePtr child) {
    // Null for arrays, whose items the index does not hold; they take the scanning path below.
    NodeIndex* index = parent->IsArray() ? nullptr : parent->Index();
    if (index == nullptr) {
        if (parent->FindChild(child->ns, child->Name()) != nullptr) {
            // The child is still owned by the parameter here, so returning frees it.
            return nullptr;
        }
        return AddChild(parent, std::move(child));
    }
    Grow(parent, 1);  // before the index holds the child, so that nothing fails after
    Node* c = child.get();
    // One probe does both jobs: it returns an entry of the same name, or null after taking the new
    // one in. The index pointer read before Grow is still good, as Grow moves just the slot that
    // holds it.
    if (NodeIndex::FindOrInsert(store_, index, c) != nullptr) {
        parent->slots_[-1] = reinterpret_cast<Node*>(index);
        return nullptr;
    }
    parent->slots_[-1] = reinterpret_cast<Node*>(index);
    parent->slots_[parent->nQual_ + parent->nKids_] = child.release();
    ++parent->nKids_;
    Adopt(parent, c);
    return c;
}

Node* MetaObject::AddNewQualifier(Node* node, NodePtr qual) {
    const Registry& reg = Registry::Get();
    NodeIndex* index = node->Index();
    // These two need a place at the front and their own option bits, which AddQualifier takes care
    // of.
    if (index == nullptr || IsLang(qual.get(), reg) || IsType(qual.get(), reg)) {
        if (node->FindQualifier(qual->ns, qual->Name()) != nullptr) {
            return nullptr;
        }
        return AddQualifier(node, std::move(qual));
    }
    // After the others: one probe of the index finds a duplicate or takes the new one.
    Grow(node, 1);
    Node* q = qual.get();
    // Set before the index takes the entry, because qualifiers and children are looked up
    // separately there.
    q->options |= kXMP_PropIsQualifier;
    Node* same = NodeIndex::FindOrInsert(store_, index, q);
    node->slots_[-1] = reinterpret_cast<Node*>(index);
    if (same != nullptr) {
        return nullptr;
    }
    const std::size_t at = node->nQual_;
    // The children shift by one to open a gap behind the qualifiers. With 3 qualifiers and 2
    // children, slots 3 and 4 move to 4 and 5, and the new qualifier lands in slot 3.
    std::memmove(node->slots_ + at + 1, node->slots_ + at, node->nKids_ * sizeof(Node*));
    node->slots_[at] = qual.release();
    ++node->nQual_;
    node->options |= kXMP_PropHasQualifiers;
    Adopt(node, q);
    return q;
}

// Does not check for duplicates; that is the caller's part. Room for the whole batch is made once,
// so the calls to AddQualifier inside the loop find their slot already there.
void MetaObject::AddDistinctQualifiers(Node* node, std::vector<NodePtr> quals) {
    const Registry& reg = Registry::Get();
    Grow(node, quals.size());
    for (NodePtr& qual : quals) {
        Node* q = qual.get();
        if (IsLang(q, reg) || IsType(q, reg)) {
            AddQualifier(node, std::move(qual));  // kept in front
            continue;
        }
        const std::size_t at = node->nQual_;
        std::memmove(node->slots_ + at + 1, node->slots_ + at, node->nKids_ * sizeof(Node*));
        node->slots_[at] = qual.release();
        ++node->nQual_;
        q->options |= kXMP_PropIsQualifier;
        node->options |= kXMP_PropHasQualifiers;
        Adopt(node, q);
    }
    // Qualifiers placed directly by the loop bypassed the index, so an existing one is rebuilt as
    // well as a newly needed one.
    if (node->HasIndex() ||
        node->nQual_ + (node->IsArray() ? 0 : node->nKids_) >= NodeIndex::kFrom) {
        Reindex(node);
    }
}

// pos counts among the children and runs from 0 to their number, which appends.
Node* MetaObject::InsertChild(Node* parent, std::size_t pos, NodePtr child) {
    Node* c = child.get();
    InsertSlot(parent, parent->nQual_ + pos, c);
    // Given up only after InsertSlot has succeeded; if growing throws, the holder still frees the
    // child.
    child.release();
    ++parent->nKids_;
    Adopt(parent, c);
    Indexed(parent, c);
    return c;
}

Node* MetaObject::ReplaceChild(Node* parent, std::size_t pos, NodePtr child) {
    Node* c = child.release();
    // A reference into the block, so the new child must be stored through it before Indexed runs,
    // which may move the block.
    Node*& slot = parent->slots_[parent->nQual_ + pos];
    Unindexed(parent, slot);
    // Takes ownership of the replaced child, whose subtree is freed when this goes out of scope.
    NodePtr old(this, slot);
    old->parent = nullptr;
    slot = c;
    Adopt(parent, c);
    Indexed(parent, c);
    return c;
}

NodePtr MetaObject::TakeChild(Node* parent, std::size_t pos) {
    Node* c = parent->slots_[parent->nQual_ + pos];
    Unindexed(parent, c);
    // Needs the old count, so the decrement follows. The slot block keeps its size however few
    // entries remain.
    EraseSlot(parent, parent->nQual_ + pos);
    --parent->nKids_;
    c->parent = nullptr;
    return NodePtr(this, c);
}

std::vector<NodePtr> MetaObject::TakeChildren(Node* parent) {
    std::vector<NodePtr> out;
    // Reserved up front, so that no reallocation can throw halfway through detaching the children.
    out.reserve(parent->nKids_);
    for (Node* c : parent->Children()) {
        c->parent = nullptr;
        out.emplace_back(this, c);
    }
    parent->nKids_ = 0;
    if (parent->HasIndex()) {
        Reindex(parent);  // the qualifiers alone
    }
    return out;
}

std::vector<NodePtr> MetaObject::TakeQualifiers(Node* node) {
    std::vector<NodePtr> out;
    out.reserve(node->nQual_);
    for (Node* q : node->Qualifiers()) {
        q->parent = nullptr;
        out.emplace_back(this, q);
    }
    // Children start right behind the qualifiers, so they must move down to slot 0 before nQual_
    // becomes zero: with 2 qualifiers and 3 children, slots 2 to 4 move to 0 to 2.
    if (node->nQual_ != 0 && node->nKids_ != 0) {
        std::memmove(node->slots_, node->slots_ + node->nQual_, node->nKids_ * sizeof(Node*));
    }
    node->nQual_ = 0;
    if (node->HasIndex()) {
        Reindex(node);
    }
    return out;
}

// Works from the last child back, so no slot has to be shifted.
void MetaObject::ClearChildren(Node* parent) {
    while (parent->nKids_ > 0) {
        Node* c = parent->slots_[parent->nQual_ + parent->nKids_ - 1];
        Unindexed(parent, c);
        --parent->nKids_;
        FreeSubtree(c);
    }
}

void MetaObject::MoveChildren(Node* to, Node* from) {
    if (from->nKids_ == 0) {
        return;
    }
    // Done before the destination pointer is computed, since growing may move the block of `to`.
    // The two nodes must be different ones.
    Grow(to, from->nKids_);
    Node** dst = to->slots_ + to->nQual_ + to->nKids_;
    Node** src = from->slots_ + from->nQual_;
    const std::uint32_t moved = from->nKids_;
    for (std::uint32_t i = 0; i < moved; ++i) {
        Unindexed(from, src[i]);
        dst[i] = src[i];
        Adopt(to, src[i]);
    }
    from->nKids_ = 0;
    for (std::uint32_t i = 0; i < moved; ++i) {
        ++to->nKids_;
        Indexed(to, dst[i]);
    }
}

Node* MetaObject::AddQualifier(Node* node, NodePtr qual) {
    const Registry& reg = Registry::Get();
    Node* q = qual.get();
    std::size_t pos = node->nQual_;
    if (IsLang(q, reg)) {
        pos = 0;
        node->options |= kXMP_PropHasLang;
    } else if (IsType(q, reg)) {
        // rdf:type goes behind xml:lang if that is present and otherwise to the front: xml:lang
        // and one other become xml:lang, rdf:type, other.
        pos = node->nQual_ > 0 && IsLang(node->slots_[0], reg) ? 1 : 0;
        node->options |= kXMP_PropHasType;
    }
    InsertSlot(node, pos, q);
    qual.release();
    ++node->nQual_;
    // Must precede Indexed, which reads this bit to tell a qualifier from a child.
    q->options |= kXMP_PropIsQualifier;
    node->options |= kXMP_PropHasQualifiers;
    Adopt(node, q);
    Indexed(node, q);
    return q;
}

Node* MetaObject::ReplaceQualifier(Node* node, std::size_t pos, NodePtr qual) {
    Node* q = qual.release();
    Node*& slot = node->slots_[pos];
    Unindexed(node, slot);
    NodePtr old(this, slot);
    old->parent = nullptr;
    slot = q;
    q->options |= kXMP_PropIsQualifier;
    Adopt(node, q);
    Indexed(node, q);
    return q;
}

NodePtr MetaObject::TakeQualifier(Node* node, std::size_t pos) {
    Node* q = node->slots_[pos];
    Unindexed(node, q);
    EraseSlot(node, pos);
    --node->nQual_;
    q->parent = nullptr;
    return NodePtr(this, q);
}

void MetaObject::ClearQualifiers(Node* node) {
    // From the end, so that each removal shifts just the children and no remaining qualifier.
    while (node->nQual_ > 0) {
        NodePtr q = TakeQualifier(node, node->nQual_ - 1);
    }
}

// Swaps contents rather than copying: `from` ends up with the emptied block of `to` and frees it
// on return. Both nodes must belong to this object, as the blocks go back to its storage. `to`
// keeps its own name, namespace and parent.
void MetaObject::TakeContent(Node* to, NodePtr from) {
    ClearQualifiers(to);
    ClearChildren(to);
    SetValue(to, std::string_view());
    Node* f = from.get();
    // The slot blocks change hands with their indexes.
    constexpr std::uint8_t kBlock = Node::kIndexed | Node::kExactSlots;
    const std::uint8_t toBlock = to->flags_ & kBlock;
    to->flags_ = static_cast<std::uint8_t>((to->flags_ & ~kBlock) | (f->flags_ & kBlock));
    f->flags_ = static_cast<std::uint8_t>((f->flags_ & ~kBlock) | toBlock);
    std::swap(to->slots_, f->slots_);
    std::swap(to->capLog2_, f->capLog2_);
    std::swap(to->nKids_, f->nKids_);
    std::swap(to->nQual_, f->nQual_);
    std::swap(to->value_, f->value_);
    std::swap(to->valueLen_, f->valueLen_);
    // Ownership follows the text pointer swapped above; otherwise one node would free a text it
    // does not own and the other would leak its own.
    const std::uint8_t ownValue = f->flags_ & Node::kOwnsValue;
    f->flags_ = static_cast<std::uint8_t>((f->flags_ & ~Node::kOwnsValue) |
                                          (to->flags_ & Node::kOwnsValue));
    to->flags_ = static_cast<std::uint8_t>((to->flags_ & ~Node::kOwnsValue) | ownValue);
    to->options = (f->options & ~kXMP_PropIsQualifier) | (to->options & kXMP_PropIsQualifier);
    // The moved entries still name `from` as their parent, which is about to be freed.
    for (Node* c : to->Qualifiers()) {
        Adopt(to, c);
    }
    for (Node* c : to->Children()) {
        Adopt(to, c);
    }
    if (to->HasIndex()) {
        Reindex(to);  // its entries were keyed as `from`'s
    }
}

// ---- MetaObject: schemas, copies ------------------------------------------------------------

Node* MetaObject::FindSchema(const std::string* nsURI) const {
    return root_.FindChild(nsURI, std::string_view());  // schema nodes have no name
}

Node* MetaObject::FindOrAddSchema(const std::string* nsURI) {
    if (Node* s = FindSchema(nsURI)) {
        return s;
    }
    return AddChild(&root_, NewNodeNamed(nsURI, Text(), kXMP_SchemaNode));
}

// Walks the source with an explicit work list, so deep trees do not use up the call stack. The
// source may belong to this object, but must not change during the copy.
NodePtr MetaObject::Copy(const Node& from) {
    // Names a copy shares: one stored text per name of the source.
    std::unordered_map<const char*, Text> names;
    const auto nameOf = [&](const Node& src) -> Text {
        if (src.nameLen_ == 0) {
            return Text();
        }
        // Keyed by the address of the name, not its text: nodes sharing one stored name share one
        // in the copy, while two separate copies of the same word are stored twice.
        auto it = names.find(src.name_);
        if (it == names.end()) {
            it = names.emplace(src.name_, StoreName(src.Name())).first;
        }
        return it->second;
    };
    const auto one = [&](const Node& src) {
        NodePtr n = NewNodeNamed(src.ns, nameOf(src), src.options);
        SetValue(n.get(), src.Value());
        return n;
    };
    NodePtr top = one(from);
    struct Pending {
        const Node* from;
        Node* to;
    };
    std::vector<Pending> work{{&from, top.get()}};
    while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        const std::size_t total = std::size_t{p.from->nQual_} + p.from->nKids_;
        if (total == 0) {
            continue;
        }
        // Sized once for all entries, so the slots stay put while they are filled.
        Grow(p.to, total);
        for (std::size_t i = 0; i < total; ++i) {
            const Node& src = *p.from->slots_[i];
            NodePtr n = one(src);
            Node* c = n.release();
            p.to->slots_[i] = c;
            // Counted one by one, so that if a later allocation throws, freeing the partial copy
            // visits exactly the slots already filled.
            if (i < p.from->nQual_) {
                ++p.to->nQual_;
            } else {
                ++p.to->nKids_;
            }
            Adopt(p.to, c);
            work.push_back({&src, c});
        }
        // The entries were stored without telling the index, so it is built once when the list is
        // complete.
        if (p.from->HasIndex()) {
            Reindex(p.to);
        }
    }
    return top;
}

std::shared_ptr<MetaObject> MetaObject::Clone() const {
    auto copy = std::make_shared<MetaObject>();
    copy->aboutURI = aboutURI;
    // A new root has no slots, so up to 255 schemas get a block of exactly their number, and the
    // additions below need not grow it.
    copy->ReserveChildren(&copy->root_, root_.nKids_);
    for (Node* s : root_.Children()) {
        copy->AddChild(&copy->root_, copy->Copy(*s));
    }
    return copy;
}

// The root is a member of the object and not in its storage, so its list is exchanged field by
// field. A NodePtr made earlier would still name its old owner while its node's memory has gone to
// the other object, so none may be outstanding.
void MetaObject::SwapTree(MetaObject& other) noexcept {
    store_.Swap(other.store_);
    namespaces_.Swap(other.namespaces_);
    std::swap(root_.flags_, other.root_.flags_);
    std::swap(root_.slots_, other.root_.slots_);
    std::swap(root_.capLog2_, other.root_.capLog2_);
    std::swap(root_.nKids_, other.root_.nKids_);
    std::swap(root_.nQual_, other.root_.nQual_);
    // Just the schema nodes point at a root; nodes further down point at nodes whose addresses do
    // not change.
    for (Node* s : root_.Children()) {
        s->parent = &root_;
    }
    for (Node* s : other.root_.Children()) {
        s->parent = &other.root_;
    }
}

}  // namespace vxmp
