// Ticks to seconds, time text to ticks and back, and frame-rate text.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <cstring>

#include "time/TickArithmetic.hpp"
#include "time/TimeConversion.hpp"
#include "time/TimeText.hpp"

namespace teshtemporalxmp {

namespace detail {

// Splits the text at its only "f" and the rate at its only "s", then passes the pieces to
// CountToTicks. "100f30000s1001" gives count 100, numerator 30000, denominator 1001. Without a
// single "f" the caller's rate stays as it was, and ReadNumber stops at the first non-digit, so
// "10f25f30" is 10 frames at the caller's rate.
std::int64_t TimeTextToTicks(TextRange text, std::int64_t* numerator, std::int64_t* denominator,
                             std::int64_t ticksPerSecond) {
    // Must come before the number is read, since ReadNumber finds no digit in this word and would
    // give 0.
    if (text.Equals("maximum")) {
        return XMPDocOpsTemporal::TIME_UNSPECIFIED;
    }
    TextRange countText = text;
    if (const char* f = FindSingle(text, 'f')) {
        countText.end = f;
        TextRange rateText{f + 1, text.end};
        // Searched only after the "f". With two "s" nothing is found: the denominator becomes 1
        // and the numerator ends at the first "s".
        if (const char* s = FindSingle(rateText, 's')) {
            *denominator = ReadNumber(TextRange{s + 1, rateText.end});
            rateText.end = s;
        } else {
            *denominator = 1;
        }
        *numerator = ReadNumber(rateText);
    }
    const std::int64_t count = ReadNumber(countText);
    // The rate has been stored through the pointers by now, so the caller gets it even when the
    // result is 0.
    if (ticksPerSecond <= 0) {
        return 0;  // a scale without seconds in it
    }
    // Copies, so that the whole-seconds fallback doesn't reach the caller: "5f0" is five seconds,
    // yet *numerator stays 0.
    std::int64_t n = *numerator;
    std::int64_t d = *denominator;
    if (n == 0) {
        n = d = 1;  // no rate: whole seconds
    }
    // At 254016000000 ticks per second, "100f25" is 100 frames of 10160640000 ticks, or
    // 1016064000000.
    return CountToTicks(count, n, d, ticksPerSecond);
}

namespace {

// A rate's number: whole and above zero (no rate, or a negative one, is a guess).
bool IsRateNumber(TextRange text) {
    // Both tests are needed: ReadNumber alone would take "25x" as 25, and IsWholeNumber alone
    // would let "0" and "-25" through.
    return IsWholeNumber(text) && ReadNumber(text) > 0;
}

// "f" numerator, optionally "s" denominator, from the "f" on.
bool RateSuffixReads(TextRange rate) {
    if (rate.Empty() || *rate.begin != 'f') {
        return false;
    }
    const TextRange numbers{rate.begin + 1, rate.end};
    // A second "s" also gives null here; the text then fails below, because "s" is no part of a
    // number.
    if (const char* s = FindSingle(numbers, 's')) {
        return IsRateNumber(TextRange{numbers.begin, s}) &&
               IsRateNumber(TextRange{s + 1, rate.end});
    }
    return IsRateNumber(numbers);
}

}  // namespace

// Stricter than TimeTextToTicks, which turns a malformed piece into 0 or a default where this
// answers false.
bool TimeTextReads(TextRange text) {
    // Most stored times are bare counts of frames: digits that fit in 64 bits.
    const char* p = text.begin;
    while (p != text.end && *p >= '0' && *p <= '9') {
        ++p;
    }
    // The largest value of 18 digits is below INT64_MAX, so no range check is needed; longer runs
    // of digits go through IsWholeNumber.
    if (p == text.end && !text.Empty() && text.Size() <= 18) {
        return true;
    }
    if (text.Equals("maximum")) {
        return true;
    }
    const char* f = FindSingle(text, 'f');
    if (f == nullptr) {
        return std::memchr(text.begin, 'f', text.Size()) == nullptr && IsWholeNumber(text);
    }
    // The second range keeps its "f", which RateSuffixReads expects as the first character.
    return IsWholeNumber(TextRange{text.begin, f}) && RateSuffixReads(TextRange{f, text.end});
}

// Takes "25" and "f25" but not "10f25", although ParseExternalFrameRateString would read a rate
// from the last.
bool RateTextReads(TextRange text) {
    const char* f = FindSingle(text, 'f');
    if (f == nullptr) {
        return std::memchr(text.begin, 'f', text.Size()) == nullptr && IsRateNumber(text);
    }
    return f == text.begin && RateSuffixReads(text);
}

std::size_t WriteRateText(char* buffer, std::int64_t numerator, std::int64_t denominator) {
    std::size_t length = 0;
    buffer[length++] = 'f';
    length += WriteNumber(buffer + length, numerator);
    // A denominator of 1 is left out; the readers put 1 back when there is no "s".
    if (denominator != 1) {
        buffer[length++] = 's';
        length += WriteNumber(buffer + length, denominator);
    }
    return length;
}

std::size_t WriteTimeText(char* buffer, std::int64_t ticks, std::int64_t numerator,
                          std::int64_t denominator, std::int64_t ticksPerSecond,
                          bool appendFrameRate) {
    // Neither this word nor "0" gets a rate, even with appendFrameRate: "maximum" is recognised
    // only when it is the whole text, and zero is the same time at any rate.
    if (ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        std::memcpy(buffer, "maximum", 7);
        return 7;
    }
    if (ticks == 0) {
        buffer[0] = '0';
        return 1;
    }
    std::int64_t count = 0;
    if (ticksPerSecond > 0) {
        std::int64_t n = numerator;
        std::int64_t d = denominator;
        // TicksToCount divides by both numbers, so a zero in either one switches to whole seconds.
        if (n == 0 || d == 0) {
            n = d = 1;  // no rate: whole seconds
        }
        count = TicksToCount(ticks, n, d, ticksPerSecond);
    }
    std::size_t length = WriteNumber(buffer, count);
    if (appendFrameRate) {
        // Appends the rate as given, not the fallback: five seconds at 0/1 becomes "5f0", which
        // TimeTextToTicks reads as five seconds again.
        length += WriteRateText(buffer + length, numerator, denominator);
    }
    return length;
}

}  // namespace detail

// TIME_UNSPECIFIED gets no special treatment and comes out as a large finite number.
double XMPDocOpsTemporal::ConvertTicksToSeconds(std::int64_t ticks) {
    // The one place a time becomes floating point.
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

std::int64_t XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(const char* timeString,
                                                                 std::int64_t frameRateNumerator,
                                                                 std::int64_t frameRateDenominator,
                                                                 std::int64_t ticksPerSecond) {
    // The addresses are those of this call's own parameters, so a rate in the text is used but not
    // reported back.
    return detail::TimeTextToTicks(detail::WholeText(timeString), &frameRateNumerator,
                                   &frameRateDenominator, ticksPerSecond);
}

std::int64_t XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(const char* timeString,
                                                                 std::int64_t* frameRateNumerator,
                                                                 std::int64_t* frameRateDenominator,
                                                                 std::int64_t ticksPerSecond) {
    std::int64_t numerator = 1;
    std::int64_t denominator = 1;
    // A null pointer is replaced by a local 1, so a bare count with both null is in whole seconds.
    std::int64_t* n = frameRateNumerator != nullptr ? frameRateNumerator : &numerator;
    std::int64_t* d = frameRateDenominator != nullptr ? frameRateDenominator : &denominator;
    return detail::TimeTextToTicks(detail::WholeText(timeString), n, d, ticksPerSecond);
}

void XMPDocOpsTemporal::ConvertTicksToExternalTimeString(std::string* out, std::int64_t ticks,
                                                         std::int64_t frameRateNumerator,
                                                         std::int64_t frameRateDenominator,
                                                         std::int64_t ticksPerSecond,
                                                         bool appendFrameRate) {
    if (out == nullptr) {
        return;
    }
    char buffer[detail::kTimeTextCapacity];
    const std::size_t length = detail::WriteTimeText(
        buffer, ticks, frameRateNumerator, frameRateDenominator, ticksPerSecond, appendFrameRate);
    // The buffer has no terminator, so the length must go with it.
    out->assign(buffer, length);
}

void XMPDocOpsTemporal::CreateExternalFrameRateString(std::string* out, std::int64_t numerator,
                                                      std::int64_t denominator) {
    if (out == nullptr) {
        return;
    }
    char buffer[detail::kRateTextCapacity];
    out->assign(buffer, detail::WriteRateText(buffer, numerator, denominator));
}

// A null pointer counts as empty text, which is not readable.
bool XMPDocOpsTemporal::IsExternalTimeStringReadable(const char* timeString) {
    return detail::TimeTextReads(detail::WholeText(timeString));
}

bool XMPDocOpsTemporal::IsExternalFrameRateStringReadable(const char* frameRateString) {
    return detail::RateTextReads(detail::WholeText(frameRateString));
}

// Reports no failure: an unreadable number becomes 0, so null or empty text gives 0/1, while
// "f30000s1001" gives 30000/1001.
void XMPDocOpsTemporal::ParseExternalFrameRateString(const char* frameRateString,
                                                     std::int64_t* numerator,
                                                     std::int64_t* denominator) {
    using detail::ReadNumber;
    using detail::TextRange;
    const TextRange text = detail::WholeText(frameRateString);
    std::int64_t n = 1;
    std::int64_t d = 1;
    if (const char* f = detail::FindSingle(text, 'f')) {
        // Whatever precedes the "f" is ignored.
        const TextRange rate{f + 1, text.end};
        if (const char* s = detail::FindSingle(rate, 's')) {
            n = ReadNumber(TextRange{rate.begin, s});
            d = ReadNumber(TextRange{s + 1, rate.end});
        } else {
            n = ReadNumber(rate);
        }
    } else {
        // Reached with no "f" or with several; "24" gives 24/1.
        n = ReadNumber(text);
    }
    if (numerator != nullptr) {
        *numerator = n;
    }
    if (denominator != nullptr) {
        *denominator = d;
    }
}

}  // namespace teshtemporalxmp
