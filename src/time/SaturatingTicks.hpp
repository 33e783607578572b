// Internal header, not API: sums, differences and scalings of ticks that saturate. Every
// result is clamped to -INT64_MAX..INT64_MAX, so a time past the last tick is
// TIME_UNSPECIFIED (an open end), never a wrapped value, and every result can be negated.
#pragma once

#include <cmath>
#include <cstdint>

namespace teshtemporalxmp::detail {

inline std::int64_t Saturate(__int128 v) {
    if (v > INT64_MAX) {
        return INT64_MAX;
    }
    if (v < -INT64_MAX) {
        return -INT64_MAX;
    }
    return static_cast<std::int64_t>(v);
}

inline std::int64_t Add(std::int64_t a, std::int64_t b) {
    return Saturate(static_cast<__int128>(a) + b);
}

inline std::int64_t Sub(std::int64_t a, std::int64_t b) {
    return Saturate(static_cast<__int128>(a) - b);
}

inline std::int64_t Negate(std::int64_t a) {
    return Saturate(-static_cast<__int128>(a));
}

// A double number of ticks, truncated toward zero. 2^63 and beyond (and infinity) saturate;
// NaN, which only 0 x an infinite scale gives, is 0.
inline std::int64_t TruncateToTicks(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    if (v <= -9223372036854775808.0) {
        return -INT64_MAX;
    }
    return static_cast<std::int64_t>(v);
}

// x ticks stretched by scale: x itself when the scale is exactly 1.0 (the one place a double
// is compared exactly: an unscaled placement maps in integer ticks), else x x scale in double.
inline std::int64_t Stretch(std::int64_t x, double scale) {
    if (scale == 1.0) {
        return x;
    }
    return TruncateToTicks(static_cast<double>(x) * scale);
}

}  // namespace teshtemporalxmp::detail
