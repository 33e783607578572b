// libFuzzer target: the collector over any packet, with any options and window. Input: one
// byte of options, the window's start and duration (8 bytes each, little-endian), then the
// packet. Checks that every record is filed under its clipped start and that every marker
// record lies inside the query window.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace {

using Collector = teshtemporalxmp::XMPTemporalMetadataCollector;
using Info = teshtemporalxmp::XMPTemporalMetadataInfo;

constexpr std::int64_t kOpen = INT64_MAX;

std::int64_t ReadInt64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    std::int64_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

__int128 Clamp(__int128 v) {
    return v > kOpen ? kOpen : v < -kOpen ? -kOpen : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    if (size < 17) {
        return 0;
    }
    const unsigned char options = data[0];
    const std::int64_t start = ReadInt64(data + 1);
    const std::int64_t duration = ReadInt64(data + 9);

    TXMPMeta meta;
    try {
        meta.ParseFromBuffer(reinterpret_cast<const char*>(data + 17),
                             static_cast<XMP_StringLen>(size - 17));
    } catch (const XMP_Error&) {
        return 0;
    }
    try {
        const Collector collector(options, meta, start, duration);

        // The query window as the collector normalises it.
        __int128 windowStart = start;
        __int128 windowEnd = Clamp(static_cast<__int128>(start) + duration);
        if (duration < 0) {
            windowStart = Clamp(windowEnd);
            windowEnd = start;
        }
        for (const auto& [key, info] : collector.GetXMPTemporalMetadataInfoCollection()) {
            if (key != info.GetReportedClippedStartTime()) {
                std::abort();  // filed under another key than its clipped start
            }
            if (info.GetInfoForm() != Info::kInfoForm_MarkerReportback) {
                continue;
            }
            const __int128 clippedStart = info.GetReportedClippedStartTime();
            const __int128 clippedEnd = clippedStart + info.GetReportedClippedDuration();
            for (const __int128 end : {clippedStart, clippedEnd}) {
                if (end < windowStart || end > windowEnd) {
                    std::abort();  // a marker record outside the query window
                }
            }
        }
    } catch (const XMP_Error&) {
        // Engine failures on odd packets pass through; nothing to check.
    }
    return 0;
}
