// The number and separator rules of time, rate and part text.
#include "time/TimeText.hpp"

#include <algorithm>
#include <cstring>

namespace teshtemporalxmp {
namespace detail {

namespace {

// White space as the classic locale sees it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// The sizes are compared first, which keeps memcmp inside the range.
bool TextRange::Equals(const char* literal) const {
    const std::size_t length = std::strlen(literal);
    return Size() == length && std::memcmp(begin, literal, length) == 0;
}

TextRange WholeText(const char* text) {
    if (text == nullptr) {
        return TextRange{"", ""};
    }
    return TextRange{text, text + std::strlen(text)};
}

// An overflowing value gives 0 rather than a clamped one, so callers cannot tell it from a written
// 0.
std::int64_t ReadNumber(TextRange text) {
    const char* p = text.begin;
    while (p != text.end && IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != text.end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The magnitude is gathered unsigned, so that -9223372036854775808 still fits.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t{INT64_MAX};
    std::uint64_t magnitude = 0;
    bool anyDigit = false;
    bool tooLarge = false;
    for (; p != text.end && IsDigit(*p); ++p) {
        anyDigit = true;
        const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
        // Tests magnitude * 10 + digit > limit without overflowing. After 922337203685477580 a 7
        // is accepted, as (limit - 7) / 10 is that same number; an 8 lowers the bound by one and
        // is refused, unless a "-" has raised the limit.
        if (tooLarge || magnitude > (limit - digit) / 10) {
            tooLarge = true;  // keep consuming digits; the value is lost anyway
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!anyDigit || tooLarge) {
        return 0;
    }
    if (negative) {
        // 0 - magnitude in unsigned arithmetic, then back: defined for 2^63 as well.
        return static_cast<std::int64_t>(~magnitude + 1);
    }
    return static_cast<std::int64_t>(magnitude);
}

bool IsWholeNumber(TextRange text) {
    const char* p = text.begin;
    while (p != text.end && IsSpace(*p)) {
        ++p;
    }
    if (p != text.end && (*p == '+' || *p == '-')) {
        ++p;
    }
    const char* digits = p;
    while (p != text.end && IsDigit(*p)) {
        ++p;
    }
    if (p == digits || p != text.end) {
        return false;
    }
    if (p - digits <= 18) {
        return true;  // fits in 64 bits
    }
    // ReadNumber gives 0 for a value out of range as well: only zeros read as 0 themselves.
    return ReadNumber(text) != 0 || std::all_of(digits, p, [](char c) { return c == '0'; });
}

// Either piece may be empty: in "f25" the match is at the first character and the count before it
// has no characters.
const char* FindSingle(TextRange text, char separator) {
    const void* first = std::memchr(text.begin, separator, text.Size());
    if (first == nullptr) {
        return nullptr;
    }
    const char* at = static_cast<const char*>(first);
    // Excludes the separator itself; 0 when it is the last character.
    const std::size_t rest = static_cast<std::size_t>(text.end - at - 1);
    if (std::memchr(at + 1, separator, rest) != nullptr) {
        return nullptr;
    }
    return at;
}

// The buffer needs up to kNumberTextCapacity characters.
std::size_t WriteNumber(char* buffer, std::int64_t value) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        // Negated in unsigned arithmetic, so INT64_MIN becomes 2^63, which has no int64
        // counterpart.
        magnitude = ~magnitude + 1;
    }
    char digits[kNumberTextCapacity];
    std::size_t count = 0;
    // Digits come out lowest first, 250 as "0", "5", "2", and are copied backwards below. The body
    // runs at least once, so 0 still yields a digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t length = 0;
    if (value < 0) {
        buffer[length++] = '-';
    }
    while (count != 0) {
        buffer[length++] = digits[--count];
    }
    return length;
}

}  // namespace detail
}  // namespace teshtemporalxmp
