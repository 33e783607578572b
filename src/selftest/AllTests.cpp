// RunAllTests: the general and the performance self-test, each with its own summary, then
// one summary of both.
#include <teshtemporalxmp/SelfTest.hpp>

#include <cstdio>

#include "selftest/SelfTestReport.hpp"

namespace teshtemporalxmp {

int RunAllTests() {
    try {
        detail::SelfTestReport general("RunGeneralTest");
        detail::RunRoutine(&general, detail::GeneralTest);
        std::printf("\n");
        detail::SelfTestReport performance("RunPerformanceTest");
        detail::RunRoutine(&performance, detail::PerformanceTest);
        std::printf("\n");
        detail::SelfTestReport all("RunAllTests");
        all.Add(general);
        all.Add(performance);
        all.PrintSummary();
        return all.Failures();
    } catch (...) {
        std::printf("RunAllTests: stopped while reporting\n");
        std::fflush(stdout);
        return 1;
    }
}

}  // namespace teshtemporalxmp
