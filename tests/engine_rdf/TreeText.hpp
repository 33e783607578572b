#pragma once
// Test helper, not API: a metadata tree as text, one line per node, for comparing trees.

#include <cstdio>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "meta/Access.hpp"
#include "tree/Node.hpp"
#include "tree/Registry.hpp"

namespace rdf_test {

// Each property, field, item and qualifier on a line: two spaces per depth, "?" before a
// qualifier, prefix:name, the option bits in hex and the value in quotes. Qualifiers come
// before the children of their node. Iterative, so deep trees are fine.
inline std::string TreeText(const vxmp::MetaObject& obj) {
    std::string out;
    if (!obj.aboutURI.empty()) {
        out = "about \"" + obj.aboutURI + "\"\n";
    }
    struct Item {
        const vxmp::Node* node;
        int depth;
        bool qualifier;
    };
    std::vector<Item> work;
    const vxmp::NodeList schemas = obj.Root().Children();
    for (auto s = schemas.rbegin(); s != schemas.rend(); ++s) {
        const vxmp::NodeList props = (*s)->Children();
        for (auto p = props.rbegin(); p != props.rend(); ++p) {
            work.push_back({*p, 0, false});
        }
    }
    std::string prefix;
    char hex[16];
    while (!work.empty()) {
        const Item it = work.back();
        work.pop_back();
        out.append(static_cast<std::size_t>(it.depth) * 2, ' ');
        if (it.qualifier) {
            out.push_back('?');
        }
        if (!vxmp::Registry::Get().FindPrefix(it.node->ns, &prefix)) {
            prefix = *it.node->ns;
        }
        out.append(prefix).append(":").append(it.node->Name());
        std::snprintf(hex, sizeof hex, " %#x", it.node->options);
        out.append(hex).append(" \"").append(it.node->Value()).append("\"\n");
        const vxmp::NodeList kids = it.node->Children();
        for (auto c = kids.rbegin(); c != kids.rend(); ++c) {
            work.push_back({*c, it.depth + 1, false});
        }
        const vxmp::NodeList quals = it.node->Qualifiers();
        for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
            work.push_back({*q, it.depth + 1, true});
        }
    }
    return out;
}

inline std::string TreeText(const TXMPMeta& meta) {
    return TreeText(vxmp::Access::Object(meta));
}

}  // namespace rdf_test
