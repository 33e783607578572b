// Feeds arbitrary text, times and rates to every time and part-string conversion. Beyond
// "no crash, no sanitizer report" it checks that the number reader agrees with formatted
// stream extraction, that outputs are always written, and that exact texts read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "time/TimeText.hpp"

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using Ops = XMPDocOpsTemporal;
constexpr std::int64_t T = Ops::kTicksPerSecond;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::int64_t StreamRead(const std::string& s) {
    std::istringstream in(s);
    std::int64_t value = 0;
    return (in >> value) ? value : 0;
}

// Rates and scales that matter, or any value.
std::int64_t PickValue(FuzzedDataProvider& in) {
    static constexpr std::int64_t kInteresting[] = {
        0,     1,     -1,    2, 11,    24, 25,        30,        1001,         24000,
        30000, 44100, 48000, T, 2 * T, -T, INT64_MAX, INT64_MIN, INT64_MAX - 1};
    if (in.ConsumeBool()) {
        return in.PickValueInArray(kInteresting);
    }
    return in.ConsumeIntegral<std::int64_t>();
}

void CheckParsePart(const std::string& text, std::int64_t n, std::int64_t d) {
    // Two calls with different stale outputs must agree: every output was written.
    std::int64_t start[2] = {11, -22};
    std::int64_t duration[2] = {33, -44};
    std::string path[2] = {"stale", "other stale"};
    std::int64_t rates[2][4] = {{n, d, d, n}, {n, d, d, n}};
    for (int i = 0; i < 2; ++i) {
        Ops::ParsePart(text.c_str(), &start[i], &rates[i][0], &rates[i][1], &duration[i],
                       &rates[i][2], &rates[i][3], Ops::TIME_UNSPECIFIED, &path[i]);
    }
    Require(start[0] == start[1] && duration[0] == duration[1] && path[0] == path[1]);
    Require(path[0].size() <= text.size());
}

// Whether a time written into a part string at this rate reads back exactly.
bool ExactInPartString(std::int64_t ticks, std::int64_t n, std::int64_t d) {
    if (n == 0 || d == 0) {
        n = d = 1;
    }
    return ticks != INT64_MIN && d == 1 && n > 0 && (n > T || T % n == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int64_t ticks = PickValue(in);
    const std::int64_t n = PickValue(in);
    const std::int64_t d = PickValue(in);
    const std::int64_t scale = in.ConsumeBool() ? T : PickValue(in);
    const bool append = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();
    const std::string terminated = text.c_str();  // what a const char* caller sees

    // The number reader is formatted int64 extraction, with failure as 0.
    namespace detail = teshtemporalxmp::detail;
    Require(detail::ReadNumber(detail::TextRange{text.data(), text.data() + text.size()}) ==
            StreamRead(text));

    // Text to ticks: both overloads agree.
    std::int64_t readN = n;
    std::int64_t readD = d;
    const std::int64_t byValue = Ops::ConvertExternalTimeStringToTicks(text.c_str(), n, d, scale);
    Require(Ops::ConvertExternalTimeStringToTicks(text.c_str(), &readN, &readD, scale) == byValue);

    // Frame-rate text: both outputs written; what is created parses back to the pair.
    std::int64_t rateA[2] = {5, 6};
    std::int64_t rateB[2] = {-5, -6};
    Ops::ParseExternalFrameRateString(text.c_str(), &rateA[0], &rateA[1]);
    Ops::ParseExternalFrameRateString(text.c_str(), &rateB[0], &rateB[1]);
    Require(rateA[0] == rateB[0] && rateA[1] == rateB[1]);
    std::string rateText;
    Ops::CreateExternalFrameRateString(&rateText, n, d);
    Ops::ParseExternalFrameRateString(rateText.c_str(), &rateA[0], &rateA[1]);
    Require(rateA[0] == n && rateA[1] == d);

    // Ticks to text: the appended rate is the caller's; ticks at ticks-per-second are exact.
    std::string timeText;
    Ops::ConvertTicksToExternalTimeString(&timeText, ticks, n, d, scale, append);
    if (append && ticks != 0 && ticks != Ops::TIME_UNSPECIFIED) {
        std::int64_t backN = 7;
        std::int64_t backD = 7;
        Ops::ConvertExternalTimeStringToTicks(timeText.c_str(), &backN, &backD, scale);
        Require(backN == n && backD == d);
    }
    Ops::ConvertTicksToExternalTimeString(&timeText, ticks, T, 1, T, true);
    if (ticks != INT64_MIN) {
        Require(Ops::ConvertExternalTimeStringToTicks(timeText.c_str(), 1, 1, T) == ticks);
    }
    (void)Ops::ConvertTicksToSeconds(ticks);

    // Part strings: the fuzz text as a part string, and as the path of one written.
    CheckParsePart(text, n, d);
    std::string part;
    Ops::CreatePartString(&part, ticks, n, d, scale, d, n, Ops::TIME_UNSPECIFIED,
                          terminated.c_str());
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t sn = 1, sd = 1, dn = 1, dd = 1;
    std::string path;
    Ops::ParsePart(part.c_str(), &start, &sn, &sd, &duration, &dn, &dd, Ops::TIME_UNSPECIFIED,
                   &path);
    Require(path == terminated);
    if (ExactInPartString(ticks, n, d)) {
        Require(start == ticks);
    }
    if (scale != Ops::TIME_UNSPECIFIED && ExactInPartString(scale, d, n)) {
        Require(duration == scale);
    }
    return 0;
}
