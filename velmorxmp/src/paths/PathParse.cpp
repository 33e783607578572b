/*
 * Turns a schema URI and a path text into a list of steps for code that walks an object's tree,
 * and throws XMP_Error on a malformed path. ParsePath resolves the schema first and then runs a
 * Parser, which reads the text once from left to right through one cursor and appends a step as
 * each is completed. Since steps are appended as they are read, the output counts only after a
 * normal return. The remaining functions compare language tags, complete array form bits and raise
 * path errors in one wording.
 */
#include <velmorxmp/XMP_Error.hpp>

#include "common/Guard.hpp"
#include "paths/PathSteps.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

namespace {

// The methods share the cursor pos_: each starts reading there and leaves it just past what it
// took. The names in the steps are views of the path text, so that text must outlive the
// ParsedPath.
class Parser {
  public:
    // The view is built from a zero-terminated text and so needs a non-null pointer; ParsePath
    // checks that first.
    Parser(const char* path, ParsedPath* out) : text_(path), out_(out) {}

    // After the first name, a step must open with '/' or '['. For "a:b[2]/c:d" the steps are the
    // name a:b ending at offset 3, index 2 ending at 6 and the field c:d ending at 10. A path
    // ending in '/' fails, because the step parser then finds no name.
    void Run() {
        ParseFirst();
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '/') {
                ++pos_;
                ParseSlashStep();
            } else if (c == '[') {
                ++pos_;
                ParseBracketStep();
            } else {
                Fail(kXMPErr_BadPath,
                     std::string("unexpected '") + c + "' at offset " + std::to_string(pos_));
            }
        }
    }

  private:
    [[noreturn]] void Fail(XMP_Int32 id, const std::string& reason) const {
        // data() can stand for a C string here because text_ covers the whole zero-terminated
        // path.
        PathError(id, text_.data(), reason);
    }

    // An NCName starting at pos_; empty when none.
    std::string_view TakeNCName() {
        size_t start = pos_;
        while (pos_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            // Bytes from 0x80 up are accepted without decoding, so a UTF-8 letter of several bytes
            // passes whole. Digits, '-' and '.' are refused as the first character. The unsigned
            // type matters: a signed char would make those high bytes negative.
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80 ||
                      (pos_ > start && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
            if (!ok) {
                break;
            }
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    const std::string* NamespaceOf(std::string_view prefix) const {
        // The result is an interned pointer, which is why later code compares namespaces by
        // address instead of by text.
        const std::string* uri = Registry::Get().FindURI(prefix);
        if (!uri) {
            Fail(kXMPErr_BadSchema, "unknown prefix '" + std::string(prefix) + "'");
        }
        return uri;
    }

    // "prefix:name" (prefix required unless optionalPrefix); sets ns (null without prefix)
    // and name.
    void TakeQName(const char* what, bool optionalPrefix, const std::string** ns,
                   std::string_view* name) {
        size_t at = pos_;
        std::string_view first = TakeNCName();
        if (first.empty()) {
            Fail(kXMPErr_BadPath,
                 std::string("expected ") + what + " at offset " + std::to_string(at));
        }
        // The prefix is resolved as soon as its name is complete, so an unknown prefix is reported
        // before any mistake further on in the path.
        if (pos_ < text_.size() && text_[pos_] == ':') {
            ++pos_;
            size_t localAt = pos_;
            std::string_view local = TakeNCName();
            if (local.empty()) {
                Fail(kXMPErr_BadPath, "expected a local name after '" + std::string(first) +
                                          ":' at offset " + std::to_string(localAt));
            }
            *ns = NamespaceOf(first);
            *name = local;
            return;
        }
        // Only the first step may omit its prefix; fields, qualifiers and selectors have no schema
        // to fall back on.
        if (!optionalPrefix) {
            Fail(kXMPErr_BadPath,
                 std::string(what) + " '" + std::string(first) + "' needs a prefix");
        }
        *ns = nullptr;
        *name = first;
    }

    void ParseFirst() {
        if (text_.empty()) {
            Fail(kXMPErr_BadPath, "empty path");
        }
        PathStep step;
        const std::string* ns = nullptr;
        TakeQName("a property name", true, &ns, &step.name);
        // A null ns means that no prefix was written, and the schema is then taken for granted. A
        // written prefix must lead to the same interned URI.
        if (ns && ns != out_->schema) {
            std::string prefix(text_.substr(0, text_.find(':')));
            Fail(kXMPErr_BadSchema,
                 "prefix '" + prefix + "' is not that of schema '" + *out_->schema + "'");
        }
        step.ns = out_->schema;
        step.end = pos_;
        out_->steps.push_back(std::move(step));
    }

    void ParseSlashStep() {
        PathStep step;
        // The '?' after the slash is what separates a qualifier from a field; both need a prefix.
        if (pos_ < text_.size() && text_[pos_] == '?') {
            ++pos_;
            step.kind = StepKind::kQualifier;
            TakeQName("a qualifier name", false, &step.ns, &step.name);
        } else {
            step.kind = StepKind::kField;
            TakeQName("a field name", false, &step.ns, &step.name);
        }
        step.end = pos_;
        out_->steps.push_back(std::move(step));
    }

    void ParseBracketStep() {
        PathStep step;
        size_t at = pos_;
        if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // The limit is tested after each digit, so n is at most INT32_MAX before it is
            // multiplied and the 64-bit sum cannot overflow, however many digits follow. Leading
            // zeros are accepted: "[007]" is index 7.
            XMP_Int64 n = 0;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                n = n * 10 + (text_[pos_] - '0');
                if (n > INT32_MAX) {
                    Fail(kXMPErr_BadPath,
                         "index at offset " + std::to_string(at) + " is too large");
                }
                ++pos_;
            }
            // Indexes count from 1, so "[0]" is refused here. An empty "[]" has no digit and fails
            // in the name branch below.
            if (n < 1) {
                Fail(kXMPErr_BadPath, "index must be at least 1");
            }
            step.kind = StepKind::kIndex;
            step.index = static_cast<XMP_Index>(n);
        } else if (text_.substr(pos_, 6) == std::string_view("last()")) {
            // This form is matched before names are tried; otherwise "last" would be read as a
            // name without its prefix and refused.
            pos_ += 6;
            step.kind = StepKind::kLast;
        } else {
            bool qualifier = pos_ < text_.size() && text_[pos_] == '?';
            if (qualifier) {
                ++pos_;
            }
            TakeQName(qualifier ? "a qualifier name" : "a field name or an index", false, &step.ns,
                      &step.name);
            if (pos_ >= text_.size() || text_[pos_] != '=') {
                Fail(kXMPErr_BadPath, "expected '=' at offset " + std::to_string(pos_));
            }
            ++pos_;
            step.value = TakeQuoted();
            // The kind is settled only after the value is read. xml:lang gets a kind of its own,
            // recognised by the interned namespace pointer and the local name together.
            if (!qualifier) {
                step.kind = StepKind::kFieldSelector;
            } else if (step.ns == Registry::Get().XmlURI() && step.name == "lang") {
                step.kind = StepKind::kLangSelector;
            } else {
                step.kind = StepKind::kQualSelector;
            }
        }
        if (pos_ >= text_.size() || text_[pos_] != ']') {
            Fail(kXMPErr_BadPath, "expected ']' at offset " + std::to_string(pos_));
        }
        ++pos_;
        // The end offset includes the closing bracket, so a step's end is where the next one
        // begins.
        step.end = pos_;
        out_->steps.push_back(std::move(step));
    }

    // A value in double or single quotes; the quote doubled stands for itself.
    std::string TakeQuoted() {
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
            Fail(kXMPErr_BadPath, "expected a quoted value at offset " + std::to_string(pos_));
        }
        // The opening quote decides which character closes the value; the other kind of quote is
        // then plain text.
        char quote = text_[pos_++];
        std::string value;
        while (true) {
            if (pos_ >= text_.size()) {
                Fail(kXMPErr_BadPath, "unterminated quoted value");
            }
            char c = text_[pos_++];
            if (c == quote) {
                // One character of lookahead tells a doubled quote from the closing one: 'it''s'
                // gives it's. Any other character after the quote ends the value and is left for
                // the caller.
                if (pos_ < text_.size() && text_[pos_] == quote) {
                    value += quote;
                    ++pos_;
                    continue;
                }
                return value;
            }
            value += c;
        }
    }

    std::string_view text_;
    ParsedPath* out_;
    size_t pos_ = 0;
};

}  // namespace

void PathError(XMP_Int32 id, const char* path, const std::string& reason) {
    throw XMP_Error(id, "bad path '" + std::string(path) + "': " + reason);
}

// The order of the tests matters, since each one relies on the bit set by the one before. Alt-text
// alone gains the alternate bit, then the ordered bit, then the array bit. The final mask drops
// bits that do not describe form or URI.
XMP_OptionBits NormalizeForm(XMP_OptionBits options) {
    if (options & kXMP_PropArrayIsAltText) {
        options |= kXMP_PropArrayIsAlternate;
    }
    if (options & kXMP_PropArrayIsAlternate) {
        options |= kXMP_PropArrayIsOrdered;
    }
    if (options & kXMP_PropArrayIsOrdered) {
        options |= kXMP_PropValueIsArray;
    }
    return options & (kXMP_PropCompositeMask | kXMP_PropValueIsURI);
}

// Only A to Z are folded, independent of the locale, so "x-Default" equals "X-DEFAULT" while bytes
// outside ASCII must match exactly. Different lengths settle the answer at once.
bool SameLang(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

void ParsePath(const char* schemaNS, const char* path, ParsedPath* out) {
    NeedText(schemaNS, "path", "schemaNS");
    NeedText(path, "path", "property path");
    // The schema has to be known before the parser runs, because the first step is compared with
    // it and its error message reads the URI.
    out->schema = Registry::Get().FindRegistered(schemaNS);
    if (!out->schema) {
        throw XMP_Error(kXMPErr_BadSchema, "bad path '" + std::string(path) +
                                               "': unregistered schema namespace '" + schemaNS +
                                               "'");
    }
    // Clearing first lets a caller reuse one ParsedPath for several paths.
    out->steps.clear();
    out->steps.reserve(4);  // most paths have a few steps: one allocation
    Parser(path, out).Run();
}

}  // namespace vxmp
