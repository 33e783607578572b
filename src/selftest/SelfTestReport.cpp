// The checks, summary and guard of the self-test routines, and the comparisons and listings
// they share.
#include "selftest/SelfTestReport.hpp"

#include <cstdio>
#include <exception>

#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp {
namespace detail {

namespace {

using Info = XMPTemporalMetadataInfo;

// The engine for one routine; a host that initialized it already keeps it (calls nest).
class EngineScope {
  public:
    // Keeps the result of Initialize, so that Terminate is called only to match an Initialize that
    // succeeded.
    EngineScope() : m_initialized(TXMPMeta::Initialize()) {}
    ~EngineScope() {
        if (m_initialized) {
            TXMPMeta::Terminate();
        }
    }
    // A copy would call Terminate a second time for a single Initialize.
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
    bool Initialized() const { return m_initialized; }

  private:
    bool m_initialized;
};

// The fraction is not reduced, so rates compared by this text must match number for number: "50/2"
// and "25/1" count as different.
std::string RateText(std::int64_t numerator, std::int64_t denominator) {
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Seconds without trailing zeros: "15", "12.5", "0.04"; "open" for TIME_UNSPECIFIED.
std::string ShortSeconds(std::int64_t ticks) {
    if (ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return "open";
    }
    char text[64];
    // Rounds to milliseconds, so times less than that apart can give the same text.
    std::snprintf(text, sizeof text, "%.3f", XMPDocOpsTemporal::ConvertTicksToSeconds(ticks));
    std::string s = text;
    // Three decimals are always printed, so the decimal point ends the loop before it reaches
    // zeros of the whole part: "100.000" becomes "100." here and "100" in the next step.
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    // A small negative time such as -0.0002 s is printed as "-0.000" and trimmed to "-0", which is
    // turned into a plain zero.
    return s == "-0" ? "0" : s;
}

// The map is asked first, even for an empty InstanceID, so a caller can give that level a name
// too. Only an empty id that is not in the map gets the placeholder.
std::string LevelName(const Info& info, const std::map<std::string, std::string>& levelNames) {
    const std::string& id = *info.GetMarkerFieldPtr(Info::kInfoField_ReportedContainingInstanceID);
    const auto found = levelNames.find(id);
    if (found != levelNames.end()) {
        return found->second;
    }
    return id.empty() ? std::string("(no InstanceID)") : id;
}

// Compares times, then rates, then text fields, then cue point parameters, and stops at the first
// difference. The reported values that a collector fills in are not looked at.
bool SameMarker(const Info& written, const Info& read, const XMPTrack& track, std::string* why) {
    // Sets the message and returns false in one go, so that each comparison can end with a single
    // return statement.
    const auto differs = [&](const char* what, const std::string& a, const std::string& b) {
        *why = std::string(what) + " written '" + a + "', read '" + b + "'";
        return false;
    };
    const std::int64_t trackNum = track.GetFrameRateNumerator();
    const std::int64_t trackDen = track.GetFrameRateDenominator();
    // Gives the rate that a load should return. In a track at 25/1 a written 0/0 is expected as
    // "25/1", while 30/1 is expected unchanged. Only 0 in both parts counts as no rate.
    const auto rateAsStored = [&](std::int64_t num, std::int64_t den) {
        return num == 0 && den == 0 ? RateText(trackNum, trackDen) : RateText(num, den);
    };

    if (written.GetStartTime() != read.GetStartTime()) {
        return differs("start", SecondsText(written.GetStartTime()),
                       SecondsText(read.GetStartTime()));
    }
    if (written.GetDuration() != read.GetDuration()) {
        return differs("duration", SecondsText(written.GetDuration()),
                       SecondsText(read.GetDuration()));
    }
    const std::string startRate = rateAsStored(written.GetStartTimeFrameRateNumerator(),
                                               written.GetStartTimeFrameRateDenominator());
    const std::string readStartRate =
        RateText(read.GetStartTimeFrameRateNumerator(), read.GetStartTimeFrameRateDenominator());
    if (startRate != readStartRate) {
        return differs("start rate", startRate, readStartRate);
    }
    // A zero duration is not stored, and its rate goes with it. A marker written with duration 0
    // at 30/1 in a track at 25/1 is therefore expected to read back at 25/1.
    const std::string durationRate = written.GetDuration() == 0
                                         ? RateText(trackNum, trackDen)
                                         : rateAsStored(written.GetDurationFrameRateNumerator(),
                                                        written.GetDurationFrameRateDenominator());
    const std::string readDurationRate =
        RateText(read.GetDurationFrameRateNumerator(), read.GetDurationFrameRateDenominator());
    if (durationRate != readDurationRate) {
        return differs("duration rate", durationRate, readDurationRate);
    }

    // The text fields that must survive a save, each with the name used in the message. A field
    // that is not listed here can be lost without this comparison noticing.
    static const struct {
        Info::_infoFieldEnum field;
        const char* name;
    } kStoredFields[] = {
        {Info::kInfoField_Name, "name"},
        {Info::kInfoField_Comment, "comment"},
        {Info::kInfoField_MarkerType, "marker type"},
        {Info::kInfoField_Location, "location"},
        {Info::kInfoField_Target, "target"},
        {Info::kInfoField_CuePointType, "cue point type"},
        {Info::kInfoField_Speaker, "speaker"},
        {Info::kInfoField_Probability, "probability"},
    };
    for (const auto& f : kStoredFields) {
        const std::string& expected = *written.GetMarkerFieldPtr(f.field);
        const std::string& got = *read.GetMarkerFieldPtr(f.field);
        if (expected != got) {
            return differs(f.name, expected, got);
        }
    }

    const auto& params = written.GetCuePointParamList();
    const auto& readParams = read.GetCuePointParamList();
    // The sizes must match before the loop, which uses the index of one list for both.
    if (params.size() != readParams.size()) {
        return differs("cue point parameter count", std::to_string(params.size()),
                       std::to_string(readParams.size()));
    }
    // Parameters are matched by position, so the same pairs in another order count as a
    // difference.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string a = *params[i].GetKeyPtr() + "=" + *params[i].GetValuePtr();
        const std::string b = *readParams[i].GetKeyPtr() + "=" + *readParams[i].GetValuePtr();
        if (a != b) {
            return differs("cue point parameter", a, b);
        }
    }
    return true;
}

}  // namespace

// Each call counts as one check, held or not. The result is handed back so that a caller can skip
// steps that depend on it; why is ignored when the check held.
bool SelfTestReport::Check(bool held, const std::string& what, const std::string& why) {
    ++m_checks;
    if (held) {
        std::printf("  ok      %s\n", what.c_str());
    } else {
        ++m_failures;
        std::printf("  FAILED  %s\n", what.c_str());
        if (!why.empty()) {
            std::printf("          %s\n", why.c_str());
        }
    }
    return held;
}

void SelfTestReport::Failure(const std::string& what) {
    // Raises both counts, so the failures can never exceed the checks in the summary.
    ++m_checks;
    ++m_failures;
    std::printf("  FAILED  %s\n", what.c_str());
}

// Adds up the counts only. Nothing is printed, and the report keeps its own routine name.
void SelfTestReport::Add(const SelfTestReport& other) {
    m_checks += other.m_checks;
    m_failures += other.m_failures;
}

void SelfTestReport::PrintSummary() const {
    std::printf("%s: %d %s, %d failed\n", m_routine, m_checks, m_checks == 1 ? "check" : "checks",
                m_failures);
    std::fflush(stdout);
}

// The inner try turns whatever body throws into a failed check. The outer one covers the reporting
// itself, which builds strings and can throw as well. No exception from body or from the report
// gets out to the caller.
int RunRoutine(SelfTestReport* report, const std::function<void(SelfTestReport&)>& body) {
    try {
        try {
            // The scope ends with the inner try block, so the engine is released before a handler
            // runs or the summary is printed. Engine objects made by body must not outlive body.
            EngineScope engine;
            if (engine.Initialized()) {
                body(*report);
            } else {
                report->Failure("the engine does not initialize");
            }
        } catch (const XMP_Error& e) {
            // Puts out what body has printed so far before the error text is built, since building
            // it may fail in turn.
            std::fflush(stdout);
            report->Failure("stopped by " + ErrorText(e));
        } catch (const std::exception& e) {
            std::fflush(stdout);
            report->Failure(std::string("stopped by an exception: ") + e.what());
        } catch (...) {
            std::fflush(stdout);
            report->Failure("stopped by an exception of unknown type");
        }
        report->PrintSummary();
    } catch (...) {
        // Out of memory while reporting: the count still says that something failed.
        std::printf("%s: stopped while reporting\n", report->Routine());
        std::fflush(stdout);
        // Failure raises its counts only after its argument has been built. If memory runs out
        // while that text is put together, the count can still be 0, and returning it would look
        // like success; hence at least 1.
        return report->Failures() > 0 ? report->Failures() : 1;
    }
    return report->Failures();
}

std::string ErrorText(const XMP_Error& e) {
    return "XMP_Error " + std::to_string(e.GetID()) + " (" + XMP_Error::NameOfID(e.GetID()) +
           "): " + e.GetErrMsg();
}

// The result is a list of its own, so it can still be compared after doc has been used further.
// doc is not const because the list is read on first use.
XMPDocOpsTemporal::TrackList TracksOf(XMPDocOpsTemporal& doc) {
    return XMPDocOpsTemporal::TrackList(doc.TrackListIteratorBegin(), doc.TrackListIteratorEnd());
}

XMPDocOpsTemporal::IngredientList IngredientsOf(XMPDocOpsTemporal& doc) {
    return XMPDocOpsTemporal::IngredientList(doc.IngredientListIteratorBegin(),
                                             doc.IngredientListIteratorEnd());
}

// Keeps all three decimals, unlike ShortSeconds. SameMarker compares ticks and uses this text only
// for its message, so two times less than a millisecond apart may be reported as different with
// the same text.
std::string SecondsText(std::int64_t ticks) {
    if (ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return "open";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", XMPDocOpsTemporal::ConvertTicksToSeconds(ticks));
    return text;
}

// Tracks are matched by position, so the same tracks in another order are a difference. why must
// not be null; it is written only when the result is false.
bool SameTracks(const XMPDocOpsTemporal::TrackList& written,
                const XMPDocOpsTemporal::TrackList& read, std::string* why) {
    // Settles the count first, because the loop below uses the index of written for read as well.
    if (written.size() != read.size()) {
        *why = std::to_string(written.size()) + " tracks written, " + std::to_string(read.size()) +
               " read";
        return false;
    }
    std::string name, readName, type, readType;
    for (std::size_t t = 0; t < written.size(); ++t) {
        const XMPTrack& w = written[t];
        const XMPTrack& r = read[t];
        w.GetTrackName(&name);
        r.GetTrackName(&readName);
        w.GetTrackType(&type);
        r.GetTrackType(&readType);
        // Opens each message about this track. Tracks and markers are numbered from 1 in the
        // messages.
        const std::string where = "track " + std::to_string(t + 1) + " '" + name + "': ";
        if (name != readName || type != readType) {
            *why = where + "read as '" + readName + "' of type '" + readType + "'";
            return false;
        }
        if (w.GetFrameRateNumerator() != r.GetFrameRateNumerator() ||
            w.GetFrameRateDenominator() != r.GetFrameRateDenominator()) {
            *why = where + "rate " +
                   RateText(w.GetFrameRateNumerator(), w.GetFrameRateDenominator()) + " read as " +
                   RateText(r.GetFrameRateNumerator(), r.GetFrameRateDenominator());
            return false;
        }
        // Equal counts are what lets the marker loop test only the iterator of w against its end.
        if (w.GetMarkers().size() != r.GetMarkers().size()) {
            *why = where + std::to_string(w.GetMarkers().size()) + " markers written, " +
                   std::to_string(r.GetMarkers().size()) + " read";
            return false;
        }
        std::size_t m = 0;
        for (auto a = w.GetMarkers().begin(), b = r.GetMarkers().begin(); a != w.GetMarkers().end();
             ++a, ++b, ++m) {
            std::string difference;
            // The written track is passed along because its rate stands in for marker rates of
            // 0/0. By now it is known to equal the rate that was read.
            if (!SameMarker(a->second, b->second, w, &difference)) {
                *why = where + "marker " + std::to_string(m + 1) + " '" +
                       *a->second.GetMarkerFieldPtr(Info::kInfoField_Name) + "': " + difference;
                return false;
            }
        }
    }
    return true;
}

bool SameIngredients(const XMPDocOpsTemporal::IngredientList& written,
                     const XMPDocOpsTemporal::IngredientList& read, std::string* why) {
    // As with the tracks, equal sizes are needed because the loop checks only the end of written.
    if (written.size() != read.size()) {
        *why = std::to_string(written.size()) + " ingredients written, " +
               std::to_string(read.size()) + " read";
        return false;
    }
    std::string a, b;
    std::size_t n = 0;
    for (auto w = written.begin(), r = read.begin(); w != written.end(); ++w, ++r) {
        ++n;
        if (w->first != r->first) {
            *why = "ingredient " + std::to_string(n) + ": key '" + w->first + "' read as '" +
                   r->first + "'";
            return false;
        }
        // Goes through the field enum by number, both ends included. A field added outside this
        // span is not compared until the bounds are moved.
        for (int f = XMP_internalIngredient::kIngredientField_IngredientKey;
             f <= XMP_internalIngredient::kIngredientField_MaskMarkers; ++f) {
            const auto field = static_cast<XMP_internalIngredient::_ingredientFieldEnum>(f);
            w->second.GetIngredientField(&a, field);
            r->second.GetIngredientField(&b, field);
            if (a != b) {
                *why = "ingredient '" + w->first + "': field " + std::to_string(f) + " written '" +
                       a + "', read '" + b + "'";
                return false;
            }
        }
    }
    return true;
}

// The widths in the format only pad, so a name longer than its column is printed in full and
// pushes the rest of its line to the right.
void PrintCollection(const XMPTemporalMetadataCollector::InfoCollection& collection,
                     const std::map<std::string, std::string>& levelNames) {
    std::printf("    %10s  %-6s  %-17s  %-12s  %-22s  %-22s  %s\n", "key (s)", "record", "name",
                "level", "mapped (s)", "clipped (s)", "mapping");
    for (const auto& [key, info] : collection) {
        const bool level = info.GetInfoForm() == Info::kInfoForm_ComponentMetadataReportback;
        // A level record gets "-" here, as its mapped times are not shown. The clipped times are
        // printed for both kinds.
        const std::string mapped =
            level ? std::string("-")
                  : ShortSeconds(info.GetStartTime()) + " for " + ShortSeconds(info.GetDuration());
        const std::string clipped = ShortSeconds(info.GetReportedClippedStartTime()) + " for " +
                                    ShortSeconds(info.GetReportedClippedDuration());
        // The temporary strings behind these c_str() calls live until the end of the full
        // statement, so the pointers hold for the whole printf.
        std::printf("    %10s  %-6s  %-17s  %-12s  %-22s  %-22s  %s\n", ShortSeconds(key).c_str(),
                    level ? "level" : "marker",
                    info.GetMarkerFieldPtr(Info::kInfoField_Name)->c_str(),
                    LevelName(info, levelNames).c_str(), mapped.c_str(), clipped.c_str(),
                    info.GetMarkerFieldPtr(Info::kInfoField_ReportedPartMapping)->c_str());
    }
}

std::string CollectionOutline(const XMPTemporalMetadataCollector::InfoCollection& collection,
                              const std::map<std::string, std::string>& levelNames) {
    std::string outline;
    for (const auto& [key, info] : collection) {
        // The separator goes in front of each record but the first, so there is none at the end,
        // and an empty collection gives an empty string. A marker at 0 and a level at 12.5 s give
        // "Intro@0, [Interview]@12.5".
        if (!outline.empty()) {
            outline += ", ";
        }
        if (info.GetInfoForm() == Info::kInfoForm_ComponentMetadataReportback) {
            outline += "[" + LevelName(info, levelNames) + "]";
        } else {
            outline += *info.GetMarkerFieldPtr(Info::kInfoField_Name);
        }
        outline += "@" + ShortSeconds(key);
    }
    return outline;
}

}  // namespace detail
}  // namespace teshtemporalxmp
