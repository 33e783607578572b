// Internal header, not API: the pieces every dump prints the same way.
#pragma once

#include <cstdint>
#include <cstdio>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace teshtemporalxmp {
namespace detail {

// For "%lld": int64_t is long here, not long long.
inline long long LongLong(std::int64_t value) {
    return static_cast<long long>(value);
}

// The seconds column of a time: a plain division, TIME_UNSPECIFIED included.
inline double Seconds(std::int64_t ticks) {
    return XMPDocOpsTemporal::ConvertTicksToSeconds(ticks);
}

inline const char* TrueFalse(bool value) {
    return value ? "true" : "false";
}

// Ends a line that printed a time, a rate or a key: an open end or unset value says so.
inline void EndValueLine(std::int64_t value) {
    if (value == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        std::printf("='TIME_UNSPECIFIED'");
    }
    std::printf("\n");
}

}  // namespace detail
}  // namespace teshtemporalxmp
