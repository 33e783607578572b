// Internal header, not API: the collector's tick arithmetic. Every result is clamped to
// -INT64_MAX..INT64_MAX, so a time past the last tick is TIME_UNSPECIFIED (an open end) and
// every result can be negated.
#pragma once

#include <cmath>
#include <cstdint>

namespace teshtemporalxmp::detail {

constexpr std::int64_t kOpenEnd = INT64_MAX;  // TIME_UNSPECIFIED

inline std::int64_t Saturate(__int128 v) {
    if (v > kOpenEnd) {
        return kOpenEnd;
    }
    if (v < -kOpenEnd) {
        return -kOpenEnd;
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
        return kOpenEnd;
    }
    if (v <= -9223372036854775808.0) {
        return -kOpenEnd;
    }
    return static_cast<std::int64_t>(v);
}

// x ticks stretched by scale: x itself when the scale is exactly 1.0 (the one place a double
// is compared exactly: an unscaled level maps in integer ticks), else x x scale in double.
inline std::int64_t Stretch(std::int64_t x, double scale) {
    if (scale == 1.0) {
        return x;
    }
    return TruncateToTicks(static_cast<double>(x) * scale);
}

// An interval given by two ends, for the overlap tests: equal ends count as one tick long,
// and the smaller end comes first.
struct Span {
    std::int64_t lower;
    std::int64_t upper;
};

inline Span WidenAndOrder(std::int64_t a, std::int64_t b) {
    if (a == b) {
        b = Add(a, 1);
    }
    return a < b ? Span{a, b} : Span{b, a};
}

// Strict on both sides: [a, b) meets [c, d) when b > c and a < d.
inline bool Meets(const Span& s, std::int64_t lower, std::int64_t upper) {
    return s.upper > lower && s.lower < upper;
}

}  // namespace teshtemporalxmp::detail
