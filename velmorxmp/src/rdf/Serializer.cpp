// A metadata tree to RDF/XML. The nesting of the output lives in an explicit task stack, so
// any tree depth serializes without recursion; all text is appended to one buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Guard.hpp"
#include "common/Limits.hpp"
#include "common/XmlText.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Mapped.hpp"
#include "tree/Registry.hpp"

namespace vxmp::rdf {

namespace {

// The escaped bytes EF BB BF are the UTF-8 byte order mark, held as the value of the begin
// attribute, so the packet must stay UTF-8 from here to its end.
constexpr const char kHeader[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr std::size_t kPaddingLine = 100;  // spaces per padding line

// Byte classes for escaping: 0 is copied as it is.
enum : std::uint8_t { kPlain = 0, kMarkup = 1, kAttrOnly = 2, kControl = 3, kHigh = 4 };

// A table lookup per byte, built at compile time. Control codes are marked first and tab, newline
// and CR then overwrite their entries; with the order turned round, Escape would reject those
// three as unprintable. Byte 0x7F keeps class 0 and is copied.
struct ByteClasses {
    std::uint8_t c[256];
    constexpr ByteClasses() : c() {
        for (int i = 0; i < 0x20; ++i) {
            c[i] = kControl;
        }
        // An XML reader turns a raw tab or newline in an attribute value into a space but keeps it
        // in element text, so these are escaped in attributes only.
        c[static_cast<unsigned char>('\t')] = kAttrOnly;
        c[static_cast<unsigned char>('\n')] = kAttrOnly;
        // CR is escaped in text as well as in attributes, because an XML reader turns a raw CR
        // into a newline in both.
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

// One pending step of the output. Property writes a node under its own name, Value writes the same
// node as rdf:value, and the Close steps write an end tag. The depth is the one the matching start
// tag was written at, so that both line up.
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

// The text written so far. A packet is made of many short pieces (a name, a quote, a line's
// indent), so each is copied through a cursor into room made ahead, a window at a time, rather
// than appended to a string that checks its growth on every piece.
class TextOut {
  public:
    // The cursors start with no room at all, so the first Put goes through Room. They point into
    // buf_, which is why the object cannot be copied.
    TextOut() : at_(buf_.data()), end_(at_) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // Reallocation moves the buffer, so the length is taken before and the cursors are set anew
    // after. This raises capacity only; the room between the cursors is unchanged until Room
    // resizes.
    void Reserve(std::size_t bytes) {
        const std::size_t used = Size();
        buf_.reserve(bytes);
        if (buf_.capacity() >= kAdviseFrom) {
            AdviseHuge(buf_.data(), buf_.capacity());
        }
        Rebase(used);
    }
    // Room for n more bytes without growing on the way.
    void Ensure(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) {
            Room(n);
        }
    }
    // The source must not lie in this object's own buffer, since Ensure may move that buffer
    // before the copy.
    void Put(const char* p, std::size_t n) {
        Ensure(n);
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    void Put(char c) {
        if (at_ == end_) {
            Room(1);
        }
        *at_++ = c;
    }
    void Fill(std::size_t n, char c) {
        Ensure(n);
        std::memset(at_, c, n);
        at_ += n;
    }
    std::size_t Size() const { return static_cast<std::size_t>(at_ - buf_.data()); }
    bool Empty() const { return at_ == buf_.data(); }
    std::string_view View() const { return {buf_.data(), Size()}; }
    // Only the cursor goes back: the room made so far stays and is written over, so a view taken
    // earlier holds good only until the next Put.
    void Clear() { at_ = buf_.data(); }
    // Cuts the unused room off and moves the buffer out. The cursors are left as they were, so
    // nothing may be written afterwards.
    std::string Take() {
        buf_.resize(Size());
        return std::move(buf_);
    }

  private:
    static constexpr std::size_t kWindow = 64 * 1024;
    // A packet text of this size or more is written into huge pages where the system has them.
    static constexpr std::size_t kAdviseFrom = 4 * kHugePage;
    // Grows the string's size by at least one window and its capacity by at least double when it
    // runs out, so the cost of copying stays proportional to the text. With 100 bytes used and 10
    // wanted, the size becomes 100 + 65536 = 65636.
    void Room(std::size_t n) {
        const std::size_t used = Size();
        const std::size_t want = used + std::max(n, kWindow);
        if (want > buf_.capacity()) {
            Reserve(std::max(want, 2 * buf_.capacity()));
        }
        buf_.resize(want);
        Rebase(used);
    }
    // The end cursor follows the size, not the capacity: bytes past the size may not be written,
    // and a reallocation would not carry them over.
    void Rebase(std::size_t used) {
        at_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }

    std::string buf_;  // its size is the room made so far; the text ends at at_
    char* at_;
    char* end_;
};

// Serializes one object once. Run first walks the whole tree for namespaces, because they are all
// declared on the one outer rdf:Description, before any property is written. It then pops tasks:
// EmitValue writes a start tag and queues the contents and the end tag, and CloseTag writes the
// end tags. The object and the format are held by reference and must outlive the writer.
class Writer {
  public:
    Writer(const MetaObject& obj, const SerializeFormat& f, const ByteSink* sink)
        : obj_(obj), f_(f), reg_(Registry::Get()), sink_(sink) {
        compact_ = (f.options & kXMP_UseCompactFormat) != 0;
        pretty_ = (f.options & kXMP_OmitAllFormatting) == 0;
        // Namespaces are compared by address throughout, so these two must be the very pointers
        // that the nodes carry.
        rdf_ = reg_.RdfURI();
        xml_ = reg_.XmlURI();
        breaks_ = f.newline;
    }

    std::string Run();

  private:
    // Hands the text so far on to the sink, if there is one, once it is a piece.
    void MaybeFlush() {
        // Called between tasks and padding lines, not inside a value, so a piece may exceed the
        // threshold by whatever the last step wrote.
        if (sink_ != nullptr && out_.Size() >= kPiece) {
            Flush();
        }
    }
    // The view given to the sink ends its life with the call, since Clear lets the next text
    // overwrite it. The count is kept because an exact packet length needs the total, not just
    // what is still in the buffer.
    void Flush() {
        if (!out_.Empty()) {
            (*sink_)(out_.View());
            flushed_ += out_.Size();
            out_.Clear();
        }
    }
    void CollectNamespaces();
    // Remembers the last namespace, as neighbouring names often share one. The lookup result is
    // not tested: the namespace must be non-null and already gathered by CollectNamespaces. The
    // kept pointer stays good because map elements do not move.
    const std::string& PrefixOf(const std::string* ns) {
        if (ns == lastNS_) {
            return *lastPrefix_;
        }
        auto it = prefixOf_.find(ns);
        lastNS_ = ns;
        lastPrefix_ = &it->second;
        return it->second;
    }
    // Names the owner of a text in error messages. A node without a namespace cannot go through
    // PrefixOf, hence the early return.
    std::string Describe(const Node* n) {
        if (n->ns == nullptr) {
            return "rdf:about";
        }
        return PrefixOf(n->ns) + ":" + n->Name();
    }
    void AppendName(const Node* n) {
        out_.Put(PrefixOf(n->ns));
        out_.Put(':');
        out_.Put(n->Name());
    }
    // A new line at a nesting depth (nothing when formatting is off): one copy of the newline
    // and as many indents, kept ready for the deepest line so far.
    void Break(int depth) {
        if (!pretty_) {
            return;
        }
        // With a one-byte newline, three-space indent, base indent 0 and depth 2, this is 1 + 2 *
        // 3 = 7 bytes, a prefix of breaks_. With an empty indent the length is just the newline's,
        // so the loop below does not run.
        const std::size_t n =
            f_.newline.size() + static_cast<std::size_t>(f_.baseIndent + depth) * f_.indent.size();
        while (breaks_.size() < n) {
            breaks_.append(f_.indent);
        }
        out_.Put(breaks_.data(), n);
    }
    // The space before an attribute: its own line when formatting.
    void AttrBreak(int depth) {
        if (pretty_) {
            Break(depth);
        } else {
            out_.Put(' ');
        }
    }
    void Escape(const Node* owner, std::string_view text, bool attribute);
    void Attribute(const Node* owner, std::string_view text) {
        out_.Put("=\"", 2);
        Escape(owner, text, true);
        out_.Put('"');
    }
    // Whether a node can be written as a plain attribute. Qualifiers, xml:lang among them, need an
    // element to sit on, a URI needs rdf:resource, and names in the rdf and xml namespaces would
    // be read as syntax rather than as properties.
    bool Attributable(const Node* n) const {
        return n->IsSimple() && n->Qualifiers().empty() &&
               (n->options & kXMP_PropValueIsURI) == 0 && n->ns != rdf_ && n->ns != xml_;
    }
    // xml:lang is left out because EmitValue writes it as an attribute of the property; any other
    // qualifier forces the rdf:value form.
    bool HasGeneralQualifiers(const Node* n) const {
        for (const Node* q : n->Qualifiers()) {
            if (!(q->ns == xml_ && q->Name() == "lang")) {
                return true;
            }
        }
        return false;
    }
    void Push(Task::Op op, const Node* n, int depth) { tasks_.push_back({op, n, depth}); }
    // The stack gives back the last one pushed first, so nodes go on in reverse. Those before
    // `from` have already been written as attributes. For A, B, C and from 1, it pushes C then B,
    // and B is written first.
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
    TextOut out_;
    std::string breaks_;  // the newline, then indents
    std::vector<Task> tasks_;
    std::vector<const std::string*> order_;  // namespaces in order of first use
    std::size_t sizeHint_ = 1024;            // expected output size, reserved up front
    std::unordered_map<const std::string*, std::string> prefixOf_;
    const std::string* lastNS_ = nullptr;
    const std::string* lastPrefix_ = nullptr;
};

// Walks the tree in document order with its own stack, filling prefixOf_, order_ and the size
// estimate. Entering rdf and xml beforehand keeps them out of order_, so that they are not
// declared a second time.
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
        // Copied out before the pop, since the pushes below may reuse or move the storage.
        const auto [n, depth] = work.back();
        work.pop_back();
        // A line of tags per leaf; a composite adds up to four lines of its own (property,
        // rdf:Description or array, and their ends).
        const std::size_t line = (depth + static_cast<std::size_t>(f_.baseIndent)) * indent + 24;
        // Only an estimate: escapes are not counted, and Room grows the buffer if it falls short.
        // At depth 4 with a three-space indent, line is 4 * 3 + 24 = 36; a 5-byte name and a
        // 10-byte value add 10 + 10 + 36 = 56.
        sizeHint_ += n->Value().size() + 2 * n->Name().size() + line;
        if (!n->IsSimple() || !n->Qualifiers().empty()) {
            sizeHint_ += 3 * line;
        }
        if (n->ns != nullptr && prefixOf_.find(n->ns) == prefixOf_.end()) {
            if (!reg_.FindPrefix(n->ns, &prefix)) {
                // Serializing can thus add to the registry: a namespace without a prefix is
                // registered here with "ns" as the suggestion, and the prefix handed back is the
                // one written.
                reg_.Register(*n->ns, "ns", &prefix);
            }
            prefixOf_.emplace(n->ns, prefix);
            order_.push_back(n->ns);
        }
        const NodeList kids = n->Children();
        for (auto c = kids.rbegin(); c != kids.rend(); ++c) {
            work.push_back({*c, depth + 2});
        }
        // Pushed after the children and so visited before them, which puts the namespaces of a
        // node's qualifiers ahead of those of its children in the declarations.
        const NodeList quals = n->Qualifiers();
        for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
            work.push_back({*q, depth + 2});
        }
    }
}

// Copies the longest run of bytes that need no care in one go, then deals with the byte that
// stopped it and starts again after it. For "a<b" it copies a, writes the entity, then copies b.
// The owner serves error messages only.
void Writer::Escape(const Node* owner, std::string_view text, bool attribute) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        std::uint8_t cls = kPlain;
        while (run < n) {
            cls = kClasses.c[static_cast<unsigned char>(text[run])];
            // A quote, tab or newline in element text does not end the run; it is copied with its
            // neighbours.
            if (cls != kPlain && !(cls == kAttrOnly && !attribute)) {
                break;
            }
            ++run;
        }
        out_.Put(text.data() + i, run - i);
        // Past this point cls belongs to a byte that really stopped the run, so the switch can
        // rely on it.
        if (run == n) {
            return;
        }
        const char c = text[run];
        i = run + 1;
        switch (cls) {
            case kHigh: {
                // A length of 0 means no acceptable character starts here. Otherwise the whole
                // sequence is copied, so that scanning resumes on a character boundary.
                const std::size_t len = XmlCharLength(text, run);
                if (len == 0) {
                    throw XMP_Error(kXMPErr_BadValue, "bad value: the text of " + Describe(owner) +
                                                          " is not well-formed UTF-8 at byte " +
                                                          std::to_string(run));
                }
                out_.Put(text.data() + run, len);
                i = run + len;
                break;
            }
            case kControl: {
                static const char kHex[] = "0123456789ABCDEF";
                std::string code = "U+00";
                // The two hex digits of the byte, high one first: 0x0B is reported as U+000B.
                code.push_back(kHex[(c >> 4) & 0xF]);
                code.push_back(kHex[c & 0xF]);
                throw XMP_Error(kXMPErr_BadValue, "bad value: the text of " + Describe(owner) +
                                                      " holds " + code +
                                                      ", which XML cannot carry");
            }
            // Markup and attribute-only bytes come here, and each one in the class table has its
            // own case. A byte newly given one of these classes needs a case too, or it is copied
            // unescaped.
            default:
                switch (c) {
                    case '&':
                        out_.Put("&amp;");
                        break;
                    case '<':
                        out_.Put("&lt;");
                        break;
                    case '>':
                        out_.Put("&gt;");
                        break;
                    case '"':
                        out_.Put("&quot;");
                        break;
                    case '\t':
                        out_.Put("&#x9;");
                        break;
                    case '\n':
                        out_.Put("&#xA;");
                        break;
                    case '\r':
                        out_.Put("&#xD;");
                        break;
                    default:
                        out_.Put(c);
                        break;
                }
        }
    }
}

// Writes the start of a property element and queues what it holds.
void Writer::EmitValue(const Node* n, int depth, bool asValue) {
    Break(depth);
    out_.Put('<');
    // As rdf:value the node is written without its qualifiers, which its property element has
    // already taken care of. Testing them again here would wrap the same node in a new
    // rdf:Description without end.
    if (asValue) {
        out_.Put("rdf:value");
    } else {
        AppendName(n);
        if (const Node* lang = n->FindQualifier(xml_, "lang")) {
            out_.Put(" xml:lang");
            Attribute(lang, lang->Value());
        }
        if (HasGeneralQualifiers(n)) {
            // The rdf:value form: the value and its qualifiers side by side.
            out_.Put('>');
            // Queued in reverse of the output: first both end tags, then the qualifiers from last
            // to first, then the value, which is popped next. The value thus comes first inside
            // rdf:Description and the qualifiers follow in their own order.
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
            out_.Put("<rdf:Description>");
            return;
        }
    }
    const Task::Op close = asValue ? Task::CloseValue : Task::CloseProperty;
    if (n->IsSimple()) {
        // Tested before the empty value, so that an empty URI still gets its rdf:resource
        // attribute and does not turn into empty text.
        if ((n->options & kXMP_PropValueIsURI) != 0) {
            out_.Put(" rdf:resource");
            Attribute(n, n->Value());
            out_.Put("/>");
        } else if (n->Value().empty()) {
            out_.Put("/>");
        } else {
            // No line break between the tags and the text, even when formatting: the added white
            // space would become part of the value.
            out_.Put('>');
            Escape(n, n->Value(), false);
            out_.Put("</");
            if (asValue) {
                out_.Put("rdf:value");
            } else {
                AppendName(n);
            }
            out_.Put('>');
        }
        return;
    }
    if (n->IsArray()) {
        // The alternate bit is tested first, so an array with both bits set is an rdf:Alt.
        // CloseTag repeats this choice, and the two must agree or the tags will not match.
        const char* form = (n->options & kXMP_PropArrayIsAlternate) != 0 ? "rdf:Alt"
                           : (n->options & kXMP_PropArrayIsOrdered) != 0 ? "rdf:Seq"
                                                                         : "rdf:Bag";
        out_.Put('>');
        Break(depth + 1);
        out_.Put('<');
        out_.Put(form);
        // An empty array closes its own element and the enclosing one right here and queues
        // nothing.
        if (n->Children().empty()) {
            out_.Put("/>");
            Break(depth);
            out_.Put("</");
            if (asValue) {
                out_.Put("rdf:value");
            } else {
                AppendName(n);
            }
            out_.Put('>');
            return;
        }
        out_.Put('>');
        Push(close, n, depth);
        Push(Task::CloseArray, n, depth + 1);
        // Items are queued as ordinary properties, so their element names come from the item
        // nodes.
        PushReversed(n->Children(), 0, depth + 2);
        return;
    }
    // A struct.
    const NodeList fields = n->Children();
    if (fields.empty()) {
        // Without parseType, an element with no content would read as an empty text instead of a
        // struct with no fields.
        out_.Put(" rdf:parseType=\"Resource\"/>");
        return;
    }
    // Attributes are read before elements, so only a leading run of fields may be
    // attributes without changing the order of the fields.
    std::size_t lead = 0;
    // For fields a, b, c, d where only c is not attributable, lead is 2: a and b become
    // attributes, while c and d stay elements. Making d an attribute would move it ahead of c on
    // reading.
    if (compact_) {
        while (lead < fields.size() && Attributable(fields[lead])) {
            ++lead;
        }
    }
    // The list is not empty here, so this holds only in compact form with each field attributable.
    // They then go on the property element itself, which needs no content.
    if (lead == fields.size()) {
        for (const Node* fp : fields) {
            AttrBreak(depth + 1);
            AppendName(fp);
            Attribute(fp, fp->Value());
        }
        out_.Put("/>");
        return;
    }
    // parseType="Resource" spares the inner rdf:Description, so the fields sit one level deeper
    // instead of two. RDF/XML does not let it stand beside property attributes, so this is only
    // for a struct with no leading run.
    if (compact_ && lead == 0) {
        out_.Put(" rdf:parseType=\"Resource\">");
        Push(close, n, depth);
        PushReversed(fields, 0, depth + 1);
        return;
    }
    out_.Put('>');
    Break(depth + 1);
    out_.Put("<rdf:Description");
    for (std::size_t i = 0; i < lead; ++i) {
        AttrBreak(depth + 2);
        AppendName(fields[i]);
        Attribute(fields[i], fields[i]->Value());
    }
    out_.Put('>');
    Push(close, n, depth);
    Push(Task::CloseDescription, n, depth + 1);
    PushReversed(fields, lead, depth + 2);
}

void Writer::CloseTag(const Task& t) {
    Break(t.depth);
    out_.Put("</");
    switch (t.op) {
        case Task::CloseProperty:
            AppendName(t.node);
            break;
        case Task::CloseValue:
            out_.Put("rdf:value");
            break;
        case Task::CloseDescription:
            out_.Put("rdf:Description");
            break;
        // Only CloseArray is left for this branch, as Run sends Property and Value to EmitValue.
        default:
            out_.Put((t.node->options & kXMP_PropArrayIsAlternate) != 0 ? "rdf:Alt"
                     : (t.node->options & kXMP_PropArrayIsOrdered) != 0 ? "rdf:Seq"
                                                                        : "rdf:Bag");
            break;
    }
    out_.Put('>');
}

std::string Writer::Run() {
    const XMP_OptionBits opts = f_.options;
    const bool wrapper = (opts & kXMP_OmitPacketWrapper) == 0;
    // Must come first: the names written below need their prefixes, and Reserve needs the
    // estimate.
    CollectNamespaces();
    // With a sink the buffer holds about one piece, plus some slack for the step that crosses the
    // threshold. Without one, it is sized for the text and its padding together.
    out_.Reserve(sink_ != nullptr
                     ? kPiece + 4096
                     : sizeHint_ +
                           (wrapper ? std::max<std::size_t>(f_.padding, kDefaultPadding) : 0));
    if (wrapper) {
        // Written by hand because Break would put a newline before the very first line.
        for (int i = 0; i < f_.baseIndent && pretty_; ++i) {
            out_.Put(f_.indent);
        }
        out_.Put(kHeader);
        Break(0);
    } else {
        for (int i = 0; i < f_.baseIndent && pretty_; ++i) {
            out_.Put(f_.indent);
        }
    }
    out_.Put("<x:xmpmeta xmlns:x=\"");
    out_.Put(kXMP_NS_x);
    out_.Put("\">");
    Break(1);
    out_.Put("<rdf:RDF xmlns:rdf=\"");
    out_.Put(kXMP_NS_rdf);
    out_.Put("\">");
    Break(2);
    out_.Put("<rdf:Description rdf:about");
    Attribute(&obj_.Root(), obj_.aboutURI);
    for (const std::string* ns : order_) {
        if (ns == rdf_ || ns == xml_) {
            continue;
        }
        AttrBreak(3);
        out_.Put("xmlns:");
        out_.Put(PrefixOf(ns));
        out_.Put("=\"");
        Escape(&obj_.Root(), *ns, true);
        out_.Put('"');
    }
    // Compact form: the leading run of simple unqualified properties as attributes.
    std::vector<const Node*> elements;
    // Not reset between schemas: after the first property that needs an element, all later ones
    // are elements too, even simple ones, so the order survives reading.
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
    // Either there are no properties or they all became attributes; the element closes itself and
    // no task is queued.
    if (elements.empty()) {
        out_.Put("/>");
    } else {
        out_.Put('>');
        for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
            Push(Task::Property, *e, 3);
        }
        while (!tasks_.empty()) {
            // Taken by value, since EmitValue pushes onto the same vector and may move its
            // storage.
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
        out_.Put("</rdf:Description>");
    }
    Break(1);
    out_.Put("</rdf:RDF>");
    Break(0);
    out_.Put("</x:xmpmeta>");
    if (!wrapper) {
        if (sink_ != nullptr) {
            Flush();
        }
        // With a sink the flush has emptied the buffer, so the string returned is empty.
        return out_.Take();
    }
    const std::string trailer =
        (opts & kXMP_ReadOnlyPacket) != 0 ? "<?xpacket end=\"r\"?>" : "<?xpacket end=\"w\"?>";
    // When formatting is off this binds to a temporary string, which the reference keeps alive to
    // the end of the function.
    const std::string& nl = pretty_ ? f_.newline : std::string();
    out_.Put(nl);
    std::size_t fill = f_.padding == 0 ? kDefaultPadding : f_.padding;
    if ((opts & kXMP_ExactPacketLength) != 0) {
        // Everything but the fill, including pieces already handed on. With 1500 bytes so far and
        // a 19-byte trailer, need is 1519, and a length of 4096 leaves 2577 bytes of fill. A
        // padding of 0 does not stand for the default here: it is too small and raises.
        const std::size_t need = flushed_ + out_.Size() + trailer.size();
        if (need > f_.padding) {
            throw CallFault(kXMPErr_BadParam, "the packet needs " + std::to_string(need) +
                                                  " bytes, more than the exact length " +
                                                  std::to_string(f_.padding));
        }
        fill = f_.padding - need;
    }
    if (sink_ == nullptr) {
        out_.Ensure(fill + trailer.size());
    }
    // Lines of spaces, each closed by a newline, the last one cut to fit.
    std::size_t column = 0;
    while (fill > 0) {
        // Newlines count against the fill, so the total is exact. A fill of 250 with a one-byte
        // newline gives 100 spaces, newline, 100 spaces, newline, 48 spaces. If what is left could
        // not hold more than a newline, or there is none, the rest becomes spaces on the same
        // line.
        if (column == kPaddingLine && !nl.empty() && fill > nl.size()) {
            out_.Put(nl);
            fill -= nl.size();
            column = 0;
            continue;
        }
        std::size_t take = column < kPaddingLine ? std::min(fill, kPaddingLine - column) : fill;
        out_.Fill(take, ' ');
        fill -= take;
        column += take;
        MaybeFlush();
    }
    out_.Put(trailer);
    if (sink_ != nullptr) {
        Flush();
    }
    return out_.Take();
}

// An empty string passes, so an empty indent is accepted, whereas an empty newline needs its own
// test in CheckFormat.
bool AllOf(const std::string& s, const char* allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

// Runs before a Writer exists, so a bad format raises before the sink has received anything.
void CheckFormat(const SerializeFormat& format) {
    constexpr XMP_OptionBits kKnown = kXMP_OmitPacketWrapper | kXMP_ReadOnlyPacket |
                                      kXMP_UseCompactFormat | kXMP_ExactPacketLength |
                                      kXMP_OmitAllFormatting;
    const XMP_OptionBits o = format.options;
    if ((o & ~kKnown) != 0) {
        throw CallFault(kXMPErr_BadOptions,
                        "unknown serialize options " + std::to_string(o & ~kKnown));
    }
    // Both options act only on the trailer and the padding, which are left out along with the
    // wrapper.
    if ((o & kXMP_OmitPacketWrapper) != 0 && (o & (kXMP_ReadOnlyPacket | kXMP_ExactPacketLength))) {
        throw CallFault(kXMPErr_BadOptions,
                        "a read-only flag or an exact length needs the packet wrapper");
    }
    if (format.padding > kMaxInputBytes) {
        throw CallFault(kXMPErr_LimitExceeded, "padding of " + std::to_string(format.padding) +
                                                   " bytes is over the 1 GiB limit");
    }
    // Break relies on these: it casts the base indent plus depth to an unsigned size, where a
    // negative sum would wrap to a huge length. The newline is required even when formatting is
    // off.
    if (format.newline.empty() || !AllOf(format.newline, "\r\n") || !AllOf(format.indent, " \t") ||
        format.baseIndent < 0) {
        throw CallFault(kXMPErr_BadParam,
                        "newline must be CR/LF, indent spaces or tabs, and the "
                        "base indent not negative");
    }
}

}  // namespace

std::string Serialize(const MetaObject& obj, const SerializeFormat& format) {
    CheckFormat(format);
    Writer w(obj, format, nullptr);
    return w.Run();
}

// The text leaves through the sink alone; the string that Run returns is empty and is dropped.
void Serialize(const MetaObject& obj, const SerializeFormat& format, const ByteSink& sink) {
    CheckFormat(format);
    Writer w(obj, format, &sink);
    w.Run();
}

}  // namespace vxmp::rdf
