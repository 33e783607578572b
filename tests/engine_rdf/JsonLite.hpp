/*
 * Reads a JSON text into a tree of Json values by recursive descent. Read takes one value and
 * throws if anything but whitespace follows it; Value chooses the form by the first character and
 * calls itself for the members of objects and arrays. All steps share one position, which only
 * moves forward, and Peek and Expect pass over whitespace before they look at a character. Errors
 * come out as exceptions, so no partial tree is returned. A reader serves for one Read, since the
 * position then stands at the end of the text.
 */
#pragma once
// Test helper, not API: a small JSON reader for the output of an external tool. Numbers keep
// their text, so that they compare with XMP values as written.

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rdf_test {

// The kind tells which of the other fields is filled. A null that was read also keeps its word in
// text, while a default-made value has an empty text.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    std::string text;  // String, Number and Bool ("true"/"false")
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> fields;  // in document order

    // Searches in document order, so the first of several equal keys is found. The result is
    // nullptr when the key is absent or the value is no object, and it points into fields, so it
    // holds only while they stay unchanged.
    const Json* Find(const std::string& key) const {
        for (const auto& [k, v] : fields) {
            if (k == key) {
                return &v;
            }
        }
        return nullptr;
    }
};

class JsonReader {
  public:
    // Only a reference is kept, so the string has to outlive the reader.
    explicit JsonReader(const std::string& s) : s_(s) {}
    Json Read() {
        Json v = Value();
        Skip();
        if (i_ != s_.size()) {
            throw std::runtime_error("JSON: text after the value");
        }
        return v;
    }

  private:
    void Skip() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) {
            ++i_;
        }
    }
    // Moves to the next character that is not whitespace but does not consume it. After it
    // returns, the position is inside the text, so callers may step over the character with a
    // plain increment.
    char Peek() {
        Skip();
        if (i_ >= s_.size()) {
            throw std::runtime_error("JSON: unexpected end");
        }
        return s_[i_];
    }
    void Expect(char c) {
        if (Peek() != c) {
            throw std::runtime_error(std::string("JSON: expected ") + c + " at " +
                                     std::to_string(i_));
        }
        ++i_;
    }
    // Lead byte first, then six bits in each following byte: 0xE9 gives C3 A9.
    static void Utf8(std::string* out, unsigned cp) {
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    std::string Str() {
        Expect('"');
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // The checked access throws when the text ends right after a backslash.
            c = s_.at(i_++);
            switch (c) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'u': {
                    unsigned cp =
                        static_cast<unsigned>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16));
                    i_ += 4;
                    // Characters above U+FFFF are written as two escapes: D83C and DFAC give
                    // 0x10000 + (0x3C << 10) + 0x3AC = 0x1F3AC. The step of 6 covers the
                    // backslash, the u and four digits.
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
                        const unsigned lo = static_cast<unsigned>(
                            std::strtoul(s_.substr(i_ + 2, 4).c_str(), nullptr, 16));
                        i_ += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    Utf8(&out, cp);
                    break;
                }
                // A quote, a backslash and a slash stand for themselves.
                default:
                    out.push_back(c);
                    break;
            }
        }
        // The loop also stops at the end of the text, and then this throws for the missing quote.
        Expect('"');
        return out;
    }
    Json Value() {
        Json v;
        const char c = Peek();
        if (c == '{') {
            v.kind = Json::Object;
            ++i_;
            // The empty object is settled here because the loop below demands a key first. For the
            // same reason a comma before the closing brace is refused.
            if (Peek() == '}') {
                ++i_;
                return v;
            }
            for (;;) {
                std::string key = Str();
                Expect(':');
                v.fields.emplace_back(std::move(key), Value());
                if (Peek() == ',') {
                    ++i_;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++i_;
            if (Peek() == ']') {
                ++i_;
                return v;
            }
            for (;;) {
                v.items.push_back(Value());
                if (Peek() == ',') {
                    ++i_;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.text = Str();
            return v;
        }
        // What is left is a bare word, taken up to the next delimiter or whitespace. Anything but
        // null, true and false is stored as a Number with its text, so 1.50 stays 1.50.
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string(",]} \n\r\t").find(s_[i_]) == std::string::npos) {
            ++i_;
        }
        v.text = s_.substr(start, i_ - start);
        v.kind = v.text == "null"                          ? Json::Null
                 : (v.text == "true" || v.text == "false") ? Json::Bool
                                                           : Json::Number;
        return v;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace rdf_test
