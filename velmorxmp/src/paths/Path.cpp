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

std::string_view LangOf(const Node& item) {
    if (!item.qualifiers.empty()) {
        const Node& q = *item.qualifiers.front();
        if (q.ns == Registry::Get().XmlURI() && q.name == "lang") {
            return q.value;
        }
    }
    return std::string_view();
}

// Whether node can hold a step of this kind (a schema node holds top-level properties).
bool Holds(const Node& node, const PathStep& step, bool first) {
    switch (step.kind) {
        case StepKind::kField:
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
            return static_cast<size_t>(step.index) <= node.children.size()
                       ? node.children[step.index - 1].get()
                       : nullptr;
        case StepKind::kLast:
            return node.children.empty() ? nullptr : node.children.back().get();
        case StepKind::kLangSelector:
            for (const NodePtr& item : node.children) {
                if (SameLang(LangOf(*item), step.value)) {
                    return item.get();
                }
            }
            return nullptr;
        case StepKind::kQualSelector:
            for (const NodePtr& item : node.children) {
                Node* q = item->FindQualifier(step.ns, step.name);
                if (q && q->value == step.value) {
                    return item.get();
                }
            }
            return nullptr;
        case StepKind::kFieldSelector:
            for (const NodePtr& item : node.children) {
                if (!item->IsStruct()) {
                    continue;
                }
                Node* f = item->FindChild(step.ns, step.name);
                if (f && f->IsSimple() && f->value == step.value) {
                    return item.get();
                }
            }
            return nullptr;
    }
    return nullptr;
}

bool Creatable(const PathStep& step) {
    return step.kind == StepKind::kField || step.kind == StepKind::kQualifier ||
           step.kind == StepKind::kLangSelector;
}

[[noreturn]] void MissingItem(const char* path, const ParsedPath& parsed, size_t k,
                              const Node* array) {
    const PathStep& step = parsed.steps[k];
    std::string where(path, parsed.steps[k - 1].end);
    size_t count = array ? array->children.size() : 0;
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

NodePtr MakeNode(const PathStep& step, XMP_OptionBits form) {
    if (step.kind == StepKind::kLangSelector) {
        const Registry& reg = Registry::Get();
        NodePtr item = std::make_unique<Node>(reg.RdfURI(), "li", form);
        auto lang = std::make_unique<Node>(reg.XmlURI(), "lang");
        lang->value = LowerLang(step.value);
        item->AddQualifier(std::move(lang));
        return item;
    }
    return std::make_unique<Node>(step.ns, std::string(step.name), form);
}

Node* Attach(Node* parent, const PathStep& step, NodePtr child) {
    switch (step.kind) {
        case StepKind::kQualifier:
            return parent->AddQualifier(std::move(child));
        case StepKind::kLangSelector:
            if (SameLang(LangOf(*child), "x-default")) {
                child->parent = parent;
                return parent->children.insert(parent->children.begin(), std::move(child))->get();
            }
            return parent->AddChild(std::move(child));
        default:
            return parent->AddChild(std::move(child));
    }
}

void RefreshQualifierBits(Node* node) {
    const Registry& reg = Registry::Get();
    node->options &= ~(kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType);
    for (const NodePtr& q : node->qualifiers) {
        node->options |= kXMP_PropHasQualifiers;
        if (q->ns == reg.XmlURI() && q->name == "lang") {
            node->options |= kXMP_PropHasLang;
        } else if (q->ns == reg.RdfURI() && q->name == "type") {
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
    NodePtr top = MakeNode(parsed.steps[k], CreatedForm(parsed, k, leafOptions));
    Node* leaf = top.get();
    for (size_t j = k + 1; j < n; ++j) {
        leaf = Attach(leaf, parsed.steps[j],
                      MakeNode(parsed.steps[j], CreatedForm(parsed, j, leafOptions)));
    }
    if (!schema) {
        auto fresh = std::make_unique<Node>(parsed.schema, std::string(), kXMP_SchemaNode);
        fresh->AddChild(std::move(top));
        obj.root.AddChild(std::move(fresh));
    } else {
        Attach(node, parsed.steps[k], std::move(top));
    }
    return leaf;
}

Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions) {
    return FindOrCreateNode(obj, schemaNS, path, leafOptions, nullptr);
}

void DetachNode(MetaObject& obj, Node* node) {
    Node* parent = node->parent;
    bool qualifier = (node->options & kXMP_PropIsQualifier) != 0;
    std::vector<NodePtr>& list = qualifier ? parent->qualifiers : parent->children;
    auto it = std::find_if(list.begin(), list.end(),
                           [node](const NodePtr& p) { return p.get() == node; });
    if (it == list.end()) {
        return;
    }
    NodePtr doomed = std::move(*it);
    list.erase(it);
    if (qualifier) {
        RefreshQualifierBits(parent);
    }
    if ((parent->options & kXMP_SchemaNode) && parent->children.empty()) {
        DetachNode(obj, parent);
    }
}

bool DeleteNode(MetaObject& obj, const char* schemaNS, const char* path) {
    Node* node = FindNode(obj, schemaNS, path);
    if (!node) {
        return false;
    }
    DetachNode(obj, node);
    return true;
}

}  // namespace vxmp
