// The conversions allocate nothing beyond their output string: counted by replacing the
// global allocation functions of this test executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "CountingAllocator.hpp"

namespace teshtemporalxmp {
namespace {

using Ops = XMPDocOpsTemporal;
constexpr std::int64_t T = Ops::kTicksPerSecond;

TEST(Allocation, NoneBeyondTheOutputString) {
    std::string text;
    std::string part;
    std::string path;
    // Reserved before counting starts, so the strings reuse these buffers and growth for a result
    // is not counted.
    text.reserve(128);
    part.reserve(256);
    path.reserve(256);
    // The counter sees what this executable allocates.
    const long control = ttx_support::Allocations();
    // The volatile pointer keeps the compiler from removing the new/delete pair. Without this
    // control, a counter that was not linked in would also give the zero expected below.
    std::string* volatile probe = new std::string(100, 'x');
    delete probe;
    ASSERT_GT(ttx_support::Allocations() - control, 0);

    const long before = ttx_support::Allocations();
    std::int64_t sum = 0;
    for (std::int64_t i = -500; i < 500; ++i) {
        // One frame at 30000/1001 is 8475667200 ticks, so this is i frames plus i ticks: for i =
        // 2, 16951334402. Except at i = 0 the start is off the frame grid, which covers the
        // spelling in plain ticks too.
        const std::int64_t ticks = i * 8475667200 + i;
        Ops::ConvertTicksToExternalTimeString(&text, ticks, 30000, 1001, T, true);
        sum += Ops::ConvertExternalTimeStringToTicks(text.c_str(), 30000, 1001, T);
        std::int64_t n = 1, d = 1;
        sum += Ops::ConvertExternalTimeStringToTicks(text.c_str(), &n, &d, T);
        Ops::CreateExternalFrameRateString(&text, 30000, 1001);
        Ops::ParseExternalFrameRateString(text.c_str(), &n, &d);
        Ops::CreatePartString(&part, ticks, 30000, 1001, ticks, 25, 1, Ops::TIME_UNSPECIFIED,
                              "/some/rather/long/path/that/does/not/fit/in/a/short/string");
        std::int64_t start = 0, duration = 0, sn = 1, sd = 1, dn = 1, dd = 1;
        Ops::ParsePart(part.c_str(), &start, &sn, &sd, &duration, &dn, &dd, Ops::TIME_UNSPECIFIED,
                       &path);
        sum += start + duration;
    }
    // Holds only while the loop body stays free of temporary strings and test macros, whose own
    // allocations would be counted.
    EXPECT_EQ(ttx_support::Allocations() - before, 0);
    EXPECT_NE(sum, 1);  // keeps the loop
}

}  // namespace
}  // namespace teshtemporalxmp
