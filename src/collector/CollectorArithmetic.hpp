// Internal header, not API: the collector's tick arithmetic: the saturating sums, and the
// overlap tests of windows and placements.
#pragma once

#include <cstdint>

#include "time/SaturatingTicks.hpp"

namespace teshtemporalxmp::detail {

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
