// A metadata tree to RDF/XML. The nesting of the output lives in an explicit task stack, so
// any tree depth serializes without recursion; all text is appended to one buffer.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Limits.hpp"
#include "common/XmlText.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace vxmp::rdf {

namespace {

constexpr const char kHeader[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr std::size_t kPaddingLine = 100;  // spaces per padding line

// Byte classes for escaping: 0 is copied as it is.
enum : std::uint8_t { kPlain = 0, kMarkup = 1, kAttrOnly = 2, kControl = 3, kHigh = 4 };

struct ByteClasses {
    std::uint8_t c[256];
    constexpr ByteClasses() : c() {
        for (int i = 0; i < 0x20; ++i) {
            c[i] = kControl;
        }
        c[static_cast<unsigned char>('\t')] = kAttrOnly;
        c[static_cast<unsigned char>('\n')] = kAttrOnly;
        c[static_cast<unsigned char>('\r')] = kMarkup;
        c[static_cast<unsigned char>('&')] = kMarkup;
        c[static_cast<unsigned char>('<')] = kMarkup;
        c[static_cast<unsigned char>('>')] = kMarkup;
        c[static_cast<unsigned char>('"')] = kAttrOnly;
        for (int i = 0x80; i < 0x100; ++i) {
            c[i] = kHigh;
        }
    }
};
constexpr ByteClasses kClasses;

struct Task {
    enum Op : std::uint8_t {
        Property,
        Value,
        CloseProperty,
        CloseValue,
        CloseDescription,
        CloseArray
    };
    Op op;
    const Node* node;
    int depth;
};

// Output handed on in pieces of about this size when it goes to a sink.
constexpr std::size_t kPiece = 1 << 20;

class Writer {
  public:
    Writer(const MetaObject& obj, const SerializeFormat& f, const ByteSink* sink)
        : obj_(obj), f_(f), reg_(Registry::Get()), sink_(sink) {
        compact_ = (f.options & kXMP_UseCompactFormat) != 0;
        pretty_ = (f.options & kXMP_OmitAllFormatting) == 0;
        rdf_ = reg_.RdfURI();
        xml_ = reg_.XmlURI();
    }

    std::string Run();

  private:
    // Hands the text so far on to the sink, if there is one, once it is a piece.
    void MaybeFlush() {
        if (sink_ != nullptr && out_.size() >= kPiece) {
            Flush();
        }
    }
    void Flush() {
        if (!out_.empty()) {
            (*sink_)(out_);
            flushed_ += out_.size();
            out_.clear();
        }
    }
    void CollectNamespaces();
    const std::string& PrefixOf(const std::string* ns) {
        if (ns == lastNS_) {
            return *lastPrefix_;
        }
        auto it = prefixOf_.find(ns);
        lastNS_ = ns;
        lastPrefix_ = &it->second;
        return it->second;
    }
    std::string Describe(const Node* n) {
        if (n->ns == nullptr) {
            return "rdf:about";
        }
        return PrefixOf(n->ns) + ":" + n->Name();
    }
    void AppendName(const Node* n) {
        out_.append(PrefixOf(n->ns)).push_back(':');
        out_.append(n->Name());
    }
    // A new line at a nesting depth (nothing when formatting is off).
    void Break(int depth) {
        if (!pretty_) {
            return;
        }
        out_.append(f_.newline);
        for (int i = 0; i < f_.baseIndent + depth; ++i) {
            out_.append(f_.indent);
        }
    }
    // The space before an attribute: its own line when formatting.
    void AttrBreak(int depth) {
        if (pretty_) {
            Break(depth);
        } else {
            out_.push_back(' ');
        }
    }
    void Escape(const Node* owner, std::string_view text, bool attribute);
    void Attribute(const Node* owner, std::string_view text) {
        out_.append("=\"");
        Escape(owner, text, true);
        out_.push_back('"');
    }
    bool Attributable(const Node* n) const {
        return n->IsSimple() && n->Qualifiers().empty() &&
               (n->options & kXMP_PropValueIsURI) == 0 && n->ns != rdf_ && n->ns != xml_;
    }
    bool HasGeneralQualifiers(const Node* n) const {
        for (const Node* q : n->Qualifiers()) {
            if (!(q->ns == xml_ && q->Name() == "lang")) {
                return true;
            }
        }
        return false;
    }
    void Push(Task::Op op, const Node* n, int depth) { tasks_.push_back({op, n, depth}); }
    void PushReversed(NodeList nodes, std::size_t from, int depth) {
        for (std::size_t i = nodes.size(); i > from; --i) {
            Push(Task::Property, nodes[i - 1], depth);
        }
    }
    void OpenElement(const Task& t);
    void CloseTag(const Task& t);
    void EmitValue(const Node* n, int depth, bool asValue);

    const MetaObject& obj_;
    const SerializeFormat& f_;
    Registry& reg_;
    const ByteSink* sink_;     // null: the whole text in out_
    std::size_t flushed_ = 0;  // bytes handed to the sink
    bool compact_ = false;
    bool pretty_ = true;
    const std::string* rdf_ = nullptr;
    const std::string* xml_ = nullptr;
    std::string out_;
    std::vector<Task> tasks_;
    std::vector<const std::string*> order_;  // namespaces in order of first use
    std::size_t sizeHint_ = 1024;            // expected output size, reserved up front
    std::unordered_map<const std::string*, std::string> prefixOf_;
    const std::string* lastNS_ = nullptr;
    const std::string* lastPrefix_ = nullptr;
};

void Writer::CollectNamespaces() {
    prefixOf_[rdf_] = "rdf";
    prefixOf_[xml_] = "xml";
    struct Item {
        const Node* node;
        std::size_t depth;
    };
    std::vector<Item> work;
    for (auto s = obj_.Root().Children().rbegin(); s != obj_.Root().Children().rend(); ++s) {
        work.push_back({*s, 2});
    }
    const std::size_t indent = pretty_ ? f_.indent.size() : 0;
    std::string prefix;
    while (!work.empty()) {
        const auto [n, depth] = work.back();
        work.pop_back();
        // A line of tags per leaf; a composite adds up to four lines of its own (property,
        // rdf:Description or array, and their ends).
        const std::size_t line = (depth + static_cast<std::size_t>(f_.baseIndent)) * indent + 24;
        sizeHint_ += n->Value().size() + 2 * n->Name().size() + line;
        if (!n->IsSimple() || !n->Qualifiers().empty()) {
            sizeHint_ += 3 * line;
        }
        if (n->ns != nullptr && prefixOf_.find(n->ns) == prefixOf_.end()) {
            if (!reg_.FindPrefix(n->ns, &prefix)) {
                reg_.Register(*n->ns, "ns", &prefix);
            }
            prefixOf_.emplace(n->ns, prefix);
            order_.push_back(n->ns);
        }
        const NodeList kids = n->Children();
        for (auto c = kids.rbegin(); c != kids.rend(); ++c) {
            work.push_back({*c, depth + 2});
        }
        const NodeList quals = n->Qualifiers();
        for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
            work.push_back({*q, depth + 2});
        }
    }
}

void Writer::Escape(const Node* owner, std::string_view text, bool attribute) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        std::uint8_t cls = kPlain;
        while (run < n) {
            cls = kClasses.c[static_cast<unsigned char>(text[run])];
            if (cls != kPlain && !(cls == kAttrOnly && !attribute)) {
                break;
            }
            ++run;
        }
        out_.append(text.data() + i, run - i);
        if (run == n) {
            return;
        }
        const char c = text[run];
        i = run + 1;
        switch (cls) {
            case kHigh: {
                const std::size_t len = XmlCharLength(text, run);
                if (len == 0) {
                    throw XMP_Error(kXMPErr_BadValue, "bad value: the text of " + Describe(owner) +
                                                          " is not well-formed UTF-8 at byte " +
                                                          std::to_string(run));
                }
                out_.append(text.data() + run, len);
                i = run + len;
                break;
            }
            case kControl: {
                static const char kHex[] = "0123456789ABCDEF";
                std::string code = "U+00";
                code.push_back(kHex[(c >> 4) & 0xF]);
                code.push_back(kHex[c & 0xF]);
                throw XMP_Error(kXMPErr_BadValue, "bad value: the text of " + Describe(owner) +
                                                      " holds " + code +
                                                      ", which XML cannot carry");
            }
            default:
                switch (c) {
                    case '&':
                        out_.append("&amp;");
                        break;
                    case '<':
                        out_.append("&lt;");
                        break;
                    case '>':
                        out_.append("&gt;");
                        break;
                    case '"':
                        out_.append("&quot;");
                        break;
                    case '\t':
                        out_.append("&#x9;");
                        break;
                    case '\n':
                        out_.append("&#xA;");
                        break;
                    case '\r':
                        out_.append("&#xD;");
                        break;
                    default:
                        out_.push_back(c);
                        break;
                }
        }
    }
}

// Writes the start of a property element and queues what it holds.
void Writer::EmitValue(const Node* n, int depth, bool asValue) {
    Break(depth);
    out_.push_back('<');
    if (asValue) {
        out_.append("rdf:value");
    } else {
        AppendName(n);
        if (const Node* lang = n->FindQualifier(xml_, "lang")) {
            out_.append(" xml:lang");
            Attribute(lang, lang->Value());
        }
        if (HasGeneralQualifiers(n)) {
            // The rdf:value form: the value and its qualifiers side by side.
            out_.push_back('>');
            Push(Task::CloseProperty, n, depth);
            Push(Task::CloseDescription, n, depth + 1);
            const NodeList quals = n->Qualifiers();
            for (std::size_t i = quals.size(); i > 0; --i) {
                const Node* q = quals[i - 1];
                if (!(q->ns == xml_ && q->Name() == "lang")) {
                    Push(Task::Property, q, depth + 2);
                }
            }
            Push(Task::Value, n, depth + 2);
            Break(depth + 1);
            out_.append("<rdf:Description>");
            return;
        }
    }
    const Task::Op close = asValue ? Task::CloseValue : Task::CloseProperty;
    if (n->IsSimple()) {
        if ((n->options & kXMP_PropValueIsURI) != 0) {
            out_.append(" rdf:resource");
            Attribute(n, n->Value());
            out_.append("/>");
        } else if (n->Value().empty()) {
            out_.append("/>");
        } else {
            out_.push_back('>');
            Escape(n, n->Value(), false);
            out_.append("</");
            if (asValue) {
                out_.append("rdf:value");
            } else {
                AppendName(n);
            }
            out_.push_back('>');
        }
        return;
    }
    if (n->IsArray()) {
        const char* form = (n->options & kXMP_PropArrayIsAlternate) != 0 ? "rdf:Alt"
                           : (n->options & kXMP_PropArrayIsOrdered) != 0 ? "rdf:Seq"
                                                                         : "rdf:Bag";
        out_.push_back('>');
        Break(depth + 1);
        out_.push_back('<');
        out_.append(form);
        if (n->Children().empty()) {
            out_.append("/>");
            Break(depth);
            out_.append("</");
            if (asValue) {
                out_.append("rdf:value");
            } else {
                AppendName(n);
            }
            out_.push_back('>');
            return;
        }
        out_.push_back('>');
        Push(close, n, depth);
        Push(Task::CloseArray, n, depth + 1);
        PushReversed(n->Children(), 0, depth + 2);
        return;
    }
    // A struct.
    const NodeList fields = n->Children();
    if (fields.empty()) {
        out_.append(" rdf:parseType=\"Resource\"/>");
        return;
    }
    // Attributes are read before elements, so only a leading run of fields may be
    // attributes without changing the order of the fields.
    std::size_t lead = 0;
    if (compact_) {
        while (lead < fields.size() && Attributable(fields[lead])) {
            ++lead;
        }
    }
    if (lead == fields.size()) {
        for (const Node* fp : fields) {
            AttrBreak(depth + 1);
            AppendName(fp);
            Attribute(fp, fp->Value());
        }
        out_.append("/>");
        return;
    }
    if (compact_ && lead == 0) {
        out_.append(" rdf:parseType=\"Resource\">");
        Push(close, n, depth);
        PushReversed(fields, 0, depth + 1);
        return;
    }
    out_.push_back('>');
    Break(depth + 1);
    out_.append("<rdf:Description");
    for (std::size_t i = 0; i < lead; ++i) {
        AttrBreak(depth + 2);
        AppendName(fields[i]);
        Attribute(fields[i], fields[i]->Value());
    }
    out_.push_back('>');
    Push(close, n, depth);
    Push(Task::CloseDescription, n, depth + 1);
    PushReversed(fields, lead, depth + 2);
}

void Writer::CloseTag(const Task& t) {
    Break(t.depth);
    out_.append("</");
    switch (t.op) {
        case Task::CloseProperty:
            AppendName(t.node);
            break;
        case Task::CloseValue:
            out_.append("rdf:value");
            break;
        case Task::CloseDescription:
            out_.append("rdf:Description");
            break;
        default:
            out_.append((t.node->options & kXMP_PropArrayIsAlternate) != 0 ? "rdf:Alt"
                        : (t.node->options & kXMP_PropArrayIsOrdered) != 0 ? "rdf:Seq"
                                                                           : "rdf:Bag");
            break;
    }
    out_.push_back('>');
}

std::string Writer::Run() {
    const XMP_OptionBits opts = f_.options;
    const bool wrapper = (opts & kXMP_OmitPacketWrapper) == 0;
    CollectNamespaces();
    out_.reserve(sink_ != nullptr
                     ? kPiece + 4096
                     : sizeHint_ +
                           (wrapper ? std::max<std::size_t>(f_.padding, kDefaultPadding) : 0));
    if (wrapper) {
        for (int i = 0; i < f_.baseIndent && pretty_; ++i) {
            out_.append(f_.indent);
        }
        out_.append(kHeader);
        Break(0);
    } else {
        for (int i = 0; i < f_.baseIndent && pretty_; ++i) {
            out_.append(f_.indent);
        }
    }
    out_.append("<x:xmpmeta xmlns:x=\"");
    out_.append(kXMP_NS_x);
    out_.append("\">");
    Break(1);
    out_.append("<rdf:RDF xmlns:rdf=\"");
    out_.append(kXMP_NS_rdf);
    out_.append("\">");
    Break(2);
    out_.append("<rdf:Description rdf:about");
    Attribute(&obj_.Root(), obj_.aboutURI);
    for (const std::string* ns : order_) {
        if (ns == rdf_ || ns == xml_) {
            continue;
        }
        AttrBreak(3);
        out_.append("xmlns:").append(PrefixOf(ns)).append("=\"");
        Escape(&obj_.Root(), *ns, true);
        out_.push_back('"');
    }
    // Compact form: the leading run of simple unqualified properties as attributes.
    std::vector<const Node*> elements;
    bool leading = compact_;
    for (const Node* schema : obj_.Root().Children()) {
        for (const Node* p : schema->Children()) {
            if (leading && Attributable(p)) {
                AttrBreak(3);
                AppendName(p);
                Attribute(p, p->Value());
            } else {
                leading = false;
                elements.push_back(p);
            }
        }
    }
    if (elements.empty()) {
        out_.append("/>");
    } else {
        out_.push_back('>');
        for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
            Push(Task::Property, *e, 3);
        }
        while (!tasks_.empty()) {
            const Task t = tasks_.back();
            tasks_.pop_back();
            if (t.op == Task::Property || t.op == Task::Value) {
                EmitValue(t.node, t.depth, t.op == Task::Value);
            } else {
                CloseTag(t);
            }
            MaybeFlush();
        }
        Break(2);
        out_.append("</rdf:Description>");
    }
    Break(1);
    out_.append("</rdf:RDF>");
    Break(0);
    out_.append("</x:xmpmeta>");
    if (!wrapper) {
        if (sink_ != nullptr) {
            Flush();
        }
        return std::move(out_);
    }
    const std::string trailer =
        (opts & kXMP_ReadOnlyPacket) != 0 ? "<?xpacket end=\"r\"?>" : "<?xpacket end=\"w\"?>";
    const std::string& nl = pretty_ ? f_.newline : std::string();
    out_.append(nl);
    std::size_t fill = f_.padding == 0 ? kDefaultPadding : f_.padding;
    if ((opts & kXMP_ExactPacketLength) != 0) {
        const std::size_t need = flushed_ + out_.size() + trailer.size();
        if (need > f_.padding) {
            throw XMP_Error(kXMPErr_BadParam,
                            "bad parameter: the packet needs " + std::to_string(need) +
                                " bytes, more than the exact length " + std::to_string(f_.padding));
        }
        fill = f_.padding - need;
    }
    if (sink_ == nullptr) {
        out_.reserve(out_.size() + fill + trailer.size());
    }
    // Lines of spaces, each closed by a newline, the last one cut to fit.
    std::size_t column = 0;
    while (fill > 0) {
        if (column == kPaddingLine && !nl.empty() && fill > nl.size()) {
            out_.append(nl);
            fill -= nl.size();
            column = 0;
            continue;
        }
        std::size_t take = column < kPaddingLine ? std::min(fill, kPaddingLine - column) : fill;
        out_.append(take, ' ');
        fill -= take;
        column += take;
        MaybeFlush();
    }
    out_.append(trailer);
    if (sink_ != nullptr) {
        Flush();
    }
    return std::move(out_);
}

bool AllOf(const std::string& s, const char* allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

void CheckFormat(const SerializeFormat& format) {
    constexpr XMP_OptionBits kKnown = kXMP_OmitPacketWrapper | kXMP_ReadOnlyPacket |
                                      kXMP_UseCompactFormat | kXMP_ExactPacketLength |
                                      kXMP_OmitAllFormatting;
    const XMP_OptionBits o = format.options;
    if ((o & ~kKnown) != 0) {
        throw XMP_Error(kXMPErr_BadOptions,
                        "bad options: unknown serialize options " + std::to_string(o & ~kKnown));
    }
    if ((o & kXMP_OmitPacketWrapper) != 0 && (o & (kXMP_ReadOnlyPacket | kXMP_ExactPacketLength))) {
        throw XMP_Error(
            kXMPErr_BadOptions,
            "bad options: a read-only flag or an exact length needs the packet wrapper");
    }
    if (format.padding > kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: padding of " +
                                                   std::to_string(format.padding) +
                                                   " bytes is over the 1 GiB limit");
    }
    if (format.newline.empty() || !AllOf(format.newline, "\r\n") || !AllOf(format.indent, " \t") ||
        format.baseIndent < 0) {
        throw XMP_Error(kXMPErr_BadParam,
                        "bad parameter: newline must be CR/LF, indent spaces or tabs, and the "
                        "base indent not negative");
    }
}

}  // namespace

std::string Serialize(const MetaObject& obj, const SerializeFormat& format) {
    CheckFormat(format);
    Writer w(obj, format, nullptr);
    return w.Run();
}

void Serialize(const MetaObject& obj, const SerializeFormat& format, const ByteSink& sink) {
    CheckFormat(format);
    Writer w(obj, format, &sink);
    w.Run();
}

}  // namespace vxmp::rdf
