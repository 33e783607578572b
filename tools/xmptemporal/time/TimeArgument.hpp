// Internal header of the xmptemporal tool, not API: times given on the command line, in any
// notation the reading side writes (seconds, ms, ticks, frames, samples, timecode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "time/TimeNotation.hpp"

namespace CLI {
class App;
}

namespace xmptemporal {

// --time, --rate, --drop-frame as given.
struct TimeArgumentOptions {
    std::string time = "seconds";
    std::string rate;
    bool dropFrame = false;
};
// what: what the times are, for the help ("the --to and --from times").
void AddTimeArgumentOptions(CLI::App* app, TimeArgumentOptions* args, const std::string& what);

struct TimeInput {
    TimeNotation notation = TimeNotation::Seconds;
    Rate rate;  // --rate; not usable when not given
    bool dropFrame = false;
};
// Raises UsageError for a rate or a drop-frame request that can never work.
TimeInput ResolveTimeInput(const TimeArgumentOptions& args);

// A time, exact in ticks: a number in the notation (seconds to the nearest tick, frames and
// samples at the rate, a timecode label), or whatever the notation, a number with its unit
// ("1.5s", "500ms", "3600t"). A leading "-" makes it negative. Frames, samples and timecode
// count at --rate, else at `fallback` (a track's stored rate). Raises UsageError naming `what`.
std::int64_t ParseTimeArgument(const std::string& text, const TimeInput& in, Rate fallback,
                               const std::string& what);

// a / b to the nearest whole number, halves away from zero, for b > 0.
inline __int128 NearestQuotient(__int128 a, __int128 b) {
    return a < 0 ? -((-a + b / 2) / b) : (a + b / 2) / b;
}

// START[+DURATION]: a time and, after "+", a length that is not negative.
struct Span {
    std::int64_t start = 0;
    std::optional<std::int64_t> duration;
};
Span ParseSpan(const std::string& text, const TimeInput& in, const std::string& what);

}  // namespace xmptemporal
