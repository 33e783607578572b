// Internal header of the xmptemporal tool, not API: the members of an `extra` object of the
// tool's JSON written back as engine nodes, the inverse of StoredTreeBuilder.
#pragma once

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "text/StoredTree.hpp"

namespace xmptemporal {

class StoredTreeWriter {
  public:
    // namespaces: prefix to URI, as the JSON lists them; a prefix it does not list is looked up
    // among the engine's. where names the source in messages.
    StoredTreeWriter(TXMPMeta* meta, const Json& namespaces, std::string where);

    // Writes every member of extra under the node at path (in schemaNS): "prefix:name" as a
    // field, replacing one of that name; "?prefix:name" as a qualifier; "a:b/?c:d" on the
    // field a:b. Raises InputError for a member it cannot place (an array item step, a prefix
    // without a URI, a node of no known form).
    void PutAll(const char* schemaNS, const std::string& path, const Json& extra);

  private:
    struct Name {
        std::string uri;
        std::string local;
        bool qualifier = false;
    };
    Name Resolve(const std::string& step) const;
    void PutField(const char* schemaNS, const std::string& parent, const Name& name,
                  const Json& node);
    // The form bits and simple value of a node; qualifiers and children are written after.
    XMP_OptionBits FormOf(const Json& node, const Json** core, std::string* value) const;
    void Fill(const char* schemaNS, const std::string& path, const Json& node);
    void Qualify(const char* schemaNS, const std::string& path, const Json& node);

    TXMPMeta* meta_;
    const Json& namespaces_;
    std::string where_;
};

}  // namespace xmptemporal
