// Internal header, not API: the number and separator rules shared by time, rate and part text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace teshtemporalxmp {
namespace detail {

// A piece of a caller's text, [begin, end); never owns, never terminated.
struct TextRange {
    const char* begin;
    const char* end;

    std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
    bool Empty() const { return begin == end; }
    bool Equals(const char* literal) const;
};

// The whole of a terminated text; a null pointer is the empty text.
TextRange WholeText(const char* text);

// The whole of a view; an empty one (whose data may be null) is "", as the scanners take no
// null pointer.
inline TextRange RangeOf(std::string_view text) {
    return text.empty() ? TextRange{"", ""} : TextRange{text.data(), text.data() + text.size()};
}

// Reads a signed decimal number as formatted int64 extraction does: leading white space,
// one optional "+" or "-", then digits up to the first other character. No digit, or a
// value outside the int64 range, reads 0. " -12x" is -12; "0x10" is 0; "+-1" is 0.
std::int64_t ReadNumber(TextRange text);

// Whether the text is one number and nothing else, as ReadNumber reads it: white space, an
// optional sign, at least one digit, a value in the int64 range.
bool IsWholeNumber(TextRange text);

// Where the separator splits the text into exactly two pieces: the position of its only
// occurrence, or null when it occurs never or more than once.
const char* FindSingle(TextRange text, char separator);

// Long enough for "-9223372036854775808".
constexpr std::size_t kNumberTextCapacity = 20;

// Writes plain decimal, "-" for negatives, no padding; returns the length. No terminator.
std::size_t WriteNumber(char* buffer, std::int64_t value);

}  // namespace detail
}  // namespace teshtemporalxmp
