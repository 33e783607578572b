#pragma once
// Internal to the engine; not installed.
//
// The engine's XML reader: well-formed XML 1.0 with namespaces, without a DTD, read in place
// from one buffer in a single pass. Names, attribute values and character data reach the
// handler as views: into the buffer where the text stands as it is, into the reader's own
// scratch where a reference or a line end had to be decoded. Views stay valid until the
// handler returns. Element nesting is the handler's to limit; the reader keeps only the open
// elements and their namespace declarations.
//
// Refused, with kXMPErr_BadXML "bad XML at line L, column C: <what>": text that is not an XML
// character (malformed UTF-8, control characters, U+FFFE, U+FFFF), names that are not QNames
// of XML 1.0 name characters, a DOCTYPE, undefined entities and bad character references,
// '<' in attribute values, duplicate attributes (by name, and by namespace and local name),
// unbound or misbound prefixes, mismatched tags, "]]>" in text, "--" in comments, a
// misplaced or malformed XML declaration, an encoding declared against the byte order mark,
// more than one root, text outside the root.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Encoding.hpp"

namespace vxmp::rdf {

struct XmlName {
    std::string_view uri;  // empty: no namespace
    std::string_view local;
    std::string_view prefix;  // empty: none
};

struct XmlAttribute {
    XmlName name;
    std::string_view value;  // decoded
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(const XmlName& name, const XmlAttribute* attributes,
                              std::size_t count) = 0;
    virtual void EndElement() = 0;
    // Character data of the open element, in one or more pieces.
    virtual void Text(std::string_view text) = 0;
    virtual void Instruction(std::string_view target, std::string_view data) = 0;
};

// What a handler may ask of the reader that feeds it, while it handles an event.
class XmlSource {
  public:
    // " at line L, column C: " of the current event: the '<' of a tag or instruction, the
    // first character of a text.
    virtual std::string Where() const = 0;
    // Whether a view handed to the handler stands in the text the reader holds whole, and so
    // stays valid until the read ends (others last only until the handler returns).
    bool Holds(std::string_view piece) const {
        const auto p = reinterpret_cast<std::uintptr_t>(piece.data());
        return p >= reinterpret_cast<std::uintptr_t>(held_.data()) &&
               p + piece.size() <= reinterpret_cast<std::uintptr_t>(held_.data() + held_.size());
    }

  protected:
    XmlSource() = default;
    XmlSource(const XmlSource&) = delete;
    XmlSource& operator=(const XmlSource&) = delete;
    ~XmlSource() = default;
    // A reader whose views all last only until the handler returns holds nothing.
    void Hold(std::string_view whole) { held_ = whole; }

  private:
    std::string_view held_;
};

class XmlReader final : public XmlSource {
  public:
    // `text` is UTF-8. Unless `transcoded`, an encoding declared as ISO-8859-1 or US-ASCII
    // is honoured; a text transcoded from UTF-16 or UTF-32 ignores the declared encoding.
    // Bytes that began with a byte order mark (`mark`) take only a declaration of its
    // encoding.
    XmlReader(std::string_view text, bool transcoded, std::optional<Encoding> mark)
        : text_(text), transcoded_(transcoded), mark_(mark) {}

    void Read(XmlHandler& handler);

    std::string Where() const override { return WhereAt(event_); }

  private:
    struct Open {
        std::string_view rawName;  // as written, for the end tag
        std::size_t bindings;      // namespace bindings in force before this element
    };
    struct Binding {
        std::string_view prefix;  // empty for the default namespace
        std::string_view uri;     // views `owned` when the value had to be decoded
        std::string owned;
        long previous = -1;  // binding of the same prefix this one hides (when mapped_)
    };
    // An attribute as written, in offsets (input is at most 1 GiB): its name in the text, its
    // value in the text or, decoded, in scratch_.
    struct RawAttribute {
        std::uint32_t at;  // of the name
        std::uint32_t size;
        std::uint32_t colon;  // in the name; kNoColon when none
        std::uint32_t valueAt;
        std::uint32_t valueSize;
        bool inScratch;
    };
    static constexpr std::uint32_t kNoColon = 0xFFFFFFFFu;
    std::string_view NameOf(const RawAttribute& a) const { return text_.substr(a.at, a.size); }

    [[noreturn]] void Fail(std::size_t at, const char* what) const;
    std::string WhereAt(std::size_t at) const;
    std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - base_); }

    void Declaration(const char* start, const char* stop);
    void Standalone(std::string_view name, std::string_view value, const char* valueAt,
                    const char* ptr, const char* stop);
    void Transcode();
    void Prolog();
    void Content();
    void Epilog();
    void Comment();
    void Instruction(bool atStart);
    void CData();
    void StartTag();
    void EndTag();
    // A QName at p_: moves past it, returns it with the colon's position.
    std::string_view QName(std::size_t* colon);
    std::string_view NCName();  // a name without a colon at p_, moving past it
    std::size_t NameChar(const char* p, bool start) const;  // bytes of a name character, or 0
    std::size_t CharAt(const char* p) const;                // bytes of an XML character, or 0
    void SkipSpace();
    bool IsSpace(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // A reference after '&' at p_, appended to out as UTF-8.
    void Reference(std::string* out);
    void AttributeValue(RawAttribute* a);
    void ResolveAttributes(std::size_t tagAt);
    bool PrefixesShareANamespace();
    std::string_view Resolve(std::string_view prefix, std::size_t at, bool element);
    void Bind(std::string_view prefix, const RawAttribute& a, std::size_t tagAt);
    void Unbind(std::size_t to);
    std::string_view ValueOf(const RawAttribute& a) const {
        return a.inScratch ? std::string_view(scratch_).substr(a.valueAt, a.valueSize)
                           : text_.substr(a.valueAt, a.valueSize);
    }

    std::string_view text_;
    bool transcoded_;
    std::optional<Encoding> mark_;
    std::string latin_;        // the text as UTF-8 when declared ISO-8859-1
    bool latinNames_ = false;  // names of such a text also take U+00AA, U+00B5, U+00BA
    const char* base_ = nullptr;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    XmlHandler* handler_ = nullptr;
    std::size_t event_ = 0;

    std::vector<Open> open_;
    std::deque<Binding> bindings_;
    // Up to kFewBindings declarations in scope are searched from the innermost; past that a
    // table maps each prefix to its innermost declaration.
    static constexpr std::size_t kFewBindings = 32;
    bool mapped_ = false;
    std::unordered_map<std::string_view, long> innermost_;  // prefix -> binding
    struct Recent {
        std::string_view prefix;
        std::string_view uri;
        std::uint64_t generation = ~std::uint64_t{0};
    };
    Recent recent_[2];
    std::uint64_t generation_ = 0;  // changes with every declaration made or undone
    std::vector<RawAttribute> raw_;
    std::vector<XmlAttribute> attributes_;
    std::string scratch_;  // decoded attribute values of the current tag
    std::string piece_;    // a decoded reference or line end of character data
    // A zeroed table of words: from the heap while small, in huge pages when large, since a
    // tag of a million attributes probes it at random.
    class Table {
      public:
        Table() = default;
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        ~Table() { Release(); }
        std::uint64_t* Zeroed(std::size_t count);
        void Release();

      private:
        std::uint64_t* words_ = nullptr;
        std::size_t bytes_ = 0;
        bool mapped_ = false;
    };
    Table seen_;  // a tag of many attributes: their names, hashed
    std::vector<std::uint32_t> hashes_;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes_;  // prefix, URI
};

// XML 1.0 name characters above U+007F (XmlNames.cpp).
bool IsNameStartBeyondAscii(char32_t c);
bool IsNameCharBeyondAscii(char32_t c);

}  // namespace vxmp::rdf
