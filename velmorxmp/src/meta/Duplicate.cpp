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
    // Both arguments are read with strcmp and must not be null. DuplicateSubtree fills in its
    // destination defaults before calling this.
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
void PutNamed(vxmp::MetaObject& obj, Node* parent, NodePtr child, bool qualifier) {
    if (qualifier) {
        // Names match on namespace and local name together, so equal local names from two
        // namespaces stay separate. The old node's position is handed on, so the replacement takes
        // its place in the order instead of moving to the end.
        if (Node* same = parent->FindQualifier(child->ns, child->Name())) {
            obj.ReplaceQualifier(parent, parent->QualifierPosition(same), std::move(child));
        } else {
            obj.AddQualifier(parent, std::move(child));
        }
        return;
    }
    if (Node* same = parent->FindChild(child->ns, child->Name())) {
        obj.ReplaceChild(parent, parent->ChildPosition(same), std::move(child));
    } else {
        obj.AddChild(parent, std::move(child));
    }
}

// Adds `from` to an existing `to` of the same form: fields by name, items at the end, a
// simple value replaced; qualifiers by name.
void MergeContent(vxmp::MetaObject& obj, Node* to, NodePtr from) {
    if (to->IsSimple()) {
        obj.SetValue(to, from->Value());
        // The URI flag describes the value just copied, so it is taken from the source; the other
        // option bits of the destination stay.
        to->options = (to->options & ~kXMP_PropValueIsURI) | (from->options & kXMP_PropValueIsURI);
    }
    // Items have no names to match on, so they are moved as they are. Merging an array of 3 items
    // onto itself ends with 6, because `from` is a separate copy.
    if (to->IsArray()) {
        obj.MoveChildren(to, from.get());
    }
    // For an array nothing is left to collect here, as its items have already moved.
    std::vector<NodePtr> fields;
    while (!from->Children().empty()) {
        // Taking from the end keeps the remaining positions valid. The vector is then in reverse
        // order, and the reverse loop below puts a, b, c back as a, b, c.
        fields.push_back(obj.TakeChild(from.get(), from->Children().size() - 1));
    }
    for (auto f = fields.rbegin(); f != fields.rend(); ++f) {
        PutNamed(obj, to, std::move(*f), false);
    }
    std::vector<NodePtr> quals;
    while (!from->Qualifiers().empty()) {
        quals.push_back(obj.TakeQualifier(from.get(), from->Qualifiers().size() - 1));
    }
    for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
        PutNamed(obj, to, std::move(*q), true);
    }
}

XMP_OptionBits Form(const Node& n) {
    return n.options & kXMP_PropCompositeMask;
}
// Compares the broad kind only, so an ordered and an unordered array count as the same form and
// can be merged.
bool SameForm(const Node& a, const Node& b) {
    return (a.IsArray() && b.IsArray()) || (a.IsStruct() && b.IsStruct()) ||
           (a.IsSimple() && b.IsSimple());
}

// The root's children are the schema nodes, so removing them takes the properties along. Pointers
// to nodes of this object dangle afterwards, and callers must have made their copies first.
void EraseProperties(vxmp::MetaObject& obj) {
    obj.ClearChildren(&obj.Root());
}

// Every top-level property of `from`, copied into `to`, not yet in its tree.
std::vector<NodePtr> CopyTopLevel(vxmp::MetaObject& to, const vxmp::MetaObject& from) {
    // The schema level is left out of the result. PutTopLevel rebuilds it from the namespace held
    // in each property.
    std::vector<NodePtr> out;
    for (const Node* schema : from.Root().Children()) {
        for (const Node* prop : schema->Children()) {
            out.push_back(to.Copy(*prop));
        }
    }
    return out;
}

void PutTopLevel(vxmp::MetaObject& obj, std::vector<NodePtr> props) {
    for (NodePtr& p : props) {
        // The node is about to become a child of a schema node, where the qualifier flag has no
        // place.
        p->options &= ~kXMP_PropIsQualifier;
        // The namespace of the property chooses its schema node, so fields of one struct can end
        // up under several schemas. It is read before p is moved away on the next line.
        Node* schema = obj.FindOrAddSchema(p->ns);
        PutNamed(obj, schema, std::move(p), false);
    }
}

}  // namespace

// Four cases follow from the stars: whole to whole, whole to struct, struct to whole, and node to
// node. In each of them the source is copied, and the error checks of that case are made, before
// existing content is cleared.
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
        // A null destination argument falls back to its source counterpart, one by one. With
        // source "*" and "*", a null destNS and destRoot "ex:Box", the destination becomes "*"
        // with "ex:Box", which WholeObject refuses.
        if (!destNS)
            destNS = sourceNS;
        if (!destRoot)
            destRoot = sourceRoot;
        // Both references may name the same object, so a change made through `to` can alter what
        // `from` shows.
        const vxmp::MetaObject& from = Bound(source.obj_, kCall);
        vxmp::MetaObject& to = Bound(dest->obj_, kCall);
        const bool fromAll = WholeObject(sourceNS, sourceRoot, "sourceNS", "sourceRoot");
        const bool toAll = WholeObject(destNS, destRoot, "destNS", "destRoot");

        if (fromAll) {
            // The copies exist before the destination struct is looked up or created, so a struct
            // in the same object does not receive itself as a field when it is new.
            std::vector<NodePtr> props = CopyTopLevel(to, from);
            if (toAll) {
                if (deleteExisting)
                    EraseProperties(to);
                PutTopLevel(to, std::move(props));
                return;
            }
            // Every top-level property becomes a field of the destination struct.
            Node* node = vxmp::FindNode(to, destNS, destRoot);
            // An empty simple node may become a struct, as no value is lost by it. A node with a
            // value or an array needs kXMP_DeleteExisting.
            if (node && !node->IsStruct() && !deleteExisting &&
                !(node->IsSimple() && node->Value().empty() && node->Children().empty())) {
                throw XMP_Error(kXMPErr_BadXMP, std::string(kCall) + ": destination '" + destRoot +
                                                    "' is not a struct");
            }
            if (!node) {
                node = vxmp::FindOrCreateNode(to, destNS, destRoot, kXMP_PropValueIsStruct);
            }
            // Reached for an existing struct that is to be emptied and for an empty simple node
            // that changes form. A struct that is kept skips this, and its fields are merged by
            // name.
            if (deleteExisting || !node->IsStruct()) {
                to.ClearChildren(node);
                to.SetValue(node, std::string_view());
                // Only the form and URI bits are replaced; the rest of the node's options stay.
                node->options = (node->options & ~(kXMP_PropCompositeMask | kXMP_PropValueIsURI)) |
                                kXMP_PropValueIsStruct;
            }
            for (NodePtr& p : props) {
                PutNamed(to, node, std::move(p), false);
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
            // The fields are copied before EraseProperties, which would free src when source and
            // destination are the same object.
            std::vector<NodePtr> fields;
            for (const Node* f : src->Children()) {
                fields.push_back(to.Copy(*f));
            }
            if (deleteExisting)
                EraseProperties(to);
            PutTopLevel(to, std::move(fields));
            return;
        }

        // From here on src is not used again, so the destination may contain it, lie inside it or
        // be the same node.
        NodePtr copy = to.Copy(*src);
        Node* node = vxmp::FindNode(to, destNS, destRoot);
        // Merging needs equal forms, while kXMP_DeleteExisting replaces the content and so accepts
        // a change of form.
        if (node && !deleteExisting && !SameForm(*node, *copy)) {
            throw XMP_Error(kXMPErr_BadXMP, std::string(kCall) + ": destination '" + destRoot +
                                                "' has another form than source '" + sourceRoot +
                                                "'");
        }
        if (!node) {
            // The new node is created in the form of the copy, with intermediate steps of the path
            // handled by FindOrCreateNode.
            node = vxmp::FindOrCreateNode(to, destNS, destRoot, Form(*copy));
            to.TakeContent(node, std::move(copy));
        } else if (deleteExisting) {
            to.TakeContent(node, std::move(copy));
        } else {
            MergeContent(to, node, std::move(copy));
        }
        if (node->options & kXMP_PropIsQualifier) {
            // A qualifier stays simple and unqualified whatever was copied onto it.
            to.ClearChildren(node);
            to.ClearQualifiers(node);
            node->options &= kXMP_PropIsQualifier | kXMP_PropValueIsURI;
        }
    });
}
