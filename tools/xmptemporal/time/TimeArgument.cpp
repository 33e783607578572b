/*
 * Reads times typed on the command line into ticks. AddTimeArgumentOptions binds the options,
 * ResolveTimeInput checks them after parsing, and ParseTimeArgument and ParseSpan use the
 * resulting TimeInput for each text. Plain numbers in seconds, milliseconds or ticks and numbers
 * with a unit go through ParseLength; frames, samples and timecodes need a rate, either the one
 * given or the caller's fallback.
 */
#include "time/TimeArgument.hpp"

#include <CLI/CLI.hpp>

#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
    const std::string t(suffix);
    // The strict comparison asks for something before the suffix, so a bare s is no number with a
    // unit.
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

void AddTimeArgumentOptions(CLI::App* app, TimeArgumentOptions* args, const std::string& what) {
    // The parser keeps references to the fields of args, so args must outlive the parse.
    app->add_option("-t,--time", args->time,
                    "the notation of " + what +
                        ": seconds (the default), ms, ticks, frames, samples, "
                        "timecode; a number with its unit (1.5s, 500ms, 3600t) is read in that "
                        "unit whatever this says")
        ->check(CLI::IsMember(NotationNames()))
        ->type_name("NOTATION");
    app->add_option("-r,--rate", args->rate,
                    "frames (or samples) a second for frames, samples and timecode, as N or N/D")
        ->type_name("RATE");
    app->add_flag("--drop-frame", args->dropFrame,
                  "timecodes are drop-frame labels (HH:MM:SS;FF) at 30000/1001 or 60000/1001");
}

TimeInput ResolveTimeInput(const TimeArgumentOptions& args) {
    TimeInput in;
    // IsMember has limited the name to the known notations, so the result is not tested.
    NotationFromName(args.time, &in.notation);
    if (!args.rate.empty()) {
        in.rate = ParseRate(args.rate);
    }
    if (args.dropFrame && in.notation != TimeNotation::Timecode) {
        throw UsageError("--drop-frame applies to timecodes: add --time timecode");
    }
    in.dropFrame = args.dropFrame;
    if (args.dropFrame && in.rate.Usable()) {
        // Built only for its check, so that a wrong rate fails early. Without --rate the same
        // check happens in ParseTimeArgument, against the fallback rate.
        TimecodeCounter check(in.rate, true);  // raises UsageError for other rates
    }
    return in;
}

std::int64_t ParseTimeArgument(const std::string& text, const TimeInput& in, Rate fallback,
                               const std::string& what) {
    const bool negative = !text.empty() && text[0] == '-';
    // ParseLength and ReadDigits accept no sign, so it is taken off here and put back on the
    // result.
    const std::string magnitude = negative ? text.substr(1) : text;
    const auto fail = [&](const std::string& why) {
        return UsageError("bad " + what + " '" + text + "': " + why);
    };
    std::int64_t ticks = 0;
    const bool withUnit =
        EndsWith(magnitude, "ms") || EndsWith(magnitude, "s") || EndsWith(magnitude, "t");
    if (withUnit || in.notation == TimeNotation::Seconds ||
        in.notation == TimeNotation::Milliseconds || in.notation == TimeNotation::Ticks) {
        // A unit in the text outranks the notation: 500ms stays as it is, while 500 under --time
        // ms becomes 500ms.
        const char* unit = withUnit                                    ? ""
                           : in.notation == TimeNotation::Milliseconds ? "ms"
                           : in.notation == TimeNotation::Ticks        ? "t"
                                                                       : "";
        try {
            ticks = ParseLength(magnitude + unit);
        } catch (const UsageError&) {
            throw fail("give seconds (2, -0.5), or a number with its unit (1.5s, 500ms, 3600t)");
        }
        return negative ? -ticks : ticks;
    }
    const Rate rate = in.rate.Usable() ? in.rate : fallback;
    if (!rate.Usable()) {
        throw fail(std::string("--time ") + NotationName(in.notation) + " needs --rate");
    }
    if (in.notation == TimeNotation::Timecode) {
        std::int64_t frame = 0;
        std::string why;
        std::optional<TimecodeCounter> counter;
        try {
            counter.emplace(rate, in.dropFrame);
        } catch (const UsageError& e) {
            if (in.rate.Usable()) {
                throw;
            }
            // The track's own rate: the same command works on a track of another rate.
            throw InputError("bad " + what + " '" + text + "': " + e.what());
        }
        // Parse reads the sign itself, hence text and not magnitude.
        if (!counter->Parse(text, &frame, &why)) {
            throw fail(why + " at " + RateText(rate));
        }
        return TicksOfFrame(frame, rate);
    }
    std::int64_t count = 0;
    if (!detail::ReadDigits(magnitude, 0, magnitude.size(), &count)) {
        throw fail(std::string("give a whole number of ") + NotationName(in.notation));
    }
    const std::int64_t t = TicksOfFrame(negative ? -count : count, rate);
    // TicksOfFrame saturates, so either limit is taken to mean that the result did not fit.
    if (t == INT64_MAX || t == INT64_MIN) {
        throw fail("past the range of ticks");
    }
    return t;
}

Span ParseSpan(const std::string& text, const TimeInput& in, const std::string& what) {
    Span span;
    // The search starts at the second character, so a leading + is no separator and fails as part
    // of the start. 10s+2.5s splits at position 3 into a start of 10 s and a duration of 2.5 s.
    const std::size_t plus = text.find('+', 1);
    // The fallback is an empty rate, so notations that count at a rate need --rate here.
    span.start = ParseTimeArgument(text.substr(0, plus), in, Rate{}, what + " start");
    if (plus != std::string::npos) {
        const std::string length = text.substr(plus + 1);
        if (!length.empty() && length[0] == '-') {
            throw UsageError("bad " + what + " '" + text +
                             "': a duration is not negative (--reversed plays it backwards)");
        }
        span.duration = ParseTimeArgument(length, in, Rate{}, what + " duration");
    }
    return span;
}

}  // namespace xmptemporal
