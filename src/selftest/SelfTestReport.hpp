// Internal header, not API: what the self-test routines share: their checks and summary, the
// guard that turns failures into failed checks, timings, and comparing what was written with
// what was read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>

namespace teshtemporalxmp {
namespace detail {

// The checks of one routine, each printed as it is made.
class SelfTestReport {
  public:
    explicit SelfTestReport(const char* routine) : m_routine(routine) {}

    const char* Routine() const { return m_routine; }
    int Checks() const { return m_checks; }
    int Failures() const { return m_failures; }

    // Prints "  ok      what", or "  FAILED  what" and, when given, why on the next line.
    bool Check(bool held, const std::string& what, const std::string& why = std::string());
    // An exception that ended the routine's work: printed and counted as a failed check.
    void Failure(const std::string& what);
    void Add(const SelfTestReport& other);

    // "RunGeneralTest: 14 checks, 0 failed"
    void PrintSummary() const;

  private:
    const char* m_routine;
    int m_checks = 0;
    int m_failures = 0;
};

// Runs body with the engine initialized for it, then prints the summary; whatever body
// throws is printed and counted. Returns the number of failed checks.
int RunRoutine(SelfTestReport* report, const std::function<void(SelfTestReport&)>& body);

// The bodies of RunGeneralTest and RunPerformanceTest, for RunAllTests.
void GeneralTest(SelfTestReport& report);
void PerformanceTest(SelfTestReport& report);

// "XMP_Error 9 (bad XML): why", for the failed checks that quote one.
std::string ErrorText(const XMP_Error& e);

// Wall-clock time since construction, for the timings the routines print.
class Stopwatch {
  public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double Milliseconds() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

  private:
    std::chrono::steady_clock::time_point m_start;
};

// Copies of a document's lists, read on first use.
XMPDocOpsTemporal::TrackList TracksOf(XMPDocOpsTemporal& doc);
XMPDocOpsTemporal::IngredientList IngredientsOf(XMPDocOpsTemporal& doc);

// "12.500 s", "-0.040 s", or "open" for TIME_UNSPECIFIED.
std::string SecondsText(std::int64_t ticks);

// Whether read is written as a save and a load give it back, and if not, the first
// difference in *why. A save writes no zero duration, and a time without a rate of its own
// (0/0) or a zero duration reads back at the track's rate; everything else must come back as
// it was.
bool SameTracks(const XMPDocOpsTemporal::TrackList& written,
                const XMPDocOpsTemporal::TrackList& read, std::string* why);
// The same for ingredient lists: every key and every field, in list order.
bool SameIngredients(const XMPDocOpsTemporal::IngredientList& written,
                     const XMPDocOpsTemporal::IngredientList& read, std::string* why);

// One line per record of a collection, in key order: key, kind, name, the level (by the
// name in levelNames, else its InstanceID), mapped and clipped times, mapping.
void PrintCollection(const XMPTemporalMetadataCollector::InfoCollection& collection,
                     const std::map<std::string, std::string>& levelNames);

// Each record of a collection as "name@key", in key order, joined by ", ": a marker by its
// name, a level by its name in levelNames in brackets ("[Interview]@10"); keys in seconds
// with up to three decimals ("12.5"). For comparing with what a window must hold.
std::string CollectionOutline(const XMPTemporalMetadataCollector::InfoCollection& collection,
                              const std::map<std::string, std::string>& levelNames);

}  // namespace detail
}  // namespace teshtemporalxmp
