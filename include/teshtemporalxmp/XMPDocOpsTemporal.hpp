#pragma once
// XMPDocOpsTemporal: the document object, and the static time and part-string conversions.

#include <cstdint>
#include <string>

#include <teshtemporalxmp/Export.hpp>

namespace teshtemporalxmp {

class TTX_API XMPDocOpsTemporal {
public:
    // ---- Time model ---------------------------------------------------------------------
    // Ticks: signed 64-bit counts, 254016000000 to the second (2^12 * 3^4 * 5^6 * 7^2, a
    // whole multiple of 24, 25, 30, 48, 50, 60, 24000, 30000, 44100 and 48000, not of 1001).
    static constexpr std::int64_t kTicksPerSecond = 254016000000LL;
    // A time that was not given (an open end); its text form is "maximum".
    static constexpr std::int64_t TIME_UNSPECIFIED = INT64_MAX;

    // Ticks to seconds, a floating-point division; TIME_UNSPECIFIED is not treated apart.
    static double ConvertTicksToSeconds(std::int64_t ticks);

    // An external time string ("maximum", "100", "100f25", "100f30000s1001") to ticks.
    // The rate arguments are used when the string carries no rate of its own.
    static std::int64_t ConvertExternalTimeStringToTicks(const char* timeString,
                                                         std::int64_t frameRateNumerator,
                                                         std::int64_t frameRateDenominator,
                                                         std::int64_t ticksPerSecond);
    // The same, with the rate read as the default and, when the string carries a rate,
    // replaced by that rate (denominator 1 when the string gives none).
    static std::int64_t ConvertExternalTimeStringToTicks(const char* timeString,
                                                         std::int64_t* frameRateNumerator,
                                                         std::int64_t* frameRateDenominator,
                                                         std::int64_t ticksPerSecond);
    // Ticks to a whole number of frames at the rate, to the nearest frame (halves away from
    // zero); "maximum" for TIME_UNSPECIFIED, "0" for zero.
    static void ConvertTicksToExternalTimeString(std::string* out, std::int64_t ticks,
                                                 std::int64_t frameRateNumerator,
                                                 std::int64_t frameRateDenominator,
                                                 std::int64_t ticksPerSecond,
                                                 bool appendFrameRate);
    // "f" numerator, then "s" denominator unless the denominator is 1.
    static void CreateExternalFrameRateString(std::string* out, std::int64_t numerator,
                                              std::int64_t denominator);
    // Both outputs are always written.
    static void ParseExternalFrameRateString(const char* frameRateString,
                                             std::int64_t* numerator,
                                             std::int64_t* denominator);

    // ---- Part strings -------------------------------------------------------------------
    // path, "/" when the path is not empty, "time:" start, then "d" duration unless the
    // duration equals unspecifiedDuration. A rate with a zero member means no rate.
    static void CreatePartString(std::string* out, std::int64_t startTime,
                                 std::int64_t startTimeNumerator,
                                 std::int64_t startTimeDenominator, std::int64_t duration,
                                 std::int64_t durationNumerator,
                                 std::int64_t durationDenominator,
                                 std::int64_t unspecifiedDuration, const char* path);
    // The four rate pointers are in/out: bare counts are read at the rates passed in, and
    // receive the rates the string carried. startTime, duration and path are always written.
    static void ParsePart(const char* partString, std::int64_t* startTime,
                          std::int64_t* startTimeNumerator, std::int64_t* startTimeDenominator,
                          std::int64_t* duration, std::int64_t* durationNumerator,
                          std::int64_t* durationDenominator, std::int64_t defaultDuration,
                          std::string* path);
};

}  // namespace teshtemporalxmp
