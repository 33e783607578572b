// Test oracle, not part of the engine: the engine's RDF/XML reading as it was built on expat,
// kept to check the engine's own XML reader against it. Expat delivers events; the element
// nesting lives in an explicit stack of frames.

#include <expat.h>

#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "ExpatRdf.hpp"
#include "common/Encoding.hpp"
#include "common/Limits.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace rdf_oracle {

using namespace vxmp;
using namespace vxmp::rdf;

namespace {

// Expat joins namespace URI, local name and prefix with this byte, which no URI or name
// can hold.
constexpr XML_Char kSep = '\x01';

struct QName {
    std::string_view uri;  // empty when the name has no namespace
    std::string_view local;
    std::string_view prefix;
};

QName Split(const XML_Char* name) {
    std::string_view all(name);
    const std::size_t a = all.find(kSep);
    if (a == std::string_view::npos) {
        return {std::string_view(), all, std::string_view()};
    }
    QName q;
    q.uri = all.substr(0, a);
    const std::size_t b = all.find(kSep, a + 1);
    if (b == std::string_view::npos) {
        q.local = all.substr(a + 1);
    } else {
        q.local = all.substr(a + 1, b - a - 1);
        q.prefix = all.substr(b + 1);
    }
    return q;
}

bool IsBlank(const std::string& s) {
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

struct Attr {
    QName name;
    const XML_Char* value;
};

class Parser {
  public:
    Parser(MetaObject* out, XMP_OptionBits options) : out_(out), options_(options) {
        stack_.reserve(64);
        stack_.push_back({Kind::Outer, nullptr});
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() {
        if (xml_ != nullptr) {
            XML_ParserFree(xml_);
        }
    }

    void Run(std::string_view utf8, bool transcoded);

  private:
    // Expat calls C functions; nothing may unwind through it, so every handler catches and
    // stops the parser, and Run raises the recorded error afterwards.
    template <typename F>
    static void Guard(void* self, F&& body) {
        auto* p = static_cast<Parser*>(self);
        if (p->failed_) {
            return;
        }
        try {
            body(p);
        } catch (const XMP_Error& e) {
            p->Record(e.GetID(), e.GetErrMsg());
        } catch (const std::bad_alloc&) {
            p->Record(kXMPErr_NoMemory, "no memory while parsing");
        } catch (const std::exception& e) {
            p->Record(kXMPErr_Internal, e.what());
        }
    }
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
        Guard(self, [&](Parser* p) { p->Start(name, atts); });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char*) {
        Guard(self, [&](Parser* p) { p->End(); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* s, int len) {
        Guard(self, [&](Parser* p) {
            const Kind k = p->stack_.back().kind;
            if (k != Kind::Outer && k != Kind::Ignore) {
                p->text_.append(s, static_cast<std::size_t>(len));
            }
        });
    }
    static void XMLCALL OnPI(void* self, const XML_Char* target, const XML_Char* data) {
        Guard(self, [&](Parser* p) { p->Instruction(target, data); });
    }
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        Guard(self, [&](Parser* p) { p->Fail(kXMPErr_BadXML, "a DOCTYPE is not allowed in XMP"); });
    }
    static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
        Guard(self, [&](Parser* p) {
            p->Fail(kXMPErr_BadXML, "entity declarations are not allowed in XMP");
        });
    }

    void Record(XMP_Int32 id, std::string message) {
        failed_ = true;
        errorID_ = id;
        errorMessage_ = std::move(message);
        XML_StopParser(xml_, XML_FALSE);
    }
    std::string Where() const {
        return " at line " + std::to_string(XML_GetCurrentLineNumber(xml_)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(xml_) + 1) + ": ";
    }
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
    NodePtr MakeNode(const QName& q) { return out_->NewNode(Intern(q), q.local); }

    void Start(const XML_Char* name, const XML_Char** atts);
    void End();
    void Instruction(const XML_Char* target, const XML_Char* data);

    void StartTopDescription(const XML_Char** atts);
    void StartTopProperty(const QName& q, const XML_Char** atts);
    void StartField(Node* parent, const QName& q, const XML_Char** atts);
    void StartNodeElement(Node* prop, const QName& q, const XML_Char** atts);
    void StartPropertyElement(Node* node, const XML_Char** atts);
    void AddFieldsFromAttributes(Node* node, const XML_Char** atts);
    void AddField(Node* parent, const QName& q, std::string_view value);
    void AddQualifier(Node* node, NodePtr qual);
    void FinishStruct(Node* node);
    static void FinishArray(Node* node);
    void Push(Kind kind, Node* node) { stack_.push_back({kind, node}); }
    void RequireBlank(const char* where) {
        if (!IsBlank(text_)) {
            FailRDF(std::string("text is not allowed ") + where);
        }
    }

    MetaObject* out_;
    XMP_OptionBits options_;
    XML_Parser xml_ = nullptr;
    std::vector<Frame> stack_;
    std::string text_;  // character data of the innermost open element
    bool sawRdf_ = false;
    bool sawXmpMeta_ = false;
    bool aboutSet_ = false;
    bool packetOpen_ = false;
    bool packetClosed_ = false;
    std::string packetWhere_;

    bool failed_ = false;
    XMP_Int32 errorID_ = 0;
    std::string errorMessage_;

    // Namespace URIs met so far: interned pointer and the index in seen_.
    std::unordered_map<std::string, std::pair<const std::string*, std::size_t>> uris_;
    std::string uriKey_;
    std::string_view lastURI_;
    const std::string* lastInterned_ = nullptr;
    std::vector<std::pair<const std::string*, std::string>> seen_;  // URI, prefix of the input
    std::vector<Attr> attrs_;
};

const std::string* Parser::Intern(const QName& q) {
    if (lastInterned_ != nullptr && q.uri == lastURI_) {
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
    return lastInterned_;
}

void Parser::Run(std::string_view utf8, bool transcoded) {
    xml_ = XML_ParserCreateNS(transcoded ? "UTF-8" : nullptr, kSep);
    if (xml_ == nullptr) {
        throw std::bad_alloc();
    }
    XML_SetReturnNSTriplet(xml_, XML_TRUE);
    XML_SetUserData(xml_, this);
    XML_SetElementHandler(xml_, &Parser::OnStart, &Parser::OnEnd);
    XML_SetCharacterDataHandler(xml_, &Parser::OnText);
    XML_SetProcessingInstructionHandler(xml_, &Parser::OnPI);
    XML_SetStartDoctypeDeclHandler(xml_, &Parser::OnDoctype);
    XML_SetEntityDeclHandler(xml_, &Parser::OnEntity);
    XML_SetParamEntityParsing(xml_, XML_PARAM_ENTITY_PARSING_NEVER);

    const XML_Status status = XML_Parse(xml_, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE);
    if (failed_) {
        throw XMP_Error(errorID_, errorMessage_);
    }
    if (status != XML_STATUS_OK) {
        Fail(kXMPErr_BadXML, XML_ErrorString(XML_GetErrorCode(xml_)));
    }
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

void Parser::Instruction(const XML_Char* target, const XML_Char* data) {
    if (std::string_view(target) != "xpacket") {
        return;
    }
    const std::string_view d(data);
    if (d.substr(0, 5) == "begin") {
        if (packetOpen_) {
            FailRDF("packets cannot nest");
        }
        packetOpen_ = true;
        packetWhere_ = Where();
    } else if (d.substr(0, 3) == "end") {
        if (!packetOpen_ || packetClosed_) {
            Fail(kXMPErr_BadXML, "<?xpacket end=...?> without a header");
        }
        packetClosed_ = true;
    }
}

void Parser::Start(const XML_Char* name, const XML_Char** atts) {
    if (stack_.size() > kMaxElementDepth) {
        Fail(kXMPErr_LimitExceeded,
             "elements nest deeper than " + std::to_string(kMaxElementDepth) + " levels");
    }
    const QName q = Split(name);
    Frame& top = stack_.back();
    const Kind kind = top.kind;
    Node* node = top.node;
    const bool hadElement = top.sawElement;
    top.sawElement = true;
    if (kind != Kind::Outer && kind != Kind::Ignore) {
        RequireBlank("beside elements");
    }
    text_.clear();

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
            StartTopDescription(atts);
            return;
        case Kind::TopDesc:
            StartTopProperty(q, atts);
            return;
        case Kind::Prop:
            if (hadElement) {
                FailRDF("a property holds one node element; " + Show(q) + " is a second");
            }
            StartNodeElement(node, q, atts);
            return;
        case Kind::ResourceProp:
        case Kind::NodeElem:
            StartField(node, q, atts);
            return;
        case Kind::Array: {
            if (!(IsRdf(q) && q.local == "li")) {
                FailRDF("only rdf:li may stand in an array, not " + Show(q));
            }
            Node* item = out_->AddChild(node, MakeNode(q));
            StartPropertyElement(item, atts);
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
                out_->SetValue(f.node, text_);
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
    text_.clear();
    stack_.pop_back();
}

void Parser::StartTopDescription(const XML_Char** atts) {
    std::string_view about;
    bool hasAbout = false;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const QName q = Split(a[0]);
        if (IsRdf(q)) {
            if (q.local == "about") {
                about = a[1];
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
            about = a[1];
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
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const QName q = Split(a[0]);
        if (q.uri.empty() || IsXml(q) || (IsRdf(q) && q.local != "type")) {
            continue;  // rdf:about, xml:lang (which XMP does not inherit)
        }
        const std::string* ns = Intern(q);
        Node* schema = out_->FindOrAddSchema(ns);
        if (schema->FindChild(ns, q.local) != nullptr) {
            FailRDF("property " + Show(q) + " appears twice");
        }
        Node* prop = out_->AddChild(schema, out_->NewNode(ns, q.local));
        out_->SetValue(prop, a[1]);
    }
}

void Parser::StartTopProperty(const QName& q, const XML_Char** atts) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    if ((IsRdf(q) && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a property");
    }
    const std::string* ns = Intern(q);
    Node* schema = out_->FindOrAddSchema(ns);
    if (schema->FindChild(ns, q.local) != nullptr) {
        FailRDF("property " + Show(q) + " appears twice");
    }
    Node* prop = out_->AddChild(schema, out_->NewNode(ns, q.local));
    StartPropertyElement(prop, atts);
}

void Parser::StartField(Node* parent, const QName& q, const XML_Char** atts) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    if ((IsRdf(q) && q.local != "value" && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a struct field");
    }
    const std::string* ns = Intern(q);
    if (parent->FindChild(ns, q.local) != nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    Node* field = out_->AddChild(parent, out_->NewNode(ns, q.local));
    StartPropertyElement(field, atts);
}

void Parser::StartNodeElement(Node* prop, const QName& q, const XML_Char** atts) {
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
            AddFieldsFromAttributes(prop, atts);
            Push(Kind::NodeElem, prop);
            return;
        } else {
            FailRDF(Show(q) + " cannot stand for a value");
        }
        for (const XML_Char** a = atts; *a != nullptr; a += 2) {
            const QName an = Split(a[0]);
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
    AddFieldsFromAttributes(prop, atts);
    Push(Kind::NodeElem, prop);
}

void Parser::AddField(Node* parent, const QName& q, std::string_view value) {
    const std::string* ns = Intern(q);
    if (parent->FindChild(ns, q.local) != nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    Node* field = out_->AddChild(parent, out_->NewNode(ns, q.local));
    out_->SetValue(field, value);
}

void Parser::AddQualifier(Node* node, NodePtr qual) {
    if (node->FindQualifier(qual->ns, qual->Name()) != nullptr) {
        std::string prefix;
        Registry::Get().FindPrefix(qual->ns, &prefix);
        FailRDF("qualifier " + prefix + ":" + qual->Name() + " appears twice");
    }
    out_->AddQualifier(node, std::move(qual));
}

void Parser::AddFieldsFromAttributes(Node* node, const XML_Char** atts) {
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const QName q = Split(a[0]);
        if (IsXml(q)) {
            continue;  // xml:lang on rdf:Description is ignored
        }
        if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        }
        if (IsRdf(q) && q.local != "value" && q.local != "type") {
            FailRDF("rdf:" + std::string(q.local) + " is not allowed on an inner rdf:Description");
        }
        AddField(node, q, a[1]);
    }
}

void Parser::StartPropertyElement(Node* node, const XML_Char** atts) {
    const XML_Char* lang = nullptr;
    const XML_Char* parseType = nullptr;
    const XML_Char* resource = nullptr;
    const XML_Char* value = nullptr;
    attrs_.clear();
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const QName q = Split(a[0]);
        if (IsRdf(q)) {
            if (q.local == "parseType") {
                parseType = a[1];
            } else if (q.local == "resource") {
                resource = a[1];
            } else if (q.local == "value") {
                value = a[1];
            } else if (q.local == "type") {
                attrs_.push_back({q, a[1]});
            } else if (q.local != "datatype") {  // a typed literal keeps its text
                FailRDF("rdf:" + std::string(q.local) + " is not allowed in XMP");
            }
        } else if (IsXml(q)) {
            if (q.local == "lang") {
                lang = a[1];
            }
        } else if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        } else {
            attrs_.push_back({q, a[1]});
        }
    }
    if (lang != nullptr) {
        NodePtr q = out_->NewNodeNamed(Registry::Get().XmlURI(), Text("lang", 4));
        out_->SetValue(q.get(), lang);
        out_->AddQualifier(node, std::move(q));
    }
    if (parseType != nullptr) {
        if (std::string_view(parseType) != "Resource") {
            FailRDF("rdf:parseType=\"" + std::string(parseType) + "\" is not allowed in XMP");
        }
        if (resource != nullptr || value != nullptr || !attrs_.empty()) {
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
        out_->SetValue(node, resource != nullptr ? resource : value);
        if (resource != nullptr) {
            node->options |= kXMP_PropValueIsURI;
        }
        for (const Attr& at : attrs_) {
            NodePtr q = MakeNode(at.name);
            out_->SetValue(q.get(), at.value);
            AddQualifier(node, std::move(q));
        }
        Push(Kind::EmptyProp, node);
        return;
    }
    if (!attrs_.empty()) {
        node->options |= kXMP_PropValueIsStruct;
        for (const Attr& at : attrs_) {
            AddField(node, at.name, at.value);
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
    std::vector<NodePtr> quals;
    quals.reserve(node->Children().size());
    while (!node->Children().empty()) {
        quals.push_back(out_->TakeChild(node, node->Children().size() - 1));
    }
    node->options &= ~kXMP_PropValueIsStruct;
    node->options |= v->options & (kXMP_PropCompositeMask | kXMP_PropValueIsURI);
    out_->SetValue(node, v->Value());
    std::vector<NodePtr> own;
    own.reserve(v->Qualifiers().size());
    while (!v->Qualifiers().empty()) {
        own.push_back(out_->TakeQualifier(v, v->Qualifiers().size() - 1));
    }
    // Qualifiers first, while the node has no children to move aside for them.
    for (auto q = own.rbegin(); q != own.rend(); ++q) {
        AddQualifier(node, std::move(*q));
    }
    for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
        AddQualifier(node, std::move(*q));
    }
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

void ParseWithExpat(std::string_view bytes, XMP_OptionBits options, MetaObject* out) {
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
    // UTF-16 without a byte order mark whose first character is not '<': expat decoded it
    // itself and let unpaired surrogates through; it goes through the engine's transcoding,
    // which refuses them, so that the two readings compare on their XML alone.
    if (enc == Encoding::UTF8 && bytes.size() >= 2) {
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

}  // namespace rdf_oracle
