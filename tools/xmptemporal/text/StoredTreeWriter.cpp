/*
 * Writes the members of a JSON object into an XMP metadata object through the engine's struct,
 * array and qualifier calls. PutAll splits each key into steps, walks to the node the last step
 * belongs to and hands over to PutField, which creates the node. Fill then adds the children and
 * Qualify the qualifiers, with Fill recursing through nested values. FormOf picks the option bits
 * for the engine, and Resolve turns a prefixed name into the namespace URI and local name that the
 * calls take.
 */
#include "text/StoredTreeWriter.hpp"

#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

const char* const kArrayKeys[] = {"rdf:Bag", "rdf:Seq", "rdf:Alt"};
const XMP_OptionBits kArrayForms[] = {kXMP_ArrayBag, kXMP_ArraySeq, kXMP_ArrayAlt};

// The steps of a member's key: "a:b/?c:d" is the field a:b, then its qualifier c:d.
std::vector<std::string> Steps(const std::string& key) {
    std::vector<std::string> steps;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = key.find('/', from);
        // With no further slash the count is npos less from, which substr cuts to the rest of the
        // key.
        steps.push_back(key.substr(from, slash - from));
        if (slash == std::string::npos) {
            return steps;
        }
        from = slash + 1;
    }
}

bool AllItemsHaveLanguages(const Json& items) {
    // An empty alternative says nothing about languages, so it stays a plain rdf:Alt.
    if (items.empty()) {
        return false;
    }
    for (const Json& item : items) {
        if (!item.is_object() || !item.contains("?xml:lang")) {
            return false;
        }
    }
    return true;
}

}  // namespace

// namespaces is held by reference and has to outlive the writer.
StoredTreeWriter::StoredTreeWriter(TXMPMeta* meta, const Json& namespaces, std::string where)
    : meta_(meta), namespaces_(namespaces), where_(std::move(where)) {}

StoredTreeWriter::Name StoredTreeWriter::Resolve(const std::string& step) const {
    Name n;
    n.qualifier = !step.empty() && step[0] == '?';
    const std::string qualified = n.qualifier ? step.substr(1) : step;
    const std::size_t colon = qualified.find(':');
    // Array steps such as [1] have no colon, and a:b[2] is caught by its bracket. A slash is
    // refused as well: PutAll has split its keys by now, while keys nested inside a value reach
    // this point whole.
    if (colon == std::string::npos || colon == 0 || colon + 1 == qualified.size() ||
        qualified.find_first_of("[]/?") != std::string::npos) {
        throw InputError(where_ + ": cannot place '" + step +
                         "': give fields as \"prefix:name\" and qualifiers as \"?prefix:name\"");
    }
    const std::string prefix = qualified.substr(0, colon);
    n.local = qualified.substr(colon + 1);
    const auto listed = namespaces_.find(prefix);
    // The JSON's own list wins over the engine's registry for the same prefix.
    if (listed != namespaces_.end() && listed->is_string()) {
        n.uri = listed->get<std::string>();
    } else if (!TXMPMeta::GetNamespaceURI(prefix.c_str(), &n.uri)) {
        throw InputError(where_ + ": the prefix '" + prefix + "' of '" + step +
                         "' has no namespace URI under \"namespaces\"");
    }
    std::string registered;
    // The prefix reported in registered goes unused, since the later calls pass the URI and local
    // name.
    TXMPMeta::RegisterNamespace(n.uri.c_str(), prefix.c_str(), &registered);
    return n;
}

// core ends up pointing into node, past any rdf:value wrapper, so node must stay alive while core
// is used. value is set only for text and URIs; for a composite it keeps what it had.
XMP_OptionBits StoredTreeWriter::FormOf(const Json& node, const Json** core,
                                        std::string* value) const {
    *core = &node;
    if (node.is_object() && node.contains("rdf:value")) {
        *core = &node["rdf:value"];
    }
    const Json& c = **core;
    if (c.is_string()) {
        *value = c.get<std::string>();
        return 0;
    }
    if (!c.is_object()) {
        throw InputError(where_ + ": a stored node is neither text nor an object: " + c.dump());
    }
    if (c.size() == 1 && c.contains("rdf:resource") && c["rdf:resource"].is_string()) {
        *value = c["rdf:resource"].get<std::string>();
        return kXMP_PropValueIsURI;
    }
    for (int k = 0; k < 3; ++k) {
        if (c.size() == 1 && c.contains(kArrayKeys[k])) {
            if (!c[kArrayKeys[k]].is_array()) {
                throw InputError(where_ + ": " + kArrayKeys[k] + " holds no list");
            }
            // An alternative becomes alt-text only when each item carries ?xml:lang: {"rdf:value":
            // "Hi", "?xml:lang": "en"} qualifies, a bare string does not.
            return k == 2 && AllItemsHaveLanguages(c[kArrayKeys[k]]) ? kXMP_ArrayAltText
                                                                     : kArrayForms[k];
        }
    }
    return kXMP_PropValueIsStruct;
}

// The children of a composite node already created at path.
void StoredTreeWriter::Fill(const char* schemaNS, const std::string& path, const Json& core) {
    for (int k = 0; k < 3; ++k) {
        if (!core.is_object() || core.size() != 1 || !core.contains(kArrayKeys[k])) {
            continue;
        }
        XMP_Index index = 0;
        for (const Json& item : core[kArrayKeys[k]]) {
            const Json* itemCore = nullptr;
            std::string value;
            const XMP_OptionBits form = FormOf(item, &itemCore, &value);
            const bool composite = (form & kXMP_PropCompositeMask) != 0;
            // The array exists already, so no array options are passed; a composite item is
            // created empty and filled by the recursion.
            meta_->AppendArrayItem(schemaNS, path.c_str(), 0, composite ? nullptr : value.c_str(),
                                   form);
            std::string itemPath;
            // Item paths count from 1, so index is raised first. It matches the appended item only
            // because the array was empty when Fill began.
            TXMPMeta::ComposeArrayItemPath(schemaNS, path.c_str(), ++index, &itemPath);
            if (composite) {
                Fill(schemaNS, itemPath, *itemCore);
            }
            Qualify(schemaNS, itemPath, item);
        }
        return;
    }
    for (const auto& field : core.items()) {
        PutField(schemaNS, path, Resolve(field.key()), field.value());
    }
}

// The qualifiers of a node written {"rdf:value": ..., "?prefix:name": ...}.
void StoredTreeWriter::Qualify(const char* schemaNS, const std::string& path, const Json& node) {
    if (!node.is_object() || !node.contains("rdf:value")) {
        return;
    }
    for (const auto& q : node.items()) {
        if (q.key() == "rdf:value") {
            continue;
        }
        const Name name = Resolve(q.key());
        const Json* core = nullptr;
        std::string value;
        const XMP_OptionBits form = FormOf(q.value(), &core, &value);
        if (!name.qualifier || (form & kXMP_PropCompositeMask) != 0) {
            throw InputError(where_ + ": '" + q.key() +
                             "' beside rdf:value is not a simple qualifier");
        }
        meta_->SetQualifier(schemaNS, path.c_str(), name.uri.c_str(), name.local.c_str(),
                            value.c_str(), form);
    }
}

void StoredTreeWriter::PutField(const char* schemaNS, const std::string& parent, const Name& name,
                                const Json& node) {
    const Json* core = nullptr;
    std::string value;
    const XMP_OptionBits form = FormOf(node, &core, &value);
    const bool composite = (form & kXMP_PropCompositeMask) != 0;
    if (name.qualifier) {
        if (composite) {
            throw InputError(where_ + ": the qualifier '" + name.local + "' is not simple");
        }
        meta_->SetQualifier(schemaNS, parent.c_str(), name.uri.c_str(), name.local.c_str(),
                            value.c_str(), form);
        return;
    }
    // An old field is removed with its whole subtree before the new one is written. Otherwise new
    // array items could land behind old ones, and the paths Fill counts from 1 would point at the
    // wrong items.
    if (meta_->DoesStructFieldExist(schemaNS, parent.c_str(), name.uri.c_str(),
                                    name.local.c_str())) {
        meta_->DeleteStructField(schemaNS, parent.c_str(), name.uri.c_str(), name.local.c_str());
    }
    meta_->SetStructField(schemaNS, parent.c_str(), name.uri.c_str(), name.local.c_str(),
                          composite ? nullptr : value.c_str(), form);
    std::string path;
    TXMPMeta::ComposeStructFieldPath(schemaNS, parent.c_str(), name.uri.c_str(), name.local.c_str(),
                                     &path);
    if (composite) {
        Fill(schemaNS, path, *core);
    }
    Qualify(schemaNS, path, node);
}

void StoredTreeWriter::PutAll(const char* schemaNS, const std::string& path, const Json& extra) {
    if (extra.is_null()) {
        return;
    }
    try {
        // Members are written in the object's order, and those before a failing one stay written.
        // Order matters: a:b/?c:d needs a:b to exist, and a later a:b would replace the field
        // together with that qualifier.
        for (const auto& member : extra.items()) {
            if (member.key() == "rdf:value") {
                throw InputError(where_ + ": a stored item that is no struct cannot be imported");
            }
            const std::vector<std::string> steps = Steps(member.key());
            std::string at = path;
            // For a:b/?c:d this walks one step, to the field a:b, and leaves ?c:d for PutField.
            // The fields on the way must already exist; none is created here.
            for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
                const Name field = Resolve(steps[k]);
                if (field.qualifier) {
                    throw InputError(where_ + ": cannot place '" + member.key() +
                                     "': a qualifier holds nothing");
                }
                std::string next;
                TXMPMeta::ComposeStructFieldPath(schemaNS, at.c_str(), field.uri.c_str(),
                                                 field.local.c_str(), &next);
                if (!meta_->DoesPropertyExist(schemaNS, next.c_str())) {
                    throw InputError(where_ + ": cannot place '" + member.key() + "': no " +
                                     steps[k] + " to put it on");
                }
                at = next;
            }
            PutField(schemaNS, at, Resolve(steps.back()), member.value());
        }
    } catch (const XMP_Error& e) {
        throw InputError(where_ + ": " + e.GetErrMsg());
    }
}

}  // namespace xmptemporal
