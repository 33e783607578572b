/*
 * Resolves text paths against an object's tree and finds, creates or removes the node they name.
 * ParsePath splits a path into steps; Holds tells whether a node can take a step, and Follow takes
 * it. FindNode gives null where a step leads nowhere, while FindOrCreateNode builds the missing
 * rest apart from the tree and attaches it at the end, so that a refused path leaves the object
 * unchanged. Removal goes through DetachNode, which also updates the parent's qualifier bits and
 * drops a schema node left without properties.
 */
#include "paths/Path.hpp"

#include <algorithm>
#include <string>

#include <velmorxmp/XMP_Error.hpp>

#include "paths/PathSteps.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

namespace {

const char* FormName(const Node& node) {
    if (node.IsArray()) {
        return "an array";
    }
    if (node.IsStruct()) {
        return "a struct";
    }
    return "a simple value";
}

// Looks at the first qualifier alone, so xml:lang has to be kept at the front: behind another
// qualifier it would count as no language. An item without one gives an empty view.
std::string_view LangOf(const Node& item) {
    if (!item.Qualifiers().empty()) {
        const Node& q = *item.Qualifiers().front();
        if (q.ns == Registry::Get().XmlURI() && q.Name() == "lang") {
            return q.Value();
        }
    }
    return std::string_view();
}

// Whether node can hold a step of this kind (a schema node holds top-level properties).
bool Holds(const Node& node, const PathStep& step, bool first) {
    switch (step.kind) {
        case StepKind::kField:
            // A schema node is not a struct, so the first step is let through by its position.
            return first || node.IsStruct();
        case StepKind::kQualifier:
            return true;
        default:
            return node.IsArray();
    }
}

// The node that step names under node (which holds such steps), or null.
Node* Follow(const Node& node, const PathStep& step) {
    switch (step.kind) {
        case StepKind::kField:
            return node.FindChild(step.ns, step.name);
        case StepKind::kQualifier:
            return node.FindQualifier(step.ns, step.name);
        case StepKind::kIndex:
            // Path indexes start at 1: in an array of two items, [2] is Children()[1] and [3]
            // gives null. step.index must be at least 1 here.
            return static_cast<size_t>(step.index) <= node.Children().size()
                       ? node.Children()[step.index - 1]
                       : nullptr;
        case StepKind::kLast:
            return node.Children().empty() ? nullptr : node.Children().back();
        case StepKind::kLangSelector:
            // The first match wins, so a later item with the same language is not reached by this
            // selector.
            for (Node* item : node.Children()) {
                if (SameLang(LangOf(*item), step.value)) {
                    return item;
                }
            }
            return nullptr;
        case StepKind::kQualSelector:
            for (Node* item : node.Children()) {
                Node* q = item->FindQualifier(step.ns, step.name);
                if (q && q->Value() == step.value) {
                    return item;
                }
            }
            return nullptr;
        case StepKind::kFieldSelector:
            for (Node* item : node.Children()) {
                if (!item->IsStruct()) {
                    continue;
                }
                Node* f = item->FindChild(step.ns, step.name);
                if (f && f->IsSimple() && f->Value() == step.value) {
                    return item;
                }
            }
            return nullptr;
    }
    return nullptr;
}

// An index or a value search names an item that should already be there; a language selector can
// be created, because the language is enough to make a new item.
bool Creatable(const PathStep& step) {
    return step.kind == StepKind::kField || step.kind == StepKind::kQualifier ||
           step.kind == StepKind::kLangSelector;
}

// Needs k of at least 1, as the quoted part of the path ends with step k-1. For dc:subject[5] on
// two items the message says "no item 5 in 'dc:subject' (2 items)". A null array counts as 0
// items.
[[noreturn]] void MissingItem(const char* path, const ParsedPath& parsed, size_t k,
                              const Node* array) {
    const PathStep& step = parsed.steps[k];
    std::string where(path, parsed.steps[k - 1].end);
    size_t count = array ? array->Children().size() : 0;
    switch (step.kind) {
        case StepKind::kIndex:
            PathError(kXMPErr_BadIndex, path,
                      "no item " + std::to_string(step.index) + " in '" + where + "' (" +
                          std::to_string(count) + " items)");
        case StepKind::kLast:
            PathError(kXMPErr_BadIndex, path, "'" + where + "' has no items");
        default:
            PathError(kXMPErr_BadIndex, path, "no item of '" + where + "' matches the selector");
    }
}

// The form a node created for step k takes: what its next step needs, or leafOptions.
XMP_OptionBits CreatedForm(const ParsedPath& parsed, size_t k, XMP_OptionBits leafOptions) {
    if (k + 1 == parsed.steps.size()) {
        return NormalizeForm(leafOptions);
    }
    // In a path a/b, a becomes a struct because b is a field. Before a language selector a node
    // becomes an alt-text array, and before a qualifier it stays simple.
    switch (parsed.steps[k + 1].kind) {
        case StepKind::kField:
            return kXMP_PropValueIsStruct;
        case StepKind::kLangSelector:
            return kXMP_ArrayAltText;
        default:
            return 0;
    }
}

std::string LowerLang(std::string_view lang) {
    std::string out(lang);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A language step makes two nodes: an rdf:li item and its xml:lang qualifier, stored in lower
// case, so a selector for EN-US creates en-us. The item takes the form; the qualifier stays
// simple.
NodePtr MakeNode(MetaObject& obj, const PathStep& step, XMP_OptionBits form) {
    if (step.kind == StepKind::kLangSelector) {
        const Registry& reg = Registry::Get();
        NodePtr item = obj.NewNodeNamed(reg.RdfURI(), Text("li", 2), form);
        NodePtr lang = obj.NewNodeNamed(reg.XmlURI(), Text("lang", 4));
        obj.SetValue(lang.get(), LowerLang(step.value));
        obj.AddQualifier(item.get(), std::move(lang));
        return item;
    }
    return obj.NewNode(step.ns, step.name, form);
}

Node* Attach(MetaObject& obj, Node* parent, const PathStep& step, NodePtr child) {
    switch (step.kind) {
        case StepKind::kQualifier:
            return obj.AddQualifier(parent, std::move(child));
        case StepKind::kLangSelector:
            // The x-default item goes to the front, where XMP expects the default text; other
            // languages are appended.
            if (SameLang(LangOf(*child), "x-default")) {
                return obj.InsertChild(parent, 0, std::move(child));
            }
            return obj.AddChild(parent, std::move(child));
        default:
            return obj.AddChild(parent, std::move(child));
    }
}

// Clears the three bits and sets them again from the qualifiers that remain, so it has to run
// after the removal.
void RefreshQualifierBits(Node* node) {
    const Registry& reg = Registry::Get();
    node->options &= ~(kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType);
    for (const Node* q : node->Qualifiers()) {
        node->options |= kXMP_PropHasQualifiers;
        if (q->ns == reg.XmlURI() && q->Name() == "lang") {
            node->options |= kXMP_PropHasLang;
        } else if (q->ns == reg.RdfURI() && q->Name() == "type") {
            node->options |= kXMP_PropHasType;
        }
    }
}

}  // namespace

Node* FindNode(const MetaObject& obj, const char* schemaNS, const char* path) {
    ParsedPath parsed;
    ParsePath(schemaNS, path, &parsed);
    const Node* node = obj.FindSchema(parsed.schema);
    for (size_t k = 0; node && k < parsed.steps.size(); ++k) {
        const PathStep& step = parsed.steps[k];
        if (!Holds(*node, step, k == 0)) {
            return nullptr;
        }
        node = Follow(*node, step);
    }
    return const_cast<Node*>(node);
}

Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions, bool* created) {
    ParsedPath parsed;
    ParsePath(schemaNS, path, &parsed);
    const size_t n = parsed.steps.size();
    Node* schema = obj.FindSchema(parsed.schema);
    Node* node = schema;
    size_t k = 0;
    for (; node && k < n; ++k) {
        const PathStep& step = parsed.steps[k];
        // Unlike in FindNode, a node of the wrong kind is an error here: going on would mean
        // putting a field under, say, a simple value.
        if (!Holds(*node, step, k == 0)) {
            PathError(kXMPErr_BadXMP, path,
                      "'" + std::string(path, parsed.steps[k - 1].end) + "' is " + FormName(*node));
        }
        Node* next = Follow(*node, step);
        if (!next) {
            break;
        }
        node = next;
    }
    // Written before the checks below, so it counts only if the call returns. It is true if at
    // least one step was missing.
    if (created) {
        *created = k < n;
    }
    if (node && k == n) {
        return node;
    }
    // Steps k..n-1 are missing: check that all of them can be made before making any.
    for (size_t j = k; j < n; ++j) {
        if (!Creatable(parsed.steps[j])) {
            MissingItem(path, parsed, j, j == k ? node : nullptr);
        }
    }
    NodePtr top = MakeNode(obj, parsed.steps[k], CreatedForm(parsed, k, leafOptions));
    Node* leaf = top.get();
    for (size_t j = k + 1; j < n; ++j) {
        leaf = Attach(obj, leaf, parsed.steps[j],
                      MakeNode(obj, parsed.steps[j], CreatedForm(parsed, j, leafOptions)));
    }
    // A missing schema means k is 0, so the whole path is new. The schema node gets its property
    // before it joins the root and so does not appear there empty.
    if (!schema) {
        NodePtr fresh = obj.NewNodeNamed(parsed.schema, Text(), kXMP_SchemaNode);
        obj.AddChild(fresh.get(), std::move(top));
        obj.AddChild(&obj.Root(), std::move(fresh));
    } else {
        Attach(obj, node, parsed.steps[k], std::move(top));
    }
    return leaf;
}

Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions) {
    return FindOrCreateNode(obj, schemaNS, path, leafOptions, nullptr);
}

// Pointers to node are dead afterwards, and node must have a parent. When a schema loses its last
// property its node is removed by the same function, while emptied structs and arrays stay.
void DetachNode(MetaObject& obj, Node* node) {
    Node* parent = node->parent;
    const bool qualifier = (node->options & kXMP_PropIsQualifier) != 0;
    const size_t pos = qualifier ? parent->QualifierPosition(node) : parent->ChildPosition(node);
    if (pos == std::string::npos) {
        return;
    }
    if (qualifier) {
        obj.TakeQualifier(parent, pos);
        RefreshQualifierBits(parent);
    } else {
        obj.DeleteChild(parent, pos);
    }
    if ((parent->options & kXMP_SchemaNode) && parent->Children().empty()) {
        DetachNode(obj, parent);
    }
}

// False means the path named nothing and the tree was not changed.
bool DeleteNode(MetaObject& obj, const char* schemaNS, const char* path) {
    Node* node = FindNode(obj, schemaNS, path);
    if (!node) {
        return false;
    }
    DetachNode(obj, node);
    return true;
}

}  // namespace vxmp
