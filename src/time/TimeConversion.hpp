// Internal header, not API: time text to ticks and back over text ranges and stack buffers,
// shared by the time-string and part-string members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "time/TimeText.hpp"

namespace teshtemporalxmp {
namespace detail {

// Reads a time text. *numerator and *denominator hold the rate of a bare count and receive
// the rate the text carries, if any (denominator 1 when it gives none).
std::int64_t TimeTextToTicks(TextRange text, std::int64_t* numerator, std::int64_t* denominator,
                             std::int64_t ticksPerSecond);

// Whether a time or a rate text reads as it stands, no default taken for a part of it: see
// IsExternalTimeStringReadable and IsExternalFrameRateStringReadable.
bool TimeTextReads(TextRange text);
bool RateTextReads(TextRange text);

// "f", numerator, "s", denominator: at most this many characters.
constexpr std::size_t kRateTextCapacity = 2 + 2 * kNumberTextCapacity;
// A count and a rate.
constexpr std::size_t kTimeTextCapacity = kNumberTextCapacity + kRateTextCapacity;

// Writes the rate text ("f25", "f30000s1001"); returns its length. No terminator.
std::size_t WriteRateText(char* buffer, std::int64_t numerator, std::int64_t denominator);

// Writes the time text of ticks ("maximum", "0", "100f25"); returns its length.
std::size_t WriteTimeText(char* buffer, std::int64_t ticks, std::int64_t numerator,
                          std::int64_t denominator, std::int64_t ticksPerSecond,
                          bool appendFrameRate);

}  // namespace detail
}  // namespace teshtemporalxmp
