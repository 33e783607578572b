#include "tree/Node.hpp"

#include "tree/Registry.hpp"

namespace vxmp {

Node::~Node() {
    if (children.empty() && qualifiers.empty()) {
        return;
    }
    std::vector<NodePtr> pending;
    for (NodePtr& c : children)
        pending.push_back(std::move(c));
    for (NodePtr& q : qualifiers)
        pending.push_back(std::move(q));
    children.clear();
    qualifiers.clear();
    while (!pending.empty()) {
        NodePtr n = std::move(pending.back());
        pending.pop_back();
        if (!n) {
            continue;  // a slot whose node was moved out
        }
        for (NodePtr& c : n->children)
            pending.push_back(std::move(c));
        for (NodePtr& q : n->qualifiers)
            pending.push_back(std::move(q));
        n->children.clear();
        n->qualifiers.clear();
        // n is a leaf now; its destructor returns at once.
    }
}

Node* Node::AddChild(NodePtr child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

Node* Node::AddQualifier(NodePtr qual) {
    qual->parent = this;
    qual->options |= kXMP_PropIsQualifier;
    const Registry& reg = Registry::Get();
    auto pos = qualifiers.end();
    if (qual->ns == reg.XmlURI() && qual->name == "lang") {
        pos = qualifiers.begin();
        options |= kXMP_PropHasLang;
    } else if (qual->ns == reg.RdfURI() && qual->name == "type") {
        pos = qualifiers.begin();
        if (pos != qualifiers.end() && (*pos)->ns == reg.XmlURI() && (*pos)->name == "lang") {
            ++pos;
        }
        options |= kXMP_PropHasType;
    }
    options |= kXMP_PropHasQualifiers;
    return qualifiers.insert(pos, std::move(qual))->get();
}

Node* Node::FindChild(const std::string* nsURI, std::string_view localName) const {
    for (const NodePtr& c : children) {
        if (c->ns == nsURI && c->name == localName) {
            return c.get();
        }
    }
    return nullptr;
}

Node* Node::FindQualifier(const std::string* nsURI, std::string_view localName) const {
    for (const NodePtr& q : qualifiers) {
        if (q->ns == nsURI && q->name == localName) {
            return q.get();
        }
    }
    return nullptr;
}

NodePtr Node::Clone() const {
    // Iterative, so that deep trees do not exhaust the stack.
    NodePtr top = std::make_unique<Node>(ns, name, options);
    top->value = value;
    struct Pending {
        const Node* from;
        Node* to;
    };
    std::vector<Pending> work{{this, top.get()}};
    while (!work.empty()) {
        Pending p = work.back();
        work.pop_back();
        p.to->children.reserve(p.from->children.size());
        for (const NodePtr& c : p.from->children) {
            NodePtr n = std::make_unique<Node>(c->ns, c->name, c->options);
            n->value = c->value;
            n->parent = p.to;
            work.push_back({c.get(), n.get()});
            p.to->children.push_back(std::move(n));
        }
        p.to->qualifiers.reserve(p.from->qualifiers.size());
        for (const NodePtr& q : p.from->qualifiers) {
            NodePtr n = std::make_unique<Node>(q->ns, q->name, q->options);
            n->value = q->value;
            n->parent = p.to;
            work.push_back({q.get(), n.get()});
            p.to->qualifiers.push_back(std::move(n));
        }
    }
    return top;
}

Node* MetaObject::FindSchema(const std::string* nsURI) const {
    for (const NodePtr& s : root.children) {
        if (s->ns == nsURI) {
            return s.get();
        }
    }
    return nullptr;
}

Node* MetaObject::FindOrAddSchema(const std::string* nsURI) {
    if (Node* s = FindSchema(nsURI)) {
        return s;
    }
    return root.AddChild(std::make_unique<Node>(nsURI, std::string(), kXMP_SchemaNode));
}

std::shared_ptr<MetaObject> MetaObject::Clone() const {
    auto copy = std::make_shared<MetaObject>();
    copy->aboutURI = aboutURI;
    copy->root.children.reserve(root.children.size());
    for (const NodePtr& s : root.children) {
        copy->root.AddChild(s->Clone());
    }
    return copy;
}

}  // namespace vxmp
