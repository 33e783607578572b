// Part strings: a path with an optional time range ("/content/time:100f25d50f25").
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <cstring>

#include "time/TickArithmetic.hpp"
#include "time/TimeConversion.hpp"
#include "time/TimeText.hpp"

namespace teshtemporalxmp {

namespace {

using detail::TextRange;

bool IsWholeMultiple(std::int64_t value, std::int64_t step) {
    return step == -1 || value % step == 0;  // INT64_MIN % -1 is undefined, and 0
}

// Appends a time of a part string. At a rate with denominator 1 a time that is not a whole
// number of frames is written in ticks, so the text is exact; 1/1 writes bare seconds.
void AppendPartTime(std::string* out, std::int64_t ticks, std::int64_t numerator,
                    std::int64_t denominator) {
    if (numerator == 0 || denominator == 0) {
        numerator = denominator = 1;  // no rate
    }
    if (denominator == 1) {
        // A numerator above the scale makes frames shorter than a tick: ticks are exact.
        const std::int64_t frameTicks = XMPDocOpsTemporal::kTicksPerSecond / numerator;
        if (frameTicks == 0 || !IsWholeMultiple(ticks, frameTicks)) {
            numerator = XMPDocOpsTemporal::kTicksPerSecond;
        }
    }
    char buffer[detail::kTimeTextCapacity];
    const bool seconds = numerator == 1 && denominator == 1;
    const std::size_t length = detail::WriteTimeText(buffer, ticks, numerator, denominator,
                                                     XMPDocOpsTemporal::kTicksPerSecond, !seconds);
    out->append(buffer, length);
}

// Where a separator occurs: 0 for never, 1 for once, 2 for more often.
int Occurrences(TextRange text, char separator, const char** first) {
    *first = static_cast<const char*>(std::memchr(text.begin, separator, text.Size()));
    if (*first == nullptr) {
        return 0;
    }
    const std::size_t rest = static_cast<std::size_t>(text.end - *first - 1);
    return std::memchr(*first + 1, separator, rest) == nullptr ? 1 : 2;
}

// The time spec of a last segment "time:spec" ("time:time:spec" too), or null when the
// segment is path: no ":", or a piece before the last ":" that is not exactly "time".
const char* TimeSpecOf(TextRange segment) {
    const char* piece = segment.begin;
    const char* spec = nullptr;
    while (const void* colon =
               std::memchr(piece, ':', static_cast<std::size_t>(segment.end - piece))) {
        const char* at = static_cast<const char*>(colon);
        if (!TextRange{piece, at}.Equals("time")) {
            return nullptr;
        }
        piece = spec = at + 1;
    }
    return spec;
}

struct PartTimes {
    std::int64_t start = 0;
    std::int64_t duration = XMPDocOpsTemporal::TIME_UNSPECIFIED;
};

// Reads "start", "startdduration" or "startrend"; anything else sets nothing.
PartTimes ReadTimeSpec(TextRange spec, std::int64_t* startNumerator, std::int64_t* startDenominator,
                       std::int64_t* durationNumerator, std::int64_t* durationDenominator,
                       std::int64_t defaultDuration) {
    PartTimes times;
    if (spec.Empty()) {
        return times;
    }
    const char* separator = nullptr;
    const int dCount = Occurrences(spec, 'd', &separator);
    if (dCount == 2) {
        return times;
    }
    if (dCount == 1) {
        times.start = detail::TimeTextToTicks(TextRange{spec.begin, separator}, startNumerator,
                                              startDenominator, XMPDocOpsTemporal::kTicksPerSecond);
        times.duration =
            detail::TimeTextToTicks(TextRange{separator + 1, spec.end}, durationNumerator,
                                    durationDenominator, XMPDocOpsTemporal::kTicksPerSecond);
        return times;
    }
    const int rCount = Occurrences(spec, 'r', &separator);
    if (rCount == 2) {
        return times;
    }
    if (rCount == 1) {
        times.start = detail::TimeTextToTicks(TextRange{spec.begin, separator}, startNumerator,
                                              startDenominator, XMPDocOpsTemporal::kTicksPerSecond);
        const std::int64_t end =
            detail::TimeTextToTicks(TextRange{separator + 1, spec.end}, durationNumerator,
                                    durationDenominator, XMPDocOpsTemporal::kTicksPerSecond);
        times.duration = end == XMPDocOpsTemporal::TIME_UNSPECIFIED
                             ? end
                             : detail::ClampedDifference(end, times.start);
        return times;
    }
    times.start = detail::TimeTextToTicks(spec, startNumerator, startDenominator,
                                          XMPDocOpsTemporal::kTicksPerSecond);
    times.duration = defaultDuration;
    return times;
}

}  // namespace

void XMPDocOpsTemporal::CreatePartString(std::string* out, std::int64_t startTime,
                                         std::int64_t startTimeNumerator,
                                         std::int64_t startTimeDenominator, std::int64_t duration,
                                         std::int64_t durationNumerator,
                                         std::int64_t durationDenominator,
                                         std::int64_t unspecifiedDuration, const char* path) {
    if (out == nullptr) {
        return;
    }
    const TextRange pathText = detail::WholeText(path);
    out->assign(pathText.begin, pathText.Size());
    if (!pathText.Empty()) {
        out->push_back('/');
    }
    out->append("time:", 5);
    AppendPartTime(out, startTime, startTimeNumerator, startTimeDenominator);
    if (duration != unspecifiedDuration) {
        out->push_back('d');
        AppendPartTime(out, duration, durationNumerator, durationDenominator);
    }
}

void XMPDocOpsTemporal::ParsePart(const char* partString, std::int64_t* startTime,
                                  std::int64_t* startTimeNumerator,
                                  std::int64_t* startTimeDenominator, std::int64_t* duration,
                                  std::int64_t* durationNumerator,
                                  std::int64_t* durationDenominator, std::int64_t defaultDuration,
                                  std::string* path) {
    // Rates a caller did not give are read as 1/1 and receive nothing.
    std::int64_t spare[4] = {1, 1, 1, 1};
    std::int64_t* rates[4] = {startTimeNumerator, startTimeDenominator, durationNumerator,
                              durationDenominator};
    for (int i = 0; i < 4; ++i) {
        if (rates[i] == nullptr) {
            rates[i] = &spare[i];
        }
    }

    const TextRange whole = detail::WholeText(partString);
    TextRange pathText{whole.begin, whole.begin};
    PartTimes times;
    if (!whole.Empty()) {
        const char* lastSlash = whole.end;
        while (lastSlash != whole.begin && lastSlash[-1] != '/') {
            --lastSlash;
        }
        // lastSlash is now just after the last "/", or the start when there is none.
        const TextRange segment{lastSlash, whole.end};
        if (const char* spec = TimeSpecOf(segment)) {
            pathText.end = lastSlash == whole.begin ? whole.begin : lastSlash - 1;
            times = ReadTimeSpec(TextRange{spec, whole.end}, rates[0], rates[1], rates[2], rates[3],
                                 defaultDuration);
        } else {
            pathText = whole;
        }
    }
    if (path != nullptr) {
        path->assign(pathText.begin, pathText.Size());
    }
    if (startTime != nullptr) {
        *startTime = times.start;
    }
    if (duration != nullptr) {
        *duration = times.duration;
    }
}

}  // namespace teshtemporalxmp
