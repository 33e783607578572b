// Counts at a frame rate to ticks and back. Each conversion runs its int64 steps with every
// product, sum and quotient checked; when one would overflow or divide by zero, the exact
// value is computed in unsigned __int128 instead and clamped to -INT64_MAX..INT64_MAX.
#include "time/TickArithmetic.hpp"

namespace teshtemporalxmp {
namespace detail {

namespace {

using Wide = unsigned __int128;

constexpr Wide kWideMax = ~Wide{0};

// a / b toward zero; false where that is undefined (b is 0, or INT64_MIN / -1).
bool Divide(std::int64_t a, std::int64_t b, std::int64_t* quotient) {
    if (b == 0 || (a == INT64_MIN && b == -1)) {
        return false;
    }
    *quotient = a / b;
    return true;
}

std::uint64_t Magnitude(std::int64_t value) {
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    return value < 0 ? ~bits + 1 : bits;
}

// numerator / divisor to the nearest whole number, halves up (away from zero, as both are
// magnitudes). divisor is not 0.
Wide DivideNearest(Wide numerator, Wide divisor) {
    const Wide quotient = numerator / divisor;
    const Wide remainder = numerator % divisor;
    return remainder >= divisor - remainder ? quotient + 1 : quotient;
}

std::int64_t Signed(Wide magnitude, bool negative) {
    const std::int64_t clamped =
        magnitude > static_cast<Wide>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(magnitude);
    return negative ? -clamped : clamped;
}

// count * denominator * ticksPerSecond / numerator, exact.
std::int64_t ExactTicks(std::int64_t count, std::int64_t numerator, std::int64_t denominator,
                        std::int64_t ticksPerSecond) {
    const bool negative = ((count < 0) != (numerator < 0)) != (denominator < 0);
    const Wide scaled = Wide{Magnitude(count)} * Magnitude(ticksPerSecond);  // below 2^126
    const Wide den = Magnitude(denominator);
    if (den != 0 && scaled > kWideMax / den) {
        return Signed(kWideMax, negative);  // at least 2^128 / 2^63 ticks
    }
    return Signed(DivideNearest(scaled * den, Magnitude(numerator)), negative);
}

// ticks * numerator / (denominator * ticksPerSecond), exact; both products stay below 2^126.
std::int64_t ExactCount(std::int64_t ticks, std::int64_t numerator, std::int64_t denominator,
                        std::int64_t ticksPerSecond) {
    const bool negative = ((ticks < 0) != (numerator < 0)) != (denominator < 0);
    const Wide scaled = Wide{Magnitude(ticks)} * Magnitude(numerator);
    const Wide frameScale = Wide{Magnitude(denominator)} * Magnitude(ticksPerSecond);
    return Signed(DivideNearest(scaled, frameScale), negative);
}

bool StepwiseCountToTicks(std::int64_t count, std::int64_t n, std::int64_t d, std::int64_t c,
                          std::int64_t* result) {
    if (count == INT64_MIN) {
        return false;  // its magnitude is not an int64
    }
    const bool negative = count < 0;
    const std::int64_t v = negative ? -count : count;

    // A rate that divides the tick scale becomes a whole number of ticks per frame.
    if (c == n) {
        c = n = 1;
    } else if (n != 1 && c != 1 && c % n == 0) {
        c /= n;
        n = 1;
    }
    // c is not 0 here: the scale, 1, or the scale over one of its divisors.
    if (v > INT64_MAX / c) {
        // Large counts: ticks per frame to the nearest tick, so the product fits longer.
        std::int64_t sum = 0;
        if (__builtin_add_overflow(n / 2, c, &sum) || !Divide(sum, n, &c)) {
            return false;
        }
        n = 1;
    }
    std::int64_t p = 0;
    if (__builtin_mul_overflow(v, c, &p) || __builtin_mul_overflow(p, d, &p)) {
        return false;
    }
    if (n != c && n != 1) {
        // Half a frame's worth, for rounding to the nearest tick; skipped where it would
        // overflow. A negative half has its bound above INT64_MAX, so it is always added.
        const std::int64_t half = n / 2;
        if (half >= 0) {
            if (p < INT64_MAX - half) {
                p += half;
            }
        } else if (__builtin_add_overflow(p, half, &p)) {
            return false;
        }
    }
    std::int64_t ticks = 0;
    if (!Divide(p, n, &ticks) || (negative && ticks == INT64_MIN)) {
        return false;
    }
    *result = negative ? -ticks : ticks;
    return true;
}

bool StepwiseTicksToCount(std::int64_t ticks, std::int64_t n, std::int64_t d, std::int64_t c,
                          std::int64_t* result) {
    if (ticks == INT64_MIN) {
        return false;
    }
    // Unlike the reading direction, a scale of 1 still reduces.
    if (n == c) {
        c = n = 1;
    } else if (n != 1 && c % n == 0) {
        c /= n;
        n = 1;
    }
    const bool negative = ticks < 0;
    std::int64_t t = negative ? -ticks : ticks;

    // Half a frame in whole ticks, rounded down, so that halves go away from zero; not
    // added where it would overflow (9223372036854775806 at 25/1 is 907755026 frames).
    std::int64_t frameScale = 0;
    std::int64_t half = 0;
    if (__builtin_mul_overflow(d, c, &frameScale) || !Divide(frameScale, n, &half)) {
        return false;
    }
    half /= 2;
    if (frameScale != 1) {
        if (half >= 0) {
            if (t < INT64_MAX - half) {
                t += half;
            }
        } else if (__builtin_add_overflow(t, half, &t)) {
            return false;
        }
    }

    std::int64_t frames = 0;
    if (t < INT64_MAX / n) {
        std::int64_t scaled = 0;
        if (__builtin_mul_overflow(t, n, &scaled) || !Divide(scaled, d, &frames) ||
            !Divide(frames, c, &frames)) {
            return false;
        }
    } else {
        // Near the range's end: divide by the frame length in whole ticks instead.
        std::int64_t sum = 0;
        std::int64_t frameTicks = 0;
        if (__builtin_add_overflow(n / 2, c, &sum) || !Divide(sum, n, &frameTicks) ||
            !Divide(t, frameTicks, &frames) || !Divide(frames, d, &frames)) {
            return false;
        }
    }
    if (negative && frames == INT64_MIN) {
        return false;
    }
    *result = negative ? -frames : frames;
    return true;
}

}  // namespace

std::int64_t CountToTicks(std::int64_t count, std::int64_t numerator, std::int64_t denominator,
                          std::int64_t ticksPerSecond) {
    std::int64_t ticks = 0;
    if (StepwiseCountToTicks(count, numerator, denominator, ticksPerSecond, &ticks)) {
        return ticks;
    }
    return ExactTicks(count, numerator, denominator, ticksPerSecond);
}

std::int64_t TicksToCount(std::int64_t ticks, std::int64_t numerator, std::int64_t denominator,
                          std::int64_t ticksPerSecond) {
    std::int64_t count = 0;
    if (StepwiseTicksToCount(ticks, numerator, denominator, ticksPerSecond, &count)) {
        return count;
    }
    return ExactCount(ticks, numerator, denominator, ticksPerSecond);
}

std::int64_t ClampedDifference(std::int64_t end, std::int64_t start) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(end, start, &difference)) {
        return end > start ? INT64_MAX : -INT64_MAX;
    }
    return difference;
}

}  // namespace detail
}  // namespace teshtemporalxmp
