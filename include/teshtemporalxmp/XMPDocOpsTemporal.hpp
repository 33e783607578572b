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

    // TODO(time model): the six conversions and the two part-string functions.
};

}  // namespace teshtemporalxmp
