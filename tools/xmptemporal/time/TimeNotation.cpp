/*
 * Converts between ticks and the written forms of time: decimal seconds, milliseconds, frame or
 * sample counts and timecode labels. The tick and frame conversions multiply in 128-bit integers
 * and clamp on the way back to 64 bits. TicksOfFrame and FrameOf form a pair, as do Label and
 * Parse of TimecodeCounter. TimeWriter settles notation, rate and counter in its constructor,
 * after which Write and WriteLength only format.
 */
#include "time/TimeNotation.hpp"

#include <cctype>
#include <cstdio>
#include <limits>
#include <numeric>
#include <regex>

#include "cli/Errors.hpp"
#include "cli/NamedValues.hpp"

namespace xmptemporal {

namespace {

using detail::ReadDigits;
using Wide = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t Saturated(Wide v) {
    return v > kMax ? kMax : v < kMin ? kMin : static_cast<std::int64_t>(v);
}

// Floor of a / b for b > 0.
Wide FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    // C++ division truncates toward zero: -7 / 2 is -3 with remainder -1, so the floor is one
    // lower, -4.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// a / b to the nearest whole number, halves away from zero, for b > 0.
Wide RoundDiv(Wide a, Wide b) {
    return a < 0 ? -((-a + b / 2) / b) : (a + b / 2) / b;
}

// a x b, or the saturated sign of the product when it leaves __int128.
Wide MulSat(Wide a, Wide b) {
    Wide r;
    if (__builtin_mul_overflow(a, b, &r)) {
        const bool negative = (a < 0) != (b < 0);
        // These products are near 2^126, which leaves RoundDiv room to add half a divisor. Divided
        // by a 64-bit rate they still lie at or past the 64-bit limits, so Saturated returns the
        // limit of the right sign.
        return negative ? Wide(kMin) * Wide(kMax) : Wide(kMax) * Wide(kMax);
    }
    return r;
}

// "I" or "I.F" as the rational value / scale, scale a power of ten; false for other text.
bool Decimal(const std::string& s, std::int64_t* value, std::int64_t* scale) {
    const std::size_t dot = s.find('.');
    std::int64_t whole = 0;
    if (dot == std::string::npos) {
        *scale = 1;
        return ReadDigits(s, 0, s.size(), value);
    }
    const std::size_t fracDigits = s.size() - dot - 1;
    std::int64_t frac = 0;
    // Digits are needed on both sides of the point, so .5 and 2. are refused. Six whole and twelve
    // fraction digits keep whole * p + frac below 10^18. 29.5 comes out as 295 with scale 10.
    if (!ReadDigits(s, 0, dot, &whole) || !ReadDigits(s, dot + 1, s.size(), &frac) ||
        fracDigits > 12 || whole > 999999) {
        return false;
    }
    std::int64_t p = 1;
    for (std::size_t i = 0; i < fracDigits; ++i) {
        p *= 10;
    }
    *value = whole * p + frac;
    *scale = p;
    return true;
}

std::string Padded(std::int64_t v, int width) {
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

}  // namespace

Rate Reduced(std::int64_t num, std::int64_t den) {
    if (num > 0 && den > 0) {
        // Lowest terms let 60000/2002 reach TimecodeCounter as 30000/1001, the form it tests for.
        const std::int64_t g = std::gcd(num, den);
        return Rate{num / g, den / g};
    }
    return Rate{num, den};
}

std::string RateText(Rate rate) {
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

Rate ParseRate(const std::string& text) {
    std::int64_t num = 0;
    std::int64_t den = 1;
    const std::size_t slash = text.find('/');
    bool ok;
    if (slash != std::string::npos) {
        ok = ReadDigits(text, 0, slash, &num) && ReadDigits(text, slash + 1, text.size(), &den);
    } else {
        // The NTSC family is written in decimals that only approximate x000/1001.
        static const struct {
            const char* text;
            std::int64_t num;
        } kNtsc[] = {{"23.976", 24000}, {"23.98", 24000}, {"29.97", 30000},
                     {"47.952", 48000}, {"59.94", 60000}, {"119.88", 120000}};
        for (const auto& n : kNtsc) {
            // The match is on the exact text and comes first, since 29.97 read as a decimal would
            // be 2997/100, a rate that drop-frame counting does not accept.
            if (text == n.text) {
                return Rate{n.num, 1001};
            }
        }
        ok = Decimal(text, &num, &den);
    }
    const Rate rate = Reduced(num, den);
    if (!ok || !rate.Usable()) {
        throw UsageError("bad rate '" + text +
                         "': give frames a second as N or N/D (25, 30000/1001)");
    }
    return rate;
}

std::int64_t ParseLength(const std::string& text) {
    std::string number = text;
    std::int64_t unit = XMPDocOpsTemporal::kTicksPerSecond;
    auto cut = [&](const char* suffix, std::int64_t ticks) {
        const std::string s(suffix);
        if (number.size() > s.size() &&
            number.compare(number.size() - s.size(), s.size(), s) == 0) {
            number.resize(number.size() - s.size());
            unit = ticks;
            return true;
        }
        return false;
    };
    // ms is tried before s because 500ms ends in s too and would leave 500m. Only the first
    // matching suffix is cut; with none, the number is in seconds.
    cut("ms", XMPDocOpsTemporal::kTicksPerSecond / 1000) ||
        cut("s", XMPDocOpsTemporal::kTicksPerSecond) || cut("t", 1);
    std::int64_t value = 0;
    std::int64_t scale = 1;
    if (!Decimal(number, &value, &scale)) {
        throw UsageError("bad length '" + text +
                         "': give seconds (2, 0.5), milliseconds (500ms) or ticks (3600t)");
    }
    // A fraction of a tick is rounded: 1.5t is value 15 with scale 10 and gives 2.
    const Wide ticks = RoundDiv(Wide(value) * unit, scale);
    if (ticks > kMax - 1) {
        throw UsageError("bad length '" + text + "': too long");
    }
    return static_cast<std::int64_t>(ticks);
}

std::int64_t FrameOf(std::int64_t ticks, Rate rate) {
    // floor((ticks + 1/2) x num / (den x tps)), doubled to stay whole.
    const Wide top = MulSat(Wide(2) * ticks + 1, rate.num);
    const Wide bottom = Wide(2) * rate.den * XMPDocOpsTemporal::kTicksPerSecond;
    return Saturated(FloorDiv(top, bottom));
}

std::int64_t TicksOfFrame(std::int64_t frame, Rate rate) {
    return Saturated(
        RoundDiv(MulSat(MulSat(frame, rate.den), XMPDocOpsTemporal::kTicksPerSecond), rate.num));
}

std::int64_t RoundedUnits(std::int64_t ticks, std::int64_t unitsPerSecond) {
    return Saturated(RoundDiv(Wide(ticks) * unitsPerSecond, XMPDocOpsTemporal::kTicksPerSecond));
}

std::string SecondsText(std::int64_t ticks) {
    // Rounding to microseconds comes before the split, so a carry reaches the seconds. The sign is
    // printed apart because -0.5 s has zero whole seconds, which could not show it.
    const Wide micro = RoundDiv(Wide(ticks) * 1000000, XMPDocOpsTemporal::kTicksPerSecond);
    const Wide magnitude = micro < 0 ? -micro : micro;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%06lld", micro < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 1000000),
                  static_cast<long long>(magnitude % 1000000));
    return buf;
}

std::int64_t EndOf(std::int64_t start, std::int64_t duration) {
    if (duration == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return XMPDocOpsTemporal::TIME_UNSPECIFIED;
    }
    return Saturated(Wide(start) + duration);
}

TimecodeCounter::TimecodeCounter(Rate rate, bool dropFrame) : fps_(1), drop_(0) {
    if (rate.Usable()) {
        // Labels count whole frames a second: 30000/1001 gives 30. The minimum of 1 covers rates
        // below one half, which round to 0 and would make Label divide by zero.
        fps_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(RoundDiv(rate.num, rate.den)));
    }
    if (dropFrame) {
        if (rate == Rate{30000, 1001}) {
            drop_ = 2;
        } else if (rate == Rate{60000, 1001}) {
            drop_ = 4;
        } else {
            throw UsageError("drop-frame timecode needs a rate of 30000/1001 or 60000/1001, not " +
                             RateText(rate));
        }
    }
}

std::string TimecodeCounter::Label(std::int64_t frame) const {
    const bool negative = frame < 0;
    // Widened before negating, since the smallest 64-bit value has no positive counterpart.
    Wide f = negative ? -Wide(frame) : Wide(frame);
    if (drop_ != 0) {
        // Ten minutes hold one full minute and nine shortened ones, 17982 frames at 30 a second.
        // The skipped labels are added back to get a plain count: frame 1800 leaves rest 1800, and
        // (1800 - 2) / 1798 = 1 shortened minute has begun, so f becomes 1802 and the label
        // 00:01:00;02.
        const Wide perMinute = 60 * fps_ - drop_;
        const Wide perTenMinutes = 600 * fps_ - 9 * drop_;
        const Wide tens = f / perTenMinutes;
        const Wide rest = f % perTenMinutes;
        f += 9 * drop_ * tens;
        if (rest > drop_) {
            f += drop_ * ((rest - drop_) / perMinute);
        }
    }
    const Wide perHour = Wide(3600) * fps_;
    const std::int64_t hours = Saturated(f / perHour);
    const Wide inHour = f % perHour;
    const auto minutes = static_cast<std::int64_t>(inHour / (60 * fps_));
    const auto seconds = static_cast<std::int64_t>(inHour / fps_ % 60);
    const auto frames = static_cast<std::int64_t>(inHour % fps_);
    // Two digits at least, and three from 101 frames a second on, where the highest frame number
    // is 100.
    const int frameWidth = std::max<int>(2, static_cast<int>(std::to_string(fps_ - 1).size()));
    return (negative ? "-" : "") + Padded(hours, 2) + ":" + Padded(minutes, 2) + ":" +
           Padded(seconds, 2) + (drop_ != 0 ? ";" : ":") + Padded(frames, frameWidth);
}

bool TimecodeCounter::Parse(const std::string& label, std::int64_t* frame, std::string* why) const {
    const bool negative = !label.empty() && label[0] == '-';
    const std::size_t from = negative ? 1 : 0;
    const std::size_t c1 = label.find(':', from);
    const std::size_t c2 = c1 == std::string::npos ? c1 : label.find(':', c1 + 1);
    const std::size_t c3 = c2 == std::string::npos ? c2 : label.find_first_of(":;", c2 + 1);
    std::int64_t h = 0, m = 0, s = 0, ff = 0;
    // The distances of 3 between separators hold minutes and seconds to two digits; hours and
    // frames may be longer. c3 is tested first because it is npos whenever an earlier separator is
    // absent.
    if (c3 == std::string::npos || !ReadDigits(label, from, c1, &h) ||
        !ReadDigits(label, c1 + 1, c2, &m) || !ReadDigits(label, c2 + 1, c3, &s) ||
        !ReadDigits(label, c3 + 1, label.size(), &ff) || c2 - c1 != 3 || c3 - c2 != 3) {
        *why = "not a timecode HH:MM:SS:FF";
        return false;
    }
    if (m > 59 || s > 59 || ff >= fps_) {
        *why = "minutes and seconds go to 59, frames to " + std::to_string(fps_ - 1);
        return false;
    }
    // At 30000/1001, 00:01:00;00 and 00:01:00;01 name no frame, while 00:10:00;00 does.
    if (drop_ != 0 && s == 0 && m % 10 != 0 && ff < drop_) {
        *why = "drop-frame labels skip frames 0 to " + std::to_string(drop_ - 1) +
               " at the start of each minute but every tenth";
        return false;
    }
    if (h > 1000000) {
        *why = "too many hours";
        return false;
    }
    const std::int64_t minutes = h * 60 + m;
    std::int64_t f = (minutes * 60 + s) * fps_ + ff;
    // Takes out the labels skipped so far, the inverse of Label: 00:10:00;00 is 18000 - 2 * (10 -
    // 1) = 17982.
    f -= drop_ * (minutes - minutes / 10);
    *frame = negative ? -f : f;
    return true;
}

namespace {

constexpr detail::NamedValue<TimeNotation> kNotations[] = {
    {TimeNotation::Seconds, "seconds"}, {TimeNotation::Milliseconds, "ms"},
    {TimeNotation::Ticks, "ticks"},     {TimeNotation::Frames, "frames"},
    {TimeNotation::Samples, "samples"}, {TimeNotation::Timecode, "timecode"}};

}  // namespace

bool LooksLikeTimecode(const std::string& text) {
    // Checks the shape only: 00:99:00:00 matches and is left for Parse to refuse. The pattern is
    // built once, on first use.
    static const std::regex kTimecode("-?[0-9]+:[0-9]{2}:[0-9]{2}[:;][0-9]+");
    return std::regex_match(text, kTimecode);
}

const char* NotationName(TimeNotation n) {
    return detail::NameIn(kNotations, n);
}

std::vector<std::string> NotationNames() {
    return detail::NamesIn(kNotations);
}

bool NotationFromName(const std::string& name, TimeNotation* n) {
    return detail::ValueIn(kNotations, name, n);
}

bool NotationNeedsRate(TimeNotation n) {
    return n == TimeNotation::Frames || n == TimeNotation::Samples || n == TimeNotation::Timecode;
}

// A usable rate in the options outranks the track's. counter_ starts as a placeholder and gets its
// real rate only for timecode; the other notations return before that, so a start timecode has no
// effect on them.
TimeWriter::TimeWriter(const TimeOptions& options, Rate trackRate, const std::string& where)
    : notation_(options.notation),
      rate_(options.rate.Usable() ? options.rate : trackRate),
      counter_(Rate{}, false) {
    if (!NotationNeedsRate(notation_)) {
        return;
    }
    if (!rate_.Usable()) {
        throw InputError(where + " has no frame rate; give one with --rate for --time " +
                         NotationName(notation_));
    }
    if (notation_ != TimeNotation::Timecode) {
        return;
    }
    try {
        counter_ = TimecodeCounter(rate_, options.dropFrame);
    } catch (const UsageError& e) {
        throw InputError(where + ": " + e.what());
    }
    std::string why;
    if (!options.startTimecode.empty() &&
        !counter_.Parse(options.startTimecode, &startFrame_, &why)) {
        throw InputError("--start-timecode '" + options.startTimecode + "' at " + RateText(rate_) +
                         " for " + where + ": " + why);
    }
}

std::string TimeWriter::Write(std::int64_t ticks) const {
    if (notation_ == TimeNotation::Timecode) {
        // With a start timecode of 01:00:00:00 at 25/1, startFrame_ is 90000, so frame 50, two
        // seconds in, becomes 90050 and reads 01:00:02:00.
        return counter_.Label(Saturated(Wide(FrameOf(ticks, rate_)) + startFrame_));
    }
    return WriteLength(ticks);
}

// A length takes no start offset: two seconds at 25/1 read 00:00:02:00 here even when a start
// timecode is set.
std::string TimeWriter::WriteLength(std::int64_t ticks) const {
    switch (notation_) {
        case TimeNotation::Seconds:
            return SecondsText(ticks);
        case TimeNotation::Milliseconds:
            return std::to_string(RoundedUnits(ticks, 1000));
        case TimeNotation::Ticks:
            return std::to_string(ticks);
        case TimeNotation::Frames:
        case TimeNotation::Samples:
            return std::to_string(FrameOf(ticks, rate_));
        case TimeNotation::Timecode:
            return counter_.Label(FrameOf(ticks, rate_));
    }
    return std::string();
}

namespace detail {

bool AllDigits(const std::string& s, std::size_t from, std::size_t to) {
    if (from >= to) {
        return false;
    }
    for (std::size_t i = from; i < to; ++i) {
        // isdigit is undefined for negative values, which a plain char from UTF-8 text may have.
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            return false;
        }
    }
    return true;
}

bool ReadDigits(const std::string& s, std::size_t from, std::size_t to, std::int64_t* out) {
    // Eighteen digits stay below 2^63, so the loop cannot overflow. AllDigits goes first and
    // refuses an empty range, which keeps to - from from wrapping. On failure *out is left alone.
    if (!AllDigits(s, from, to) || to - from > 18) {
        return false;
    }
    std::int64_t v = 0;
    for (std::size_t i = from; i < to; ++i) {
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

}  // namespace detail

}  // namespace xmptemporal
