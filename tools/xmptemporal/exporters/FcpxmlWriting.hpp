// Internal header of the xmptemporal tool, not API: FCPXML's times and texts as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "time/TimeNotation.hpp"

namespace xmptemporal {
namespace detail {

// A time as FCPXML's rational seconds in lowest terms ("0s", "5s", "1001/30000s"). A time on a
// frame of rate is written as that frame, exactly (frame 1 at 11/1 is "1/11s", though its ticks
// are rounded); any other is ticks over a second of ticks, and when that needs a denominator
// past FCPXML's 32 bits, it goes to the nearest 1/4233600000 s and is counted in *rounded.
std::string FcpxmlTime(std::int64_t ticks, Rate rate, std::size_t* rounded);
// n frames at rate as rational seconds; empty when that does not fit FCPXML's numbers.
std::string FcpxmlFrames(std::int64_t frames, Rate rate);
// Bytes of a path other than letters, digits and "-._~/" as %XX, for a file URL.
std::string PercentEncoded(const std::string& path);

}  // namespace detail
}  // namespace xmptemporal
