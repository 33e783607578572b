// TXMPMeta::DuplicateSubtree: deep copies between objects (or within one), "*" standing for
// the whole object on either side. The source is copied first, so a destination inside the
// source, or the same object, reads the source as it was.

#include <velmorxmp/TXMPMeta.hpp>

#include <cstring>

#include "common/Guard.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::Node;
using vxmp::NodePtr;

namespace {

const char kCall[] = "DuplicateSubtree";

bool IsStar(const char* s) {
    return std::strcmp(s, "*") == 0;
}

// Whether ns and root name the whole object; one "*" without the other is refused.
bool WholeObject(const char* ns, const char* root, const char* nsArg, const char* rootArg) {
    bool a = IsStar(ns);
    bool b = IsStar(root);
    if (a != b) {
        throw XMP_Error(kXMPErr_BadParam, std::string(kCall) + ": " + nsArg + " '" + ns + "' and " +
                                              rootArg + " '" + root +
                                              "' must both be \"*\" or neither");
    }
    return a;
}

// Puts child into parent, replacing a child (or qualifier) of the same name.
void PutNamed(Node* parent, NodePtr child, bool qualifier) {
    std::vector<NodePtr>& list = qualifier ? parent->qualifiers : parent->children;
    for (NodePtr& slot : list) {
        if (slot->ns == child->ns && slot->name == child->name) {
            child->parent = parent;
            if (qualifier) {
                child->options |= kXMP_PropIsQualifier;
            }
            slot = std::move(child);
            return;
        }
    }
    if (qualifier) {
        parent->AddQualifier(std::move(child));
    } else {
        parent->AddChild(std::move(child));
    }
}

// Gives `to` the value, form, children and qualifiers of `from`.
void TakeContent(Node* to, Node* from) {
    to->value = std::move(from->value);
    to->options = (from->options & ~kXMP_PropIsQualifier) | (to->options & kXMP_PropIsQualifier);
    to->children = std::move(from->children);
    to->qualifiers = std::move(from->qualifiers);
    for (NodePtr& c : to->children)
        c->parent = to;
    for (NodePtr& q : to->qualifiers)
        q->parent = to;
}

// Adds `from` to an existing `to` of the same form: fields by name, items at the end, a
// simple value replaced; qualifiers by name.
void MergeContent(Node* to, Node* from) {
    if (to->IsSimple()) {
        to->value = std::move(from->value);
        to->options = (to->options & ~kXMP_PropValueIsURI) | (from->options & kXMP_PropValueIsURI);
    }
    for (NodePtr& c : from->children) {
        if (to->IsArray()) {
            to->AddChild(std::move(c));
        } else {
            PutNamed(to, std::move(c), false);
        }
    }
    for (NodePtr& q : from->qualifiers) {
        PutNamed(to, std::move(q), true);
    }
    from->children.clear();
    from->qualifiers.clear();
}

XMP_OptionBits Form(const Node& n) {
    return n.options & kXMP_PropCompositeMask;
}
bool SameForm(const Node& a, const Node& b) {
    return (a.IsArray() && b.IsArray()) || (a.IsStruct() && b.IsStruct()) ||
           (a.IsSimple() && b.IsSimple());
}

void EraseProperties(vxmp::MetaObject& obj) {
    obj.root.children.clear();
}

// Every top-level property of obj, copied.
std::vector<NodePtr> CopyTopLevel(const vxmp::MetaObject& obj) {
    std::vector<NodePtr> out;
    for (const NodePtr& schema : obj.root.children) {
        for (const NodePtr& prop : schema->children) {
            out.push_back(prop->Clone());
        }
    }
    return out;
}

void PutTopLevel(vxmp::MetaObject& obj, std::vector<NodePtr> props) {
    for (NodePtr& p : props) {
        p->options &= ~kXMP_PropIsQualifier;
        Node* schema = obj.FindOrAddSchema(p->ns);
        PutNamed(schema, std::move(p), false);
    }
}

}  // namespace

void TXMPMeta::DuplicateSubtree(const TXMPMeta& source, TXMPMeta* dest, const char* sourceNS,
                                const char* sourceRoot, const char* destNS, const char* destRoot,
                                XMP_OptionBits options) {
    Guarded(kCall, [&] {
        vxmp::Registry::Get().RequireInitialized();
        if (!dest) {
            throw XMP_Error(kXMPErr_BadParam, "Null output SXMPMeta pointer");
        }
        vxmp::NeedText(sourceNS, kCall, "sourceNS");
        vxmp::NeedText(sourceRoot, kCall, "sourceRoot");
        if (options & ~kXMP_DeleteExisting) {
            throw XMP_Error(kXMPErr_BadOptions, std::string(kCall) + ": unknown option bits " +
                                                    std::to_string(options & ~kXMP_DeleteExisting));
        }
        const bool deleteExisting = (options & kXMP_DeleteExisting) != 0;
        if (!destNS)
            destNS = sourceNS;
        if (!destRoot)
            destRoot = sourceRoot;
        const vxmp::MetaObject& from = Bound(source.obj_, kCall);
        vxmp::MetaObject& to = Bound(dest->obj_, kCall);
        const bool fromAll = WholeObject(sourceNS, sourceRoot, "sourceNS", "sourceRoot");
        const bool toAll = WholeObject(destNS, destRoot, "destNS", "destRoot");

        if (fromAll) {
            std::vector<NodePtr> props = CopyTopLevel(from);
            if (toAll) {
                if (deleteExisting)
                    EraseProperties(to);
                PutTopLevel(to, std::move(props));
                return;
            }
            // Every top-level property becomes a field of the destination struct.
            Node* node = vxmp::FindNode(to, destNS, destRoot);
            if (node && !node->IsStruct() && !deleteExisting &&
                !(node->IsSimple() && node->value.empty() && node->children.empty())) {
                throw XMP_Error(kXMPErr_BadXMP, std::string(kCall) + ": destination '" + destRoot +
                                                    "' is not a struct");
            }
            if (!node) {
                node = vxmp::FindOrCreateNode(to, destNS, destRoot, kXMP_PropValueIsStruct);
            }
            if (deleteExisting || !node->IsStruct()) {
                node->children.clear();
                node->value.clear();
                node->options = (node->options & ~(kXMP_PropCompositeMask | kXMP_PropValueIsURI)) |
                                kXMP_PropValueIsStruct;
            }
            for (NodePtr& p : props) {
                PutNamed(node, std::move(p), false);
            }
            return;
        }

        const Node* src = vxmp::FindNode(from, sourceNS, sourceRoot);
        if (!src) {
            throw XMP_Error(kXMPErr_BadPath, std::string(kCall) + ": no source node '" +
                                                 sourceRoot + "' in " + sourceNS);
        }
        if (toAll) {
            // Every field of the source struct becomes a top-level property.
            if (!src->IsStruct()) {
                throw XMP_Error(kXMPErr_BadXMP, std::string(kCall) + ": source '" + sourceRoot +
                                                    "' is not a struct");
            }
            std::vector<NodePtr> fields;
            for (const NodePtr& f : src->children) {
                fields.push_back(f->Clone());
            }
            if (deleteExisting)
                EraseProperties(to);
            PutTopLevel(to, std::move(fields));
            return;
        }

        NodePtr copy = src->Clone();
        Node* node = vxmp::FindNode(to, destNS, destRoot);
        if (node && !deleteExisting && !SameForm(*node, *copy)) {
            throw XMP_Error(kXMPErr_BadXMP, std::string(kCall) + ": destination '" + destRoot +
                                                "' has another form than source '" + sourceRoot +
                                                "'");
        }
        if (!node) {
            node = vxmp::FindOrCreateNode(to, destNS, destRoot, Form(*copy));
            TakeContent(node, copy.get());
        } else if (deleteExisting) {
            TakeContent(node, copy.get());
        } else {
            MergeContent(node, copy.get());
        }
        if (node->options & kXMP_PropIsQualifier) {
            // A qualifier stays simple and unqualified whatever was copied onto it.
            node->children.clear();
            node->qualifiers.clear();
            node->options &= kXMP_PropIsQualifier | kXMP_PropValueIsURI;
        }
    });
}
