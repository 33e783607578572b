// Internal header, not API: counts at a frame rate to ticks and back, overflow decided.
#pragma once

#include <cstdint>

namespace teshtemporalxmp {
namespace detail {

// count frames at numerator/denominator frames per second, in ticks (ticksPerSecond to
// the second): to the nearest tick, halves away from zero. The rate must already be
// usable (numerator not 0) and ticksPerSecond positive.
std::int64_t CountToTicks(std::int64_t count, std::int64_t numerator, std::int64_t denominator,
                          std::int64_t ticksPerSecond);

// ticks as a whole number of frames at numerator/denominator, to the nearest frame by
// adding half a frame (in whole ticks, rounded down) to the magnitude. Numerator and
// denominator must not be 0, ticksPerSecond positive.
std::int64_t TicksToCount(std::int64_t ticks, std::int64_t numerator, std::int64_t denominator,
                          std::int64_t ticksPerSecond);

// end - start; a difference that overflows is clamped to -INT64_MAX or INT64_MAX.
std::int64_t ClampedDifference(std::int64_t end, std::int64_t start);

}  // namespace detail
}  // namespace teshtemporalxmp
