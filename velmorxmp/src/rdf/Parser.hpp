#pragma once
// Internal to the engine; not installed.
//
// The RDF reading: RDF/XML to a metadata tree, from the events of an XML reader through its
// handler interface. Parse feeds it from the engine's own reader; any other reader turned into
// the same events reads through the same rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"
#include "rdf/XmlReader.hpp"
#include "tree/Node.hpp"

namespace vxmp::rdf {

// One reading of one input. Raises XMP_Error from its handlers (bad RDF, limit exceeded, and
// bad XML for a packet wrapper out of place); the object is then to be dropped.
class Parser final : public XmlHandler {
  public:
    // Fills `out`, which must be empty, from the events of the reader `source`.
    Parser(MetaObject* out, XMP_OptionBits options, const XmlSource& source)
        : out_(out), options_(options), source_(&source) {
        stack_.reserve(64);
        stack_.push_back({Kind::Outer, nullptr});
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // After the reader's last event: what the whole input must have held; then the
    // namespaces met are registered.
    void Finish();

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
            textIsView_ = source_->Holds(text);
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
    using QName = XmlName;
    using Attr = XmlAttribute;
    using Atts = const XmlAttribute*;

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

    std::string Where() const { return source_->Where(); }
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
    static bool IsBlank(std::string_view s);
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

    // A value: short ones (a duration of "25", a type "Comment", a flag "True" in every
    // marker) are stored once and shared while a small cache remembers them, as names are.
    void SetValue(Node* node, std::string_view value) {
        if (value.empty() || value.size() > kShortValue) {
            out_->SetValue(node, value);
            return;
        }
        std::uint32_t h = 2166136261u;
        for (unsigned char c : value) {
            h = (h ^ c) * 16777619u;
        }
        vxmp::Text& slot = values_[(h ^ (h >> 15)) % kValueCache];
        if (slot.size() != value.size() || std::string_view(slot) != value) {
            slot = out_->StoreName(value);
        }
        out_->SetStoredValue(node, slot);
    }

    MetaObject* out_;
    XMP_OptionBits options_;
    const XmlSource* source_;
    std::vector<Frame> stack_;
    // Character data of the innermost open element: a view of the input while it stands there
    // in one piece, else gathered in text_.
    bool textActive_ = false;
    bool textIsView_ = false;
    std::string_view textView_;
    std::string text_;
    static constexpr std::size_t kNameCache = 1024;
    vxmp::Text names_[kNameCache];
    static constexpr std::size_t kShortValue = 15;  // one block of 16 with its NUL
    static constexpr std::size_t kValueCache = 256;
    vxmp::Text values_[kValueCache];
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

// The front of every reading of `bytes`: checks the options and the size, finds the encoding
// and hands the text to `read` as UTF-8, with whether it was transcoded from UTF-16 or UTF-32
// (its declared encoding is then ignored) and the encoding its byte order mark names, if it
// has one (a declaration must then name that one). An empty input reads nothing. `read` runs
// an XML reader over the text into a Parser of `options` and finishes it.
using ReadXml =
    std::function<void(std::string_view utf8, bool transcoded, std::optional<Encoding> mark)>;
void ReadInput(std::string_view bytes, XMP_OptionBits options, const ReadXml& read);

}  // namespace vxmp::rdf
