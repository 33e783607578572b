// RDF/XML to a metadata tree, from the events of the engine's XML reader. The element
// nesting lives in an explicit stack of frames, so no input depth reaches the C++ stack.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"
#include "common/Limits.hpp"
#include "rdf/Rdf.hpp"
#include "rdf/XmlReader.hpp"
#include "tree/Registry.hpp"

namespace vxmp::rdf {

namespace {

using QName = XmlName;

bool IsBlank(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// What the element on top of the stack is, and so what its children may be.
enum class Kind : std::uint8_t {
    Outer,         // outside rdf:RDF (x:xmpmeta or any wrapper element)
    Rdf,           // rdf:RDF: top-level rdf:Description elements
    TopDesc,       // top-level rdf:Description: property elements
    Prop,          // property element of a form yet unknown: text or one node element
    ResourceProp,  // rdf:parseType="Resource": field elements
    EmptyProp,     // value given by attributes: no content
    Array,         // rdf:Bag, rdf:Seq, rdf:Alt: rdf:li elements
    NodeElem,      // inner rdf:Description or typed node: field elements
    Ignore,        // rdf:Description with rdf:aboutEach: skipped whole
};

struct Frame {
    Kind kind;
    Node* node;  // the value being filled; null outside properties
    bool sawElement = false;
};

using Attr = XmlAttribute;

class Parser final : public XmlHandler {
  public:
    Parser(MetaObject* out, XMP_OptionBits options) : out_(out), options_(options) {
        stack_.reserve(64);
        stack_.push_back({Kind::Outer, nullptr});
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void Run(std::string_view utf8, bool transcoded);

    void StartElement(const XmlName& name, const XmlAttribute* atts, std::size_t count) override {
        Start(name, atts, atts + count);
    }
    void EndElement() override { End(); }
    void Text(std::string_view text) override {
        const Kind k = stack_.back().kind;
        if (k == Kind::Outer || k == Kind::Ignore) {
            return;
        }
        if (!textActive_) {
            textActive_ = true;
            textIsView_ = reader_->Holds(text);
            if (textIsView_) {
                textView_ = text;
            } else {
                text_.assign(text);
            }
            return;
        }
        if (textIsView_) {
            text_.assign(textView_);
            textIsView_ = false;
        }
        text_.append(text);
    }
    void Instruction(std::string_view target, std::string_view data) override;

  private:
    using Atts = const XmlAttribute*;
    std::string Where() const { return reader_->Where(); }
    [[noreturn]] void Fail(XMP_Int32 id, const std::string& what) const {
        const char* kind = id == kXMPErr_BadXML          ? "bad XML"
                           : id == kXMPErr_LimitExceeded ? "limit exceeded"
                           : id == kXMPErr_BadXMP        ? "bad XMP"
                                                         : "bad RDF";
        throw XMP_Error(id, kind + Where() + what);
    }
    [[noreturn]] void FailRDF(const std::string& what) const { Fail(kXMPErr_BadRDF, what); }

    static std::string Show(const QName& q) {
        std::string s;
        if (!q.prefix.empty()) {
            s.append(q.prefix).push_back(':');
        }
        s.append(q.local);
        return s;
    }
    bool IsRdf(const QName& q) const { return q.uri == kXMP_NS_rdf; }
    bool IsXml(const QName& q) const { return q.uri == kXMP_NS_xml; }

    const std::string* Intern(const QName& q);
    NodePtr MakeNode(const QName& q) { return out_->NewNodeNamed(Intern(q), Name(q.local)); }

    void Start(const QName& q, Atts first, Atts last);
    void End();

    void StartTopDescription(Atts first, Atts last);
    void StartTopProperty(const QName& q, Atts first, Atts last);
    void StartField(Node* parent, const QName& q, Atts first, Atts last);
    void StartNodeElement(Node* prop, const QName& q, Atts first, Atts last);
    void StartPropertyElement(Node* node, Atts first, Atts last);
    void AddFieldsFromAttributes(Node* node, Atts first, Atts last);
    void AddField(Node* parent, const QName& q, std::string_view value);
    void AddQualifier(Node* node, NodePtr qual);
    void FinishStruct(Node* node);
    static void FinishArray(Node* node);
    void Push(Kind kind, Node* node) { stack_.push_back({kind, node}); }
    std::string_view TextValue() const {
        return !textActive_  ? std::string_view()
               : textIsView_ ? textView_
                             : std::string_view(text_);
    }
    void ClearText() { textActive_ = false; }
    void RequireBlank(const char* where) {
        if (!IsBlank(TextValue())) {
            FailRDF(std::string("text is not allowed ") + where);
        }
    }
    // A wide node's index slot for the attribute a few ahead of `a`, asked for before its
    // turn; only for one in the namespace met last, whose interned pointer is at hand.
    void Ahead(const Node* node, Atts a, Atts last, bool qualifier = false) const {
        constexpr std::ptrdiff_t kAhead = 12;
        if (last - a > kAhead && lastInterned_ != nullptr) {
            const QName& q = a[kAhead].name;
            if (q.uri.data() == lastView_.data() && q.uri.size() == lastView_.size()) {
                node->Prefetch(lastInterned_, q.local, qualifier);
            }
        }
    }
    // A local name in the object's storage: one met lately is stored once and shared, as far
    // as a small cache remembers it, so that a packet of a million different names grows no
    // table of them.
    vxmp::Text Name(std::string_view local) {
        std::uint32_t h = 2166136261u;
        for (unsigned char c : local) {
            h = (h ^ c) * 16777619u;
        }
        vxmp::Text& slot = names_[(h ^ (h >> 15)) % kNameCache];
        if (slot.size() != local.size() || std::string_view(slot) != local || slot.empty()) {
            slot = out_->StoreName(local);
        }
        return slot;
    }

    MetaObject* out_;
    XMP_OptionBits options_;
    const XmlReader* reader_ = nullptr;
    std::vector<Frame> stack_;
    // Character data of the innermost open element: a view of the input while it stands there
    // in one piece, else gathered in text_.
    bool textActive_ = false;
    bool textIsView_ = false;
    std::string_view textView_;
    std::string text_;
    static constexpr std::size_t kNameCache = 1024;
    vxmp::Text names_[kNameCache];
    bool sawRdf_ = false;
    bool sawXmpMeta_ = false;
    bool aboutSet_ = false;
    bool packetOpen_ = false;
    bool packetClosed_ = false;
    std::string packetWhere_;

    // Namespace URIs met so far: interned pointer and the index in seen_.
    std::unordered_map<std::string, std::pair<const std::string*, std::size_t>> uris_;
    std::string uriKey_;
    std::string_view lastURI_;
    std::string_view lastView_;  // the input's view of lastURI_, or lastURI_ itself
    const std::string* lastInterned_ = nullptr;
    std::vector<std::pair<const std::string*, std::string>> seen_;  // URI, prefix of the input
};

const std::string* Parser::Intern(const QName& q) {
    // The same view of the input is the same URI; a view of a decoded value is compared.
    if (lastInterned_ != nullptr &&
        ((q.uri.data() == lastView_.data() && q.uri.size() == lastView_.size()) ||
         q.uri == lastURI_)) {
        return lastInterned_;
    }
    uriKey_.assign(q.uri);
    auto it = uris_.find(uriKey_);
    if (it == uris_.end()) {
        const std::string* p = out_->HoldNamespace(q.uri);
        seen_.emplace_back(p, std::string(q.prefix));
        it = uris_.emplace(uriKey_, std::make_pair(p, seen_.size() - 1)).first;
    } else if (!q.prefix.empty() && seen_[it->second.second].second.empty()) {
        seen_[it->second.second].second.assign(q.prefix);
    }
    lastInterned_ = it->second.first;
    lastURI_ = *lastInterned_;
    lastView_ = reader_->Holds(q.uri) ? q.uri : std::string_view(lastURI_);
    return lastInterned_;
}

void Parser::Run(std::string_view utf8, bool transcoded) {
    XmlReader reader(utf8, transcoded);
    reader_ = &reader;
    reader.Read(*this);
    if (packetOpen_ && !packetClosed_) {
        throw XMP_Error(kXMPErr_BadXML,
                        "bad XML" + packetWhere_ + "the packet header has no <?xpacket end=...?>");
    }
    if (!sawRdf_ && !sawXmpMeta_) {
        FailRDF("no rdf:RDF element");
    }
    if ((options_ & kXMP_RequireXMPMeta) != 0 && !sawXmpMeta_) {
        FailRDF("no x:xmpmeta element");
    }
    Registry::Get().Learn(seen_);
}

void Parser::Instruction(std::string_view target, std::string_view data) {
    if (target != "xpacket") {
        return;
    }
    if (data.substr(0, 5) == "begin") {
        if (packetClosed_) {
            FailRDF(
                "a second packet header after the end of the packet: a buffer holds one packet");
        }
        if (packetOpen_) {
            FailRDF("a second packet header before the end of the packet");
        }
        packetOpen_ = true;
        packetWhere_ = Where();
    } else if (data.substr(0, 3) == "end") {
        if (!packetOpen_ || packetClosed_) {
            Fail(kXMPErr_BadXML, "<?xpacket end=...?> without a header");
        }
        packetClosed_ = true;
    }
}

void Parser::Start(const QName& q, Atts first, Atts last) {
    if (stack_.size() > kMaxElementDepth) {
        Fail(kXMPErr_LimitExceeded,
             "elements nest deeper than " + std::to_string(kMaxElementDepth) + " levels");
    }
    Frame& top = stack_.back();
    const Kind kind = top.kind;
    Node* node = top.node;
    const bool hadElement = top.sawElement;
    top.sawElement = true;
    if (kind != Kind::Outer && kind != Kind::Ignore) {
        RequireBlank("beside elements");
    }
    ClearText();

    switch (kind) {
        case Kind::Outer:
            if (IsRdf(q) && q.local == "RDF") {
                if (sawRdf_) {
                    FailRDF("a packet holds one rdf:RDF element");
                }
                if ((options_ & kXMP_RequireXMPMeta) != 0 && !sawXmpMeta_) {
                    FailRDF("rdf:RDF outside x:xmpmeta");
                }
                sawRdf_ = true;
                Push(Kind::Rdf, nullptr);
            } else {
                if (q.uri == kXMP_NS_x && (q.local == "xmpmeta" || q.local == "xapmeta")) {
                    sawXmpMeta_ = true;
                }
                Push(Kind::Outer, nullptr);
            }
            return;
        case Kind::Rdf:
            if (!(IsRdf(q) && q.local == "Description")) {
                FailRDF("only rdf:Description may stand in rdf:RDF, not " + Show(q));
            }
            StartTopDescription(first, last);
            return;
        case Kind::TopDesc:
            StartTopProperty(q, first, last);
            return;
        case Kind::Prop:
            if (hadElement) {
                FailRDF("a property holds one node element; " + Show(q) + " is a second");
            }
            StartNodeElement(node, q, first, last);
            return;
        case Kind::ResourceProp:
        case Kind::NodeElem:
            StartField(node, q, first, last);
            return;
        case Kind::Array: {
            if (!(IsRdf(q) && q.local == "li")) {
                FailRDF("only rdf:li may stand in an array, not " + Show(q));
            }
            Node* item = out_->AddChild(node, MakeNode(q));
            StartPropertyElement(item, first, last);
            return;
        }
        case Kind::EmptyProp:
            FailRDF("a property whose value is in its attributes must be empty; " + Show(q) +
                    " is inside");
        case Kind::Ignore:
            Push(Kind::Ignore, nullptr);
            return;
    }
}

void Parser::End() {
    const Frame f = stack_.back();
    switch (f.kind) {
        case Kind::Prop:
            if (!f.sawElement) {
                out_->SetValue(f.node, TextValue());
            } else {
                RequireBlank("beside a node element");
            }
            break;
        case Kind::ResourceProp:
        case Kind::NodeElem:
            RequireBlank("between struct fields");
            FinishStruct(f.node);
            break;
        case Kind::Array:
            RequireBlank("between array items");
            FinishArray(f.node);
            break;
        case Kind::EmptyProp:
            RequireBlank("in a property whose value is in its attributes");
            break;
        case Kind::Rdf:
        case Kind::TopDesc:
            RequireBlank("between properties");
            break;
        case Kind::Outer:
        case Kind::Ignore:
            break;
    }
    ClearText();
    stack_.pop_back();
}

void Parser::StartTopDescription(Atts first, Atts last) {
    std::string_view about;
    bool hasAbout = false;
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (IsRdf(q)) {
            if (q.local == "about") {
                about = a->value;
                hasAbout = true;
            } else if (q.local == "aboutEach" || q.local == "aboutEachPrefix") {
                Push(Kind::Ignore, nullptr);
                return;
            } else if (q.local != "type") {
                FailRDF("rdf:" + std::string(q.local) + " is not allowed on rdf:Description");
            }
        } else if (q.uri.empty()) {
            if (q.local != "about") {
                FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
            }
            about = a->value;
            hasAbout = true;
        }
    }
    if (hasAbout && !about.empty()) {
        if (!aboutSet_) {
            out_->aboutURI.assign(about);
            aboutSet_ = true;
        } else if (out_->aboutURI != about) {
            FailRDF("rdf:about \"" + std::string(about) + "\" differs from \"" + out_->aboutURI +
                    "\" of an earlier rdf:Description");
        }
    }
    Push(Kind::TopDesc, nullptr);
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (q.uri.empty() || IsXml(q) || (IsRdf(q) && q.local != "type")) {
            continue;  // rdf:about, xml:lang (which XMP does not inherit)
        }
        const std::string* ns = Intern(q);
        Node* schema = out_->FindOrAddSchema(ns);
        Ahead(schema, a, last);
        Node* prop = out_->AddNewChild(schema, out_->NewNodeNamed(ns, Name(q.local)));
        if (prop == nullptr) {
            FailRDF("property " + Show(q) + " appears twice");
        }
        out_->SetValue(prop, a->value);
    }
}

void Parser::StartTopProperty(const QName& q, Atts first, Atts last) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    if ((IsRdf(q) && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a property");
    }
    const std::string* ns = Intern(q);
    Node* schema = out_->FindOrAddSchema(ns);
    Node* prop = out_->AddNewChild(schema, out_->NewNodeNamed(ns, Name(q.local)));
    if (prop == nullptr) {
        FailRDF("property " + Show(q) + " appears twice");
    }
    StartPropertyElement(prop, first, last);
}

void Parser::StartField(Node* parent, const QName& q, Atts first, Atts last) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    if ((IsRdf(q) && q.local != "value" && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a struct field");
    }
    const std::string* ns = Intern(q);
    Node* field = out_->AddNewChild(parent, out_->NewNodeNamed(ns, Name(q.local)));
    if (field == nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    StartPropertyElement(field, first, last);
}

void Parser::StartNodeElement(Node* prop, const QName& q, Atts first, Atts last) {
    if (IsRdf(q)) {
        XMP_OptionBits form = 0;
        if (q.local == "Bag") {
            form = kXMP_ArrayBag;
        } else if (q.local == "Seq") {
            form = kXMP_ArraySeq;
        } else if (q.local == "Alt") {
            form = kXMP_ArrayAlt;
        } else if (q.local == "Description") {
            prop->options |= kXMP_PropValueIsStruct;
            AddFieldsFromAttributes(prop, first, last);
            Push(Kind::NodeElem, prop);
            return;
        } else {
            FailRDF(Show(q) + " cannot stand for a value");
        }
        for (Atts a = first; a != last; ++a) {
            const QName& an = a->name;
            if (!IsXml(an)) {  // xml:lang on an array is ignored
                FailRDF("attribute " + Show(an) + " is not allowed on " + Show(q));
            }
        }
        prop->options |= form;
        Push(Kind::Array, prop);
        return;
    }
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    // A typed node: the type becomes an rdf:type qualifier, the content a struct.
    Intern(q);
    QName typeName{kXMP_NS_rdf, "type", "rdf"};
    NodePtr type = MakeNode(typeName);
    out_->SetValue(type.get(), std::string(q.uri).append(q.local));
    type->options |= kXMP_PropValueIsURI;
    AddQualifier(prop, std::move(type));
    prop->options |= kXMP_PropValueIsStruct;
    AddFieldsFromAttributes(prop, first, last);
    Push(Kind::NodeElem, prop);
}

void Parser::AddField(Node* parent, const QName& q, std::string_view value) {
    const std::string* ns = Intern(q);
    Node* field = out_->AddNewChild(parent, out_->NewNodeNamed(ns, Name(q.local)));
    if (field == nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    out_->SetValue(field, value);
}

void Parser::AddQualifier(Node* node, NodePtr qual) {
    const std::string* ns = qual->ns;
    const vxmp::Text name = qual->Name();  // shared: it outlives the node
    if (out_->AddNewQualifier(node, std::move(qual)) == nullptr) {
        std::string prefix;
        Registry::Get().FindPrefix(ns, &prefix);
        FailRDF("qualifier " + prefix + ":" + name + " appears twice");
    }
}

void Parser::AddFieldsFromAttributes(Node* node, Atts first, Atts last) {
    for (Atts a = first; a != last; ++a) {
        Ahead(node, a, last);
        const QName& q = a->name;
        if (IsXml(q)) {
            continue;  // xml:lang on rdf:Description is ignored
        }
        if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        }
        if (IsRdf(q) && q.local != "value" && q.local != "type") {
            FailRDF("rdf:" + std::string(q.local) + " is not allowed on an inner rdf:Description");
        }
        AddField(node, q, a->value);
    }
}

void Parser::StartPropertyElement(Node* node, Atts first, Atts last) {
    const std::string_view* lang = nullptr;
    const std::string_view* parseType = nullptr;
    const std::string_view* resource = nullptr;
    const std::string_view* value = nullptr;
    // The attributes that are fields or qualifiers: rdf:type and those of other namespaces.
    const auto isOther = [&](const Attr& a) {
        return IsRdf(a.name) ? a.name.local == "type" : !IsXml(a.name);
    };
    std::size_t others = 0;
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (IsRdf(q)) {
            if (q.local == "parseType") {
                parseType = &a->value;
            } else if (q.local == "resource") {
                resource = &a->value;
            } else if (q.local == "value") {
                value = &a->value;
            } else if (q.local == "type") {
                ++others;
            } else if (q.local != "datatype") {  // a typed literal keeps its text
                FailRDF("rdf:" + std::string(q.local) + " is not allowed in XMP");
            }
        } else if (IsXml(q)) {
            if (q.local == "lang") {
                lang = &a->value;
            }
        } else if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        } else {
            ++others;
        }
    }
    if (lang != nullptr) {
        NodePtr q = out_->NewNodeNamed(Registry::Get().XmlURI(), vxmp::Text("lang", 4));
        out_->SetValue(q.get(), *lang);
        out_->AddQualifier(node, std::move(q));
    }
    if (parseType != nullptr) {
        if (*parseType != "Resource") {
            FailRDF("rdf:parseType=\"" + std::string(*parseType) + "\" is not allowed in XMP");
        }
        if (resource != nullptr || value != nullptr || others != 0) {
            FailRDF("rdf:parseType=\"Resource\" cannot be combined with value attributes");
        }
        node->options |= kXMP_PropValueIsStruct;
        Push(Kind::ResourceProp, node);
        return;
    }
    if (resource != nullptr && value != nullptr) {
        FailRDF("rdf:resource and rdf:value cannot be combined");
    }
    if (resource != nullptr || value != nullptr) {
        out_->SetValue(node, resource != nullptr ? *resource : *value);
        if (resource != nullptr) {
            node->options |= kXMP_PropValueIsURI;
        }
        for (Atts a = first; a != last; ++a) {
            Ahead(node, a, last, true);
            if (isOther(*a)) {
                NodePtr q = MakeNode(a->name);
                out_->SetValue(q.get(), a->value);
                AddQualifier(node, std::move(q));
            }
        }
        Push(Kind::EmptyProp, node);
        return;
    }
    if (others != 0) {
        node->options |= kXMP_PropValueIsStruct;
        for (Atts a = first; a != last; ++a) {
            Ahead(node, a, last);
            if (isOther(*a)) {
                AddField(node, a->name, a->value);
            }
        }
        Push(Kind::EmptyProp, node);
        return;
    }
    Push(Kind::Prop, node);
}

// A struct holding rdf:value is a qualified value: rdf:value is the value, the other fields
// are its qualifiers.
void Parser::FinishStruct(Node* node) {
    Node* v = node->FindChild(Registry::Get().RdfURI(), "value");
    if (v == nullptr) {
        return;
    }
    NodePtr value = out_->TakeChild(node, node->ChildPosition(v));
    std::vector<NodePtr> quals = out_->TakeChildren(node);
    node->options &= ~kXMP_PropValueIsStruct;
    node->options |= v->options & (kXMP_PropCompositeMask | kXMP_PropValueIsURI);
    out_->SetValue(node, v->Value());
    // Qualifiers first, while the node has no children to move aside for them.
    for (NodePtr& q : out_->TakeQualifiers(v)) {
        AddQualifier(node, std::move(q));
    }
    // The other fields differ from each other; each may only meet one of the qualifiers
    // already there.
    for (const NodePtr& q : quals) {
        if (node->FindQualifier(q->ns, q->Name()) != nullptr) {
            std::string prefix;
            Registry::Get().FindPrefix(q->ns, &prefix);
            FailRDF("qualifier " + prefix + ":" + q->Name() + " appears twice");
        }
    }
    out_->AddDistinctQualifiers(node, std::move(quals));
    out_->MoveChildren(node, v);
}

void Parser::FinishArray(Node* node) {
    if ((node->options & kXMP_PropArrayIsAlternate) == 0 || node->Children().empty()) {
        return;
    }
    for (const Node* item : node->Children()) {
        if (!item->IsSimple() || (item->options & kXMP_PropHasLang) == 0) {
            return;
        }
    }
    node->options |= kXMP_PropArrayIsAltText;
}

}  // namespace

void Parse(std::string_view bytes, XMP_OptionBits options, MetaObject* out) {
    if ((options & ~kXMP_RequireXMPMeta) != 0) {
        throw XMP_Error(kXMPErr_BadOptions, "unknown parse options " + std::to_string(options));
    }
    if (bytes.size() > kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "input of " + std::to_string(bytes.size()) +
                                                   " bytes is over the 1 GiB limit");
    }
    if (bytes.empty()) {
        return;
    }
    Encoding enc = DetectEncoding(bytes);
    if (enc == Encoding::UTF8 && bytes.size() >= 2) {
        // A zero byte among the first two cannot be UTF-8 text: UTF-16 without a byte order
        // mark, whose first character is not '<'.
        if (bytes[0] == '\0') {
            enc = Encoding::UTF16BE;
        } else if (bytes[1] == '\0') {
            enc = Encoding::UTF16LE;
        }
    }
    Parser parser(out, options);
    if (enc == Encoding::UTF8) {
        parser.Run(bytes, false);
    } else {
        const std::string utf8 = ToUTF8(bytes, enc);
        parser.Run(utf8, true);
    }
}

}  // namespace vxmp::rdf
