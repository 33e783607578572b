// Internal header of the xmptemporal tool, not API: an engine subtree as JSON, nothing left
// out, built from the engine's pre-order iteration.
//
// A simple value is a string ({"rdf:resource": uri} for a URI); a struct an object keyed by
// "prefix:name"; an array {"rdf:Bag": [...]}, {"rdf:Seq": [...]} or {"rdf:Alt": [...]}. A node
// with qualifiers is {"rdf:value": node, "?prefix:name": qualifier, ...}.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velmorxmp/XMP_Const.hpp>

namespace xmptemporal {

using Json = nlohmann::ordered_json;

class StoredTreeBuilder {
  public:
    // rootPath: the engine path of the subtree's root, as the iteration reports it.
    explicit StoredTreeBuilder(std::string rootPath);

    // Whether an iterated path is the root or lies below it.
    bool Holds(const std::string& path) const;
    // Takes the next node of the iteration, the root first.
    void Add(const std::string& path, const std::string& value, XMP_OptionBits options);

    Json& Result() { return root_; }
    // The prefixes of every name in the result.
    const std::set<std::string>& Prefixes() const { return prefixes_; }

  private:
    struct Open {
        std::size_t pathLength;
        Json* node;
        bool wrapped;          // qualifiers: the node is {"rdf:value": ...}
        const char* arrayKey;  // "rdf:Bag", "rdf:Seq", "rdf:Alt", or null
    };
    static Json Core(const std::string& value, XMP_OptionBits options, const char** arrayKey);
    Json* Place(Open& parent, const std::string& step, Json node);
    void NotePrefix(const std::string& qualifiedName);

    std::string rootPath_;
    Json root_;
    std::vector<Open> open_;  // the root, then each open ancestor of the next node
    std::string last_;        // the path of the deepest open node
    std::set<std::string> prefixes_;
};

// "prefix:name" of a path step such as "xmpDM:guid" or "?xml:lang".
std::string PrefixOf(const std::string& qualifiedName);

}  // namespace xmptemporal
