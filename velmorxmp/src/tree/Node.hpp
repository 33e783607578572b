#pragma once
// Internal to the engine; not installed.
//
// The tree of a metadata object. The object's root holds schema nodes (kXMP_SchemaNode), one
// per namespace in order of first use; a schema node holds that namespace's top-level
// properties in insertion order. Struct fields, array items (named rdf:li) and qualifiers
// are nodes of the same kind. Nodes own their children.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <velmorxmp/XMP_Const.hpp>

namespace vxmp {

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
    const std::string* ns = nullptr;  // interned namespace URI (Registry); never null
    std::string name;                 // local name; "li" for array items (ns is rdf)
    std::string value;                // simple values; empty on composites
    XMP_OptionBits options = 0;       // form bits of XMP_Const.hpp
    Node* parent = nullptr;
    std::vector<NodePtr> children;    // fields, items, or a schema's properties
    std::vector<NodePtr> qualifiers;  // xml:lang first, then rdf:type, then the rest

    Node() = default;
    Node(const std::string* nsURI, std::string localName, XMP_OptionBits opts = 0)
        : ns(nsURI), name(std::move(localName)), options(opts) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Frees the subtree without recursion, so that however deep a tree is, dropping it
    // cannot exhaust the stack.
    ~Node();

    bool IsStruct() const { return (options & kXMP_PropValueIsStruct) != 0; }
    bool IsArray() const { return (options & kXMP_PropValueIsArray) != 0; }
    bool IsSimple() const { return (options & kXMP_PropCompositeMask) == 0; }

    // Appends a child and sets its parent; amortized constant time.
    Node* AddChild(NodePtr child);
    Node* AddQualifier(NodePtr qual);  // keeps xml:lang first and rdf:type second
    // Field or qualifier lookup by interned namespace and local name; linear in the count.
    Node* FindChild(const std::string* nsURI, std::string_view localName) const;
    Node* FindQualifier(const std::string* nsURI, std::string_view localName) const;

    // Deep copy (parent of the copy is null).
    NodePtr Clone() const;
};

// The shared state behind a TXMPMeta handle.
struct MetaObject {
    std::string aboutURI;  // rdf:about
    Node root;             // children are schema nodes

    // The schema node of a namespace; created at the end when asked and absent.
    Node* FindSchema(const std::string* nsURI) const;
    Node* FindOrAddSchema(const std::string* nsURI);
    std::shared_ptr<MetaObject> Clone() const;
};

}  // namespace vxmp
