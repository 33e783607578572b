/*
 * Reads an XML document in one forward pass and reports elements, text and processing instructions
 * to an XmlHandler, throwing XMP_Error at the first thing it refuses. Read() sets up base_, p_ and
 * end_ and runs Prolog, Content and Epilog, which look at the next bytes and hand over to a
 * routine that moves the shared cursor p_ past one construct. StartTag gathers raw attributes,
 * then ResolveAttributes applies namespace declarations and calls the handler. open_ and bindings_
 * are unwound together, so a declaration lasts as long as its element. event_ takes the
 * construct's offset before each handler call.
 */
#include "rdf/XmlReader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"
#include "common/XmlText.hpp"
#include "tree/Mapped.hpp"

namespace vxmp::rdf {

namespace {

// Resolve answers the prefix "xml" with this name without any declaration, and Bind accepts a
// declaration of that prefix only with exactly this value.
constexpr std::string_view kXmlNS = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNS = "http://www.w3.org/2000/xmlns/";

// As a rule kInvalid reports a byte that is present but does not fit, and kUnclosed reports input
// that ran out inside a construct; that is why so many Fail calls choose between them by testing
// p_ >= end_.
constexpr const char* kInvalid = "not well-formed (invalid token)";
constexpr const char* kUnclosed = "unclosed token";

// What a byte of character data asks for.
enum : std::uint8_t { kPlain, kLt, kAmp, kRsqb, kCr, kHigh, kBad };

// Lookup table that lets Content skip ordinary text one load per byte. Value-initialising c makes
// each entry 0, which is kPlain, so just the exceptions are filled in. The control range is marked
// bad first and tab, LF and CR are then put back; the other order would refuse them.
struct ContentClasses {
    std::uint8_t c[256];
    constexpr ContentClasses() : c() {
        for (int i = 0; i < 0x20; ++i) {
            c[i] = kBad;
        }
        c[static_cast<unsigned char>('\t')] = kPlain;
        c[static_cast<unsigned char>('\n')] = kPlain;
        c[static_cast<unsigned char>('\r')] = kCr;
        c[static_cast<unsigned char>('<')] = kLt;
        c[static_cast<unsigned char>('&')] = kAmp;
        c[static_cast<unsigned char>(']')] = kRsqb;
        // Bytes from 0x80 up cannot be judged alone; they send Content to CharAt, which checks the
        // whole sequence.
        for (int i = 0x80; i < 0x100; ++i) {
            c[i] = kHigh;
        }
    }
};
constexpr ContentClasses kContent;

// ASCII name characters: 1 may start a name, 2 may only follow.
struct NameClasses {
    // The colon keeps the value 0, so NCName stops at one and QName can handle it as the separator
    // between prefix and local name.
    std::uint8_t c[128];
    constexpr NameClasses() : c() {
        for (int i = 'a'; i <= 'z'; ++i) {
            c[i] = 1;
        }
        for (int i = 'A'; i <= 'Z'; ++i) {
            c[i] = 1;
        }
        c[static_cast<unsigned char>('_')] = 1;
        for (int i = '0'; i <= '9'; ++i) {
            c[i] = 2;
        }
        c[static_cast<unsigned char>('-')] = 2;
        c[static_cast<unsigned char>('.')] = 2;
    }
};
constexpr NameClasses kName;

// Joins the payload bits of a UTF-8 sequence of n bytes, where n is 2, 3 or 4. It checks nothing,
// so the length must come from CharAt first. For C3 A9 with n = 2 it gives (3 << 6) | 0x29 = 0xE9.
char32_t Decode(const char* p, std::size_t n) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    switch (n) {
        case 2:
            return (char32_t{b(0) & 0x1Fu} << 6) | (b(1) & 0x3Fu);
        case 3:
            return (char32_t{b(0) & 0x0Fu} << 12) | (char32_t{b(1) & 0x3Fu} << 6) | (b(2) & 0x3Fu);
        default:
            return (char32_t{b(0) & 0x07u} << 18) | (char32_t{b(1) & 0x3Fu} << 12) |
                   (char32_t{b(2) & 0x3Fu} << 6) | (b(3) & 0x3Fu);
    }
}

// The Char range of XML 1.0. It leaves out NUL, most other control characters, the surrogates and
// U+FFFE and U+FFFF, so a numeric reference cannot bring in a character that would be refused when
// written directly.
bool IsXmlCodePoint(std::uint32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
           (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

// Folds a to z alone, so the result does not depend on the locale.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = static_cast<char>(x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x);
        y = static_cast<char>(y >= 'a' && y <= 'z' ? y - 'a' + 'A' : y);
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------------

std::uint64_t* XmlReader::Table::Zeroed(std::size_t count) {
    // Returns at least count words, the first count of them zero. The buffer grows but is not
    // shrunk by a smaller request, so tag after tag can reuse it. A request of 131072 words is
    // exactly 1 << 20 bytes and is the smallest power of two to be mapped instead of taken from
    // the heap.
    const std::size_t bytes = count * sizeof(std::uint64_t);
    if (bytes > bytes_) {
        // Must run before mapped_ is assigned, since Release uses the old value to choose how to
        // give the old block back.
        Release();
        mapped_ = bytes >= (std::size_t{1} << 20);
        words_ = static_cast<std::uint64_t*>(mapped_ ? MapHuge(bytes) : ::operator new(bytes));
        bytes_ = bytes;
        if (mapped_) {
            return words_;  // fresh mappings are zero
        }
    }
    // A heap block is not zero when new, and a reused block still holds the slots of an earlier
    // tag. Clearing just the requested part keeps a small request cheap on a large buffer.
    std::memset(words_, 0, bytes);
    return words_;
}

// Each block goes back the way it was obtained, and unmapping also needs its size. Resetting
// bytes_ to 0 makes the next nonzero request allocate again.
void XmlReader::Table::Release() {
    if (mapped_) {
        UnmapHuge(words_, bytes_);
    } else {
        ::operator delete(words_);
    }
    words_ = nullptr;
    bytes_ = 0;
    mapped_ = false;
}

// ---- Positions and errors -------------------------------------------------------------------

std::string XmlReader::WhereAt(std::size_t at) const {
    // Lines end at LF, CR LF or CR; columns count characters from 1, a byte order mark not
    // among them (as in text transcoded from UTF-16, which drops its mark).
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t stop = std::min(at, static_cast<std::size_t>(end_ - base_));
    const bool mark = end_ - base_ >= 3 && std::memcmp(base_, "\xEF\xBB\xBF", 3) == 0;
    for (std::size_t i = mark ? 3 : 0; i < stop; ++i) {
        const unsigned char c = static_cast<unsigned char>(base_[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= stop || base_[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Always throws, so callers carry on after it without a return. Code below a Fail may rely on the
// tested condition being settled, as Resolve does when it indexes bindings_.
void XmlReader::Fail(std::size_t at, const char* what) const {
    throw XMP_Error(kXMPErr_BadXML, "bad XML" + WhereAt(at) + what);
}

// ---- Characters and names -------------------------------------------------------------------

std::size_t XmlReader::CharAt(const char* p) const {
    // Gives the byte length of the character at p, or 0 at the end of input or for a character
    // that XML does not allow. Callers treat 0 as refusal, so a loop that adds the result to p_
    // must test it first or it would never advance.
    if (p >= end_) {
        return 0;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    return XmlCharLength(std::string_view(p, static_cast<std::size_t>(end_ - p)), 0);
}

// Gives the byte length of a name character at p, or 0 when there is none. With start set, digits,
// '-' and '.' are refused, since they may follow in a name but not begin it.
std::size_t XmlReader::NameChar(const char* p, bool start) const {
    if (p >= end_) {
        return 0;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        const std::uint8_t k = kName.c[c];
        return k == 1 || (k == 2 && !start) ? 1 : 0;
    }
    const std::size_t n = CharAt(p);
    if (n == 0) {
        return 0;
    }
    const char32_t cp = Decode(p, n);
    if (latinNames_ && (cp == 0xAA || cp == 0xB5 || cp == 0xBA)) {
        return n;  // a document of ISO-8859-1 has always been read taking these in names too
    }
    return (start ? IsNameStartBeyondAscii(cp) : IsNameCharBeyondAscii(cp)) ? n : 0;
}

// Reads a name with at most one colon and stores the colon's index, or npos. "rdf:li" gives 3. The
// part after the colon must begin like a name too, so "a:", "a:1" and "a:b:c" are refused, as is a
// leading colon.
std::string_view XmlReader::QName(std::size_t* colon) {
    const char* s = p_;
    std::size_t n = NameChar(p_, true);
    if (n == 0) {
        Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
    }
    p_ += n;
    *colon = std::string_view::npos;
    while (p_ < end_) {
        if (*p_ == ':') {
            if (*colon != std::string_view::npos) {
                Fail(Offset(p_), kInvalid);
            }
            *colon = static_cast<std::size_t>(p_ - s);
            ++p_;
            n = NameChar(p_, true);
            if (n == 0) {
                Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
            }
            p_ += n;
            continue;
        }
        n = NameChar(p_, false);
        if (n == 0) {
            break;
        }
        p_ += n;
    }
    return {s, static_cast<std::size_t>(p_ - s)};
}

// Reads a name without a colon, as used for entities and instruction targets. A colon merely ends
// it, and the caller then refuses it because it expected something else there.
std::string_view XmlReader::NCName() {
    const char* s = p_;
    std::size_t n = NameChar(p_, true);
    if (n == 0) {
        Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
    }
    p_ += n;
    while ((n = NameChar(p_, false)) != 0) {
        p_ += n;
    }
    return {s, static_cast<std::size_t>(p_ - s)};
}

void XmlReader::SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) {
        ++p_;
    }
}

// Decodes the reference at p_, which must stand on '&', and appends the result to out. Nothing is
// appended until the reference has been accepted. The result is not scanned again, so &lt; gives a
// literal '<' and never opens a tag.
void XmlReader::Reference(std::string* out) {
    const char* amp = p_++;
    if (p_ < end_ && *p_ == '#') {
        ++p_;
        const bool hex = p_ < end_ && *p_ == 'x';
        if (hex) {
            ++p_;
        }
        const char* digits = p_;
        std::uint32_t v = 0;
        bool tooLarge = false;
        while (p_ < end_) {
            const char c = *p_;
            std::uint32_t d = 0;
            if (c >= '0' && c <= '9') {
                d = static_cast<std::uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                break;
            }
            // v is at most 0x110000 before this step, so the product cannot overflow 32 bits.
            // "&#x41;" goes through 4 to 4 * 16 + 1 = 65, the letter A.
            v = v * (hex ? 16 : 10) + d;
            if (v > 0x10FFFF) {
                tooLarge = true;
                v = 0x110000;  // kept from growing; the reference is refused
            }
            ++p_;
        }
        // The first test catches "&#;" and "&#x;", which have no digits. It also catches "&#X41;",
        // since just a lower-case x selects hexadecimal.
        if (p_ == digits || p_ >= end_ || *p_ != ';') {
            Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
        }
        ++p_;
        if (tooLarge || !IsXmlCodePoint(v)) {
            Fail(Offset(amp), "reference to invalid character number");
        }
        AppendUTF8(out, v);
        return;
    }
    // Only the five entities that XML predefines are known here; with DOCTYPE refused in Prolog, a
    // document has no way to add others.
    const std::string_view entity = NCName();
    if (p_ >= end_ || *p_ != ';') {
        Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
    }
    ++p_;
    char c = 0;
    if (entity == "amp") {
        c = '&';
    } else if (entity == "lt") {
        c = '<';
    } else if (entity == "gt") {
        c = '>';
    } else if (entity == "quot") {
        c = '"';
    } else if (entity == "apos") {
        c = '\'';
    } else {
        Fail(Offset(amp), "undefined entity");
    }
    out->push_back(c);
}

// ---- The document ---------------------------------------------------------------------------

void XmlReader::Read(XmlHandler& handler) {
    // The three stages depend on their order: Prolog reads the root's start tag and so fills
    // open_, Content runs until open_ is empty again, and Epilog checks what is left. For an empty
    // root such as <a/>, open_ is already empty and Content returns at once.
    handler_ = &handler;
    base_ = text_.data();
    p_ = base_;
    end_ = base_ + text_.size();
    Hold(text_);
    // base_ stays on the byte order mark while p_ passes it, so offsets count its three bytes and
    // WhereAt leaves them out of the column.
    if (text_.size() >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
        p_ += 3;
    }
    // This is the one call that lets an XML declaration through. With even a space before it, the
    // declaration is reached from Prolog instead and refused there.
    if (end_ - p_ >= 2 && p_[0] == '<' && p_[1] == '?') {
        Instruction(true);
    }
    Prolog();
    Content();
    Epilog();
}

void XmlReader::Prolog() {
    while (true) {
        SkipSpace();
        if (p_ >= end_) {
            Fail(Offset(p_), "no element found");
        }
        const std::size_t left = static_cast<std::size_t>(end_ - p_);
        // Outside the root element nothing but white space may stand between constructs, so text
        // here is an error. The length is tested so that p_[1] can be read below.
        if (*p_ != '<' || left < 2) {
            Fail(Offset(p_), *p_ == '<' ? kUnclosed : kInvalid);
        }
        if (p_[1] == '?') {
            Instruction(false);
        } else if (left >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
            Comment();
        } else if (left >= 9 && std::memcmp(p_, "<!DOCTYPE", 9) == 0) {
            // No entity is ever declared, expanded or loaded.
            Fail(Offset(p_), "a DOCTYPE is not allowed in XMP");
        } else {
            // Looks past '<' to make sure a name follows, which refuses things like "<!ELEMENT" or
            // "</a>" before the root. The step back is needed because StartTag expects p_ on the
            // '<'.
            ++p_;
            if (NameChar(p_, true) == 0) {
                Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
            }
            --p_;
            StartTag();
            return;
        }
    }
}

// After the root element just white space, comments and instructions may follow; a second element
// or any text is refused.
void XmlReader::Epilog() {
    while (true) {
        SkipSpace();
        if (p_ >= end_) {
            return;
        }
        const std::size_t left = static_cast<std::size_t>(end_ - p_);
        if (left >= 2 && p_[0] == '<' && p_[1] == '?') {
            Instruction(false);
        } else if (left >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
            Comment();
        } else {
            Fail(Offset(p_), "junk after document element");
        }
    }
}

void XmlReader::Content() {
    // Each round delivers one run of text, if there is one, and then handles the byte that ended
    // it. Text therefore arrives in pieces: "a&amp;b" makes three Text calls, "a", "&" and "b",
    // which the handler has to join itself.
    while (!open_.empty()) {
        const char* run = p_;
        std::uint8_t cls = kPlain;
        while (true) {
            while (p_ < end_ && (cls = kContent.c[static_cast<unsigned char>(*p_)]) == kPlain) {
                ++p_;
            }
            if (p_ >= end_) {
                // The loop runs while an element is open, so reaching the end here means that an
                // end tag never came.
                Fail(Offset(p_), "no element found");
            }
            if (cls == kHigh) {
                const std::size_t n = CharAt(p_);
                if (n == 0) {
                    Fail(Offset(p_), kInvalid);
                }
                p_ += n;
            } else if (cls == kRsqb) {
                // Character data may not contain "]]>". Moving on by one bracket at a time also
                // finds it in "]]]>", where the first bracket passes and the second one fails.
                if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') {
                    Fail(Offset(p_), kInvalid);
                }
                ++p_;
            } else {
                break;
            }
        }
        // The pending run goes out before the byte that stopped it is handled, which keeps the
        // handler's calls in document order.
        if (p_ > run) {
            event_ = Offset(run);
            handler_->Text(std::string_view(run, static_cast<std::size_t>(p_ - run)));
        }
        switch (cls) {
            case kCr:
                // A line ends in LF, whatever the file wrote.
                event_ = Offset(p_);
                ++p_;
                if (p_ < end_ && *p_ == '\n') {
                    ++p_;
                }
                handler_->Text("\n");
                break;
            case kAmp:
                event_ = Offset(p_);
                // piece_ is reused for the next reference, so the view handed to Text holds just
                // for the duration of that call.
                piece_.clear();
                Reference(&piece_);
                handler_->Text(piece_);
                break;
            case kLt: {
                const std::size_t left = static_cast<std::size_t>(end_ - p_);
                if (left < 2) {
                    Fail(Offset(p_), kUnclosed);
                }
                if (p_[1] == '/') {
                    EndTag();
                } else if (p_[1] == '?') {
                    Instruction(false);
                } else if (left >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
                    Comment();
                } else if (left >= 9 && std::memcmp(p_, "<![CDATA[", 9) == 0) {
                    CData();
                } else {
                    StartTag();
                }
                break;
            }
            default:
                Fail(Offset(p_), kInvalid);
        }
    }
}

// Skips a comment without telling the handler, though its characters are still checked. Text on
// both sides of a comment reaches the handler as separate calls.
void XmlReader::Comment() {
    const char* start = p_;
    p_ += 4;
    while (true) {
        if (p_ >= end_) {
            Fail(Offset(start), kUnclosed);
        }
        const char c = *p_;
        if (c == '-') {
            if (p_ + 1 < end_ && p_[1] == '-') {
                if (p_ + 2 < end_ && p_[2] == '>') {
                    p_ += 3;
                    return;
                }
                // "--" may appear in a comment only as part of the closing "-->". In <!-- a--b -->
                // the error is placed on the b; when input ends right after the dashes, it is
                // placed on the start of the comment.
                Fail(Offset(p_ + 2 < end_ ? p_ + 2 : start), p_ + 2 < end_ ? kInvalid : kUnclosed);
            }
            ++p_;
            continue;
        }
        const std::size_t n = CharAt(p_);
        if (n == 0) {
            Fail(Offset(p_), kInvalid);
        }
        p_ += n;
    }
}

// Passes the section's content on as text without interpreting '<' or '&'. An empty section makes
// no Text call.
void XmlReader::CData() {
    const char* start = p_;
    p_ += 9;
    const char* run = p_;
    while (true) {
        if (p_ >= end_) {
            Fail(Offset(start), "unclosed CDATA section");
        }
        const char c = *p_;
        if (c == ']' && end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') {
            break;
        }
        if (c == '\r') {
            // A CR splits the run, because the text is handed out as a view of the input and the
            // line end has to be replaced by LF.
            if (p_ > run) {
                event_ = Offset(run);
                handler_->Text(std::string_view(run, static_cast<std::size_t>(p_ - run)));
            }
            event_ = Offset(p_);
            ++p_;
            if (p_ < end_ && *p_ == '\n') {
                ++p_;
            }
            handler_->Text("\n");
            run = p_;
            continue;
        }
        const std::size_t n = CharAt(p_);
        if (n == 0) {
            Fail(Offset(p_), kInvalid);
        }
        p_ += n;
    }
    if (p_ > run) {
        event_ = Offset(run);
        handler_->Text(std::string_view(run, static_cast<std::size_t>(p_ - run)));
    }
    p_ += 3;
}

// Reads one instruction, or the XML declaration, which has the same outer form. p_ is moved past
// "?>" before the contents are acted on, and Declaration needs that because Transcode converts
// everything from p_ onward.
void XmlReader::Instruction(bool atStart) {
    const char* start = p_;
    p_ += 2;
    const std::string_view name = NCName();
    const bool xml = SameIgnoringCase(name, "xml");
    if (xml && name != "xml") {
        Fail(Offset(p_), kInvalid);  // "xml" in other cases is reserved
    }
    const char* nameEnd = p_;
    const char* data = p_;
    // With "?>" directly after the name, data still equals nameEnd and the handler gets an empty
    // view. Otherwise white space must separate the name from the data.
    if (p_ + 1 < end_ && p_[0] == '?' && p_[1] == '>') {
        p_ += 2;
    } else {
        if (p_ >= end_) {
            Fail(Offset(start), kUnclosed);
        }
        if (!IsSpace(*p_)) {
            Fail(Offset(p_), kInvalid);
        }
        SkipSpace();
        data = p_;
        while (true) {
            if (p_ >= end_) {
                Fail(Offset(start), kUnclosed);
            }
            if (*p_ == '?' && p_ + 1 < end_ && p_[1] == '>') {
                p_ += 2;
                break;
            }
            const std::size_t c = CharAt(p_);
            if (c == 0) {
                Fail(Offset(p_), kInvalid);
            }
            p_ += c;
        }
    }
    const char* dataEnd = p_ - 2;
    if (xml) {
        if (!atStart) {
            Fail(Offset(start), "XML or text declaration not at start of entity");
        }
        // Starts from the end of the name rather than from data, so that Declaration sees the
        // white space it demands before each pseudo-attribute.
        Declaration(nameEnd, dataEnd);
        return;
    }
    event_ = Offset(start);
    handler_->Instruction(name, std::string_view(data, static_cast<std::size_t>(dataEnd - data)));
}

// ---- The XML declaration --------------------------------------------------------------------

void XmlReader::Declaration(const char* start, const char* stop) {
    // Pseudo-attributes, each after white space: version (required), encoding, standalone, in
    // this order; values of letters, digits, '.', '-' and '_' in either quote.
    const char* ptr = start;
    const auto bad = [&](const char* at) { Fail(Offset(at), "XML declaration not well-formed"); };
    struct Pseudo {
        std::string_view name;
        std::string_view value;
        const char* valueAt = nullptr;
    };
    // Reads one pseudo-attribute from ptr and returns false when just white space or nothing is
    // left, leaving out untouched in that case. Malformed input throws instead. In version="1.0"
    // the name ends at '=', the opening quote is remembered, and ptr ends up behind the matching
    // quote.
    const auto next = [&](Pseudo* out) -> bool {
        if (ptr == stop) {
            return false;
        }
        if (!IsSpace(*ptr)) {
            bad(ptr);
        }
        while (ptr < stop && IsSpace(*ptr)) {
            ++ptr;
        }
        if (ptr == stop) {
            return false;
        }
        const char* name = ptr;
        const char* nameEnd = nullptr;
        while (true) {
            if (ptr == stop || static_cast<unsigned char>(*ptr) >= 0x80) {
                bad(ptr);
            }
            if (*ptr == '=') {
                nameEnd = ptr;
                break;
            }
            // White space is allowed between the name and '=', but the name ends where that space
            // begins.
            if (IsSpace(*ptr)) {
                nameEnd = ptr;
                while (ptr < stop && IsSpace(*ptr)) {
                    ++ptr;
                }
                if (ptr == stop || *ptr != '=') {
                    bad(ptr);
                }
                break;
            }
            ++ptr;
        }
        if (nameEnd == name) {
            bad(ptr);
        }
        ++ptr;
        while (ptr < stop && IsSpace(*ptr)) {
            ++ptr;
        }
        if (ptr == stop || (*ptr != '"' && *ptr != '\'')) {
            bad(ptr);
        }
        const char open = *ptr++;
        const char* value = ptr;
        while (true) {
            if (ptr == stop) {
                bad(ptr);
            }
            const char c = *ptr;
            if (c == open) {
                break;
            }
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
            if (!ok) {
                bad(ptr);
            }
            ++ptr;
        }
        out->name = std::string_view(name, static_cast<std::size_t>(nameEnd - name));
        out->value = std::string_view(value, static_cast<std::size_t>(ptr - value));
        out->valueAt = value;
        ++ptr;
        return true;
    };
    Pseudo a;
    bool latin = false;
    // When nothing was read, a.name is still empty and the error points at ptr; otherwise it
    // points at the name that stands where version should be.
    if (!next(&a) || a.name != "version") {
        bad(a.name.empty() ? ptr : a.name.data());
    }
    if (!next(&a)) {
        return;
    }
    if (a.name == "encoding") {
        // An encoding name must begin with a letter. next() has already limited the other
        // characters, and an empty value becomes '\0' and fails the test.
        const char c = a.value.empty() ? '\0' : a.value[0];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            bad(a.valueAt);
        }
        if (mark_ && !DeclarationFitsMark(a.value, *mark_)) {
            Fail(Offset(a.valueAt), "encoding specified in XML declaration is incorrect");
        }
        // With transcoded_ set, the declared name no longer decides how the bytes are read, so it
        // is not compared with the list below.
        if (!transcoded_) {
            if (SameIgnoringCase(a.value, "ISO-8859-1")) {
                latin = true;
            } else if (SameIgnoringCase(a.value, "US-ASCII")) {
                // The rest of the document is scanned once here, so later steps need no special
                // case for US-ASCII. The declaration itself was already held to ASCII by next().
                for (const char* q = stop; q < end_; ++q) {
                    if (static_cast<unsigned char>(*q) >= 0x80) {
                        Fail(Offset(q), kInvalid);
                    }
                }
            } else if (SameIgnoringCase(a.value, "UTF-16") ||
                       SameIgnoringCase(a.value, "UTF-16BE") ||
                       SameIgnoringCase(a.value, "UTF-16LE")) {
                Fail(Offset(a.valueAt), "encoding specified in XML declaration is incorrect");
            } else if (!SameIgnoringCase(a.value, "UTF-8")) {
                Fail(Offset(a.valueAt), "unknown encoding");
            }
        }
        if (next(&a)) {
            Standalone(a.name, a.value, a.valueAt, ptr, stop);
        }
    } else {
        Standalone(a.name, a.value, a.valueAt, ptr, stop);
    }
    // Positions above are in the declaration, which transcoding leaves where it is.
    if (latin) {
        // Comes last because a, ptr and stop all point into the old text, and Transcode moves
        // base_, p_ and end_ to a new buffer.
        Transcode();
    }
}

// Accepts standalone with "yes" or "no" and requires that just white space follows. The value is
// checked and then not stored.
void XmlReader::Standalone(const std::string_view name, const std::string_view value,
                           const char* valueAt, const char* ptr, const char* stop) {
    if (name != "standalone" || (value != "yes" && value != "no")) {
        Fail(Offset(name != "standalone" ? name.data() : valueAt),
             "XML declaration not well-formed");
    }
    while (ptr < stop && IsSpace(*ptr)) {
        ++ptr;
    }
    if (ptr != stop) {
        Fail(Offset(ptr), "XML declaration not well-formed");
    }
}

void XmlReader::Transcode() {
    // ISO-8859-1: every byte is the code point of its value. The declaration before p_ is
    // ASCII and stays where it is.
    const std::size_t at = Offset(p_);
    // Bytes from 0x80 up take two bytes in UTF-8, so E9 becomes C3 A9 and the copy can outgrow the
    // source. Because the bytes before p_ are copied unchanged, offset at means the same place in
    // both buffers.
    latin_.reserve(text_.size() + text_.size() / 4);
    latin_.assign(base_, at);
    for (const char* q = p_; q < end_; ++q) {
        AppendUTF8(&latin_, static_cast<unsigned char>(*q));
    }
    // The old text must not be switched away before the loop above has read it. From here on
    // base_, p_ and end_ refer to latin_, which must stay unmodified while reading goes on.
    text_ = latin_;
    latinNames_ = true;
    base_ = latin_.data();
    p_ = base_ + at;
    end_ = base_ + latin_.size();
    Hold(latin_);
}

// ---- Tags -----------------------------------------------------------------------------------

void XmlReader::AttributeValue(RawAttribute* a) {
    // Records a value as offset and size, in the text itself if no decoding was needed and
    // otherwise in scratch_. Offsets are used because scratch_ may move as later attributes of the
    // same tag are added.
    const char quote = *p_++;
    const char* s = p_;
    a->inScratch = false;
    // As it stands in the text until a reference or a white space character needs decoding.
    while (true) {
        if (p_ >= end_) {
            Fail(Offset(p_), kUnclosed);
        }
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == static_cast<unsigned char>(quote)) {
            a->valueAt = static_cast<std::uint32_t>(Offset(s));
            a->valueSize = static_cast<std::uint32_t>(p_ - s);
            ++p_;
            return;
        }
        if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
            break;
        }
        if (c == '<') {
            Fail(Offset(p_), kInvalid);
        }
        const std::size_t n = c < 0x80 ? (c >= 0x20 ? 1 : 0) : CharAt(p_);
        if (n == 0) {
            Fail(Offset(p_), kInvalid);
        }
        p_ += n;
    }
    // Copies what was passed so far and goes on in decoding mode. For "a&amp;b" with an empty
    // scratch_, valueAt is 0, "a" is copied, "&" and "b" follow, and valueSize becomes 3.
    a->inScratch = true;
    a->valueAt = static_cast<std::uint32_t>(scratch_.size());
    scratch_.append(s, static_cast<std::size_t>(p_ - s));
    while (true) {
        if (p_ >= end_) {
            Fail(Offset(p_), kUnclosed);
        }
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == static_cast<unsigned char>(quote)) {
            ++p_;
            break;
        }
        if (c == '&') {
            // A character from a reference is kept as it is: &#10; leaves a line feed in the
            // value, while a line feed written directly becomes a space below.
            Reference(&scratch_);
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            // Attribute values read white space characters as spaces, CR LF as one.
            scratch_.push_back(' ');
            ++p_;
            if (c == '\r' && p_ < end_ && *p_ == '\n') {
                ++p_;
            }
            continue;
        }
        if (c == '<') {
            Fail(Offset(p_), kInvalid);
        }
        const std::size_t n = c < 0x80 ? (c >= 0x20 ? 1 : 0) : CharAt(p_);
        if (n == 0) {
            Fail(Offset(p_), kInvalid);
        }
        scratch_.append(p_, n);
        p_ += n;
    }
    a->valueSize = static_cast<std::uint32_t>(scratch_.size() - a->valueAt);
}

void XmlReader::StartTag() {
    const char* tag = p_;
    ++p_;
    std::size_t colon = 0;
    const std::string_view raw = QName(&colon);  // the colon is found again when resolving
    (void)colon;
    // Names and values of the previous tag are dropped here, so views into scratch_ do not outlive
    // the next start tag.
    raw_.clear();
    scratch_.clear();
    bool empty = false;
    while (true) {
        if (p_ >= end_) {
            Fail(Offset(tag), kUnclosed);
        }
        if (*p_ == '>') {
            ++p_;
            break;
        }
        if (*p_ == '/') {
            if (p_ + 1 >= end_) {
                Fail(Offset(tag), kUnclosed);
            }
            if (p_[1] != '>') {
                Fail(Offset(p_), kInvalid);
            }
            p_ += 2;
            empty = true;
            break;
        }
        if (!IsSpace(*p_)) {
            Fail(Offset(p_), kInvalid);
        }
        SkipSpace();
        // Space before the tag's end is allowed; the top of the loop then deals with '>', '/' or
        // the end of input. Because that loop also insists on white space here, a="1"b="2" is
        // refused.
        if (p_ >= end_ || *p_ == '>' || *p_ == '/') {
            continue;
        }
        RawAttribute a;
        a.at = static_cast<std::uint32_t>(Offset(p_));
        std::size_t colon = 0;
        a.size = static_cast<std::uint32_t>(QName(&colon).size());
        a.colon = colon == std::string_view::npos ? kNoColon : static_cast<std::uint32_t>(colon);
        SkipSpace();
        if (p_ >= end_ || *p_ != '=') {
            Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
        }
        ++p_;
        SkipSpace();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) {
            Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
        }
        AttributeValue(&a);
        raw_.push_back(a);
    }
    // The number of bindings is noted before this tag adds its own, so unwinding to it removes
    // exactly what the tag declared. ResolveAttributes also reads the element's name from this
    // entry.
    open_.push_back({raw, bindings_.size()});
    ResolveAttributes(Offset(tag));
    if (empty) {
        // <a/> reports a start and an end at the same offset and leaves open_ and bindings_ as
        // they were before the tag.
        event_ = Offset(tag);
        handler_->EndElement();
        Unbind(open_.back().bindings);
        open_.pop_back();
    }
}

void XmlReader::ResolveAttributes(std::size_t tagAt) {
    // The same name twice, as written.
    const std::size_t count = raw_.size();
    // For a few attributes, comparing pairs costs at most 28 comparisons (8 * 7 / 2) and needs no
    // table.
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (NameOf(raw_[i]) == NameOf(raw_[j])) {
                    Fail(raw_[i].at, "duplicate attribute");
                }
            }
        }
    } else {
        // An open-addressed table of the attributes' positions, keyed by their names.
        std::size_t size = 32;
        // A power of two lets a mask replace the remainder, and at least half of the slots stay
        // empty. With 100 attributes the size goes 32, 64, 128, 256.
        while (size < 2 * count) {
            size *= 2;
        }
        // Each slot: the name's hash above, the attribute's position + 1 below; a probe reads
        // an attribute's name only when the hashes agree.
        std::uint64_t* seen = seen_.Zeroed(size);
        // The hashes first, so that each slot can be asked for ahead of its turn.
        hashes_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t h = 2166136261u;
            for (unsigned char c : NameOf(raw_[i])) {
                h = (h ^ c) * 16777619u;
            }
            // Slots are chosen from the low bits, so the high bits are mixed into them.
            hashes_[i] = h ^ (h >> 15);
        }
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < count; ++i) {
            // The slot needed 16 attributes later is requested now, which hides part of the memory
            // delay when the table is large.
            if (i + kAhead < count) {
                __builtin_prefetch(&seen[hashes_[i + kAhead] & (size - 1)], 1);
            }
            const std::string_view name = NameOf(raw_[i]);
            const std::uint32_t h = hashes_[i];
            std::size_t at = h & (size - 1);
            // Linear probing; it ends because the table always has empty slots. Adding 1 to the
            // position keeps an occupied slot from being 0, even for attribute 0 with hash 0.
            while (seen[at] != 0) {
                if (static_cast<std::uint32_t>(seen[at] >> 32) == h &&
                    NameOf(raw_[(seen[at] & 0xFFFFFFFFu) - 1]) == name) {
                    Fail(raw_[i].at, "duplicate attribute");
                }
                at = (at + 1) & (size - 1);
            }
            seen[at] = (std::uint64_t{h} << 32) | (i + 1);
        }
    }
    // Declarations first: they hold for the element's own name and attributes.
    for (const RawAttribute& a : raw_) {
        const std::string_view name = NameOf(a);
        if (a.colon == kNoColon) {
            if (name == "xmlns") {
                Bind(std::string_view(), a, tagAt);
            }
        } else if (a.colon == 5 && name.substr(0, 5) == "xmlns") {
            // "xmlns:" is six characters long, so for xmlns:dc the prefix is "dc". The same prefix
            // cannot be declared twice on a tag, since equal raw names were refused above.
            Bind(name.substr(6), a, tagAt);
        }
    }
    const Open& open = open_.back();
    XmlName element;
    const std::size_t colon = open.rawName.find(':');
    if (colon == std::string_view::npos) {
        element.local = open.rawName;
        element.uri = Resolve(std::string_view(), tagAt, true);
    } else {
        element.prefix = open.rawName.substr(0, colon);
        element.local = open.rawName.substr(colon + 1);
        element.uri = Resolve(element.prefix, tagAt, true);
    }
    attributes_.clear();
    std::size_t qualified = 0;
    attributes_.reserve(raw_.size());
    for (const RawAttribute& a : raw_) {
        XmlAttribute out;
        const std::string_view name = NameOf(a);
        if (a.colon == kNoColon) {
            if (name == "xmlns") {
                continue;
            }
            out.name.local = name;
        } else {
            out.name.prefix = name.substr(0, a.colon);
            // Declarations are not passed on as attributes. They must be skipped before Resolve,
            // because Bind refuses the prefix xmlns and looking it up would fail as unbound.
            if (out.name.prefix == "xmlns") {
                continue;
            }
            out.name.local = name.substr(a.colon + 1);
            out.name.uri = Resolve(out.name.prefix, tagAt, false);
            ++qualified;
        }
        out.value = ValueOf(a);
        attributes_.push_back(out);
    }
    // The same namespace and local name twice under different prefixes: possible only when two
    // of the prefixes used are bound to one namespace.
    if (qualified > 1 && PrefixesShareANamespace()) {
        // With a and b both bound to "u", a:x and b:x have different raw names but are the same
        // attribute. Attributes without a prefix belong to no namespace and stay out of this
        // check.
        std::vector<std::pair<std::string_view, std::string_view>> names;
        names.reserve(qualified);
        for (const XmlAttribute& a : attributes_) {
            if (!a.name.prefix.empty()) {
                names.emplace_back(a.name.uri, a.name.local);
            }
        }
        // Sorting brings equal pairs next to each other, so comparing neighbours is enough.
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
            Fail(tagAt, "duplicate attribute");
        }
    }
    event_ = tagAt;
    handler_->StartElement(element, attributes_.data(), attributes_.size());
}

bool XmlReader::PrefixesShareANamespace() {
    // The distinct prefixes of the tag's attributes, few in any real tag.
    prefixes_.clear();
    for (const XmlAttribute& a : attributes_) {
        if (a.name.prefix.empty()) {
            continue;
        }
        bool known = false;
        for (const auto& [prefix, uri] : prefixes_) {
            if (prefix == a.name.prefix) {
                known = true;
                break;
            }
        }
        if (known) {
            continue;
        }
        // Two different prefixes with one namespace make a clash possible, not certain; true just
        // tells the caller to compare the full names.
        for (const auto& [prefix, uri] : prefixes_) {
            if (uri == a.name.uri) {
                return true;
            }
        }
        if (prefixes_.size() >= 64) {
            return true;  // too many to compare pairwise: check the names themselves
        }
        prefixes_.emplace_back(a.name.prefix, a.name.uri);
    }
    return false;
}

// Adds one declaration to bindings_, an empty prefix standing for the default namespace. The
// caller must already have put the element on open_, or the declaration would not be undone with
// it.
void XmlReader::Bind(std::string_view prefix, const RawAttribute& a, std::size_t tagAt) {
    const std::string_view value = ValueOf(a);
    if (prefix == "xml") {
        if (value != kXmlNS) {
            Fail(tagAt,
                 "reserved prefix (xml) must not be undeclared or bound to another namespace name");
        }
        // Nothing is stored, since Resolve answers this prefix before it looks at bindings_.
        return;
    }
    if (prefix == "xmlns") {
        Fail(tagAt, "reserved prefix (xmlns) must not be declared or undeclared");
    }
    if (value == kXmlNS || value == kXmlnsNS) {
        Fail(tagAt, "prefix must not be bound to one of the reserved namespace names");
    }
    // xmlns="" is allowed and takes the default namespace away, whereas xmlns:a="" is an error.
    if (!prefix.empty() && value.empty()) {
        Fail(tagAt, "must not undeclare prefix");
    }
    bindings_.emplace_back();
    Binding& b = bindings_.back();
    b.prefix = prefix;
    // A decoded value lives in scratch_, which the next start tag clears, while the binding must
    // last until its element closes. A value standing in the text needs no copy.
    if (a.inScratch) {
        b.owned.assign(value);
        b.uri = b.owned;
    } else {
        b.uri = value;
    }
    // Any change of scope gives a new generation, which makes the entries in recent_ stale without
    // touching them.
    ++generation_;
    if (!mapped_ && bindings_.size() > kFewBindings) {
        // Many declarations in scope: from now on a table finds a prefix's innermost one.
        mapped_ = true;
        // Links the bindings already in scope, the new one included, from oldest to newest. If
        // prefix p is at positions 2 and 40, the table ends with 40, whose previous is 2, and the
        // one at 2 has -1.
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            auto it = innermost_.find(bindings_[i].prefix);
            bindings_[i].previous = it == innermost_.end() ? -1 : it->second;
            innermost_[bindings_[i].prefix] = static_cast<long>(i);
        }
    } else if (mapped_) {
        auto it = innermost_.find(prefix);
        b.previous = it == innermost_.end() ? -1 : it->second;
        innermost_[prefix] = static_cast<long>(bindings_.size() - 1);
    }
}

// Removes bindings from the newest down until to of them are left. The order matters with the
// table in use, because each removal hands the prefix back to the binding it had hidden, or erases
// it when there was none.
void XmlReader::Unbind(std::size_t to) {
    while (bindings_.size() > to) {
        const Binding& b = bindings_.back();
        if (mapped_) {
            if (b.previous >= 0) {
                innermost_[b.prefix] = b.previous;
            } else {
                innermost_.erase(b.prefix);
            }
        }
        bindings_.pop_back();
        ++generation_;
    }
}

// Finds the namespace name for a prefix. An element without a prefix takes the default namespace,
// or an empty name if there is none, while an attribute without one never does. Any other prefix
// that is not bound is an error, placed at the given offset.
std::string_view XmlReader::Resolve(std::string_view prefix, std::size_t at, bool element) {
    if (prefix.empty() && !element) {
        return std::string_view();
    }
    if (prefix == "xml") {
        return kXmlNS;
    }
    // Names of a packet use a few prefixes over and over: the last two found are kept until
    // a declaration comes or goes.
    for (const Recent& r : recent_) {
        // The generation has to match as well, since the same prefix may have been bound to
        // something else in the meantime.
        if (r.generation == generation_ && r.prefix == prefix) {
            return r.uri;
        }
    }
    long found = -1;
    if (mapped_) {
        auto it = innermost_.find(prefix);
        found = it == innermost_.end() ? -1 : it->second;
    } else {
        // Searches from the newest binding back, so an inner declaration hides an outer one with
        // the same prefix.
        for (std::size_t i = bindings_.size(); i-- > 0;) {
            if (bindings_[i].prefix == prefix) {
                found = static_cast<long>(i);
                break;
            }
        }
    }
    if (found < 0) {
        if (prefix.empty()) {
            return std::string_view();
        }
        Fail(at, "unbound prefix");
    }
    const std::string_view uri = bindings_[static_cast<std::size_t>(found)].uri;
    // The older of the two entries drops out. A default namespace that was not found returned
    // earlier and is not remembered.
    recent_[1] = recent_[0];
    recent_[0] = {prefix, uri, generation_};
    return uri;
}

// Content calls this only while an element is open, so open_.back() exists.
void XmlReader::EndTag() {
    const char* tag = p_;
    p_ += 2;
    const char* nameAt = p_;
    std::size_t colon = 0;
    const std::string_view raw = QName(&colon);
    SkipSpace();
    if (p_ >= end_ || *p_ != '>') {
        Fail(Offset(p_), p_ >= end_ ? kUnclosed : kInvalid);
    }
    ++p_;
    // Names are compared as written, prefix included: <a:x> is not closed by </b:x> even if both
    // prefixes mean the same namespace.
    if (raw != open_.back().rawName) {
        Fail(Offset(nameAt), "mismatched tag");
    }
    event_ = Offset(tag);
    // The handler hears of the end while the element and its declarations are still in place; they
    // are removed afterwards, bindings first, because the count to return to is kept in the open_
    // entry.
    handler_->EndElement();
    Unbind(open_.back().bindings);
    open_.pop_back();
}

}  // namespace vxmp::rdf
